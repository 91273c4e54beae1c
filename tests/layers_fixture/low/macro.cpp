// The include of high/macro.h goes through a macro, not through a literal path.
#define HIGH_HEADER "high/macro.h"
#include HIGH_HEADER
int m() { return macro(); }
