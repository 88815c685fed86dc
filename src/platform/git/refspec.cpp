/*
 * Turns one configured refspec string into a `Refspec`, or an error. `parse_refspec` strips the
 * `+` or `^` prefix, splits source from destination and settles whether the refspec is a pattern;
 * it then hands the result to one of three checks, for negative, fetch or push refspecs. Those
 * checks rely on `pattern` being set already, because it decides whether a ref name may hold a
 * `*`.
 */
#include "git/refspec.hpp"

#include "refs/refs.hpp"

namespace git {
namespace {

bool is_full_hex_id(std::string_view text) {
  ObjectId id;
  return parse_hex_id(text, id);
}

[[nodiscard]] err::Result<Refspec> check_negative(Refspec refspec) {
  if (refspec.src.empty()) return err::fail("A negative refspec needs a source");
  // Tested before the name rules, so that a full id gets its own message.
  if (is_full_hex_id(refspec.src)) return err::fail("A negative refspec cannot be an object id");
  if (!is_valid_ref_name(refspec.src, refspec.pattern))
    return err::fail("Invalid ref name in refspec");
  return refspec;
}

[[nodiscard]] err::Result<Refspec> check_fetch(Refspec refspec) {
  if (refspec.src.empty()) {
    // empty means HEAD
  } else if (is_full_hex_id(refspec.src)) {
    refspec.exact_id = true;
  } else if (!is_valid_ref_name(refspec.src, refspec.pattern)) {
    return err::fail("Invalid source ref name in refspec");
  }
  // An empty destination (`main:`) passes for fetch, though `check_push` refuses it.
  if (refspec.dst && !refspec.dst->empty() && !is_valid_ref_name(*refspec.dst, refspec.pattern))
    return err::fail("Invalid destination ref name in refspec");
  return refspec;
}

[[nodiscard]] err::Result<Refspec> check_push(Refspec refspec) {
  // A non-glob source may be any revision; Git cannot validate it here either.
  if (!refspec.src.empty() && refspec.pattern && !is_valid_ref_name(refspec.src, true))
    return err::fail("Invalid source ref name in refspec");
  // Without a destination the source also names the ref to update, so it must be a valid ref name.
  if (!refspec.dst) {
    if (!is_valid_ref_name(refspec.src, refspec.pattern))
      return err::fail("Invalid source ref name in refspec");
  } else if (refspec.dst->empty()) {
    return err::fail("A push refspec cannot have an empty destination");
  } else if (!is_valid_ref_name(*refspec.dst, refspec.pattern)) {
    return err::fail("Invalid destination ref name in refspec");
  }
  return refspec;
}

}  // namespace

err::Result<Refspec> parse_refspec(std::string_view text, RefspecKind kind) {
  bool fetch = kind == RefspecKind::Fetch;
  Refspec refspec;
  if (text.starts_with('+')) {
    refspec.force = true;
    text.remove_prefix(1);
  } else if (text.starts_with('^')) {
    refspec.negative = true;
    text.remove_prefix(1);
  }
  // The last colon splits, so a push source may hold colons itself: `a:b:c` gives `a:b` and `c`.
  size_t colon = text.rfind(':');
  bool has_dst = colon != std::string_view::npos;
  if (refspec.negative && has_dst) return err::fail("A negative refspec cannot have a destination");
  // `+:` gets here too, with `force` already set.
  if (!fetch && text == ":") {
    refspec.matching = true;
    return refspec;
  }
  // Without a colon this takes the whole text.
  std::string_view lhs = text.substr(0, colon);
  bool dst_glob = false;
  if (has_dst) {
    std::string_view rhs = text.substr(colon + 1);
    dst_glob = rhs.find('*') != std::string_view::npos;
    refspec.dst = std::string(rhs);
  }
  if (lhs.find('*') != std::string_view::npos) {
    if ((has_dst && !dst_glob) || (!has_dst && !refspec.negative && fetch))
      return err::fail("A refspec pattern needs a pattern on both sides");
    refspec.pattern = true;
  } else if (has_dst && dst_glob) {
    return err::fail("A refspec pattern needs a pattern on both sides");
  }
  refspec.src = lhs == "@" ? std::string("HEAD") : std::string(lhs);
  if (refspec.negative) return check_negative(std::move(refspec));
  return fetch ? check_fetch(std::move(refspec)) : check_push(std::move(refspec));
}

}  // namespace git
