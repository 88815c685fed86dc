// UTF-8 inside the program, UTF-16 at the Win32 calls: this library's Windows files use the
// text library's conversions under their own names.
#pragma once

#include "text/wide.hpp"

namespace os {

using text::narrow;
using text::widen;

}  // namespace os
