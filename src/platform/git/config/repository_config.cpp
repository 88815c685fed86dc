/*
 * Turns the text of a repository's config into a checked RepositoryFormat or an error. Text passed
 * in and text read from disk take the same path: the parser splits it into sections, then one pass
 * over them sorts the extensions keys and notes the version. The version is weighed against those
 * keys only after the pass, so their order in the file does not matter. Reading from disk also
 * hands the parsed file back, so that it need not be parsed again.
 */
#include "config/repository_config.hpp"

#include <optional>
#include <vector>

#include "config/config_parse.hpp"
#include "fs/fs.hpp"
#include "text/text.hpp"

namespace git {

namespace {

// The version this reader understands, as Git's GIT_REPO_VERSION_READ.
constexpr int MAX_VERSION = 1;

// Context added to parser errors only; the errors of the format check go out with their own
// wording.
constexpr char LOAD_FAILED[] = "Failed to load the git configuration";

// A value as messages quote it: a line of the configuration file's text, so escaped and cut, in
// single quotes.
text::Message quoted(const std::optional<std::string>& value) {
  // A key without "=" is quoted like an empty value.
  return text::excerpt(value.value_or(""), text::Quotes::Single);
}

// The outcome of one extensions.* key, as Git's handle_extension_v0 and handle_extension sort
// them.
enum class Kind { AnyVersion, VersionOne, Unknown };

// Checks the value of extension `name` (lower case); an error for a value Git refuses.
err::Result<Kind> check_extension(const std::string& name, const std::optional<std::string>& value,
                                  RepositoryFormat& format) {
  const text::Message key =
      text::in_quotes("extensions." + text::shown(name), text::Quotes::Single);
  auto boolean = [&]() -> err::Result<void> {
    // A key without "=" goes in as a null pointer, which keeps it distinct from an empty value.
    if (!detail::parse_bool(value ? value->c_str() : nullptr))
      return err::fail("Bad boolean config value " + quoted(value) + " for " + key);
    return {};
  };
  auto needs_value = [&]() -> err::Result<void> {
    if (!value) return err::fail("Missing value for " + key);
    return {};
  };
  auto invalid = [&] { return err::fail("Invalid value for " + key + ": " + quoted(value)); };

  if (name == "noop") return Kind::AnyVersion;
  if (name == "preciousobjects" || name == "worktreeconfig") {
    if (auto ok = boolean(); !ok) return std::unexpected(std::move(ok.error()));
    return Kind::AnyVersion;
  }
  if (name == "partialclone") {
    if (auto ok = needs_value(); !ok) return std::unexpected(std::move(ok.error()));
    return Kind::AnyVersion;
  }
  if (name == "noop-v1") return Kind::VersionOne;
  if (name == "objectformat" || name == "compatobjectformat") {
    if (auto ok = needs_value(); !ok) return std::unexpected(std::move(ok.error()));
    if (*value != "sha1" && *value != "sha256") return invalid();
    // The value of compatobjectformat is checked in the same way but not kept in the format.
    if (name == "objectformat") format.object_format = *value;
    return Kind::VersionOne;
  }
  if (name == "refstorage") {
    if (auto ok = needs_value(); !ok) return std::unexpected(std::move(ok.error()));
    // Newer Git also takes "<format>://<payload>", which moves the store elsewhere; such a
    // value is kept, and refused by name when refs are read.
    std::string_view v(*value);
    std::string_view base = v.substr(0, v.find("://"));
    if (base != "files" && base != "reftable") return invalid();
    format.ref_storage = *value;
    return Kind::VersionOne;
  }
  if (name == "relativeworktrees" || name == "submodulepathconfig") {
    if (auto ok = boolean(); !ok) return std::unexpected(std::move(ok.error()));
    return Kind::VersionOne;
  }
  // Not an error yet: whether an unknown name matters depends on the version, which may stand
  // further down the file.
  return Kind::Unknown;
}

text::Message listed(const std::vector<std::string>& names) {
  text::Message out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += text::shown(n);
  }
  return out;
}

// Bad values fail at once, during the pass, even when the file turns out to declare no version.
// Names are only gathered here and judged at the end.
err::Result<RepositoryFormat> check(const ConfigSections& sections, const std::string& origin) {
  // Filled in by check_extension during the pass, and dropped for a default one when no version is
  // in effect.
  RepositoryFormat format;
  std::optional<int> version;
  std::vector<std::string> unknown, version_one;
  for (const auto& s : sections) {
    if (s.name != "core" && s.name != "extensions") continue;
    for (const auto& e : s.entries) {
      std::optional<std::string> value;
      // Copied into a string of its own because the number and boolean parsers are given a C
      // string.
      if (e.value) value = std::string(*e.value);
      if (s.name == "core" && !s.subsection && e.name == "repositoryformatversion") {
        auto number = detail::parse_int(value ? value->c_str() : nullptr);
        // error() may be read only when there is no number, so the test of number comes first.
        bool out_of_range = !number && number.error() == detail::IntError::OutOfRange;
        // A repeated key overwrites the version, so the last one counts, yet each one must parse.
        version = number ? std::optional<int>(*number) : std::nullopt;
        if (!version)
          return err::fail(
              "Bad numeric config value " + quoted(value) +
              " for 'core.repositoryformatversion' in file " + text::shown(origin) + ": " +
              (out_of_range ? text::Literal("out of range") : text::Literal("invalid unit")));
      } else if (s.name == "extensions") {
        // A subsection is part of the extension's name, so it names no extension Git knows.
        std::string name = s.subsection ? std::string(*s.subsection) + "." + std::string(e.name)
                                        : std::string(e.name);
        // With a subsection the value is not checked at all: [extensions "a"] with key b is
        // gathered as the unknown name "a.b", even if b alone would be known.
        auto kind =
            s.subsection ? err::Result<Kind>(Kind::Unknown) : check_extension(name, value, format);
        if (!kind) return std::unexpected(std::move(kind.error()));
        // A key given twice is gathered twice, so it is listed twice and the message takes the
        // plural.
        if (*kind == Kind::VersionOne) version_one.push_back(name);
        if (*kind == Kind::Unknown) unknown.push_back(name);
      }
    }
  }
  // Git takes an explicit version of -1 for no version at all, and then ignores the extensions.
  if (!version || *version == -1) return RepositoryFormat{};
  format.version = *version;
  // Tested before the extensions, so version 2 with an unknown extension reports the version
  // alone.
  if (format.version > MAX_VERSION)
    return err::fail(text::Message("Expected git repo version <= ") + MAX_VERSION + ", found " +
                     format.version);
  if (format.version >= 1 && !unknown.empty())
    return err::fail(text::Message(unknown.size() == 1
                                       ? text::Literal("Unknown repository extension found: ")
                                       : text::Literal("Unknown repository extensions found: ")) +
                     listed(unknown));
  // Unknown names pass under version 0: there "objectformat = sha256" is refused, while a name not
  // in the list above is ignored.
  if (format.version == 0 && !version_one.empty())
    return err::fail(
        text::Message(version_one.size() == 1
                          ? text::Literal("Repo version is 0, but v1-only extension found: ")
                          : text::Literal("Repo version is 0, but v1-only extensions found: ")) +
        listed(version_one));
  return format;
}

}  // namespace

err::Result<RepositoryFormat> parse_repository_format(std::string_view config_text,
                                                      const std::string& origin) {
  auto parsed = detail::parse_config_lines(config_text, origin, ConfigScope::Local, true);
  if (!parsed) return std::unexpected(std::move(parsed.error()).context(LOAD_FAILED));
  return check(parsed->sections, origin);
}

err::Result<RepositoryConfig> read_repository_config(const std::string& common_dir) {
  const std::string path = common_dir + "/config";
  auto bytes = fs::read_small_file(path, detail::MAX_CONFIG_FILE);
  // A file that is missing, unreadable or over the limit ends here with a default format and no
  // parsed file, not with an error.
  if (!bytes || bytes->size() > detail::MAX_CONFIG_FILE) return RepositoryConfig{};
  auto parsed = detail::parse_config_lines(*bytes, path, ConfigScope::Local, true);
  if (!parsed) return std::unexpected(std::move(parsed.error()).context(LOAD_FAILED));
  auto format = check(parsed->sections, path);
  if (!format) return std::unexpected(std::move(format.error()));
  // The parsed file is moved out only now, since check had to walk its sections first.
  return RepositoryConfig{std::move(*format), std::move(*parsed)};
}

err::Result<RepositoryFormat> read_repository_format(const std::string& common_dir) {
  auto config = read_repository_config(common_dir);
  if (!config) return std::unexpected(std::move(config.error()));
  // The parsed file is dropped here; a caller that goes on to load the configuration saves a
  // second parse with read_repository_config.
  return std::move(config->format);
}

}  // namespace git
