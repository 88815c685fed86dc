// The macOS opener's logic, written against a narrow interface to Launch Services and
// CoreFoundation so that it builds and is tested on every platform. The real binding
// (browser_macos.cpp) is compiled on Apple platforms only; tests supply a fake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace browser {

/// The log target of the opener's records.
inline constexpr std::string_view LOG_TARGET = "browser";

/// The application opened when the system names no default application for https.
inline constexpr std::string_view FALLBACK_APPLICATION = "file:///Applications/Safari.app/";

/// The system calls the opener needs. A Handle is an owned CoreFoundation object (CFTypeRef);
/// every non-null handle a function returns must be given back to `release` exactly once.
class LaunchServices {
 public:
  using Handle = const void*;

  /// CFURLCreateWithBytes over the UTF-8 bytes of `text`, no base URL; null on failure.
  virtual Handle create_url(std::string_view text) = 0;
  /// LSCopyDefaultApplicationURLForURL for `url` in the viewer role: the application's URL, or
  /// null with `*error` set to a CFError (which may itself be null).
  virtual Handle copy_default_application(Handle url, Handle* error) = 0;
  /// The absolute text of a CFURL, as UTF-8.
  virtual std::string url_text(Handle url) = 0;
  /// CFErrorCopyDescription of a CFError, as UTF-8.
  virtual std::string error_description(Handle error) = 0;
  /// CFArrayCreate of the one element `item` (retained by the array); null on failure.
  virtual Handle create_array(Handle item) = 0;
  /// LSOpenFromURLSpec: `app` opens the CFURLs in `items`, default launch flags, asynchronous;
  /// the launched application's URL is not requested. Returns the OSStatus.
  virtual std::int32_t open_url_spec(Handle app, Handle items) = 0;
  /// CFRelease; accepts null and does nothing then.
  virtual void release(Handle object) = 0;

 protected:
  ~LaunchServices() = default;
};

/// Asks `system` to show `address` (parsed and re-serialised as an absolute URL) in the user's
/// default application for https, falling back to FALLBACK_APPLICATION. Every object made is
/// released before the launch status is examined. Errors: "invalid URL: {reason}", "failed to
/// create CFURL", "failed to create CFArray", and for a refused launch "ls_error: application
/// not found" (-10814, -43), "ls_error: no launch permission" (-10826) or "ls_error: code {}".
[[nodiscard]] err::Result<void> open_with(LaunchServices& system, std::string_view address);

/// The message of a launch status other than 0.
text::Message launch_status_message(std::int32_t status);

}  // namespace browser
