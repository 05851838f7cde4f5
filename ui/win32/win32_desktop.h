#pragma once
// The desktop's pop-up menus, clipboard, save dialog and documents folder
// with the Win32 API.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "forms/services.h"

namespace tarvex::win32ui {

class Win32Desktop final : public Desktop {
 public:
  // `clipboardOwner` owns what goes onto the clipboard: a window that lives
  // as long as the program (the toolkit's application window).
  explicit Win32Desktop(HWND clipboardOwner) : clipboardOwner_(clipboardOwner) {}

  int PopupMenu(forms::RealisedForm& form, std::string_view control, const std::vector<MenuEntry>& entries) override;
  void SetClipboardText(const Text& text) override;
  std::optional<SaveChoice> AskSaveFile(forms::Window& parent, const std::string& folder, const Text& proposedName,
                                        const std::vector<FileType>& types) override;
  std::string DocumentsFolder() override;
  std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                              int width, int height) override;

 private:
  HWND clipboardOwner_;
};

// The save dialog's filter list: name and pattern of each type, each
// ending in a null character, the whole list in one more.
std::wstring SaveFilterList(const std::vector<FileType>& types);
// Where a menu for the control `control` opens, in screen coordinates: at
// the mouse when it is over the control, else under its bottom-left corner.
POINT PopupPosition(HWND control, POINT cursor);

std::string Utf8(std::wstring_view text);
std::wstring WideFromUtf8(std::string_view text);

}  // namespace tarvex::win32ui
