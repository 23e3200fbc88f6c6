/*
 * Declares one function without parameters, included from high and low.
 */
#pragma once
int A();
