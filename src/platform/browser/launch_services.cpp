/*
 * Launches the default https application on an address through the LaunchServices interface.
 * open_with canonicalises the address first, so an invalid URL fails before any system call;
 * default_application then picks the application as URL text, and launch turns both texts into
 * system objects and passes them on. Failure to find a default is only logged and leads to the
 * fallback, while failed object creation or a non-zero status becomes the returned error.
 */
#include "launch_services.hpp"

#include "log/log.hpp"
#include "url.hpp"

namespace browser {
namespace {

using Handle = LaunchServices::Handle;

// Releases the handle it holds when it goes out of scope.
class Owned {
 public:
  Owned(LaunchServices& system, Handle handle) : system_(system), handle_(handle) {}
  ~Owned() { reset(); }
  // A copy would release the same handle twice.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Handle get() const { return handle_; }
  void reset() {
    system_.release(handle_);
    // Cleared so that the destructor, which runs after an explicit reset too, releases null, which
    // does nothing.
    handle_ = nullptr;
  }

 private:
  LaunchServices& system_;
  Handle handle_;
};

// The URL text of the default application for https, or of the fallback application.
std::string default_application(LaunchServices& system) {
  Owned probe(system, system.create_url("https://"));
  if (probe.get() == nullptr) return std::string(FALLBACK_APPLICATION);
  Handle error_handle = nullptr;
  Owned app(system, system.copy_default_application(probe.get(), &error_handle));
  // Wrapped only after the call above has filled error_handle; constructed earlier, it would hold
  // null and the error object would leak.
  Owned error(system, error_handle);
  if (app.get() == nullptr) {
    const std::string description =
        error.get() != nullptr ? system.error_description(error.get()) : "unknown error";
    logging::error(LOG_TARGET, "failed to get default browser: ", ::text::shown(description));
    return std::string(FALLBACK_APPLICATION);
  }
  std::string text = system.url_text(app.get());
  logging::trace(LOG_TARGET, "default browser is ", ::text::shown(text));
  return text;
}

// Makes the objects for the launch, launches, and releases them all before returning.
[[nodiscard]] err::Result<std::int32_t> launch(LaunchServices& system, std::string_view app_text,
                                               std::string_view address) {
  Owned app(system, system.create_url(app_text));
  Owned url(system, system.create_url(address));
  if (app.get() == nullptr || url.get() == nullptr) return err::fail("failed to create CFURL");
  Owned items(system, system.create_array(url.get()));
  if (items.get() == nullptr) return err::fail("failed to create CFArray");
  return system.open_url_spec(app.get(), items.get());
}

}  // namespace

text::Message launch_status_message(std::int32_t status) {
  switch (status) {
    case -10814:  // kLSApplicationNotFoundErr
    case -43:     // fnfErr
      return "ls_error: application not found";
    case -10826:  // kLSNoLaunchPermissionErr
      return "ls_error: no launch permission";
    default:
      return text::Message("ls_error: code ") + status;
  }
}

err::Result<void> open_with(LaunchServices& system, std::string_view address) {
  auto url = parse_url(address);
  if (!url) return std::unexpected(std::move(url.error()));
  const std::string text = url->serialize();
  const std::string app = default_application(system);
  logging::trace(LOG_TARGET, "about to start browser: ", ::text::shown(app), " for ",
                 ::text::shown(text));
  auto status = launch(system, app, text);
  // Failed creation ends here, before there is a status to read.
  if (!status) return std::unexpected(std::move(status.error()));
  logging::trace(LOG_TARGET, "received status: ", *status);
  if (*status != 0) return err::fail(launch_status_message(*status));
  return {};
}

}  // namespace browser
