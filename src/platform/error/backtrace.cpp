#include "error/backtrace.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if QUARVEL_HAVE_STACKTRACE
#include <backtrace.h>
#include <cxxabi.h>
#include <unwind.h>
#if defined(_WIN32)
#include <windows.h>
#endif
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

// Code that runs only when a backtrace is captured or shown: cold, and on ELF systems in a
// section of its own, which the musl release lays out after the code of ordinary runs
// (cmake/linux-musl/) so that it does not spread that code over more pages.
#if defined(__ELF__)
#define BACKTRACE_CODE [[gnu::cold, gnu::section(".text.backtrace")]]
#else
#define BACKTRACE_CODE [[gnu::cold]]
#endif

namespace {

BACKTRACE_CODE std::string relative_to(std::string_view path, std::string_view cwd) {
  if (path.empty() || path.front() != '/' || cwd.empty()) return std::string(path);
  std::string base(cwd);
  if (base.back() != '/') base += '/';
  if (!path.starts_with(base) || path.size() == base.size()) return std::string(path);
  return "./" + std::string(path.substr(base.size()));
}

BACKTRACE_CODE void render_symbol(std::string& out, const Symbol& symbol, std::string_view cwd) {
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

BACKTRACE_CODE std::string render_frames(const std::vector<Frame>& frames, std::string_view cwd) {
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
// these prefixes are not part of the caller's stack. (LLVM's unwinder starts at the caller of
// _Unwind_Backtrace, GCC's at _Unwind_Backtrace itself.)
constexpr std::string_view MACHINERY[] = {"err::capture_backtrace",
                                          "err::(anonymous namespace)::walk_stack",
                                          "err::Error::Error", "err::fail", "_Unwind_Backtrace"};

// `path` with "." components and each "name/.." pair removed ("./src/a/../b/c.h" gives
// "src/b/c.h"); a ".." that has nothing left to remove stays.
BACKTRACE_CODE std::string lexically_normal(std::string_view path) {
  std::vector<std::string_view> parts;
  bool absolute = path.starts_with('/');
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// The folder of this library's sources, as the compiler records paths in macros and in debug
// information alike (the build maps the source root to "./").
BACKTRACE_CODE const std::string& library_folder() {
  static const std::string folder = [] {
    std::string file = lexically_normal(__FILE__);
    return file.substr(0, file.rfind('/') + 1);
  }();
  return folder;
}

// Inlined functions appear under their short name (the debug information of an inlined call
// names the function without its namespace), so their location tells them apart.
BACKTRACE_CODE bool is_machinery(const Symbol& symbol) {
  for (std::string_view prefix : MACHINERY)
    if (symbol.name.starts_with(prefix)) return true;
  return !symbol.file.empty() && lexically_normal(symbol.file).starts_with(library_folder());
}

// libbacktrace reports no error that the rendering could act on: a frame it cannot look up is
// shown as unknown.
BACKTRACE_CODE void ignore_error(void*, const char*, int) {}

// The executable libbacktrace reads (nullptr: the running one, which it finds by itself), and
// what to add to an address of the running program to find it in that file.
struct Executable {
  const char* path = nullptr;
  std::intptr_t shift = 0;
};

#if defined(_WIN32)
// On Windows libbacktrace is told the file, and reads its addresses as linked: the loader may
// have placed the program elsewhere (address space layout randomisation), so an address is
// moved by the difference between the base the file's header asks for and the one it got.
BACKTRACE_CODE Executable find_executable() {
  static char path[32768];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  unsigned char head[4096];
  DWORD got = 0;
  bool read = ReadFile(file, head, sizeof head, &got, nullptr);
  CloseHandle(file);
  IMAGE_DOS_HEADER dos;
  if (!read || got < sizeof dos) return {};
  std::memcpy(&dos, head, sizeof dos);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
      size_t(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS) > got)
    return {};
  IMAGE_NT_HEADERS nt;
  std::memcpy(&nt, head + dos.e_lfanew, sizeof nt);
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
    return {};
  auto loaded = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  return {path, static_cast<std::intptr_t>(nt.OptionalHeader.ImageBase - loaded)};
}
#else
BACKTRACE_CODE Executable find_executable() {
  return {};
}
#endif

BACKTRACE_CODE const Executable& executable() {
  static const Executable found = find_executable();
  return found;
}

// One lookup state for the process, made at the first rendering and never freed (libbacktrace
// offers no way to free it). It reads the executable's own symbol table and DWARF sections.
BACKTRACE_CODE backtrace_state* lookup_state() {
  static backtrace_state* state =
      backtrace_create_state(executable().path, 0, ignore_error, nullptr);
  return state;
}

BACKTRACE_CODE std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (readable == nullptr) return name;  // not a mangled C++ name (a C function, `main`)
  std::string out(readable);
  std::free(readable);
  return out;
}

// libbacktrace is C, built without unwind tables in the musl release: no exception may leave
// these callbacks. A symbol that cannot be recorded (no memory) ends the lookup of its frame.
BACKTRACE_CODE int add_symbol(void* data, std::uintptr_t, const char* file, int line,
                              const char* function) {
  try {
    static_cast<Frame*>(data)->push_back(
        Symbol{demangle(function), file ? file : "", line > 0 ? unsigned(line) : 0u, 0});
    return 0;
  } catch (...) {
    return 1;
  }
}

BACKTRACE_CODE void set_name(void* data, std::uintptr_t, const char* symbol, std::uintptr_t,
                             std::uintptr_t) {
  try {
    *static_cast<std::string*>(data) = demangle(symbol);
  } catch (...) {
  }
}

BACKTRACE_CODE Frame resolve(std::uintptr_t pc) {
  Frame frame;
  backtrace_state* state = lookup_state();
  if (state == nullptr) return frame;
  // A return address points after the call; look up the call instruction itself, where the
  // executable's file has it.
  std::uintptr_t call = pc - 1 + static_cast<std::uintptr_t>(executable().shift);
  backtrace_pcinfo(state, call, add_symbol, ignore_error, &frame);
  // Debug information names member functions without their class; the symbol table holds the
  // full (mangled) name of the function that contains the code, the frame's last symbol.
  std::string name;
  backtrace_syminfo(state, call, set_name, ignore_error, &name);
  if (frame.empty()) frame.emplace_back();
  if (!name.empty()) frame.back().name = std::move(name);
  return frame;
}

BACKTRACE_CODE std::string current_directory() {
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd;
}

class CapturedBacktrace final : public Backtrace {
 public:
  explicit CapturedBacktrace(std::vector<std::uintptr_t> pcs) : pcs_(std::move(pcs)) {}

  BACKTRACE_CODE std::string render() const override {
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

struct Walk {
  std::uintptr_t pcs[MAX_FRAMES];
  size_t count = 0;
};

BACKTRACE_CODE _Unwind_Reason_Code add_frame(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  int before_instruction = 0;
  std::uintptr_t pc = _Unwind_GetIPInfo(context, &before_instruction);
  if (pc == 0 || walk.count == MAX_FRAMES) return _URC_END_OF_STACK;
  // A return address points after its call: resolve keeps to the call instruction by looking
  // one byte back, which a frame interrupted by a signal must not do.
  walk.pcs[walk.count++] = before_instruction ? pc + 1 : pc;
  return _URC_NO_REASON;
}

// The return addresses of the calling thread's stack, innermost first. The unwinder walks the
// stack with the binary's unwind tables (.eh_frame, there for exceptions). Kept out of line so
// that only the switch's test is in the code of every error's creation.
[[gnu::noinline]] BACKTRACE_CODE std::shared_ptr<const Backtrace> walk_stack() {
  Walk walk;
  _Unwind_Backtrace(add_frame, &walk);
  return std::make_shared<CapturedBacktrace>(
      std::vector<std::uintptr_t>(walk.pcs, walk.pcs + walk.count));
}

}  // namespace

bool backtrace_supported() {
  return true;
}

std::shared_ptr<const Backtrace> capture_backtrace() {
  if (!backtrace_enabled()) return nullptr;
  return walk_stack();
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
