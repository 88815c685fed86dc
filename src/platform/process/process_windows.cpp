// The argument vector on Windows: the C runtime's argv is in the ANSI code page, which loses
// what it cannot represent. The command line itself is UTF-16 (GetCommandLineW); it is split as
// the C runtime splits it (CommandLineToArgvW) and each argument converted to UTF-8 once, kept
// for the life of the process.
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "process/process.hpp"

namespace process {
namespace {

std::string utf8(const wchar_t* text) {
  const int wide = static_cast<int>(std::char_traits<wchar_t>::length(text));
  if (wide == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, wide, out.data(), size, nullptr, nullptr);
  return out;
}

struct Arguments {
  std::vector<std::string> storage;
  std::vector<const char*> pointers;

  Arguments() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return;
    storage.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      storage.push_back(utf8(wide[i]));
    ::LocalFree(wide);
    for (const std::string& argument : storage)
      pointers.push_back(argument.c_str());
  }
};

}  // namespace

void record_arguments(int /*argc*/, char** /*argv*/) {}

std::span<const char* const> arguments() {
  static const Arguments vector;
  return {vector.pointers.data(), vector.pointers.size()};
}

}  // namespace process
