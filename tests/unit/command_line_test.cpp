#include "forms/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvex {
namespace {

using Action = CommandLine::Action;
using Form = ToolkitOption::Form;

// A toolkit with one option of each form.
constexpr ToolkitOption kToolkit[] = {
    {"platform", Form::Value},
    {"reverse", Form::Flag},
    {"style", Form::Joined},
};

TEST(CommandLine, ActionAndErrorForEachArgumentList) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string error;
  };
  const Case cases[] = {
      {{}, Action::Run, ""},
      {{"--version"}, Action::Version, ""},
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      // The toolkit's options, with one dash or two, with their values.
      {{"-platform", "offscreen"}, Action::Run, ""},
      {{"--platform", "offscreen", "-reverse", "-style=fusion"}, Action::Run, ""},
      // A value that looks like one of ours is still the toolkit's value.
      {{"-platform", "--version"}, Action::Run, ""},
      {{"-platform", "offscreen", "--version"}, Action::Version, ""},
      // The first that decides wins.
      {{"--help", "--version"}, Action::Help, ""},
      {{"--version", "--bogus"}, Action::Version, ""},
      {{"--bogus", "--version"}, Action::Refuse, "unrecognised option '--bogus'"},
      // Refused: unknown options, near misses, missing values, plain words.
      {{"-version"}, Action::Refuse, "unrecognised option '-version'"},
      {{"--version=1"}, Action::Refuse, "unrecognised option '--version=1'"},
      {{"-H"}, Action::Refuse, "unrecognised option '-H'"},
      {{"-"}, Action::Refuse, "unexpected argument '-'"},
      {{"--"}, Action::Refuse, "unrecognised option '--'"},
      {{"-platform"}, Action::Refuse, "option '-platform' needs a value"},
      {{"-reverse=1"}, Action::Refuse, "unrecognised option '-reverse=1'"},
      {{"-style"}, Action::Refuse, "unrecognised option '-style'"},
      {{"-style="}, Action::Refuse, "unrecognised option '-style='"},
      {{"-platforms", "x"}, Action::Refuse, "unrecognised option '-platforms'"},
      {{"COM3"}, Action::Refuse, "unexpected argument 'COM3'"},
      {{""}, Action::Refuse, "unexpected argument ''"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    const CommandLine got = ReadCommandLine(c.args, kToolkit);
    EXPECT_EQ(got.action, c.action) << joined;
    EXPECT_EQ(got.error, c.error) << joined;
  }
}

TEST(CommandLine, WithoutToolkitOptionsTheirNamesAreRefused) {
  EXPECT_EQ(ReadCommandLine({"-platform", "offscreen"}, {}).action, Action::Refuse);
  EXPECT_EQ(ReadCommandLine({"--version"}, {}).action, Action::Version);
}

TEST(CommandLine, TextsNameTheProgramAndItsOptions) {
  EXPECT_EQ(VersionLine(u"46.1.0.8"), "tarvex-monitor 46.1.0.8");
  EXPECT_EQ(HelpHint(), "Try 'tarvex-monitor --help' for more information.");
  const std::string plain = UsageText({});
  const std::string withNote = UsageText("Qt's own options are passed on to Qt.");
  for (const std::string& usage : {plain, withNote}) {
    EXPECT_EQ(usage.rfind("Usage: tarvex-monitor ", 0), 0u) << usage;
    EXPECT_NE(usage.find("--help"), std::string::npos);
    EXPECT_NE(usage.find("--version"), std::string::npos);
    EXPECT_EQ(usage.back(), '\n');
  }
  EXPECT_EQ(plain.find("Qt"), std::string::npos);
  EXPECT_EQ(withNote.substr(plain.size()), "\nQt's own options are passed on to Qt.\n");
}

}  // namespace
}  // namespace tarvex
