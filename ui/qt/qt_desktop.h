#pragma once
// The desktop's pop-up menus, clipboard and save dialog with Qt.

#include <QPoint>
#include <QString>
#include <QStringList>

#include "forms/services.h"

class QWidget;

namespace tarvex::qtui {

class QtDesktop final : public Desktop {
 public:
  int PopupMenu(forms::RealisedForm& form, std::string_view control, const std::vector<MenuEntry>& entries) override;
  void SetClipboardText(const Text& text) override;
  std::optional<SaveChoice> AskSaveFile(forms::Window& parent, const std::string& folder, const Text& proposedName,
                                        const std::vector<FileType>& types) override;
  std::string DocumentsFolder() override;
  std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                              int width, int height) override;
};

// The save dialog's name filters, one per type: "Name (pattern)".
QStringList SaveFilters(const std::vector<FileType>& types);
// Where a menu for `control` opens: at the mouse when it is over the
// control, else under the control's bottom-left corner.
QPoint PopupPosition(const QWidget& control, const QPoint& cursor);
// The entry's text as the menu shows it: the shortcut in its own column.
QString MenuText(const MenuEntry& entry);

}  // namespace tarvex::qtui
