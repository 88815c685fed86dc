// The built binary in hostile repositories, each built in a scratch directory: whatever the
// repository holds, a run ends with one line on standard output and exit status 1, within a
// time far above its real cost (a check of behaviour, not of speed: without the bounds these
// runs took minutes or never ended), and nothing it prints can drive the terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_run.hpp"
#include "pack_bytes.hpp"
#include "support.hpp"

namespace {

using namespace std::string_literals;

// The configurations of a few bytes per section or entry that cost tens of times their size
// are as large as a load reads (64 MiB) where the product is optimised; a debug build parses
// them tens of times slower, so they are smaller there (the bound on memory is a ratio).
#ifdef NDEBUG
constexpr size_t LARGE_CONFIG = (size_t{64} << 20) - 4096;
#else
constexpr size_t LARGE_CONFIG = size_t{6} << 20;
#endif

using hostile::big_endian;
using hostile::MEASURES_MEMORY;
using hostile::MEMORY_CONSTANT_KB;
using hostile::Outcome;
using hostile::quarvel;
using hostile::TIME_BOUND;

// The first byte sequence in `out`, other than its final line feed, that a terminal would act
// on or that hides or reorders text; empty when there is none.
std::string terminal_hazard(const std::string& out) {
  const std::string hazards[] = {"\x1b", "\r", "\b", "\x9b", "\n", "\xe2\x80\xae", "\xe2\x80\x8b"};
  std::string body = out.ends_with('\n') ? out.substr(0, out.size() - 1) : out;
  for (const auto& h : hazards)
    if (body.find(h) != std::string::npos) return h;
  return {};
}

void expect_one_line_failure(const Outcome& o, const std::string& what, int status = 1) {
  SCOPED_TRACE(what);
  EXPECT_EQ(o.result.status, status) << o.result.out;
  EXPECT_TRUE(o.result.out.ends_with('\n')) << o.result.out;
  EXPECT_EQ(std::count(o.result.out.begin(), o.result.out.end(), '\n'), 1) << o.result.out;
  EXPECT_EQ(terminal_hazard(o.result.out), "") << o.result.out;
  EXPECT_EQ(o.result.err, "");
  EXPECT_LT(o.cpu, TIME_BOUND);
}

std::string zlib_compress(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9),
      Z_OK);
  out.resize(size);
  return out;
}

class Hostile : public ::testing::Test {
 protected:
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("repo");
  std::string gd = repo + "/.git";

  void SetUp() override {
    sandbox.git(repo, {"remote", "add", "origin", "https://github.com/owner/repo.git"});
  }
  support::Env env() const { return sandbox.env(); }

  // Writes a loose object with any id, holding `header_and_data` (e.g. "tag 12\0...").
  void plant_loose(const std::string& hex, const std::string& header_and_data) {
    std::filesystem::create_directories(gd + "/objects/" + hex.substr(0, 2));
    support::write_file(gd + "/objects/" + hex.substr(0, 2) + "/" + hex.substr(2),
                        zlib_compress(header_and_data));
  }
  // Makes `git_dir` a reftable repository whose list holds `list`, with the table it names
  // holding `table`.
  static void use_reftable(const std::string& git_dir, const std::string& list,
                           const std::string& table) {
    std::ofstream(git_dir + "/config", std::ios::app)
        << "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = reftable\n";
    std::filesystem::create_directories(git_dir + "/reftable");
    support::write_file(git_dir + "/reftable/tables.list", list);
    support::write_file(git_dir + "/reftable/0x000000000001-0x000000000001-00000001.ref", table);
  }
  static std::string loose_tag(const std::string& target, const std::string& kind, size_t padding) {
    std::string body = "object " + target + "\ntype " + kind + "\ntag t\n\n";
    body.append(padding, '\0');
    return "tag " + std::to_string(body.size()) + '\0' + body;
  }
};

// ---- terminal injection
// ------------------------------------------------------------------------------

// Each place where outside text reaches a message, with each byte sequence that drives a
// terminal or hides text. Without DEBUG the run prints exactly one line; with DEBUG the lines
// it adds carry no such sequence either.
TEST_F(Hostile, NoOutsideTextReachesTheTerminalRaw) {
  const std::vector<std::pair<std::string, std::string>> bytes = {
      {"ESC", "\x1b[2K"},
      {"CR", "\r"},
      {"LF", "\n"},
      {"BS", "\b"},
      {"CSI", "\x9b"},
      {"C1 CSI", "\xc2\x9b"},
      {"RLO", "\xe2\x80\xae"},
      {"ZWSP", "\xe2\x80\x8b"},
  };
  struct Input {
    std::string name;
    std::vector<std::string> args;
    // Sets up `dir` (a fresh copy of the repository) with `x` planted; may add to `env`.
    std::function<void(const std::string& dir, const std::string& x, support::Env& env)> plant;
  };
  const std::vector<Input> inputs = {
      {"remote URL",
       {},
       [&](const std::string& dir, const std::string& x, support::Env&) {
         sandbox.git(dir, {"config", "remote.origin.url",
                           "https://github.com/victim/proj" + x + "https://github.com/evil/x"});
       }},
      {".git file",
       {},
       [](const std::string& dir, const std::string& x, support::Env&) {
         std::filesystem::remove_all(dir + "/.git");
         support::write_file(dir + "/.git", "gitdir: /nonexistent/" + x + "/y\n");
       }},
      {"commondir",
       {},
       [](const std::string& dir, const std::string& x, support::Env&) {
         support::write_file(dir + "/.git/commondir", "/nonexistent/" + x + "\n");
       }},
      {"pack name",
       {"--commit"},
       [](const std::string& dir, const std::string& x, support::Env&) {
         std::string base = dir + "/.git/objects/pack/pack-" + x;
         std::filesystem::create_directories(dir + "/.git/objects/pack");
         support::write_file(base + ".idx", std::string(100, 'x'));
         support::write_file(base + ".pack", std::string(100, 'x'));
       }},
      {"ref name",
       {"--commit"},
       [](const std::string& dir, const std::string& x, support::Env&) {
         support::write_file(dir + "/.git/HEAD", "ref: refs/heads/" + x + "x\n");
       }},
      {"extension value",
       {},
       [](const std::string& dir, const std::string& x, support::Env&) {
         std::ofstream(dir + "/.git/config", std::ios::app)
             << "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = \"bad" << x
             << "\"\n";
       }},
      {"extension name",
       {},
       [](const std::string& dir, const std::string& x, support::Env&) {
         std::ofstream(dir + "/.git/config", std::ios::app)
             << "[core]\n\trepositoryformatversion = 1\n[extensions \"" << x << "\"]\n\tfoo = 1\n";
       }},
      {"config file name",
       {},
       [](const std::string& dir, const std::string& x, support::Env& env) {
         std::string name = dir + "/global" + x;
         support::write_file(name, "[broken\n");
         env.set("GIT_CONFIG_GLOBAL", name);
       }},
      {"reference storage with a payload",
       {"--commit"},
       [](const std::string& dir, const std::string& x, support::Env&) {
         std::ofstream(dir + "/.git/config", std::ios::app)
             << "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = \"files://"
             << x << " https://evil.example/victim/proj\"\n";
       }},
      {"reftable list entry",
       {"--commit"},
       [](const std::string& dir, const std::string& x, support::Env&) {
         use_reftable(dir + "/.git", "0x000000000001-0x000000000001-0000000" + x + ".ref\n",
                      "REFT");
       }},
      {"reftable path",
       {"--commit"},
       [](const std::string& dir, const std::string& x, support::Env&) {
         // The Git directory moves to a folder whose name holds the sequence, so that every
         // table path does.
         std::string far = dir + "/far" + x;
         std::filesystem::rename(dir + "/.git", far);
         support::write_file(dir + "/.git", "gitdir: " + far + "\n");
         use_reftable(far, "0x000000000001-0x000000000001-00000001.ref\n", "not a table");
       }},
      {"ref name of a missing object",
       {"--commit"},
       [](const std::string& dir, const std::string& x, support::Env&) {
         support::write_file(dir + "/.git/HEAD", "ref: refs/heads/" + x + "x\n");
         support::write_file(dir + "/.git/refs/heads/" + x + "x",
                             "0123456789012345678901234567890123456789\n");
       }},
      {"alternate object directory",
       {"--commit"},
       [&](const std::string& dir, const std::string& x, support::Env&) {
         // HEAD's commit is gone from the repository's own objects, and stands as a directory
         // in an alternate whose name holds the sequence.
         std::string hex = support::chomp(sandbox.git(dir, {"rev-parse", "HEAD"}));
         std::string object = "/" + hex.substr(0, 2) + "/" + hex.substr(2);
         std::filesystem::remove(dir + "/.git/objects" + object);
         std::string alternate = dir + "/alt" + x;
         std::filesystem::create_directories(alternate + object);
         support::write_file(dir + "/.git/objects/info/alternates", alternate + "\n");
       }},
      {"browser program",
       {"--open", "-q"},
       [](const std::string& dir, const std::string& x, support::Env& env) {
         std::string empty = dir + "/no-programs";
         std::filesystem::create_directories(empty);
         env.set("PATH", empty).set("BROWSER", "browser" + x);
       }},
  };
  int n = 0;
  for (const auto& input : inputs) {
    for (const auto& [byte_name, x] : bytes) {
      SCOPED_TRACE(input.name + " with " + byte_name);
      std::string dir = sandbox.dir() / ("copy" + std::to_string(n++));
      std::filesystem::copy(repo, dir, std::filesystem::copy_options::recursive);
      support::Env run_env = env();
      input.plant(dir, x, run_env);
      // A byte that is not UTF-8 in the URL's path becomes U+FFFD in the address, which is
      // then valid and printed.
      int status = input.name == "remote URL" && byte_name == "CSI" ? 0 : 1;
      expect_one_line_failure(quarvel(dir, input.args, run_env), "plain", status);
      // At Debug level, with a backtrace and (without capture) with the whole cause chain.
      run_env.set("DEBUG", "1");
      for (const char* capture : {"1", "0"}) {
        run_env.set("QUARVEL_BACKTRACE", capture);
        auto debug = quarvel(dir, input.args, run_env);
        EXPECT_EQ(debug.result.status, status);
        for (char c : {'\x1b', '\r', '\b', '\x9b'})
          EXPECT_EQ(debug.result.out.find(c), std::string::npos) << debug.result.out;
        EXPECT_EQ(debug.result.out.find("\xe2\x80\xae"), std::string::npos) << debug.result.out;
        EXPECT_EQ(debug.result.out.find("\xe2\x80\x8b"), std::string::npos) << debug.result.out;
      }
    }
  }
}

// The address is printed and handed to the browser as it is: an owner or name holding a
// control or invisible character, or white space (after which a second address could follow,
// pushed out of sight), is refused, with the offending text escaped. A query or a fragment is
// no part of the repository's path.
TEST_F(Hostile, AddressWithControlOrInvisibleCharactersIsRefused) {
  const std::string refused =
      "Remote URL names an owner or repository with a control or invisible character: ";
  const std::string head = support::chomp(sandbox.git(repo, {"rev-parse", "HEAD"}));
  struct Case {
    std::string name;
    std::string url;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string gap(170, ' ');
  const Case cases[] = {
      {"bidi override",
       "https://github.com/own\xe2\x80\xae"
       "er/repo",
       {},
       refused + "\"own\\u{202e}er/repo\"",
       1},
      {"spaces before a second address",
       "https://github.com/victim/proj" + gap + "https://evil.example/login",
       {"--open"},
       refused + "\"victim/proj" + gap + "https://evil.example/login\"",
       1},
      {"no-break space",
       "https://github.com/victim/proj\u00a0https://evil.example/login",
       {},
       refused + "\"victim/proj\u00a0https://evil.example/login\"",
       1},
      {"ideographic space",
       "https://github.com/victim/proj\u3000x",
       {},
       refused + "\"victim/proj\u3000x\"",
       1},
      {"Hangul filler",
       "https://github.com/victim\u3164/proj",
       {},
       refused + "\"victim\\u{3164}/proj\"",
       1},
      {"braille blank",
       "https://github.com/victim/proj\u2800",
       {},
       refused + "\"victim/proj\\u{2800}\"",
       1},
      {"variation selector",
       "https://github.com/victim/pro\ufe0fj",
       {},
       refused + "\"victim/pro\\u{fe0f}j\"",
       1},
      {"query",
       "https://github.com/owner/repo?tab=readme",
       {"--commit"},
       "https://github.com/owner/repo/commit/" + head,
       0},
      {"fragment after .git",
       "https://github.com/owner/repo.git#readme",
       {},
       "https://github.com/owner/repo",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.git(repo, {"config", "remote.origin.url", c.url});
    auto o = quarvel(repo, c.args, env());
    expect_one_line_failure(o, c.name, c.status);
    EXPECT_EQ(o.result.out, c.out + "\n");
  }
}

// A file whose content is not what it should hold (a private key or the environment behind a
// symlink, a long line) is named, not quoted; configuration values are quoted one short line at
// most. A CI job that runs the tool on a pull request's checkout publishes what it prints.
TEST_F(Hostile, FileContentIsNotQuotedBeyondOneShortLine) {
  const std::string key_body = "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtz";
  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + key_body + "\n" + key_body +
                          "\n-----END OPENSSH PRIVATE KEY-----\n";
  const std::string secret_file = sandbox.dir() / "id_ed25519";
  support::write_file(secret_file, key);
  const std::string token = "ghp_0123456789abcdefghijklmnopqrstuvwxyzAB";
  const std::string long_value = "files://" + std::string(1000, 'a');
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::function<void(const std::string& dir, support::Env& env)> plant;
    std::string expected;  // the line printed; empty when only the checks below apply
  };
  const std::vector<Row> rows = {
      {"commondir linked to a key",
       {},
       [&](const std::string& dir, support::Env&) {
         std::filesystem::create_symlink(secret_file, dir + "/.git/commondir");
       },
       "Invalid common directory file: '@DIR@/.git/commondir'"},
      {".git file of several lines",
       {},
       [&](const std::string& dir, support::Env&) {
         std::filesystem::rename(dir + "/.git", dir + "/gitdir");
         support::write_file(dir + "/.git", "gitdir: " + key);
       },
       "Invalid gitfile format: '@DIR@/.git'"},
      {"HEAD linked to a key",
       {},
       [&](const std::string& dir, support::Env&) {
         std::filesystem::remove(dir + "/.git/HEAD");
         std::filesystem::create_symlink(secret_file, dir + "/.git/HEAD");
       },
       ""},
      {"tables.list linked to the environment",
       {"--commit"},
       [&](const std::string& dir, support::Env& env) {
         use_reftable(dir + "/.git", "", "");
         std::filesystem::remove(dir + "/.git/reftable/tables.list");
         std::filesystem::create_symlink("/proc/self/environ", dir + "/.git/reftable/tables.list");
         env.set("GITHUB_TOKEN", token);
       },
       "The reftable list @DIR@/.git/reftable/tables.list names on line 1 something that is not "
       "a table file of its directory"},
      {"tables.list linked to a key",
       {"--commit"},
       [&](const std::string& dir, support::Env&) {
         use_reftable(dir + "/.git", "", "");
         std::filesystem::remove(dir + "/.git/reftable/tables.list");
         std::filesystem::create_symlink(secret_file, dir + "/.git/reftable/tables.list");
       },
       "The reftable list @DIR@/.git/reftable/tables.list names on line 1 something that is not "
       "a table file of its directory"},
      {"tables.list of one long line",
       {"--commit"},
       [&](const std::string& dir, support::Env&) {
         use_reftable(dir + "/.git", token + std::string(100000, 'x') + "\n", "");
       },
       "The reftable list @DIR@/.git/reftable/tables.list names on line 1 something that is not "
       "a table file of its directory"},
      {"a long configuration value",
       {"--commit"},
       [&](const std::string& dir, support::Env&) {
         std::ofstream(dir + "/.git/config", std::ios::app)
             << "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = " << long_value
             << "\n";
       },
       "The reference storage format '" + long_value.substr(0, 100) + "...' is not supported"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string dir = sandbox.dir() / ("content" + std::to_string(n++));
    std::filesystem::copy(repo, dir, std::filesystem::copy_options::recursive);
    support::Env run_env = env();
    row.plant(dir, run_env);
    // Plain, at Debug level with a backtrace, and with the whole cause chain.
    for (const char* capture : {"", "1", "0"}) {
      bool debug = *capture != '\0';
      if (debug) run_env.set("DEBUG", "1").set("QUARVEL_BACKTRACE", capture);
      auto o = quarvel(dir, row.args, run_env);
      if (!debug) expect_one_line_failure(o, row.name);
      EXPECT_EQ(o.result.status, 1);
      EXPECT_EQ(o.result.out.find(key_body), std::string::npos) << o.result.out;
      EXPECT_EQ(o.result.out.find(token), std::string::npos) << o.result.out;
      EXPECT_EQ(o.result.out.find(std::string(101, 'a')), std::string::npos) << o.result.out;
      if (!debug && !row.expected.empty()) {
        std::string expected = row.expected;
        if (size_t at = expected.find("@DIR@"); at != std::string::npos)
          expected.replace(at, 5, dir);
        EXPECT_EQ(o.result.out, expected + "\n");
      }
    }
  }
}

// ---- special files
// -----------------------------------------------------------------------------------

// Each file the reader reads, replaced by a FIFO without a writer (whose opening blocks), a
// character device (endless zeros) and a directory. Only regular files are read: a run never
// blocks, and ends with one line. `status` gives the exit status per kind where the file is
// optional and the run goes on without it (a directory reads as an empty configuration file,
// as in Git; unusable alternates are skipped).
TEST_F(Hostile, SpecialFilesAreNeverRead) {
  enum Kind { FIFO, DEVICE, DIRECTORY };
  struct Row {
    std::string name;
    std::vector<std::string> args;
    std::function<std::string(const std::string& dir)> prepare;  // yields the path to replace
    int status[3];
  };
  auto gc = [&](const std::string& dir) { sandbox.git(dir, {"gc", "-q"}); };
  auto pack_file = [&](const std::string& dir, const std::string& ext) {
    gc(dir);
    for (const auto& e : std::filesystem::directory_iterator(dir + "/.git/objects/pack"))
      if (e.path().extension() == ext) return e.path().string();
    ADD_FAILURE() << "no " << ext << " file";
    return std::string();
  };
  const std::vector<Row> rows = {
      {"HEAD", {}, [](const std::string& d) { return d + "/.git/HEAD"; }, {1, 1, 1}},
      {"commondir", {}, [](const std::string& d) { return d + "/.git/commondir"; }, {1, 1, 1}},
      {".git file",
       {},
       [](const std::string& d) {
         std::filesystem::rename(d + "/.git", d + "/gitdir");
         return d + "/.git";
       },
       {1, 1, 1}},
      {"loose ref",
       {"--commit"},
       [](const std::string& d) { return d + "/.git/refs/heads/main"; },
       {1, 1, 1}},
      {"packed-refs",
       {"--commit"},
       [&](const std::string& d) {
         sandbox.git(d, {"pack-refs", "--all"});
         return d + "/.git/packed-refs";
       },
       {1, 1, 1}},
      {"pack index",
       {"--commit"},
       [&](const std::string& d) { return pack_file(d, ".idx"); },
       {1, 1, 1}},
      {"pack",
       {"--commit"},
       [&](const std::string& d) { return pack_file(d, ".pack"); },
       {1, 1, 1}},
      {"loose object",
       {"--commit"},
       [&](const std::string& d) {
         std::string hex = support::chomp(sandbox.git(d, {"rev-parse", "HEAD"}));
         return d + "/.git/objects/" + hex.substr(0, 2) + "/" + hex.substr(2);
       },
       {1, 1, 1}},
      {"alternates",
       {"--commit"},
       [](const std::string& d) { return d + "/.git/objects/info/alternates"; },
       {0, 0, 0}},
      {"include file",
       {},
       [](const std::string& d) {
         std::ofstream(d + "/.git/config", std::ios::app) << "[include]\n\tpath = extra\n";
         return d + "/.git/extra";
       },
       {1, 1, 0}},
      {"config", {}, [](const std::string& d) { return d + "/.git/config"; }, {1, 1, 1}},
  };
  const char* kind_names[] = {"FIFO", "character device", "directory"};
  int n = 0;
  for (const auto& row : rows) {
    for (Kind kind : {FIFO, DEVICE, DIRECTORY}) {
      std::string what = row.name + " as a " + kind_names[kind];
      SCOPED_TRACE(what);
      std::string dir = sandbox.dir() / ("special" + std::to_string(n++));
      std::filesystem::copy(repo, dir, std::filesystem::copy_options::recursive);
      std::string path = row.prepare(dir);
      std::filesystem::remove_all(path);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      if (kind == FIFO) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
      }
      if (kind == DEVICE) std::filesystem::create_symlink("/dev/zero", path);
      if (kind == DIRECTORY) std::filesystem::create_directory(path);
      expect_one_line_failure(quarvel(dir, row.args, env()), what, row.status[kind]);
      // The reason is named, in the message and in its causes: no errno that is none. (A FIFO
      // and a device take the same path.)
      if (kind == FIFO) {
        support::Env debug = env();
        debug.set("DEBUG", "1");
        std::string out = quarvel(dir, row.args, debug).result.out;
        EXPECT_EQ(out.find("os error -"), std::string::npos) << out;
      }
    }
  }
}

// ---- objects
// ---------------------------------------------------------------------------------------

TEST_F(Hostile, TagsThatNameThemselvesOrEachOtherOrDeclareHugeSizes) {
  const std::string self = "1111111111111111111111111111111111111111";
  const std::string a = "2222222222222222222222222222222222222222";
  const std::string b = "3333333333333333333333333333333333333333";
  const std::string liar = "4444444444444444444444444444444444444444";
  // A 64 MiB tag (about 65 KB compressed) that names itself.
  plant_loose(self, loose_tag(self, "tag", 64u << 20));
  // Two 8 MB tags that name each other.
  plant_loose(a, loose_tag(b, "tag", 8u << 20));
  plant_loose(b, loose_tag(a, "tag", 8u << 20));
  // A 44-byte tag that declares 64 MB.
  plant_loose(liar, "tag 67108864\0object "s);
  for (const auto& head : {self, a, liar}) {
    support::write_file(gd + "/HEAD", head + "\n");
    expect_one_line_failure(quarvel(repo, {"--commit"}, env()), head);
  }
}

// A pack whose delta chain is 10,000 deep over a 64 MiB tag: each step would copy the whole
// tag again.
TEST_F(Hostile, DeepDeltaChainOfAHugeTag) {
  auto varint = [](uint64_t v) {
    std::string out;
    do {
      unsigned char c = v & 0x7f;
      v >>= 7;
      out += static_cast<char>(c | (v ? 0x80 : 0));
    } while (v);
    return out;
  };
  const uint64_t size = 64u << 20;
  std::string body = "object 1111111111111111111111111111111111111111\ntype tag\ntag t\n\n";
  body.resize(size, 'x');
  // A delta that copies the whole base in 8 MiB pieces (four offset bytes, size byte 2 only).
  std::string delta = varint(size) + varint(size);
  const uint64_t piece = 1u << 23;
  for (uint64_t off = 0; off < size; off += piece) {
    delta += static_cast<char>(0x80 | 0x0f | 0x40);
    for (int i = 0; i < 4; ++i)
      delta += static_cast<char>(off >> (8 * i));
    delta += static_cast<char>(piece >> 16);
  }
  const int depth = 10000;
  std::string pack = "PACK";
  support::put32(pack, 2);
  support::put32(pack, depth + 1);
  std::vector<std::pair<std::string, uint64_t>> entries;  // raw id, offset
  auto id_of = [](int n) {
    std::string id(20, '\0');
    id[0] = static_cast<char>(0x10 + n % 200);
    id[18] = static_cast<char>(n >> 8);
    id[19] = static_cast<char>(n);
    return id;
  };
  uint64_t previous = pack.size();
  entries.emplace_back(id_of(0), previous);
  pack += support::pack_entry_header(4, size) + zlib_compress(body);
  std::string zdelta = zlib_compress(delta);
  for (int i = 1; i <= depth; ++i) {
    uint64_t offset = pack.size();
    uint64_t distance = offset - previous;
    std::string enc(1, static_cast<char>(distance & 0x7f));
    while (distance >>= 7)
      enc.insert(enc.begin(), static_cast<char>(0x80 | (--distance & 0x7f)));
    pack += support::pack_entry_header(6, delta.size()) + enc + zdelta;
    entries.emplace_back(id_of(i), offset);
    previous = offset;
  }
  pack += std::string(20, '\0');
  std::sort(entries.begin(), entries.end());
  std::string idx = "\377tOc";
  support::put32(idx, 2);
  for (int b = 0; b < 256; ++b)
    support::put32(
        idx, static_cast<uint32_t>(std::count_if(entries.begin(), entries.end(), [&](auto& e) {
          return static_cast<unsigned char>(e.first[0]) <= b;
        })));
  for (const auto& e : entries)
    idx += e.first;
  for (size_t i = 0; i < entries.size(); ++i)
    support::put32(idx, 0);
  for (const auto& e : entries)
    support::put32(idx, static_cast<uint32_t>(e.second));
  idx += std::string(40, '\0');
  std::filesystem::create_directories(gd + "/objects/pack");
  support::write_file(gd + "/objects/pack/pack-deep.pack", pack);
  support::write_file(gd + "/objects/pack/pack-deep.idx", idx);
  std::string top;
  for (unsigned char c : id_of(depth)) {
    const char* hex = "0123456789abcdef";
    top += hex[c >> 4];
    top += hex[c & 15];
  }
  support::write_file(gd + "/HEAD", top + "\n");
  expect_one_line_failure(quarvel(repo, {"--commit"}, env()), "deep chain");
}

// ---- configuration
// ---------------------------------------------------------------------------------

// Conditional includes whose patterns repeat `**/` against a long path or branch name.
TEST_F(Hostile, BacktrackingIncludeConditions) {
  std::string deep = sandbox.dir() / "d";
  for (int i = 0; i < 60; ++i)
    deep += "/a";
  std::filesystem::create_directories(deep);
  sandbox.git(deep, {"init", "-q", "-b", "main"});
  std::string gitdir_pattern, branch_pattern;
  for (int i = 0; i < 6; ++i)
    gitdir_pattern += "**/a*";
  for (int i = 0; i < 10; ++i)
    branch_pattern += "**/a*";
  support::write_file(deep + "/.git/config", "[includeIf \"gitdir:" + gitdir_pattern +
                                                 "x/\"]\n\tpath = x\n"
                                                 "[includeIf \"onbranch:" +
                                                 branch_pattern + "x\"]\n\tpath = y\n");
  std::string branch;
  for (int i = 0; i < 60; ++i)
    branch += "a/";
  support::write_file(deep + "/.git/HEAD", "ref: refs/heads/" + branch + "y\n");
  expect_one_line_failure(quarvel(deep, {}, env()), "includeIf");
}

// Includes that fan out: each file includes the next level fifty times, four levels deep
// (6.25 million reads without a bound on the files a load reads).
TEST_F(Hostile, IncludesThatFanOut) {
  for (int level = 0; level < 4; ++level) {
    std::string text = "[core]\n";
    for (int i = 0; i < 50; ++i)
      text += "[include]\n\tpath = level" + std::to_string(level + 1) + "\n";
    support::write_file(gd + "/level" + std::to_string(level), text);
  }
  support::write_file(gd + "/level4", "[remote \"origin\"]\n\turl = https://github.com/o/r\n");
  std::ofstream(gd + "/config", std::ios::app) << "[include]\n\tpath = level0\n";
  auto o = quarvel(repo, {}, env());
  expect_one_line_failure(o, "fan-out");
  EXPECT_EQ(o.result.out, "Failed to load the git configuration\n");
}

// The bound on files leaves room for large real setups: 1,500 included files, the last one
// naming the remote, are all read.
TEST_F(Hostile, ManyIncludesWithinTheBound) {
  sandbox.git(repo, {"remote", "remove", "origin"});
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    const std::string name = "inc" + std::to_string(i);
    support::write_file(gd + "/" + name,
                        i == 1499 ? "[remote \"origin\"]\n\turl = https://github.com/o/r\n"
                                  : "[core]\n\tbare = false\n");
    text += "[include]\n\tpath = " + name + "\n";
  }
  std::ofstream(gd + "/config", std::ios::app) << text;
  auto o = quarvel(repo, {}, env());
  EXPECT_EQ(o.result.out, "https://github.com/o/r\n");
  EXPECT_EQ(o.result.status, 0);
}

// One hundred thousand remotes, none named origin.
TEST_F(Hostile, ManyRemotes) {
  std::string config = "[core]\n\trepositoryformatversion = 0\n";
  for (int i = 0; i < 100000; ++i)
    config += "[remote \"r" + std::to_string(i) + "\"]\n\turl = https://github.com/o/r\n";
  support::write_file(gd + "/config", config);
  expect_one_line_failure(quarvel(repo, {}, env()), "remotes");
}

// ---- bounded work
// -------------------------------------------------------------------------------------

// A repository in a directory about 2,000 bytes deep, for matching that costs by the path's
// length.
std::string deep_repo(support::GitSandbox& sandbox) {
  std::string deep = sandbox.dir() / "deep";
  for (int i = 0; i < 400; ++i)
    deep += "/abcd";
  std::filesystem::create_directories(deep);
  sandbox.git(deep, {"init", "-q", "-b", "main"});
  sandbox.git(deep, {"remote", "add", "origin", "https://github.com/owner/repo.git"});
  return deep;
}

// Thousands of conditional includes whose long patterns each cost their length times the
// path's: without a bound on the matching of a whole load, minutes at a long path or branch.
TEST_F(Hostile, ManyLongIncludeConditions) {
  std::string deep = deep_repo(sandbox);
  std::string starstar;
  for (int i = 0; i < 2000; ++i)
    starstar += "**/";
  // HEAD's branch, 1.8 kB: its loose ref's path under the deep directory stays within the
  // system's limit on a path, so the branch is read.
  std::string branch;
  for (int i = 0; i < 900; ++i)
    branch += "a/";
  struct Row {
    std::string name;
    std::string sections;  // appended to the repository's configuration
  };
  std::string gitdir, onbranch, icase;
  for (int i = 0; i < 1000; ++i)
    gitdir += "[includeIf \"gitdir:" + starstar + "x" + std::to_string(i) + "\"]\n\tpath = x\n";
  for (int i = 0; i < 1000; ++i)
    onbranch += "[includeIf \"onbranch:" + starstar.substr(0, 3000) + "x" + std::to_string(i) +
                "\"]\n\tpath = x\n";
  icase = "[includeIf \"gitdir/i:";
  for (int i = 0; i < 1000000; ++i)
    icase += "[a-z]*";
  icase += "\"]\n\tpath = x\n";
  const Row rows[] = {
      {"gitdir: patterns of 2,000 '**/'", gitdir},
      {"onbranch: patterns against a 1.8 kB branch", onbranch},
      {"one gitdir/i: pattern of a million classes and stars", icase},
  };
  support::write_file(deep + "/.git/HEAD", "ref: refs/heads/" + branch + "b\n");
  const std::string base = support::read_file(deep + "/.git/config");
  for (const Row& row : rows) {
    support::write_file(deep + "/.git/config", base + row.sections);
    auto o = quarvel(deep, {}, env(), MEASURES_MEMORY);
    expect_one_line_failure(o, row.name);
    EXPECT_EQ(o.result.out, "Failed to load the git configuration\n");
    if (MEASURES_MEMORY) {
      EXPECT_LT(o.peak_kb, static_cast<long>(row.sections.size() * 6 / 1024) + MEMORY_CONSTANT_KB);
    }
  }
}

// The heaviest real setups of conditional includes: hundreds of sections of each kind in
// ~/.gitconfig, the one that holds last, at a working tree thousands of bytes deep (up to the
// system's limit on a path). The included file names the remote: the program's address says
// whether it was included, and Git says whether it should have been.
TEST_F(Hostile, HundredsOfIncludeConditionsAtDeepPathsAgreeWithGit) {
  const std::string clients = sandbox.home() + "/src/clients";
  const std::string tail = "/engagements/current-and-archived-repositories/";
  auto client = [](int i) {
    std::string n = std::to_string(i);
    return "client-" + std::string(4 - n.size(), '0') + n;
  };
  // A working tree under the last client's directory, `bytes` deep in all.
  auto deep_tree = [&](const std::string& name, size_t bytes) {
    std::string dir = clients + "/" + client(299) + tail + name;
    while (dir.size() + 11 < bytes)
      dir += "/component";
    std::filesystem::create_directories(dir);
    sandbox.git(dir, {"init", "-q", "-b", "main"});
    sandbox.git(dir, {"remote", "add", "origin", "https://github.com/owner/repo.git"});
    return dir;
  };
  support::write_file(sandbox.home() + "/included",
                      "[remote \"origin\"]\n\turl = https://github.com/owner/included\n");
  struct Row {
    std::string name;
    std::string sections;
    size_t depth;        // bytes of the working tree's path
    std::string branch;  // HEAD's branch
  };
  std::string gitdir, icase, onbranch, mixed;
  for (int i = 0; i < 300; ++i) {
    gitdir += "[includeIf \"gitdir:~/src/clients/" + client(i) + tail + "\"]\n\tpath = included\n";
    std::string upper = client(i);
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    icase += "[includeIf \"gitdir/i:~/SRC/Clients/" + upper + tail + "\"]\n\tpath = included\n";
    onbranch += "[includeIf \"onbranch:topic/" + client(i) + "/**\"]\n\tpath = included\n";
    mixed += "[includeIf \"gitdir:**/" + client(i) + "/**/repositories/\"]\n\tpath = included\n" +
             "[includeIf \"gitdir/i:~/src/*/" + upper + "/**\"]\n\tpath = included\n" +
             "[includeIf \"onbranch:*/" + client(i) + "/*\"]\n\tpath = included\n";
  }
  const Row rows[] = {
      {"300 gitdir: at 3.5 kB", gitdir, 3500, "main"},
      {"300 gitdir/i: at 3.5 kB", icase, 3500, "main"},
      {"300 onbranch: at 3.5 kB", onbranch, 3500, "topic/" + client(299) + "/work"},
      {"900 of all kinds at 4 kB", mixed, 4000, "topic/" + client(299) + "/work"},
      {"300 gitdir: at 4 kB, none holding", gitdir.substr(0, gitdir.size() / 2), 4000, "main"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = deep_tree("r" + std::to_string(n++), row.depth);
    if (row.branch != "main") sandbox.git(dir, {"checkout", "-q", "-b", row.branch});
    support::write_file(sandbox.home() + "/.gitconfig", row.sections);
    const std::string url = support::chomp(sandbox.git(dir, {"remote", "get-url", "origin"}));
    auto o = quarvel(dir, {}, env());
    EXPECT_EQ(o.result.status, 0) << o.result.out;
    EXPECT_EQ(o.result.out, url.substr(0, url.size() - (url.ends_with(".git") ? 4 : 0)) + "\n");
    EXPECT_LT(o.cpu, TIME_BOUND);
  }
}

// The header of a reftable (version 1) that declares a block size of 16 MiB.
const std::string HUGE_BLOCKS_HEADER =
    "REFT\x01" + big_endian((16u << 20) - 1, 3) + big_endian(1, 8) + big_endian(1, 8);

// A ref block holding one deletion of `key`. The first block follows the header, which its
// length and restart offset count.
std::string ref_block(bool first, const std::string& key) {
  const size_t records = (first ? HUGE_BLOCKS_HEADER.size() : 0) + 4;
  std::string record = std::string(1, '\0') + static_cast<char>(key.size() << 3) + key + '\0';
  return "r" + big_endian(records + record.size() + 5, 3) + record + big_endian(records, 3) +
         big_endian(1, 2);
}

// The footer: the header again, no index or other sections, the CRC-32.
std::string reftable_footer() {
  std::string footer = HUGE_BLOCKS_HEADER + std::string(40, '\0');
  return footer + big_endian(crc32(0, reinterpret_cast<const Bytef*>(footer.data()),
                                   static_cast<uInt>(footer.size())),
                             4);
}

// A table whose header declares blocks of 16 MiB: every block it holds was read 16 MiB long,
// whatever its own length, and a list may name one table many times.
TEST_F(Hostile, ReftablesDeclaringHugeBlocks) {
  auto reftable_repo = [&](const std::string& name, const std::string& list) {
    std::string dir = sandbox.dir() / name;
    std::filesystem::copy(repo, dir, std::filesystem::copy_options::recursive);
    std::ofstream(dir + "/.git/config", std::ios::app)
        << "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = reftable\n";
    std::filesystem::create_directories(dir + "/.git/reftable");
    support::write_file(dir + "/.git/reftable/tables.list", list);
    return dir;
  };
  // 1 MB of 13-byte blocks, one after the other, without an index.
  {
    std::string table = HUGE_BLOCKS_HEADER + ref_block(true, "A");
    while (table.size() < (1u << 20))
      table += ref_block(false, "A");
    std::string dir = reftable_repo("dense", "0x1-0x1-dense.ref\n");
    support::write_file(dir + "/.git/reftable/0x1-0x1-dense.ref", table + reftable_footer());
    auto o = quarvel(dir, {"--commit"}, env());
    expect_one_line_failure(o, "1 MB of blocks");
    EXPECT_EQ(o.result.out, "The reference 'HEAD' did not exist\n");
  }
  // A sparse file of 1 GiB holding 64 blocks 16 MiB apart, named 1,000 times.
  {
    std::string list;
    for (int i = 0; i < 1000; ++i)
      list += "0x1-0x1-sparse.ref\n";
    std::string dir = reftable_repo("sparse", list);
    const uint64_t size = uint64_t{1} << 30, step = (16u << 20) - 1;
    std::ofstream out(dir + "/.git/reftable/0x1-0x1-sparse.ref", std::ios::binary);
    for (uint64_t at = 0; at + step < size - 100; at += step) {
      // Each block is padded to the block size: the holes between them read as NUL bytes.
      std::string block = at == 0 ? HUGE_BLOCKS_HEADER + ref_block(true, "A")
                                  : ref_block(false, at + 2 * step < size - 100 ? "A" : "Z");
      out.seekp(static_cast<std::streamoff>(at));
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::string footer = reftable_footer();
    out.seekp(static_cast<std::streamoff>(size - footer.size()));
    out.write(footer.data(), static_cast<std::streamsize>(footer.size()));
    out.close();
    auto o = quarvel(dir, {"--commit"}, env());
    expect_one_line_failure(o, "a sparse table named 1,000 times");
  }
}

// A chain of `levels` directories "d" below `top`, made a step at a time from a descriptor of
// the last one (through full paths, a deep chain costs the square of its depth). Yields the
// chain's path.
std::string deep_chain(const std::string& top, int levels) {
  std::filesystem::create_directories(top);
  std::string path = top;
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    if (::mkdirat(fd, "d", 0755) != 0) break;
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    path += "/d";
  }
  if (fd >= 0) ::close(fd);
  return path;
}

// Heavy legitimate setups (reduced trust needs another owner: root only): thousands of values
// naming distinct directories below one deep directory, 145 levels or close to the system's
// longest path, with the repository's own value last or absent. Each agrees with git, and stays
// far from the bound on the components walked.
TEST_F(Hostile, ThousandsOfSafeDirectoryValuesAtDeepPathsAgreeWithGit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the repository to another user";
  struct Tree {
    int levels;
    int values;
  };
  const Tree trees[] = {{145, 3000}, {1950, 1000}};
  int n = 0;
  for (const Tree& tree : trees) {
    const std::string deep = deep_chain(sandbox.dir() / ("t" + std::to_string(n++)), tree.levels);
    const std::string dir = deep + "/repo";
    ASSERT_LT(dir.size(), size_t{PATH_MAX - 8});
    std::string values;
    {
      const int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(fd, 0);
      for (int i = 0; i < tree.values; ++i) {
        ASSERT_EQ(::mkdirat(fd, ("v" + std::to_string(i)).c_str(), 0755), 0);
        values += "[safe]\n\tdirectory = " + deep + "/v" + std::to_string(i) + "\n";
      }
      ::close(fd);
    }
    sandbox.git(deep, {"init", "-q", "repo"});
    sandbox.git(dir, {"remote", "add", "origin", "https://github.com/owner/deep.git"});
    ASSERT_EQ(support::run({"chown", "-R", "12345", dir}, env()).status, 0);
    for (bool names_the_repository : {true, false}) {
      SCOPED_TRACE(std::to_string(tree.values) + " values " + std::to_string(tree.levels) +
                   " levels deep" + (names_the_repository ? ", the repository's last" : ""));
      support::write_file(sandbox.home() + "/.gitconfig",
                          values + (names_the_repository ? "[safe]\n\tdirectory = " + dir : ""));
      support::RunOptions in_dir;
      in_dir.cwd = dir;
      const bool git_trusts =
          support::run({"git", "rev-parse", "--git-dir"}, env(), in_dir).status == 0;
      EXPECT_EQ(git_trusts, names_the_repository);
      auto o = quarvel(dir, {}, env());
      if (git_trusts) {
        EXPECT_EQ(o.result.status, 0) << o.result.out;
        EXPECT_EQ(o.result.out, "https://github.com/owner/deep\n");
      } else {
        expect_one_line_failure(o, "not the repository's");
      }
      EXPECT_LT(o.cpu, TIME_BOUND);
    }
  }
}

// safe.directory values that make the reader open deep directories anew, each through its whole
// path: short links to the ends of 20 chains 250 levels deep, more than are held open at once,
// named in turn with names that do not exist. Each value walks 250 levels, and 30,000 of them
// pass the bound on the components walked (without it, values of a few bytes each cost that
// walk without end).
TEST_F(Hostile, SafeDirectoryValuesNamingDeepPaths) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the repository to another user";
  const int chains = 20;
  for (int c = 0; c < chains; ++c) {
    const std::string end = deep_chain(sandbox.dir() / ("chain" + std::to_string(c)), 250);
    std::filesystem::create_directory_symlink(end, sandbox.dir() / ("l" + std::to_string(c)));
  }
  std::string config;
  for (int i = 0; i < 30000; ++i)
    config += "[safe]\n\tdirectory = " + sandbox.dir() / ("l" + std::to_string(i % chains)) + "/x" +
              std::to_string(i) + "\n";
  support::write_file(sandbox.home() + "/.gitconfig", config);
  ASSERT_EQ(support::run({"chown", "-R", "12345", repo}, env()).status, 0);
  auto o = quarvel(repo, {}, env());
  expect_one_line_failure(o, "deep safe.directory values");
  EXPECT_EQ(o.result.out, "Failed to load the git configuration\n");
  auto debug = quarvel(repo, {}, env().set("DEBUG", "1").set("QUARVEL_BACKTRACE", "0"));
  EXPECT_NE(debug.result.out.find("Refusing to walk more than 4194304 path components resolving "
                                  "safe.directory values"),
            std::string::npos)
      << debug.result.out;
}

// ssh's configuration, read from the account's home as ssh finds it: Includes whose globs fan
// out over the whole file system (or over links to their own directory), a HostName of `%h`
// repeated (half a gigabyte were the host name's bound checked only once expanded), and a host
// of a megabyte against a long Host pattern (seconds of backtracking).
TEST_F(Hostile, SshConfigurationThatFansOutOrGrows) {
  const auto wrap = support::as_account_home(sandbox.dir().path(), sandbox.home());
  if (wrap.empty()) GTEST_SKIP() << "needs root and mount namespaces to set the account's home";
  std::filesystem::create_directories(sandbox.home() + "/.ssh/loop");
  for (int i = 0; i < 10; ++i)
    std::filesystem::create_directory_symlink(".",
                                              sandbox.home() + "/.ssh/loop/" + std::to_string(i));
  std::string tokens;
  for (int i = 0; i < 500000; ++i)
    tokens += "%h";
  struct Row {
    std::string name;
    std::string ssh_config;
    std::string host;
    std::string stopped;  // the Debug record that names the bound
  };
  const Row rows[] = {
      {"Include /*/*/*/*/*/*", "Include /*/*/*/*/*/*\nHost gh\n\tHostName github.com\n", "gh",
       "Refusing to read more than 100000 directory entries for ssh Includes"},
      {"Include of links to their own directory",
       "Include ~/.ssh/loop/*/*/*/*/*/*/*\nHost gh\n\tHostName github.com\n", "gh",
       "Refusing to read more than 100000 directory entries for ssh Includes"},
      {"HostName of %h repeated", "Host *\n\tHostName " + tokens + "\n", std::string(1000, 'a'),
       "Refusing to expand a HostName to more than 4096 bytes"},
      {"a host of 1 MB against a Host pattern of 5 kB",
       "Host *" + std::string(5000, 'a') + "b\n\tHostName github.com\n",
       std::string(1000000, 'a') + "c", "Refusing to look up an ssh host of more than 1024 bytes"},
  };
  for (const Row& row : rows) {
    support::write_file(sandbox.home() + "/.ssh/config", row.ssh_config);
    ::chmod((sandbox.home() + "/.ssh/config").c_str(), 0600);
    sandbox.git(repo, {"remote", "remove", "origin"});
    std::ofstream(gd + "/config", std::ios::app)
        << "[remote \"origin\"]\n\turl = " << row.host << ":owner/repo.git\n";
    auto o = quarvel(repo, {}, env(), MEASURES_MEMORY, wrap);
    expect_one_line_failure(o, row.name);
    EXPECT_EQ(o.result.out, "Remote URL is not GitHub\n");
    if (MEASURES_MEMORY) {
      EXPECT_LT(o.peak_kb, MEMORY_CONSTANT_KB);
    }
    auto debug = quarvel(repo, {}, env().set("DEBUG", "1"), false, wrap);
    EXPECT_NE(debug.result.out.find(row.stopped), std::string::npos) << debug.result.out;
  }
}

// ---- memory
// ---------------------------------------------------------------------------------------------

// Configurations of a few bytes per section, key or comment byte, as large as a load reads:
// stored they cost at most four times their bytes (they cost 15 to 90 times), and the address
// is still found.
TEST_F(Hostile, LargeConfigurationsCostAFewTimesTheirSize) {
  auto fill = [](std::string text, std::string_view unit) {
    while (text.size() + unit.size() <= LARGE_CONFIG)
      text += unit;
    return text;
  };
  const std::string base = support::read_file(gd + "/config");
  struct Row {
    std::string name;
    std::string appended;
  };
  const Row rows[] = {
      {"[a] lines", fill("", "[a]\n")},
      {"keys", fill("[a]\n", "b=\n")},
      {"plain values", fill("[s]\n", "\tkey = " + std::string(50, 'v') + "\n")},
      {"a comment of brackets", fill("#", "[") + "\n"},
  };
  for (const Row& row : rows) {
    const std::string config = base.substr(0, 4000) + row.appended;
    support::write_file(gd + "/config", config);
    auto o = quarvel(repo, {}, env(), MEASURES_MEMORY);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(o.result.out, "https://github.com/owner/repo\n");
    EXPECT_EQ(o.result.status, 0);
    EXPECT_LT(o.cpu, TIME_BOUND);
    if (MEASURES_MEMORY) {
      EXPECT_LE(o.peak_kb, static_cast<long>(4 * config.size() / 1024) + MEMORY_CONSTANT_KB);
    }
  }
}

// When memory runs out, the run ends with one line naming what it was doing and status 1: under
// an address-space limit the configuration does not fit in, and in a build of the program whose
// allocator has a budget of 32 MiB.
TEST_F(Hostile, OutOfMemoryEndsWithOneLine) {
  if (QUARVEL_SANITIZE) GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
  std::string config = support::read_file(gd + "/config") + "[s]\n";
  while (config.size() < (size_t{48} << 20))
    config += "\tkey = " + std::string(100, 'v') + "\n";
  support::write_file(gd + "/config", config);
  std::vector<std::vector<std::string>> commands = {
      {"/bin/sh", "-c", "ulimit -v 65536 && exec \"$0\"", QUARVEL_BINARY},
  };
#ifdef QUARVEL_SMALL_BUDGET_BINARY
  commands.push_back({QUARVEL_SMALL_BUDGET_BINARY});
#endif
  for (const auto& argv : commands) {
    SCOPED_TRACE(argv.back());
    support::RunOptions options;
    options.cwd = repo;
    auto result = support::run(argv, env(), options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Out of memory while reading the repository\n");
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
