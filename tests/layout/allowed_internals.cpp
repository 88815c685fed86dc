// The same private header through the reader's internals target (tests only): it compiles, so
// the failures beside this file come from the include rule and nothing else.
#include "git/refs/refs.hpp"

int main() {
  return 0;
}
