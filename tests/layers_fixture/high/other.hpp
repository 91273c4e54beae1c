// Returns 1; a .hpp header that low/other_extension.cpp includes by a quoted path.
inline int other() { return 1; }
