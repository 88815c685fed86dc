// The opener of Apple platforms: Launch Services and CoreFoundation behind LaunchServices.
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>

#include <vector>

#include "browser/browser.hpp"
#include "launch_services.hpp"

// LSCopyDefaultApplicationURLForURL and LSOpenFromURLSpec carry deprecation marks in recent
// SDKs; they remain the C interface to Launch Services.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace browser {
namespace {

std::string utf8(CFStringRef string) {
  if (string == nullptr) return {};
  const CFIndex length = CFStringGetLength(string);
  // The maximum size leaves out the terminating NUL that CFStringGetCString writes, hence the
  // extra byte.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return {};
  // Reads up to the first NUL, so the unused rest of the worst-case buffer is left out.
  return std::string(buffer.data());
}

// CFErrorRef is the one CoreFoundation reference type declared without const.
CFErrorRef as_error(LaunchServices::Handle error) {
  return static_cast<CFErrorRef>(const_cast<void*>(error));
}

// Handles are bare CoreFoundation references. What the create and copy methods return is owned by
// the caller and has to go back through `release`.
class SystemLaunchServices final : public LaunchServices {
 public:
  Handle create_url(std::string_view text) override {
    // Null when the bytes do not form a URL.
    return CFURLCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, nullptr);
  }

  Handle copy_default_application(Handle url, Handle* error) override {
    CFErrorRef out_error = nullptr;
    CFURLRef app =
        LSCopyDefaultApplicationURLForURL(static_cast<CFURLRef>(url), kLSRolesViewer, &out_error);
    *error = out_error;
    return app;
  }

  std::string url_text(Handle url) override {
    return utf8(CFURLGetString(static_cast<CFURLRef>(url)));  // not owned: no release
  }

  std::string error_description(Handle error) override {
    CFStringRef description = CFErrorCopyDescription(as_error(error));
    std::string text = utf8(description);
    // The description is a copy owned here; CFRelease must not be given null.
    if (description != nullptr) CFRelease(description);
    return text;
  }

  Handle create_array(Handle item) override {
    const void* items[] = {item};
    // These callbacks make the array retain its item, so the caller's own reference stays separate
    // and still needs its release.
    return CFArrayCreate(kCFAllocatorDefault, items, 1, &kCFTypeArrayCallBacks);
  }

  std::int32_t open_url_spec(Handle app, Handle items) override {
    LSLaunchURLSpec launch{};
    launch.appURL = static_cast<CFURLRef>(app);
    launch.itemURLs = static_cast<CFArrayRef>(items);
    launch.passThruParams = nullptr;
    // The asynchronous flag makes the call return without waiting for the application to finish
    // launching.
    launch.launchFlags = kLSLaunchDefaults | kLSLaunchAsync;
    launch.asyncRefCon = nullptr;
    // Returns the OSStatus as it is; zero means success.
    return LSOpenFromURLSpec(&launch, nullptr);
  }

  void release(Handle object) override {
    if (object != nullptr) CFRelease(object);
  }
};

}  // namespace

err::Result<void> open(std::string_view address) {
  // Holds no state, so a fresh one for each call is enough; `open_with` does the work through it.
  SystemLaunchServices system;
  return open_with(system, address);
}

}  // namespace browser

#pragma GCC diagnostic pop
