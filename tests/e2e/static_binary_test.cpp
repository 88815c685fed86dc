// The release binary as built for Linux: fully static (no program interpreter, no shared
// library needed, no iostream start-up), and `~user/` include paths still expanded without the
// C library's name-service modules.
#include <elf.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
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
  EXPECT_FALSE(contains(facts.symbols, "_ZNSt8ios_base4InitC1Ev"))
      << "std::ios_base::Init is linked: something includes <iostream>";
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
