#include "git/config.hpp"

#include "config/config_parse.hpp"

namespace git {

std::vector<std::optional<std::string>> Config::get_all(std::string_view section,
                                                        std::optional<std::string_view> subsection,
                                                        std::string_view name,
                                                        const SectionFilter& filter) const {
  std::vector<std::optional<std::string>> values;
  for (const auto& s : sections_) {
    if (!detail::ascii_iequals(s.name, section) || s.subsection != subsection) continue;
    if (filter && !filter(s)) continue;
    for (const auto& e : s.entries)
      if (detail::ascii_iequals(e.name, name)) values.push_back(e.value);
  }
  return values;
}

std::optional<std::optional<std::string>> Config::get(std::string_view section,
                                                      std::optional<std::string_view> subsection,
                                                      std::string_view name,
                                                      const SectionFilter& filter) const {
  auto values = get_all(section, subsection, name, filter);
  if (values.empty()) return std::nullopt;
  return values.back();
}

}  // namespace git
