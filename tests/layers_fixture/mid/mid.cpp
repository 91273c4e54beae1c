/*
 * Like high.cpp: includes one header from high and one from low.
 */
#include "high/angle.h"
#include "low/low.h"
int mid() { return angle() + low(); }
