/*
 * Reaches high/dotted.h from the low folder by a parent-relative path.
 */
#include "../high/dotted.h"
int d() { return dotted(); }
