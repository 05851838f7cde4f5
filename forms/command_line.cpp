/*
 * Reads the command line before any window exists, walking arguments left to right and returning
 * at the first --version or --help/-h, or refusing at the first argument that is not an option or
 * matches no toolkit option. It also builds the version line, the usage text and the hint that
 * follows an error.
 */
#include "forms/command_line.h"

#include "connection/utf8_text.h"

namespace tarvex {

namespace {

// At least two characters, so a lone "-" is refused as an unexpected argument and OptionName can
// always read arg[1].
bool IsOption(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-'; }

// "-name" or "--name" to "name".
std::string_view OptionName(std::string_view arg) {
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  return arg;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args, std::span<const ToolkitOption> toolkit) {
  using Action = CommandLine::Action;
  using Form = ToolkitOption::Form;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--version") return {Action::Version, {}};
    if (arg == "--help" || arg == "-h") return {Action::Help, {}};
    if (!IsOption(arg)) return {Action::Refuse, "unexpected argument '" + arg + "'"};
    const std::string_view name = OptionName(arg);
    bool taken = false;
    for (const ToolkitOption& option : toolkit) {
      if (option.form == Form::Joined) {
        // A value of at least one character.
        taken = name.size() > option.name.size() + 1 && name.starts_with(option.name) &&
                name[option.name.size()] == '=';
      } else if (name == option.name) {
        // The ++i consumes the value, so "-platform -x" takes "-x" as the value and does not read
        // it as an option.
        if (option.form == Form::Value && ++i == args.size()) {
          return {Action::Refuse, "option '" + arg + "' needs a value"};
        }
        taken = true;
      }
      if (taken) break;
    }
    if (!taken) return {Action::Refuse, "unrecognised option '" + arg + "'"};
  }
  // No arguments at all also give Run.
  return {};
}

std::string VersionLine(const Text& version) { return std::string(kProgramName) + " " + TextToUtf8(version); }

std::string UsageText(std::string_view toolkitNote) {
  std::string usage = std::string("Usage: ") + kProgramName +
                      " [OPTION]...\n"
                      "Shows the position and status of a Tarvex or Qorin absolute linear encoder\n"
                      "read over a serial port. Without options it opens the monitor's window.\n"
                      "\n"
                      "  -h, --help     show this help and exit\n"
                      "      --version  show the version and exit\n";
  if (!toolkitNote.empty()) {
    usage += '\n';
    usage += toolkitNote;
    usage += '\n';
  }
  return usage;
}

std::string HelpHint() { return std::string("Try '") + kProgramName + " --help' for more information."; }

}  // namespace tarvex
