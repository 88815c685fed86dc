// A remote as loaded from the configuration: its URLs (after insteadOf rewriting), refspecs and
// tag option.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config.hpp"
#include "error/error.hpp"
#include "url.hpp"

namespace git {

struct Remote {
  std::string name;
  std::optional<Url> url;       // fetch URL, rewritten by insteadOf when a rule applied
  std::optional<Url> push_url;  // rewritten by pushInsteadOf when a rule applied
};

/// Loads remote `name` from the sections of `config` accepted by `filter`.
err::Result<Remote> load_remote(const Config& config, std::string_view name,
                                const SectionFilter& filter);

}  // namespace git
