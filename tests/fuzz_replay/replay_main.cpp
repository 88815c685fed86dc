// Runs a fuzz target's entry point over saved inputs, without the fuzzing engine: the empty
// input first, then every file named on the command line (a directory stands for the files in
// it). The normal test build compiles every fuzz target this way, so that a target that no
// longer builds, or a saved input that now fails, shows up in the test run; any sanitizer or
// trap in the target ends the process with a failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::string& bytes) {
  // A copy of its own, so that a read past the end of the input is a read past the end of a
  // heap block (which the sanitizers see).
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  replay("");
  size_t runs = 1;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(arg);
    }
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    replay(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ++runs;
  }
  std::printf("%zu inputs replayed\n", runs);
  return 0;
}
