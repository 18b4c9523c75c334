// The converter's entry point.
#include <signal.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "platform/desktop_dialog.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  // A file-size limit must fail the write, not kill the process mid-save;
  // a standard error whose reader has gone must not change how the run
  // ends.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args;
  switch (ReadCommandLine(std::vector<std::string>(argv, argv + argc), &args)) {
    case CommandAction::kHelp:
      return PrintToStandardOutput(HelpText());
    case CommandAction::kVersion:
      return PrintToStandardOutput(VersionText());
    case CommandAction::kConvert:
      break;
  }
  // Started from the desktop's menu, without a report: the user picks one,
  // and the run goes on as if it had been opened; closing the chooser ends
  // the program quietly. Without a chooser, the usage box tells.
  if (args.size() < 2) {
    std::string report;
    switch (ChooseReport(&report)) {
      case ChooserResult::kChosen:
        args.resize(1);
        args.push_back(report);
        break;
      case ChooserResult::kClosed:
        return kExitSuccess;
      case ChooserResult::kNoChooser:
        break;
    }
  }
  RealPlatform platform;
  return Run(args, platform);
}
