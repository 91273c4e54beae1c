/*
 * Includes a header with the .hpp extension from high and calls it.
 */
#include "high/other.hpp"
int o() { return other(); }
