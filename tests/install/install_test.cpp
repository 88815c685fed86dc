// `cmake --install` and the packages put every file where its user looks for it: man finds the
// manual page from PATH, bash-completion and fish load the completions through XDG_DATA_DIRS,
// and zsh's own function path holds the folder of the zsh completion. The packages carry the
// project's version; the .deb depends on the C library alone and passes lintian.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE_DIR = QUARVEL_SOURCE_DIR;

bool installed(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Every regular file under `root`, relative to it.
std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// How a tree lays out the manual page and the licence: as `cmake --install` does, or as
// Debian's policy asks (compressed page, licence in the copyright file).
enum class Layout { Install, Debian };

// The manual page the build installs: the source page with the project's version in its footer.
std::string expected_man_page() {
  std::string page = support::read_file(SOURCE_DIR + "/docs/quarvel.1");
  return std::regex_replace(page, std::regex(R"(\n\.Os[^\n]*\n)"),
                            "\n.Os quarvel " QUARVEL_PROJECT_VERSION "\n");
}

// The checks on an installed tree: `prefix` is where the files are, standing for
// `stands_for` (the prefix the tree was made for, as zsh's built-in function path names it).
void expect_found_where_looked_for(const std::string& prefix, const std::string& stands_for,
                                   Layout layout) {
  const std::string man_page =
      prefix + "/share/man/man1/quarvel.1" + (layout == Layout::Debian ? ".gz" : "");
  support::TempDir home;
  const support::Env env = support::user_env(home, prefix + "/bin");

  auto r = support::run({prefix + "/bin/quarvel", "--version"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("quarvel ")) << r.out;

  if (installed("/usr/bin/man")) {
    // man-db derives manual folders from PATH: <bin>/../share/man.
    support::Env man_env = env;
    man_env.unset("MANPATH");
    r = support::run({"man", "-w", "quarvel"}, man_env);
    EXPECT_EQ(r.out, man_page + "\n") << r.err;
  } else {
    std::cout << "skipped: man is not installed\n";
  }

  const std::string bash_completion = "/usr/share/bash-completion/bash_completion";
  if (installed(bash_completion)) {
    support::Env bash_env = env;
    bash_env.set("XDG_DATA_DIRS", prefix + "/share");
    r = support::run(
        {"bash", "--norc", "--noprofile", "-c",
         "source \"$1\"; _completion_loader quarvel; complete -p quarvel", "bash", bash_completion},
        bash_env);
    EXPECT_EQ(r.out, "complete -F _quarvel quarvel\n") << r.err;
  } else {
    std::cout << "skipped: bash-completion is not installed\n";
  }

  if (installed("/usr/bin/fish")) {
    support::Env fish_env = env;
    fish_env.set("XDG_DATA_DIRS", prefix + "/share");
    r = support::run({"fish", "-c", "complete -C 'quarvel --co'"}, fish_env);
    EXPECT_EQ(r.out, "--commit\tOutput current commit's URL\n") << r.err;
  } else {
    std::cout << "skipped: fish is not installed\n";
  }

  if (installed("/usr/bin/zsh")) {
    r = support::run({"zsh", "-fc", "print -l $fpath"}, env);
    bool found = false;
    std::istringstream dirs(r.out);
    for (std::string dir; std::getline(dirs, dir);) {
      if (dir.starts_with(stands_for + "/") &&
          installed(prefix + dir.substr(stands_for.size()) + "/_quarvel")) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "no folder of zsh's function path holds _quarvel under " << prefix
                       << " (as " << stands_for << "):\n"
                       << r.out;
  } else {
    std::cout << "skipped: zsh is not installed\n";
  }

  if (layout == Layout::Install) {
    EXPECT_EQ(support::read_file(man_page), expected_man_page());
    EXPECT_EQ(support::read_file(prefix + "/share/doc/quarvel/LICENSE"),
              support::read_file(SOURCE_DIR + "/LICENSE"));
  } else {
    auto r = support::run({"gzip", "-dc", man_page}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_man_page());
    // The licence's terms, each line indented by one space and empty lines written " .".
    std::string terms = support::read_file(SOURCE_DIR + "/LICENSE");
    terms = terms.substr(terms.find("\n\n", terms.find("Copyright (c)")) + 2);
    terms = " " + std::regex_replace(std::regex_replace(terms, std::regex("\n\n"), "\n.\n"),
                                     std::regex("\n(?!$)"), "\n ");
    const std::string copyright = support::read_file(prefix + "/share/doc/quarvel/copyright");
    EXPECT_TRUE(
        copyright.starts_with("Format: "
                              "https://www.debian.org/doc/packaging-manuals/"
                              "copyright-format/1.0/\n"))
        << copyright;
    EXPECT_TRUE(copyright.ends_with("License: Expat\n" + terms)) << copyright;
    r = support::run({"gzip", "-dc", prefix + "/share/doc/quarvel/changelog.Debian.gz"}, env);
    EXPECT_TRUE(r.out.starts_with("quarvel (" QUARVEL_PROJECT_VERSION "-1) unstable; "))
        << r.out << r.err;
  }
}

const std::set<std::string> INSTALLED_FILES = {
    "bin/quarvel",
    "share/man/man1/quarvel.1",
    "share/bash-completion/completions/quarvel",
    "share/zsh/site-functions/_quarvel",
    "share/fish/vendor_completions.d/quarvel.fish",
    "share/doc/quarvel/LICENSE",
};

TEST(Install, PutsEachFileWhereItsUserLooks) {
  support::TempDir dir;
  support::Env env;
  env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
  const auto r = support::run(
      {CMAKE_COMMAND, "--install", QUARVEL_BUILD_DIR, "--prefix", dir / "prefix"}, env);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(files_under(dir / "prefix"), INSTALLED_FILES);
  // The default prefix, /usr/local, is the one the shells' built-in paths are made for.
  expect_found_where_looked_for(dir / "prefix", "/usr/local", Layout::Install);
}

TEST(Install, PackagesHoldTheInstalledFilesAndDependOnTheCLibraryAlone) {
  if (!QUARVEL_CHECK_PACKAGES) {
    GTEST_SKIP() << "packages are checked in the release build, where dpkg-deb is installed";
  }
  support::TempDir dir;
  support::Env env;
  env.set("PATH", "/usr/local/bin:/usr/bin:/bin");
  // Run from outside the checkout: the version must come from the sources all the same.
  support::RunOptions outside;
  outside.cwd = dir.path();
  auto r = support::run(
      {CPACK_COMMAND, "--config", std::string(QUARVEL_BUILD_DIR) + "/CPackConfig.cmake", "-G",
       "DEB;TGZ", "-B", dir / "out"},
      env, outside);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string deb, tgz;
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    const std::string name = entry.path().filename();
    if (name.ends_with(".deb")) deb = entry.path();
    if (name.ends_with(".tar.gz")) tgz = entry.path();
  }
  ASSERT_FALSE(deb.empty() || tgz.empty()) << r.out;

  // The binary links libstdc++ and zlib statically: the C library is all it needs, and a fully
  // static binary needs nothing at all (dpkg-deb then prints an empty field).
  r = support::run({"dpkg-deb", "-f", deb, "Depends"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex(R"((libc6( \(>= [0-9.]+\))?)?\n?)"))) << r.out;
  // The project's version, with the Debian revision in the .deb.
  r = support::run({"dpkg-deb", "-f", deb, "Package", "Version", "Maintainer"}, env);
  EXPECT_TRUE(
      std::regex_match(r.out, std::regex("Package: quarvel\nVersion: " QUARVEL_PROJECT_VERSION
                                         "-1\nMaintainer: [^<\n]+ <[^@>\n]+@[^>\n]+>\n")))
      << r.out;
  EXPECT_EQ(fs::path(deb).filename().string().rfind("quarvel_" QUARVEL_PROJECT_VERSION "-1_", 0),
            0u)
      << deb;
  EXPECT_EQ(fs::path(tgz).filename().string().rfind("quarvel-" QUARVEL_PROJECT_VERSION "-", 0), 0u)
      << tgz;

  // The .deb's files, in Debian's places (zsh's packaged completions have their own folder, the
  // manual page is compressed, the licence is in the copyright file).
  r = support::run({"dpkg-deb", "-x", deb, dir / "deb"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> deb_files = {"usr/share/doc/quarvel/copyright",
                                     "usr/share/doc/quarvel/changelog.Debian.gz",
                                     "usr/share/lintian/overrides/quarvel"};
  for (std::string file : INSTALLED_FILES) {
    if (file.starts_with("share/zsh/")) file = "share/zsh/vendor-completions/_quarvel";
    if (file.starts_with("share/man/")) file += ".gz";
    if (file.ends_with("/LICENSE")) continue;
    deb_files.insert("usr/" + file);
  }
  EXPECT_EQ(files_under(dir / "deb"), deb_files);
  expect_found_where_looked_for(dir / "deb/usr", "/usr", Layout::Debian);

  // lintian finds no error and no warning (the overrides say why each silenced tag does not
  // apply); its other findings are shown.
  if (installed("/usr/bin/lintian")) {
    r = support::run({"lintian", "--fail-on", "error,warning", "--display-info", deb}, env);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::cout << "lintian " << fs::path(deb).filename().string() << ": " << r.out << "(exit status "
              << r.status << ")\n";
  } else {
    std::cout << "skipped: lintian is not installed\n";
  }

  // The archive holds one folder laid out like `cmake --install`.
  fs::create_directory(dir / "tgz");
  r = support::run({"tar", "-xzf", tgz, "-C", dir / "tgz"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string top = fs::path(tgz).filename().string().substr(
      0, fs::path(tgz).filename().string().size() - std::string(".tar.gz").size());
  EXPECT_EQ(files_under(dir / "tgz"), [&] {
    std::set<std::string> files;
    for (const std::string& file : INSTALLED_FILES)
      files.insert(top + "/" + file);
    return files;
  }());
  expect_found_where_looked_for(dir / "tgz/" + top, "/usr/local", Layout::Install);
}

}  // namespace
