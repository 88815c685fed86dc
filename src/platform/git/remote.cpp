/*
 * Builds a `Remote` from the configuration sections named `remote` with the wanted subsection.
 * `load_remote` first gathers the raw values in one pass, then reduces the URL lists, parses the
 * URLs and refspecs, applies the rewrite rules and reads the tag option; the first failure ends
 * the load. The same section filter governs both the remote's own keys and the `url` sections that
 * supply rewrite rules. Raw values stay optional until they are interpreted, since an entry
 * without a value is an error while an empty one has a meaning.
 */
#include "git/remote.hpp"

#include <unordered_map>
#include <utility>

#include "text/message.hpp"

namespace git {
namespace {

text::Literal kind_name(RefspecKind kind) {
  return kind == RefspecKind::Fetch ? text::Literal("fetch") : text::Literal("push");
}

text::Message url_error(RefspecKind kind, std::string_view name) {
  return "The " + text::Message(kind_name(kind)) + " url under `remote." + text::shown(name) +
         "` was invalid";
}

/// The URL values of a key after Git's clearing rule (an empty value drops those before it).
[[nodiscard]] err::Result<std::vector<std::string>> url_values(
    const std::vector<std::optional<std::string>>& raw, RefspecKind kind, std::string_view name) {
  std::vector<std::string> values;
  // The values `a`, empty, `b` leave just `b`. An entry without a value fails even when a later
  // empty one would have cleared it.
  for (const auto& v : raw) {
    if (!v) return std::unexpected(err::Error("Missing value").context(url_error(kind, name)));
    if (v->empty())
      values.clear();
    else
      values.push_back(*v);
  }
  return values;
}

/// Parses the configured URL `text` of `kind`.
[[nodiscard]] err::Result<Url> parse_configured_url(const std::string& text, RefspecKind kind,
                                                    std::string_view name) {
  auto url = parse_url(text);
  if (!url) return std::unexpected(std::move(url.error()).context(url_error(kind, name)));
  return url;
}

/// Applies the `kind` rewrite rules to the configured URL `text`: when one matches, records the
/// rewritten text and replaces `url` by its parse.
[[nodiscard]] err::Result<void> rewrite_configured_url(const Config& config,
                                                       const std::string& text, RefspecKind kind,
                                                       const SectionFilter& filter,
                                                       std::optional<std::string>& rewritten,
                                                       Url& url) {
  // The keys are spelled in lower case because `rewrite_url` compares them exactly with the stored
  // names.
  auto rule =
      rewrite_url(config, text, kind == RefspecKind::Fetch ? "insteadof" : "pushinsteadof", filter);
  if (!rule) return std::unexpected(std::move(rule.error()));
  // No matching rule is a success: `rewritten` stays unset and `url` keeps its first parse.
  if (!*rule) return {};
  rewritten = **rule;
  auto again = parse_url(*rewritten);
  if (!again)
    return std::unexpected(std::move(again.error())
                               .context("The rewritten " + text::Message(kind_name(kind)) +
                                        " url " + text::excerpt(*rewritten, text::Quotes::Double) +
                                        " failed to parse"));
  // `url` is replaced only once the new text has parsed, so a failure leaves the earlier value in
  // place.
  url = std::move(*again);
  return {};
}

[[nodiscard]] err::Result<std::vector<Refspec>> load_refspecs(
    const std::vector<std::optional<std::string>>& raw, RefspecKind kind, std::string_view name) {
  // Made only for an error.
  const auto message = [&] {
    return text::Message(kind_name(kind)) + " ref-spec under `remote." + text::excerpt(name) +
           "` was invalid";
  };
  std::vector<Refspec> specs;
  // An empty value does not clear the list here as it does for URLs; it goes to the parser, which
  // for fetch reads it as HEAD.
  for (const auto& v : raw) {
    if (!v) return std::unexpected(err::Error("Missing value").context(message()));
    auto refspec = parse_refspec(*v, kind);
    if (!refspec) return std::unexpected(std::move(refspec.error()).context(message()));
    specs.push_back(std::move(*refspec));
  }
  return specs;
}

[[nodiscard]] err::Result<TagOption> load_tag_option(
    const std::vector<std::optional<std::string>>& raw) {
  // The last value wins, but an unknown or missing value anywhere in the list is an error, even if
  // a correct one follows.
  TagOption option = TagOption::Default;
  for (const auto& v : raw) {
    if (v && *v == "--tags") {
      option = TagOption::All;
    } else if (v && *v == "--no-tags") {
      option = TagOption::None;
    } else {
      return err::fail(
          "The value for 'remote.<name>.tagOpt` is invalid and must either be '--tags' or "
          "'--no-tags'");
    }
  }
  return option;
}

// The raw values of one remote; nullopt stands for an entry without a value. Such entries count in
// `empty()`, so a remote with only a valueless `url` is reported as a missing value and not as a
// remote that does not exist.
struct RemoteKeys {
  std::vector<std::optional<std::string>> url, push_url, fetch, push, tag_opt;
  bool empty() const {
    return url.empty() && push_url.empty() && fetch.empty() && push.empty() && tag_opt.empty();
  }
};

// The five keys in one pass over the sections, each in merge order as Config::get_all gives it
// (section and variable names are stored lower-case).
RemoteKeys read_keys(const Config& config, std::string_view name, const SectionFilter& filter) {
  RemoteKeys keys;
  const ConfigSectionList& sections = config.sections();
  for (auto it = sections.begin(), end = sections.end(); it != end; ++it) {
    // Name and subsection are tested on the iterator, so the section view is built and the filter
    // run for this remote's sections only.
    if (it.name() != "remote" || it.subsection() != name) continue;
    const ConfigSectionView s = *it;
    if (filter && !filter(s)) continue;
    for (const ConfigEntryView& e : s.entries) {
      // Null marks a key that is not collected here; such entries are skipped without an error.
      auto* values = e.name == "url"       ? &keys.url
                     : e.name == "pushurl" ? &keys.push_url
                     : e.name == "fetch"   ? &keys.fetch
                     : e.name == "push"    ? &keys.push
                     : e.name == "tagopt"  ? &keys.tag_opt
                                           : nullptr;
      if (values) values->push_back(e.value ? std::optional<std::string>(*e.value) : std::nullopt);
    }
  }
  return keys;
}

}  // namespace

// Returns an error when a rule has no value, an empty optional when no rule matches, and otherwise
// the URL with its matched prefix replaced by the base. `key` must be in lower case.
err::Result<std::optional<std::string>> rewrite_url(const Config& config, std::string_view url,
                                                    std::string_view key,
                                                    const SectionFilter& filter) {
  // Git's order: bases in order of first appearance with this key, then their values. The
  // index keeps the grouping linear in the number of sections.
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> rules;
  std::unordered_map<std::string_view, size_t> rule_of_base;
  for (const auto& section : config.sections()) {
    if (section.name != "url" || !section.subsection || (filter && !filter(section))) continue;
    for (const auto& entry : section.entries) {
      if (entry.name != key) continue;
      // One valueless entry fails the whole lookup, whether or not another rule would match the
      // URL.
      if (!entry.value)
        return err::fail("Missing value for url." + text::shown(*section.subsection) + "." +
                         text::shown(entry.name));
      // The index offered is the slot the next new base will take. For a known base nothing is
      // inserted and `it` leads to its existing slot, so `rules` must grow exactly when `added` is
      // true.
      auto [it, added] = rule_of_base.try_emplace(*section.subsection, rules.size());
      if (added) rules.emplace_back(*section.subsection, std::vector<std::string_view>{});
      rules[it->second].second.push_back(*entry.value);
    }
  }
  const std::string_view* best_base = nullptr;
  size_t best_len = 0;
  // The longest matching prefix wins across all bases. The strict comparison keeps the earlier
  // rule on a tie, which is why the order of `rules` matters; the null test lets even an empty
  // prefix match when nothing else has.
  for (const auto& [base, prefixes] : rules)
    for (std::string_view prefix : prefixes)
      if (url.starts_with(prefix) && (!best_base || prefix.size() > best_len)) {
        // This points into `rules`, which must not grow from here on.
        best_base = &base;
        best_len = prefix.size();
      }
  if (!best_base) return std::optional<std::string>{};
  // With base `B/` and prefix `gh:`, the URL `gh:app` becomes `B/app`.
  return std::optional<std::string>{std::string(*best_base) + std::string(url.substr(best_len))};
}

// Fails when the remote has none of the five keys or when both URL lists end up empty. A remote
// with just `url` leaves `push_url` unset; it is not copied over from the fetch URL.
err::Result<Remote> load_remote(const Config& config, std::string_view name,
                                const SectionFilter& filter) {
  RemoteKeys keys = read_keys(config, name, filter);
  if (keys.empty())
    return err::fail("The remote named " + text::shown(name, text::Quotes::Double) +
                     " did not exist");
  Remote remote;
  remote.name = std::string(name);
  auto urls = url_values(keys.url, RefspecKind::Fetch, name);
  if (!urls) return std::unexpected(std::move(urls.error()));
  auto push_urls = url_values(keys.push_url, RefspecKind::Push, name);
  if (!push_urls) return std::unexpected(std::move(push_urls.error()));
  // Tested after the clearing rule, so a remote whose last `url` value is empty and which has no
  // push URL also ends here.
  if (urls->empty() && push_urls->empty())
    return err::fail("Neither 'url` nor 'pushUrl' fields were set in the remote's configuration.");
  // Both URLs and the refspecs are parsed before any rewrite rule applies.
  if (!urls->empty()) {
    // Only the first remaining URL is used. Later ones must have a value but are not parsed.
    remote.url_text = urls->front();
    auto url = parse_configured_url(*remote.url_text, RefspecKind::Fetch, name);
    if (!url) return std::unexpected(std::move(url.error()));
    remote.url = std::move(*url);
  }
  if (!push_urls->empty()) {
    remote.push_url_text = push_urls->front();
    auto url = parse_configured_url(*remote.push_url_text, RefspecKind::Push, name);
    if (!url) return std::unexpected(std::move(url.error()));
    remote.push_url = std::move(*url);
  }
  auto fetch = load_refspecs(keys.fetch, RefspecKind::Fetch, name);
  if (!fetch) return std::unexpected(std::move(fetch.error()));
  remote.fetch = std::move(*fetch);
  auto push = load_refspecs(keys.push, RefspecKind::Push, name);
  if (!push) return std::unexpected(std::move(push.error()));
  remote.push = std::move(*push);
  // Rules match against the text as configured, not against the parsed URL, and `url_text` keeps
  // that text beside the rewritten one.
  if (remote.url) {
    auto r = rewrite_configured_url(config, *remote.url_text, RefspecKind::Fetch, filter,
                                    remote.rewritten_url_text, *remote.url);
    if (!r) return std::unexpected(std::move(r.error()));
  }
  if (remote.push_url) {
    auto r = rewrite_configured_url(config, *remote.push_url_text, RefspecKind::Push, filter,
                                    remote.rewritten_push_url_text, *remote.push_url);
    if (!r) return std::unexpected(std::move(r.error()));
  }
  // Read last, so a bad tag option is reported only when the URLs, refspecs and rewrites are all
  // in order.
  auto tags = load_tag_option(keys.tag_opt);
  if (!tags) return std::unexpected(std::move(tags.error()));
  remote.tag_option = *tags;
  return remote;
}

}  // namespace git
