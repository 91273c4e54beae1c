/*
 * Includes only low, standard and tests_only headers; low() returns the size of a vector with
 * helper() elements.
 */
#include "low/low.h"
#include <vector>
#include "tests_only/helper.h"
int low() { return int(std::vector<int>(helper()).size()); }
