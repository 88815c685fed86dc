// A helper program for the argument-vector test: writes each element of process::arguments(),
// each followed by a NUL byte.
#include <cstdio>
#include <cstring>

#include "process/process.hpp"

int main(int argc, char** argv) {
  process::record_arguments(argc, argv);
  for (const char* argument : process::arguments()) {
    std::fwrite(argument, 1, std::strlen(argument), stdout);
    std::fputc('\0', stdout);
  }
  return 0;
}
