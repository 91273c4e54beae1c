/* Returns 1; low/dotted.cpp reaches it through a relative ../high path. */
inline int dotted() { return 1; }
