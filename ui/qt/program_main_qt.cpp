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
#include "ui/qt/qt_message_boxes.h"
#include "ui/qt/qt_options.h"
#include "ui/qt/qt_toolkit.h"

namespace {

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
  // The name, not the display name: Qt would append a display name to every
  // window caption.
  QApplication::setApplicationName(QString::fromStdU16String(kApplicationTitle));
  QApplication::setWindowIcon(ApplicationIcon());
  // Groups the windows with the installed menu entry (its file name).
  QGuiApplication::setDesktopFileName(QStringLiteral("com.halvik.TarvexMonitor"));
  InstallFontSubstitutes();

  QtMessageBoxes messages;
  qtui::QtToolkit toolkit;
  return RunProgram(toolkit, messages, [] { return QApplication::exec(); });
}
