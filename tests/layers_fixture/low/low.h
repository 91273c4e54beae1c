/* Declares low(), which fine.cpp defines as the size of a vector. */
int low();
