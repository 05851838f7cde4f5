// Program entry on Linux.

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "forms/command_line.h"
#include "forms/program.h"
#include "system/system_info.h"
#include "ui/qt/controls.h"
#include "ui/qt/pictures.h"
#include "ui/qt/qt_desktop.h"
#include "ui/qt/qt_message_boxes.h"
#include "ui/qt/qt_options.h"
#include "ui/qt/qt_toolkit.h"

namespace {

// The installed menu entry's file name, without ".desktop".
constexpr char kDesktopId[] = "com.halvik.TarvexMonitor";

// Standard output that cannot be written (a closed pipe, a full disk) is an
// error, not a silent success.
int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output\n", tarvex::kProgramName);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace tarvex;

  // Before the application object, which needs a display.
  const CommandLine command = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), qtui::kQtOptions);
  switch (command.action) {
    case CommandLine::Action::Version:
      return Print(VersionLine(ProgramVersionText()) + "\n");
    case CommandLine::Action::Help:
      return Print(UsageText(qtui::kQtOptionsNote));
    case CommandLine::Action::Refuse:
      std::fprintf(stderr, "%s: %s\n%s\n", kProgramName, command.error.c_str(), HelpHint().c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }

  qtui::PreparePlatform();
  QApplication app(argc, argv);
  // The menu entry's id names the windows to the desktop, so it matches them
  // with the entry: their class on X11 (WM_CLASS, from the application name,
  // which the entry's StartupWMClass repeats) and their application id on
  // Wayland. The title captions the message boxes itself.
  QApplication::setApplicationName(QString::fromLatin1(kDesktopId));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
  QApplication::setWindowIcon(ApplicationIcon());
  InstallFontSubstitutes();

  QtMessageBoxes messages;
  qtui::QtToolkit toolkit;
  qtui::QtDesktop desktop;
  return RunProgram(toolkit, messages, desktop, [] { return QApplication::exec(); });
}
