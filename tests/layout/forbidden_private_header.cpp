// Outside the reader, its private rooms are out of reach even for a library that links it.
#include "git/refs/refs.hpp"
