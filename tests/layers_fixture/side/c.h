/*
 * Declares one function without parameters, for high/b.cpp to include.
 */
#pragma once
int C();
