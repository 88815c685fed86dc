// A stand-in browser for the opener's tests: writes the arguments its C runtime split its
// command line into (after its own name), each as UTF-8 followed by a NUL, to the file named by
// QUARVEL_STUB_OUTPUT. It writes a file beside it and renames it, so that a reader waiting for
// the file sees all of it or nothing.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  const wchar_t* output = _wgetenv(L"QUARVEL_STUB_OUTPUT");
  if (output == nullptr) return 2;
  std::string content;
  for (int i = 1; i < argc; ++i) {
    const int wide = static_cast<int>(wcslen(argv[i]));
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[i], wide, utf8.data(), size, nullptr, nullptr);
    content += utf8;
    content += '\0';
  }
  const std::wstring partial = std::wstring(output) + L".part";
  HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  ::CloseHandle(file);
  if (!ok) return 4;
  return ::MoveFileExW(partial.c_str(), output, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
