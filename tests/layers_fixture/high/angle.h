/* Returns 1; files under high, low and mid include it. */
inline int angle() { return 1; }
