// The macOS opener's logic against a fake Launch Services: the default-application probe, the
// Safari fallback, the status table, and the release of every object it makes.
#include "browser/launch_services.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "log/log.hpp"

namespace {

using browser::LaunchServices;
using logging::Level;

// Holds strings of its own, so a record can still be checked after the log call that delivered it
// has ended.
struct Captured {
  Level level;
  std::string target;
  std::string message;
};

// One recording logger for the whole test binary (a logger installs once per process).
class RecordingLogger final : public logging::Logger {
 public:
  bool enabled(Level, std::string_view) const override { return true; }
  void log(const logging::Record& r) override {
    records.push_back({r.level, std::string(r.target), std::string(r.message)});
  }
  void flush() override {}
  std::vector<Captured> records;
};

// The statics install the logger once, on the first call, however many tests ask for it. Its
// records outlive a test until they are cleared.
RecordingLogger& recorder() {
  static RecordingLogger logger;
  static const bool installed = logging::set_logger(logger);
  EXPECT_TRUE(installed);
  return logger;
}

// Objects are reference-counted like CoreFoundation's: an array retains its item.
class FakeLaunchServices final : public LaunchServices {
 public:
  struct Object {
    std::string kind;  // "url", "error", "array"
    std::string text;  // the URL text, the error's description, or the array's item text
    // Set for arrays only: the object on which the array holds a reference.
    Handle item = nullptr;
  };

  // Behaviour.
  std::set<std::string> failing_urls;
  std::optional<std::string> default_app = "file:///Applications/Firefox.app/";
  // Read only when default_app is empty: chooses between an error object and a null error.
  bool default_app_error = true;
  bool fail_array = false;
  std::int32_t status = 0;

  // Observations.
  std::vector<std::string> created_urls;
  std::vector<std::string> probed;
  std::optional<std::pair<std::string, std::string>> launched;  // application, item

  // Frees whatever was left unreleased. Every live object has its own entry in the map, so items
  // need no separate visit.
  ~FakeLaunchServices() {
    for (auto& [handle, count] : counts_)
      delete static_cast<const Object*>(handle);
  }

  Handle create_url(std::string_view text) override {
    created_urls.emplace_back(text);
    if (failing_urls.count(std::string(text))) return nullptr;
    return make({"url", std::string(text)});
  }
  // Whatever comes back, application or error, is a new object with one reference that the caller
  // must release. This lookup does not consult failing_urls.
  Handle copy_default_application(Handle url, Handle* error) override {
    probed.push_back(object(url).text);
    if (default_app) return make({"url", *default_app});
    *error = default_app_error ? make({"error", "no application knows this scheme"}) : nullptr;
    return nullptr;
  }
  std::string url_text(Handle url) override { return object(url).text; }
  std::string error_description(Handle error) override { return object(error).text; }
  Handle create_array(Handle item) override {
    if (fail_array) return nullptr;
    // A URL put in an array goes from one reference to two. The maker may then release its own,
    // and the item lives until the array goes.
    ++counts_.at(item);
    return make({"array", object(item).text, item});
  }
  std::int32_t open_url_spec(Handle app, Handle items) override {
    // Noted whatever status is returned, so launched says that the call was made, not that it
    // succeeded.
    launched = {object(app).text, object(items).text};
    return status;
  }
  void release(Handle handle) override {
    // Also ends the recursion below for objects that have no item.
    if (handle == nullptr) return;
    auto it = counts_.find(handle);
    ASSERT_NE(it, counts_.end()) << "release of an unknown or freed object";
    if (--it->second > 0) return;
    const Object* gone = static_cast<const Object*>(handle);
    // Only the last reference gets this far. The entry leaves the map first, and the item is
    // released while the object that names it still exists.
    counts_.erase(it);
    release(gone->item);
    delete gone;
  }

  std::size_t live() const { return counts_.size(); }

 private:
  Handle make(Object object) {
    Handle handle = new Object(std::move(object));
    counts_[handle] = 1;
    return handle;
  }
  const Object& object(Handle handle) {
    // Reports a handle that has no count, which catches objects used after their last release.
    EXPECT_TRUE(counts_.count(handle)) << "use of an unknown or freed object";
    return *static_cast<const Object*>(handle);
  }
  std::map<Handle, int> counts_;
};

// SAFARI is the address expected from the opener itself, whereas FIREFOX repeats the fake's
// default_app and must change with it.
constexpr std::string_view SAFARI = "file:///Applications/Safari.app/";
constexpr std::string_view FIREFOX = "file:///Applications/Firefox.app/";

class LaunchServicesTest : public testing::Test {
 protected:
  // The recorder is shared by the tests, so each one starts by emptying it. The level must admit
  // Trace because the tests read those messages back.
  void SetUp() override {
    recorder().records.clear();
    logging::set_max_level(Level::Trace);
  }
  // Covers the fixture's fake only; tests that make a local one check its live count themselves.
  void TearDown() override { EXPECT_EQ(fake.live(), 0u) << "objects left unreleased"; }

  // Returns one level's messages in the order logged, and checks the target of every record on the
  // way, whatever its level.
  std::vector<std::string> messages(Level level) const {
    std::vector<std::string> out;
    for (const auto& r : recorder().records) {
      EXPECT_EQ(r.target, "browser");
      if (r.level == level) out.push_back(r.message);
    }
    return out;
  }

  FakeLaunchServices fake;
};

TEST_F(LaunchServicesTest, OpensTheCanonicalAddressWithTheDefaultApplication) {
  ASSERT_TRUE(browser::open_with(fake, "HTTPS://GitHub.com/o/r").has_value());
  EXPECT_EQ(fake.probed, std::vector<std::string>{"https://"});
  ASSERT_TRUE(fake.launched);
  EXPECT_EQ(fake.launched->first, FIREFOX);
  EXPECT_EQ(fake.launched->second, "https://github.com/o/r");
  EXPECT_TRUE(messages(Level::Error).empty());
  EXPECT_EQ(
      messages(Level::Trace),
      (std::vector<std::string>{"default browser is file:///Applications/Firefox.app/",
                                "about to start browser: file:///Applications/Firefox.app/ for "
                                "https://github.com/o/r",
                                "received status: 0"}));
}

TEST_F(LaunchServicesTest, RefusedLaunchesBecomeTheirMessages) {
  // Two codes share one message, one has its own, and the others are shown as numbers. The
  // smallest 32-bit value is written as a subtraction because 2147483648 does not fit a 32-bit
  // int.
  const std::pair<std::int32_t, std::string> cases[] = {
      {-10814, "ls_error: application not found"},     {-43, "ls_error: application not found"},
      {-10826, "ls_error: no launch permission"},      {-10810, "ls_error: code -10810"},
      {-2147483647 - 1, "ls_error: code -2147483648"}, {1, "ls_error: code 1"},
  };
  for (const auto& [status, message] : cases) {
    recorder().records.clear();
    fake.status = status;
    auto result = browser::open_with(fake, "https://github.com/o/r");
    ASSERT_FALSE(result.has_value()) << status;
    EXPECT_EQ(result.error().message().str(), message);
    // The status is traced for refused launches as well, and nothing is traced after it.
    EXPECT_EQ(messages(Level::Trace).back(), "received status: " + std::to_string(status));
    // Checked in each round so that a leak is reported with the status that caused it.
    EXPECT_EQ(fake.live(), 0u) << status;
  }
}

// Whenever the default application cannot be had, Safari opens the address; only a failed
// lookup is worth an error record.
TEST_F(LaunchServicesTest, WithoutADefaultApplicationSafariOpens) {
  struct Case {
    const char* name;
    bool no_default_app;
    bool error_object;
    bool unmakeable_probe;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"no_application_knows_the_scheme",
       true,
       true,
       false,
       {"failed to get default browser: no application knows this scheme"}},
      {"no_application_and_no_error_object",
       true,
       false,
       false,
       {"failed to get default browser: unknown error"}},
      {"probe_address_cannot_be_made", false, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder().records.clear();
    FakeLaunchServices local;
    if (c.no_default_app) local.default_app.reset();
    local.default_app_error = c.error_object;
    // Only the probe fails to be made, so the lookup is never reached: default_app is still set
    // but unused, and no error is logged. The address itself differs from the probe text and can
    // still be created.
    if (c.unmakeable_probe) local.failing_urls = {"https://"};
    ASSERT_TRUE(browser::open_with(local, "https://github.com/o/r").has_value());
    EXPECT_EQ(messages(Level::Error), c.errors);
    EXPECT_EQ(local.probed.empty(), c.unmakeable_probe);
    ASSERT_TRUE(local.launched);
    EXPECT_EQ(local.launched->first, SAFARI);
    EXPECT_EQ(local.launched->second, "https://github.com/o/r");
    EXPECT_EQ(local.live(), 0u);
  }
}

TEST_F(LaunchServicesTest, UnmakeableUrlsFailBeforeTheLaunch) {
  // In the first round the lookup still finds Firefox, and the failure comes when a URL is made
  // from that application's text. In the second, the address to open cannot be made.
  for (std::string failing : {std::string(FIREFOX), std::string("https://github.com/o/r")}) {
    FakeLaunchServices local;
    local.failing_urls = {failing};
    auto result = browser::open_with(local, "https://github.com/o/r");
    ASSERT_FALSE(result.has_value()) << failing;
    EXPECT_EQ(result.error().message().str(), "failed to create CFURL");
    EXPECT_FALSE(local.launched);
    EXPECT_EQ(local.live(), 0u) << failing;
  }
  // Here the URLs are made and only the array fails; TearDown then checks that they were released.
  fake.fail_array = true;
  auto result = browser::open_with(fake, "https://github.com/o/r");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message().str(), "failed to create CFArray");
  EXPECT_FALSE(fake.launched);
}

TEST_F(LaunchServicesTest, AnAddressThatIsNoUrlIsRefusedBeforeAnySystemCall) {
  auto result = browser::open_with(fake, "github.com/o/r");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message().str(), "invalid URL: relative URL without a base");
  // Not even the probe was made, so the address is parsed before the default application is looked
  // up.
  EXPECT_TRUE(fake.created_urls.empty());
}

}  // namespace
