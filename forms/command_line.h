#pragma once
// The program's command line, read before any window or display exists, so
// that --version and --help work without a desktop.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

namespace tarvex {

inline constexpr char kProgramName[] = "tarvex-monitor";

// An option the toolkit reads from the command line itself, such as Qt's
// -platform. Written with one dash or two, as the toolkit accepts both.
struct ToolkitOption {
  enum class Form {
    Flag,    // -reverse
    Value,   // -platform NAME: the next argument is its value
    Joined,  // -style=NAME: the value follows an equals sign
  };
  std::string_view name;  // without the dashes
  Form form;
};

struct CommandLine {
  enum class Action { Run, Version, Help, Refuse };
  Action action = Action::Run;
  std::string error;  // for Refuse: what is wrong, one line without the program's name
};

// `args` without the program's own name. Read from left to right: the first
// of --version, --help or -h, or the first argument that neither they nor
// `toolkit` account for, decides; arguments the toolkit takes are left to it.
CommandLine ReadCommandLine(const std::vector<std::string>& args, std::span<const ToolkitOption> toolkit);

// "tarvex-monitor 46.1.0.8"
std::string VersionLine(const Text& version);
// The usage, ending in a newline. `toolkitNote` says how the toolkit's own
// options are passed; empty where there are none.
std::string UsageText(std::string_view toolkitNote);
// The line that follows an error.
std::string HelpHint();

}  // namespace tarvex
