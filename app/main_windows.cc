// The converter's entry point on Windows.
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/real_platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h needs what windows.h defines first.
#include <shellapi.h>

namespace {

// Arguments reach the program as UTF-16 and go on as UTF-8, so that a file
// name in any script survives whatever the workstation's ANSI code page.
std::string Utf8(const wchar_t* wide) {
  int length = static_cast<int>(::wcslen(wide));
  if (length == 0)
    return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr,
                                nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, &utf8[0], n, nullptr,
                          nullptr);
  return utf8;
}

}  // namespace

int main() {
  std::vector<std::string> args;
  int argc = 0;
  if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
    for (int i = 0; i < argc; ++i)
      args.push_back(Utf8(argv[i]));
    ::LocalFree(argv);
  }
  RealPlatform platform;
  return Run(args, platform);
}
