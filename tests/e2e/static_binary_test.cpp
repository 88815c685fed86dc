// The release binary as built for Linux: fully static (no program interpreter, no shared
// library needed, no iostream start-up), and `~user/` include paths still expanded without the
// C library's name-service modules.
#include <elf.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

// What the guard needs from an ELF file: its program header types, the tags of its dynamic
// section, and the names in its symbol table.
struct ElfFacts {
  std::vector<uint32_t> segment_types;
  std::vector<int64_t> dynamic_tags;
  std::vector<std::string> symbols;
  bool has_symbol_table = false;
  uint64_t relro_start = 0, relro_size = 0;  // PT_GNU_RELRO, as addresses in the file
};

template <class T>
bool read_at(const std::string& bytes, uint64_t offset, T& out) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

// Reads the facts of a 64-bit little-endian ELF file; fails the test on anything malformed.
ElfFacts elf_facts(const std::string& path) {
  ElfFacts facts;
  std::string bytes = support::read_file(path);
  Elf64_Ehdr header{};
  if (!read_at(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is no 64-bit ELF file";
    return facts;
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (!read_at(bytes, header.e_phoff + uint64_t{i} * header.e_phentsize, ph)) {
      ADD_FAILURE() << "truncated program header " << i;
      return facts;
    }
    facts.segment_types.push_back(ph.p_type);
    if (ph.p_type == PT_GNU_RELRO) {
      facts.relro_start = ph.p_vaddr;
      facts.relro_size = ph.p_memsz;
    }
    if (ph.p_type != PT_DYNAMIC) continue;
    for (uint64_t at = ph.p_offset; at + sizeof(Elf64_Dyn) <= ph.p_offset + ph.p_filesz;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn dyn{};
      if (!read_at(bytes, at, dyn) || dyn.d_tag == DT_NULL) break;
      facts.dynamic_tags.push_back(dyn.d_tag);
    }
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (unsigned i = 0; i < header.e_shnum; ++i)
    if (!read_at(bytes, header.e_shoff + uint64_t{i} * header.e_shentsize, sections[i])) {
      ADD_FAILURE() << "truncated section header " << i;
      return facts;
    }
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= sections.size()) continue;
    facts.has_symbol_table = true;
    const Elf64_Shdr& strings = sections[sh.sh_link];
    for (uint64_t at = sh.sh_offset; at + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym{};
      if (!read_at(bytes, at, sym) || sym.st_name >= strings.sh_size) continue;
      const char* name = bytes.data() + strings.sh_offset + sym.st_name;
      facts.symbols.emplace_back(name, strnlen(name, strings.sh_size - sym.st_name));
    }
  }
  return facts;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  for (const auto& n : names)
    if (n == name) return true;
  return false;
}

TEST(StaticBinary, HasNoInterpreterNoSharedLibraryAndNoIostreamStartUp) {
  if (!QUARVEL_FULLY_STATIC) GTEST_SKIP() << "this build links quarvel dynamically";
  ElfFacts facts = elf_facts(QUARVEL_BINARY);
  ASSERT_FALSE(facts.segment_types.empty());
  for (uint32_t type : facts.segment_types)
    EXPECT_NE(type, uint32_t{PT_INTERP}) << "a program interpreter is named";
  // Static PIE: a dynamic section for its own relocations, none for libraries, and RELRO.
  EXPECT_NE(std::find(facts.dynamic_tags.begin(), facts.dynamic_tags.end(), DT_FLAGS_1),
            facts.dynamic_tags.end());
  for (int64_t tag : facts.dynamic_tags)
    EXPECT_NE(tag, int64_t{DT_NEEDED}) << "a shared library is needed";
  EXPECT_NE(std::find(facts.segment_types.begin(), facts.segment_types.end(), PT_GNU_RELRO),
            facts.segment_types.end());
  // The symbol table must be there to tell anything: `main` proves it is the real one.
  ASSERT_TRUE(facts.has_symbol_table);
  ASSERT_TRUE(contains(facts.symbols, "main"));
  // libstdc++ and libc++ spell it differently.
  for (const char* init : {"_ZNSt8ios_base4InitC1Ev", "_ZNSt3__18ios_base4InitC1Ev"})
    EXPECT_FALSE(contains(facts.symbols, init))
        << "std::ios_base::Init is linked: something includes <iostream>";
}

// The relocated data must be read-only while the program runs, whichever C library started
// it (glibc protects it itself, musl leaves it to the program). quarvel is held at its very
// last step, the write of the address to a pipe that is already full, and its memory map is
// read meanwhile: every whole page of the PT_GNU_RELRO range must be mapped read-only.
TEST(StaticBinary, RelocatedDataIsReadOnlyWhileItRuns) {
  if (!QUARVEL_FULLY_STATIC) GTEST_SKIP() << "this build links quarvel dynamically";
  ElfFacts facts = elf_facts(QUARVEL_BINARY);
  ASSERT_NE(facts.relro_size, 0u) << "no PT_GNU_RELRO segment";
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t first = facts.relro_start & ~(page - 1);
  const uint64_t end = (facts.relro_start + facts.relro_size) & ~(page - 1);
  ASSERT_GT(end, first) << "the range holds no whole page";

  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("work");
  sandbox.git(repo, {"remote", "add", "origin", "https://github.com/owner/relro"});
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  std::string filler(4096, 'x');
  while (::write(out[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(::fcntl(out[1], F_SETFL, 0), 0);  // quarvel's write now blocks

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addchdir_np(&actions, repo.c_str());
  support::ExecStrings argv(std::vector<std::string>{QUARVEL_BINARY});
  support::ExecStrings envp(sandbox.env());
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, QUARVEL_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  // Blocked in that write: the state field of /proc/PID/stat turns to S (sleeping).
  const std::string proc = "/proc/" + std::to_string(pid);
  auto state = [&] {
    std::string stat = support::read_file(proc + "/stat");
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
  };
  for (int i = 0; i < 500 && state() != 'S'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(state(), 'S');

  // The load address is where the file's first page is mapped; then each page of the range.
  std::vector<std::string> lines;
  {
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);)
      lines.push_back(line);
  }
  std::string self = std::filesystem::canonical(QUARVEL_BINARY).string();
  uint64_t base = UINT64_MAX;
  struct Mapping {
    uint64_t from, to;
    std::string perms;
  };
  std::vector<Mapping> mappings;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    in >> range >> perms >> offset >> device >> inode >> path;
    size_t dash = range.find('-');
    Mapping m{std::stoull(range.substr(0, dash), nullptr, 16),
              std::stoull(range.substr(dash + 1), nullptr, 16), perms};
    mappings.push_back(m);
    if (path == self && std::stoull(offset, nullptr, 16) == 0) base = std::min(base, m.from);
  }
  ASSERT_NE(base, UINT64_MAX) << "the binary's own mapping was not found";
  for (uint64_t at = base + first; at < base + end; at += page) {
    auto m = std::find_if(mappings.begin(), mappings.end(),
                          [&](const Mapping& m) { return m.from <= at && at < m.to; });
    ASSERT_NE(m, mappings.end()) << std::hex << at << " is not mapped";
    EXPECT_EQ(m->perms, "r--p") << "page " << std::hex << at - base << " of the relocated data";
  }

  // Let it finish: the filler, then its line.
  std::string rest;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    rest.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(rest.ends_with("xhttps://github.com/owner/relro\n")) << rest.substr(rest.size() - 60);
}

// `include.path = ~<user>/...` through the binary, compared with git. The path climbs from the
// user's home to the root and down into the sandbox, so that no file outside it is needed.
TEST(StaticBinary, IncludePathsExpandOtherUsersHomes) {
  const struct passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  std::string name = pw->pw_name, home = pw->pw_dir;
  std::string passwd = support::read_file("/etc/passwd");
  if (passwd.compare(0, name.size() + 1, name + ":") != 0 &&
      passwd.find("\n" + name + ":") == std::string::npos)
    GTEST_SKIP() << "the account " << name << " comes from a directory service";
  struct stat st {};
  if (home.empty() || home.front() != '/' || ::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    GTEST_SKIP() << "the home directory " << home << " does not exist";

  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("work");
  std::string included = sandbox.dir() / "included.cfg";
  support::write_file(included, "[remote \"origin\"]\n\turl = https://github.com/owner/viauser\n");
  std::string climb;
  for (char c : home.substr(1))
    if (c == '/') climb += "../";
  climb += "../";  // from the home directory itself
  const std::pair<std::string, bool> cases[] = {
      {"~" + name + "/" + climb + included.substr(1), true},
      {"~no-such-user-quarvel/included.cfg", false},
  };
  for (const auto& [path, expands] : cases) {
    sandbox.git(repo, {"config", "--replace-all", "include.path", path});
    auto git = sandbox.try_git(repo, {"config", "--get", "remote.origin.url"});
    auto ours = support::run({QUARVEL_BINARY}, sandbox.env(), [&] {
      support::RunOptions options;
      options.cwd = repo;
      return options;
    }());
    if (expands) {
      EXPECT_EQ(git.out, "https://github.com/owner/viauser\n") << path;
      EXPECT_EQ(ours.status, 0) << path << ": " << ours.err;
      EXPECT_EQ(ours.out, "https://github.com/owner/viauser\n") << path;
    } else {
      EXPECT_NE(git.status, 0) << path;
      EXPECT_EQ(ours.status, 1) << path;
      EXPECT_EQ(ours.out, "Failed to load the git configuration\n") << path;
    }
  }
}

}  // namespace
