/*
 * Sums angle() and low(), including one header from high and one from low.
 */
#include "high/angle.h"
#include "low/low.h"
int high() { return angle() + low(); }
