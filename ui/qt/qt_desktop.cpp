/*
 * Supplies the Desktop services with Qt: pop-up menus over a form's control, the clipboard, the
 * save dialog, the documents folder and the painted canvas windows. The save dialog lists one
 * filter per FileType, in order, so a filter's index is its type's index. That index picks the
 * extension both for the dialog's default suffix and for the path AskSaveFile returns. PopupMenu
 * maps the chosen action back to its entry by position in the same way.
 */
#include "ui/qt/qt_desktop.h"


#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QWidget>

#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/save_name.h"

namespace tarvex::qtui {

namespace {

QString Q(std::u16string_view t) { return QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())); }

// The system's save dialog, which adds the chosen type's extension to a name
// typed without one before it asks about overwriting: the question is about
// the file that will be written.
class SaveDialog final : public QFileDialog {
 public:
  SaveDialog(QWidget* parent, const std::vector<tarvex::FileType>& types)
      : QFileDialog(parent), types_(types), filters_(SaveFilters(types)) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(filters_);
    if (!filters_.isEmpty()) selectNameFilter(filters_.front());
  }
  // indexOf gives -1 when the selected filter is not in the list, as happens with no types.
  int chosenType() const { return static_cast<int>(filters_.indexOf(selectedNameFilter())); }

  void accept() override {
    const int type = chosenType();
    // The suffix is set at accept, from the type selected at that moment, before
    // QFileDialog::accept goes on; with no type the suffix is empty and adds nothing.
    setDefaultSuffix(type < 0 ? QString()
                              : QString::fromStdString(ui::ExtensionOfPattern(types_[static_cast<std::size_t>(type)].pattern))
                                    .mid(1));
    QFileDialog::accept();
  }

 private:
  // A reference: the types vector has to outlive the dialog, which AskSaveFile's argument does.
  const std::vector<tarvex::FileType>& types_;
  QStringList filters_;
};

}  // namespace

QStringList SaveFilters(const std::vector<FileType>& types) {
  QStringList filters;
  for (const FileType& t : types) filters.push_back(Q(t.name) + QStringLiteral(" (") + Q(t.pattern) + u')');
  return filters;
}

QString MenuText(const MenuEntry& entry) {
  // QMenu sets whatever follows a tab apart, right-aligned, as it does
  // shortcuts; the text stays display only, nothing is bound to the key.
  if (entry.shortcut.empty()) return Q(entry.text);
  return Q(entry.text) + u'\t' + Q(entry.shortcut);
}

QPoint PopupPosition(const QWidget& control, const QPoint& cursor) {
  const QRect area(control.mapToGlobal(QPoint(0, 0)), control.size());
  // The cursor counts only when the control is visible and the cursor is inside the control's
  // rectangle in global coordinates.
  if (control.isVisible() && area.contains(cursor)) return cursor;
  return control.mapToGlobal(QPoint(0, control.height()));
}

int QtDesktop::PopupMenu(forms::RealisedForm& form, std::string_view control, const std::vector<MenuEntry>& entries) {
  QWidget* widget = WidgetOf(form.component(control));
  if (widget == nullptr) return -1;
  QMenu menu(widget);
  std::vector<QAction*> actions;
  for (const MenuEntry& e : entries) {
    // An entry with empty text becomes a disabled separator. actions keeps one action per entry,
    // so an action's index is its entry's index.
    QAction* action = e.text.empty() ? menu.addSeparator() : menu.addAction(MenuText(e));
    action->setEnabled(e.enabled && !e.text.empty());
    actions.push_back(action);
  }
  QAction* chosen = menu.exec(PopupPosition(*widget, QCursor::pos()));
  // exec gives null when the menu is dismissed; -1 then means that nothing was chosen, as it does
  // when the control has no widget.
  if (chosen == nullptr) return -1;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actions[i] == chosen) return static_cast<int>(i);
  }
  return -1;
}

void QtDesktop::SetClipboardText(const Text& text) { QGuiApplication::clipboard()->setText(Q(text)); }

std::optional<SaveChoice> QtDesktop::AskSaveFile(forms::Window& parent, const std::string& folder,
                                                 const Text& proposedName, const std::vector<FileType>& types) {
  SaveDialog dialog(WidgetOf(&parent), types);
  dialog.setDirectory(QString::fromStdString(folder));
  dialog.selectFile(Q(proposedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;

  SaveChoice choice;
  // A type of -1 becomes 0. The size check below still guards an empty types list, where 0 is out
  // of range.
  choice.fileType = std::max(0, dialog.chosenType());
  choice.path = QDir::toNativeSeparators(dialog.selectedFiles().front()).toStdString();
  if (static_cast<std::size_t>(choice.fileType) < types.size()) {
    // The chosen type's extension is applied to the returned path as well, through
    // WithDefaultExtension.
    choice.path = ui::WithDefaultExtension(choice.path,
                                           ui::ExtensionOfPattern(types[static_cast<std::size_t>(choice.fileType)].pattern));
  }
  return choice;
}

std::string QtDesktop::DocumentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

std::unique_ptr<forms::Canvas> QtDesktop::CreateCanvas(forms::Window* owner, forms::CanvasEvents& events,
                                                   const Text& caption, int width, int height) {
  return qtui::CreateCanvas(owner, events, caption, width, height);
}

}  // namespace tarvex::qtui
