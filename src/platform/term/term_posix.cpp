/*
 * Detects terminals through POSIX isatty.
 */
#include <unistd.h>

#include "term/term.hpp"

namespace term {

bool is_terminal(int fd) {
  // A closed descriptor gives 0, hence false.
  return ::isatty(fd) == 1;
}

}  // namespace term
