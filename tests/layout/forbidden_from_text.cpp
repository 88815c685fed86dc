// text is a leaf: it sees no other library's headers.
#include "error/error.hpp"
