// The resolution of a host alias over configuration text alone, for tests and the fuzz target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ssh::detail {

/// resolve_hostname over one configuration text, with its Includes not followed.
[[nodiscard]] std::optional<std::string> resolve_in_text(std::string_view host,
                                                         std::string_view text);

}  // namespace ssh::detail
