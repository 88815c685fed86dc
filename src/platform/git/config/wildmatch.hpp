// Git's wildmatch with pathname semantics, as the conditional includes use it.
#pragma once

#include <optional>
#include <string_view>

#include "error/budget.hpp"

namespace git::detail {

/// Matches `text` against the glob `pattern` with Git's pathname rules: `*` and `?` stay within
/// one component, `**/` and `/**` span components, `[...]` classes (with `!`/`^`, ranges and
/// [:name:] classes), and `\` quoting. `fold_case` compares ASCII letters without case.
bool wildmatch(std::string_view pattern, std::string_view text, bool fold_case);

/// The same, counting its steps (a pattern's byte compiled, a state visited for one character
/// of the text) against `budget`: nullopt, the match unfinished, once the budget would be passed.
/// A pattern without wildcards, and the literal start of any pattern, cost their length.
std::optional<bool> wildmatch(std::string_view pattern, std::string_view text, bool fold_case,
                              err::Budget* budget);

}  // namespace git::detail
