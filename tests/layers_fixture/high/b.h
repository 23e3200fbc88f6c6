/*
 * Declares one function without parameters, included from high, low and tests.
 */
#pragma once
int B();
