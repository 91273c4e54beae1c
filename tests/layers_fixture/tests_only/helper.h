/* Returns 1; low/fine.cpp uses it as the element count of its vector. */
inline int helper() { return 1; }
