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

int main() {
  std::vector<std::string> args;
  int argc = 0;
  if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
    // Arguments reach the program as UTF-16 and go on as UTF-8, so that a
    // file name in any script survives whatever the ANSI code page.
    for (int i = 0; i < argc; ++i)
      args.push_back(Utf8FromWide(argv[i]));
    ::LocalFree(argv);
  }
  RealPlatform platform;
  return Run(args, platform);
}
