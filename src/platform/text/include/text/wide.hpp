// UTF-8 inside the program, UTF-16 at the Win32 calls: the conversions, for the Windows files of
// every library that talks to the system (the file system's, the environment's, the terminal's).
// Built on Windows only, where wchar_t is a UTF-16 code unit.
#pragma once

#include <string>
#include <string_view>

namespace text {

/// `text` as UTF-16. Bytes that are no valid UTF-8 become U+FFFD each; the encoded forms of
/// surrogates (as `narrow` writes them) come back as the surrogates.
[[nodiscard]] std::wstring widen(std::string_view text);

/// `text` as UTF-8; an unpaired surrogate is encoded as UTF-8 encodes any other code point
/// (WTF-8), so that no name is lost and text::valid_utf8 refuses it.
[[nodiscard]] std::string narrow(std::wstring_view text);

}  // namespace text
