/*
 * Checks how arguments are split into an action and the run's own arguments, and what the help and
 * version texts hold. The first test is a table whose cases leave out the program's name; the loop
 * puts it in front of both the input and the expected list. The other two tests look for parts of
 * the texts instead of comparing them whole.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  CommandAction action;
  std::vector<std::string> run_args;  // after the program's name
};

TEST(CommandLineTest, ReadsTheOptionsAndPassesTheRestOn) {
  // clang-format off
  const CommandLineCase cases[] = {
      {"nothing", {}, CommandAction::kConvert, {}},
      {"a report", {"r.dbf"}, CommandAction::kConvert, {"r.dbf"}},
      {"a report and a declaration, more ignored later",
       {"r.dbf", "d.xml", "x"}, CommandAction::kConvert,
       {"r.dbf", "d.xml", "x"}},
      {"--help", {"--help"}, CommandAction::kHelp, {}},
      {"-h", {"-h"}, CommandAction::kHelp, {}},
      {"--version", {"--version"}, CommandAction::kVersion, {}},
      {"-V", {"-V"}, CommandAction::kVersion, {}},
      {"an option after a report", {"r.dbf", "--help"}, CommandAction::kHelp,
       {}},
      {"the first option decides", {"-V", "-h"}, CommandAction::kVersion, {}},
      {"-- ends the options", {"--", "--help"}, CommandAction::kConvert,
       {"--help"}},
      {"-- between the arguments", {"r.dbf", "--", "-V"},
       CommandAction::kConvert, {"r.dbf", "-V"}},
      {"only the first -- is taken", {"--", "--", "x"},
       CommandAction::kConvert, {"--", "x"}},
      {"-- alone leaves no report", {"--"}, CommandAction::kConvert, {}},
      {"a path beginning with ./", {"./--help"}, CommandAction::kConvert,
       {"./--help"}},
      {"any other dash word is a path, as before", {"-x", "--helpx", "-"},
       CommandAction::kConvert, {"-x", "--helpx", "-"}},
      {"options are spelt exactly", {"-H", "--HELP", "-v", "-hV"},
       CommandAction::kConvert, {"-H", "--HELP", "-v", "-hV"}},
      {"an empty argument stays", {"", "d.xml"}, CommandAction::kConvert,
       {"", "d.xml"}},
  };
  // clang-format on
  for (const CommandLineCase& c : cases) {
    // The cases share the same checks, so a failure needs the case's name to be found.
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "/usr/bin/dekluno");
    // Old contents show that ReadCommandLine empties the vector and does not add to it.
    std::vector<std::string> run_args = {"left", "over"};
    EXPECT_EQ(ReadCommandLine(args, &run_args), c.action);
    // For help and version the vector holds what came before the option, such as the name and
    // "r.dbf" for "r.dbf --help". main does not use it then, so it is not compared.
    if (c.action == CommandAction::kConvert) {
      std::vector<std::string> expected = c.run_args;
      expected.insert(expected.begin(), "/usr/bin/dekluno");
      EXPECT_EQ(run_args, expected);
    }
  }
}

TEST(CommandLineTest, HelpNamesTheLinuxProgramAndEveryOption) {
  const std::string help = HelpText();
  // UsageText ends its lines in CRLF, so this fails if HelpText lets a '\r' through.
  EXPECT_EQ(help.find('\r'), std::string::npos);
  EXPECT_NE(help.find("   dekluno rep.dbf rep.xml\n"), std::string::npos);
  EXPECT_EQ(help.find("dekluno.exe"), std::string::npos);
  // The blanks around "--" keep it from being found inside "--help" or "--version".
  for (const char* option : {"-h, --help", "-V, --version", "   -- "})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  EXPECT_EQ(help.back(), '\n');
}

TEST(CommandLineTest, VersionNamesTheProgramAndItsLicence) {
  const std::string version = VersionText();
  // The whole first line must match, so three numbers are needed: "dekluno 1.2.3" passes and
  // "dekluno 1.2" does not.
  EXPECT_TRUE(std::regex_match(version.substr(0, version.find('\n')),
                               std::regex("dekluno [0-9]+\\.[0-9]+\\.[0-9]+")))
      << version;
  EXPECT_NE(version.find("dekluno authors"), std::string::npos);
  EXPECT_NE(version.find("MIT"), std::string::npos);
}

}  // namespace
