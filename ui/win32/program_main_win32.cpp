// Program entry on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "connection/utf8_text.h"
#include "forms/command_line.h"
#include "forms/program.h"
#include "system/system_info.h"
#include "ui/win32/win32_desktop.h"
#include "ui/win32/win32_message_boxes.h"
#include "ui/win32/win32_parts.h"
#include "ui/win32/win32_toolkit.h"

namespace {

// The program's arguments without its own path (index 0), each turned from UTF-16 into UTF-8. The
// list is empty when Windows cannot split the command line.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(tarvex::TextToUtf8(tarvex::win32ui::FromWide(argv[i])));
  // CommandLineToArgvW returns one block, which is freed with LocalFree once the strings are
  // copied.
  LocalFree(argv);
  return args;
}

// A program without a console answers in a message box, as Windows
// programs do.
int Answer(const std::string& text, UINT icon, int status) {
  using namespace tarvex;
  Text shown;
  Utf8ToText(text, shown, true);
  MessageBoxW(nullptr, win32ui::Wide(shown).c_str(), win32ui::Wide(kApplicationTitle).c_str(), MB_OK | icon);
  return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace tarvex;
  // Only Run goes on to open windows. Version and Help exit with 0, and a refused command line
  // exits with 2, each after its message box.
  const CommandLine command = ReadCommandLine(Arguments(), {});
  switch (command.action) {
    case CommandLine::Action::Version:
      return Answer(VersionLine(ProgramVersionText()), MB_ICONINFORMATION, 0);
    case CommandLine::Action::Help:
      return Answer(UsageText({}), MB_ICONINFORMATION, 0);
    case CommandLine::Action::Refuse:
      return Answer(std::string(kProgramName) + ": " + command.error + "\n" + HelpHint(), MB_ICONERROR, 2);
    case CommandLine::Action::Run:
      break;
  }
  // Registers the common controls (tooltips among them) and the window classes.
  win32ui::Win32Toolkit toolkit;
  win32ui::Win32MessageBoxes messages;
  win32ui::Win32Desktop desktop(toolkit.applicationWindow());
  // RunProgram is given the toolkit's message loop as a callback. Toolkit, message boxes and
  // desktop live in this frame for the whole run.
  return RunProgram(toolkit, messages, desktop, [&toolkit] { return toolkit.Run(); });
}
