// A remote as loaded from the configuration: its URLs (after insteadOf rewriting), refspecs and
// tag option.
//
// Keys read from `remote.<name>` (key names case-insensitive, <name> byte-exact): `url` and
// `pushUrl` (multi-valued; an empty value clears the values before it; the first remaining
// value is the one used), `fetch` and `push` (refspecs, every value), `tagOpt` ("--tags" or
// "--no-tags"; anything else fails). URL rewriting: when the configured text of the fetch URL
// starts with a value of some `url.<base>.insteadOf`, the longest such value is replaced by
// <base> (among equally long values, the first in Git's order: bases in order of first
// appearance, then their values in order) and the result is parsed again; the push URL is
// rewritten the same way with `url.<base>.pushInsteadOf`. Only sections accepted by the filter
// are read, for the remote's keys and for the rewrite rules alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "git/config.hpp"
#include "git/refspec.hpp"
#include "git/url.hpp"

namespace git {

enum class TagOption { Default, All, None };  // unset, "--tags", "--no-tags"

struct Remote {
  std::string name;
  std::optional<std::string> url_text;                 // the `url` value used, as configured
  std::optional<std::string> push_url_text;            // the `pushUrl` value used, as configured
  std::optional<std::string> rewritten_url_text;       // set when an insteadOf rule applied
  std::optional<std::string> rewritten_push_url_text;  // set when a pushInsteadOf rule applied
  std::optional<Url> url;       // fetch URL, rewritten by insteadOf when a rule applied
  std::optional<Url> push_url;  // rewritten by pushInsteadOf when a rule applied
  std::vector<Refspec> fetch;
  std::vector<Refspec> push;
  TagOption tag_option = TagOption::Default;
};

/// Loads remote `name` from the sections of `config` accepted by `filter` (every section when
/// the filter is empty). Fails, first failure first, when none of the five keys is set, when
/// neither URL is set, when a URL (fetch, then push), a refspec (fetch, then push), a rewritten
/// URL (fetch, then push) or `tagOpt` does not parse.
[[nodiscard]] err::Result<Remote> load_remote(const Config& config, std::string_view name,
                                              const SectionFilter& filter);

/// The rewrite of `url` by the `url.<base>.<key>` rules (`key` "insteadof" or
/// "pushinsteadof"), or nullopt when no rule matches.
[[nodiscard]] err::Result<std::optional<std::string>> rewrite_url(const Config& config,
                                                                  std::string_view url,
                                                                  std::string_view key,
                                                                  const SectionFilter& filter);

}  // namespace git
