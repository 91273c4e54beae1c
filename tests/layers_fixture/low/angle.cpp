/*
 * Reaches high/angle.h through an angle-bracket include, then calls angle().
 */
#include <high/angle.h>
int a() { return angle(); }
