/*
 * Shows warnings and messages as modal QMessageBox dialogs over the parent's widget: a warning
 * with a Warning icon and caption, a message under the application title with no icon.
 */
#include "ui/qt/qt_message_boxes.h"

#include <QMessageBox>

#include "ui/qt/qt_toolkit.h"

namespace tarvex {

void QtMessageBoxes::Warning(forms::Window* parent, const Text& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QString::fromStdU16String(text), QMessageBox::Ok,
                  qtui::WidgetOf(parent));
  box.exec();
}

void QtMessageBoxes::Message(forms::Window* parent, const Text& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdU16String(kApplicationTitle), QString::fromStdU16String(text),
                  QMessageBox::Ok, qtui::WidgetOf(parent));
  box.exec();
}

}  // namespace tarvex
