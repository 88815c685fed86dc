// ssh stands beside the reader: linking only what ssh links, the reader's headers are unknown.
#include "git/repository.hpp"
