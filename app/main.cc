// The converter's entry point.
#include <signal.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  // A file-size limit must fail the write, not kill the process mid-save.
  signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  RealPlatform platform;
  return Run(args, platform);
}
