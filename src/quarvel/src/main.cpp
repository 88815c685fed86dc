#include <cstdio>

int main() {
  std::puts("quarvel: not built yet");
  return 0;
}
