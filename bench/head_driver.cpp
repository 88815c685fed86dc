// Resolves HEAD once and prints the id (or the error): the program the instruction-count
// benchmark runs. Usage: head_driver <git dir> <common dir>
#include <cstdio>

#include "git/refs/head.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: head_driver <git dir> <common dir>\n");
    return 2;
  }
  auto id = git::resolve_head(argv[1], argv[2], {});
  if (!id) {
    std::printf("error: %s\n", id.error().message().str().c_str());
    return 1;
  }
  std::printf("%s\n", git::to_hex(*id).c_str());
  return 0;
}
