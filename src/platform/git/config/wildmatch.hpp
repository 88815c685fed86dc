// Git's wildmatch with pathname semantics, as the conditional includes use it.
#pragma once

#include <string_view>

namespace git::detail {

/// Matches `text` against the glob `pattern` with Git's pathname rules: `*` and `?` stay within
/// one component, `**/` and `/**` span components, `[...]` classes (with `!`/`^`, ranges and
/// [:name:] classes), and `\` quoting. `fold_case` compares ASCII letters without case.
bool wildmatch(std::string_view pattern, std::string_view text, bool fold_case);

}  // namespace git::detail
