// The program's --commit run end to end, in process, on a repository written from the input:
// the repository is found from its work tree, its default remote turned into the GitHub owner
// and name, and HEAD resolved through loose refs, packed-refs or a reftable stack, loose
// objects, a pack and alternates. Whatever the files hold, the address printed on success and
// every error, as the report prints it at Debug level (the message and the full rendering with
// its causes), hold nothing a terminal acts on.
//
// The input is cut at each SEPARATOR into the files (an empty part leaves the file out, or
// gives the default for HEAD and config); the separator is three bytes long, so that packs and
// tables, which hold any byte, can be parts:
//   0 HEAD   1 config   2 refs/heads/main   3 refs/heads/other   4 packed-refs
//   5 reftable/tables.list   6 the reftable 0x000000000001-0x000000000001-00000001.ref
//   7 objects/info/alternates   8, 9, 10 the loose objects 1111…, 2222…, 3333… (header and
//   data as given, compressed here)   11 objects/pack/pack-f.idx   12 objects/pack/pack-f.pack
//   13 commondir
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_objects.hpp"
#include "git/object_id.hpp"
#include "lib_cli/lib.hpp"
#include "lib_cli/src/lib/discover.hpp"
#include "lib_cli/src/lib/report.hpp"
#include "ssh/ssh_config.hpp"
#include "text/text.hpp"

namespace {

constexpr std::string_view SEPARATOR = "\x01\xfe\x01";
constexpr std::string_view DEFAULT_HEAD = "ref: refs/heads/main\n";
constexpr std::string_view DEFAULT_CONFIG =
    "[core]\n\trepositoryformatversion = 0\n"
    "[remote \"origin\"]\n\turl = https://github.com/owner/repo.git\n";

void put_if(const std::string& path, std::string_view content) {
  if (!content.empty()) fuzz::put(path, content);
}

// What the report prints for `error` at Debug level, before the logger's own escaping: the
// message, and the condensed backtrace or (without one) the full rendering with its causes.
void expect_safe_report(const err::Error& error) {
  fuzz::expect_safe_error(error);
  fuzz::expect_terminal_safe(lib_cli::filtered_backtrace(error), true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts =
      fuzz::split(std::string_view(reinterpret_cast<const char*>(data), size), 14, SEPARATOR);
  const std::string root = fuzz::scratch();
  const std::string gd = root + "/work/.git";
  fuzz::put(gd + "/HEAD", parts[0].empty() ? DEFAULT_HEAD : parts[0]);
  fuzz::put(gd + "/config", parts[1].empty() ? DEFAULT_CONFIG : parts[1]);
  std::filesystem::create_directories(gd + "/refs/heads");
  std::filesystem::create_directories(gd + "/objects");
  put_if(gd + "/refs/heads/main", parts[2]);
  put_if(gd + "/refs/heads/other", parts[3]);
  put_if(gd + "/packed-refs", parts[4]);
  put_if(gd + "/reftable/tables.list", parts[5]);
  put_if(gd + "/reftable/0x000000000001-0x000000000001-00000001.ref", parts[6]);
  put_if(gd + "/objects/info/alternates", parts[7]);
  fuzz::put_loose_objects(gd, parts, 8);
  put_if(gd + "/objects/pack/pack-f.idx", parts[11]);
  put_if(gd + "/objects/pack/pack-f.pack", parts[12]);
  put_if(gd + "/commondir", parts[13]);

  // The user's and the system's configuration play no part; nor does an ssh configuration.
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  for (const char* name : {"XDG_CONFIG_HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_COUNT",
                           "GIT_CONFIG_PARAMETERS", "SUDO_UID"})
    ::unsetenv(name);
  // The run starts in the work tree, as the tool does in the user's; the fuzzer's own directory
  // is restored after it (its corpus and artifacts may be named relative to it).
  static const std::filesystem::path home = std::filesystem::current_path();
  struct Back {
    ~Back() { std::filesystem::current_path(home); }
  } back;
  std::filesystem::current_path(root + "/work");

  // The main flow of --commit: the repository and its address, then HEAD's commit.
  auto repo = lib_cli::detail::discover(ssh::ConfigFiles{});
  if (!repo) {
    expect_safe_report(repo.error());
    return 0;
  }
  auto id = repo->repository.head_id();
  if (!id) {
    expect_safe_report(id.error());
    return 0;
  }
  const std::string address = repo->url() + "/commit/" + git::to_hex(*id);
  fuzz::expect_terminal_safe(address, false);
  for (size_t pos = 0; pos < address.size();) {
    char32_t c = text::next_code_point(address, pos);
    if (text::is_white_space(c) || text::is_invisible(c)) __builtin_trap();
  }
  return 0;
}
