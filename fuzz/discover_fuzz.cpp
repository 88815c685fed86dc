// Discovery and configuration loading end to end from files written from the input: a work
// tree's `.git` file, the Git directory's `commondir`, HEAD and `config.worktree`, the common
// directory's `config` and two files it may include, and GIT_CONFIG_PARAMETERS; then every
// remote the configuration names is loaded (with its insteadOf rewriting). Every error must be
// safe to show on a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.hpp"
#include "git/repository.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::split(std::string_view(reinterpret_cast<const char*>(data), size), 8);
  std::string root = fuzz::scratch();
  fuzz::put(root + "/work/.git", parts[0]);
  fuzz::put(root + "/gitdir/HEAD", parts[1].empty() ? "ref: refs/heads/main\n" : parts[1]);
  if (!parts[2].empty()) fuzz::put(root + "/gitdir/commondir", parts[2]);
  fuzz::put(root + "/gitdir/config.worktree", parts[3]);
  fuzz::put(root + "/common/HEAD", "ref: refs/heads/main\n");
  std::filesystem::create_directories(root + "/common/objects");
  std::filesystem::create_directories(root + "/common/refs");
  fuzz::put(root + "/common/config", parts[4]);
  fuzz::put(root + "/common/inc", parts[5]);
  fuzz::put(root + "/common/inc2", parts[6]);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("GIT_CONFIG_GLOBAL");
  ::unsetenv("GIT_CONFIG_COUNT");
  if (parts[7].empty() || parts[7].find('\0') != std::string_view::npos)
    ::unsetenv("GIT_CONFIG_PARAMETERS");
  else
    ::setenv("GIT_CONFIG_PARAMETERS", std::string(parts[7]).c_str(), 1);
  auto repo = git::Repository::discover(root + "/work");
  fuzz::expect_safe(repo);
  if (!repo) return 0;
  for (const auto& section : repo->config().sections())
    if (section.name == "remote" && section.subsection)
      fuzz::expect_safe(repo->remote(*section.subsection));
  return 0;
}
