#include "error/backtrace.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if QUARVEL_HAVE_STACKTRACE
#include <backtrace.h>

#include <boost/core/demangle.hpp>
#include <boost/stacktrace/safe_dump_to.hpp>
#endif

namespace err {

namespace {
std::atomic<bool> default_capture{false};
}  // namespace

bool backtrace_enabled() {
  const char* value = std::getenv(BACKTRACE_ENV);
  if (value == nullptr) return default_capture.load(std::memory_order_relaxed);
  return std::strcmp(value, "0") != 0;
}

void capture_by_default(bool on) {
  default_capture.store(on, std::memory_order_relaxed);
}

namespace {

std::string relative_to(std::string_view path, std::string_view cwd) {
  if (path.empty() || path.front() != '/' || cwd.empty()) return std::string(path);
  std::string base(cwd);
  if (base.back() != '/') base += '/';
  if (!path.starts_with(base) || path.size() == base.size()) return std::string(path);
  return "./" + std::string(path.substr(base.size()));
}

void render_symbol(std::string& out, const Symbol& symbol, std::string_view cwd) {
  out += symbol.name.empty() ? "<unknown>" : symbol.name;
  out += '\n';
  if (symbol.file.empty() || symbol.line == 0) return;
  out.append(13, ' ');
  out += "at ";
  out += relative_to(symbol.file, cwd);
  out += ':';
  out += std::to_string(symbol.line);
  if (symbol.column != 0) {
    out += ':';
    out += std::to_string(symbol.column);
  }
  out += '\n';
}

}  // namespace

std::string render_frames(const std::vector<Frame>& frames, std::string_view cwd) {
  std::string out;
  for (size_t index = 0; index < frames.size(); ++index) {
    std::string number = std::to_string(index);
    if (number.size() < 4) out.append(4 - number.size(), ' ');
    out += number;
    out += ": ";
    const Frame& frame = frames[index];
    if (frame.empty()) {
      render_symbol(out, Symbol{}, cwd);
      continue;
    }
    for (size_t i = 0; i < frame.size(); ++i) {
      if (i > 0) out.append(6, ' ');
      render_symbol(out, frame[i], cwd);
    }
  }
  return out;
}

#if QUARVEL_HAVE_STACKTRACE

namespace {

constexpr size_t MAX_FRAMES = 256;

// The names of the functions that make an error and capture its stack; leading symbols with
// these prefixes are not part of the caller's stack.
constexpr std::string_view MACHINERY[] = {"err::capture_backtrace", "err::Error::Error",
                                          "err::fail", "boost::stacktrace::"};

bool is_machinery(const Symbol& symbol) {
  for (std::string_view prefix : MACHINERY)
    if (symbol.name.starts_with(prefix)) return true;
  return false;
}

// One lookup state for the process, made at the first rendering and never freed (libbacktrace
// offers no way to free it).
backtrace_state* lookup_state() {
  static backtrace_state* state = backtrace_create_state(
      nullptr, 0, [](void*, const char*, int) {}, nullptr);
  return state;
}

std::string demangle(const char* name) {
  return name == nullptr ? std::string() : boost::core::demangle(name);
}

Frame resolve(std::uintptr_t pc) {
  Frame frame;
  backtrace_state* state = lookup_state();
  if (state == nullptr) return frame;
  // A return address points after the call; look up the call instruction itself.
  std::uintptr_t call = pc - 1;
  backtrace_pcinfo(
      state, call,
      [](void* data, std::uintptr_t, const char* file, int line, const char* function) {
        static_cast<Frame*>(data)->push_back(
            Symbol{demangle(function), file ? file : "", line > 0 ? unsigned(line) : 0u, 0});
        return 0;
      },
      [](void*, const char*, int) {}, &frame);
  // Debug information names member functions without their class; the symbol table holds the
  // full (mangled) name of the function that contains the code, the frame's last symbol.
  std::string name;
  backtrace_syminfo(
      state, call,
      [](void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
        *static_cast<std::string*>(data) = demangle(symbol);
      },
      [](void*, const char*, int) {}, &name);
  if (frame.empty()) frame.emplace_back();
  if (!name.empty()) frame.back().name = std::move(name);
  return frame;
}

std::string current_directory() {
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd;
}

class CapturedBacktrace final : public Backtrace {
 public:
  explicit CapturedBacktrace(std::vector<std::uintptr_t> pcs) : pcs_(std::move(pcs)) {}

  std::string render() const override {
    std::vector<Frame> frames;
    bool leading = true;
    for (std::uintptr_t pc : pcs_) {
      Frame frame = resolve(pc);
      if (leading) {
        size_t skip = 0;
        while (skip < frame.size() && is_machinery(frame[skip]))
          ++skip;
        leading = skip == frame.size();
        if (leading) continue;
        frame.erase(frame.begin(), frame.begin() + skip);
      }
      frames.push_back(std::move(frame));
    }
    return render_frames(frames, current_directory());
  }

 private:
  std::vector<std::uintptr_t> pcs_;
};

}  // namespace

bool backtrace_supported() {
  return true;
}

std::shared_ptr<const Backtrace> capture_backtrace() {
  if (!backtrace_enabled()) return nullptr;
  void* buffer[MAX_FRAMES + 1];
  size_t count = boost::stacktrace::safe_dump_to(0, buffer, sizeof buffer);
  std::vector<std::uintptr_t> pcs;
  pcs.reserve(count);
  for (size_t i = 0; i < count && buffer[i] != nullptr; ++i)
    pcs.push_back(reinterpret_cast<std::uintptr_t>(buffer[i]));
  return std::make_shared<CapturedBacktrace>(std::move(pcs));
}

#else

bool backtrace_supported() {
  return false;
}

std::shared_ptr<const Backtrace> capture_backtrace() {
  return nullptr;
}

#endif

}  // namespace err
