/* Returns 1; low/macro.cpp includes it through a macro naming its path. */
inline int macro() { return 1; }
