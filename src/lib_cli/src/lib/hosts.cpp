/*
 * Gathers the extra hosts that `quarvel.host` entries let a remote live on. configured_hosts walks
 * the sections in configuration order, skips those the repository itself could have written, and
 * passes each non-empty value through host_name. A value that fails becomes a warning in the
 * result, so one bad entry does not stop the rest.
 */
#include "hosts.hpp"

#include "text/ascii.hpp"
#include "text/text.hpp"

namespace lib_cli {

namespace {

/// The longest name DNS can carry, in its text form.
constexpr size_t MAX_HOST_NAME = 253;

/// Whether `section` comes from configuration the user, not the repository, wrote.
bool outside_the_repository(const git::ConfigSectionView& section) {
  // Tested before the scope, so a section marked as the repository's own is refused even under a
  // scope accepted below.
  if (section.repository_own) return false;
  switch (section.scope) {
    case git::ConfigScope::System:
    case git::ConfigScope::Global:
    case git::ConfigScope::Environment:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> host_name(std::string_view value) {
  if (value.empty() || value.size() > MAX_HOST_NAME) return std::nullopt;
  size_t label = 0;  // length of the label read so far
  for (char c : value) {
    if (c == '.') {
      if (label == 0) return std::nullopt;
      label = 0;
      continue;
    }
    // `label` is 0 at the start and after a dot, so "-a" and "a.-b" are refused.
    bool allowed = text::ascii::is_alnum(c) || c == '_' || (c == '-' && label > 0);
    if (!allowed) return std::nullopt;
    ++label;
  }
  // Refuses a final dot: "a.b." ends with `label` back at 0.
  if (label == 0) return std::nullopt;
  // Lower case matters because is_configured_host compares exactly.
  return text::ascii::to_lower(value);
}

ConfiguredHosts configured_hosts(const git::Config& config) {
  ConfiguredHosts out;
  for (const auto& section : config.sections()) {
    if (section.name != "quarvel" || section.subsection || !outside_the_repository(section))
      continue;
    for (const auto& entry : section.entries) {
      if (entry.name != "host") continue;
      if (!entry.value) {
        out.warnings.push_back("ignoring quarvel.host without a value in " +
                               text::shown(section.origin.str()));
        continue;
      }
      // An empty value resets the list: "a", "", "b" leaves only "b", while earlier warnings stay.
      if (entry.value->empty()) {
        out.hosts.clear();
        continue;
      }
      if (auto host = host_name(*entry.value)) {
        out.hosts.push_back(std::move(*host));
        continue;
      }
      out.warnings.push_back("ignoring quarvel.host " +
                             text::shown(*entry.value, text::Quotes::Double) + " in " +
                             text::shown(section.origin.str()) +
                             ": not a host name (give the name alone, without scheme, user, "
                             "port or path)");
    }
  }
  return out;
}

}  // namespace lib_cli
