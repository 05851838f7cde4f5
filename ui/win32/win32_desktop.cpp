/*
 * Implements the Win32Desktop services with plain Win32 calls: a pop-up menu built for each call
 * from MenuEntry values and tracked until the user chooses, text put on the clipboard as UTF-16,
 * the common save dialog with its filter list and default extension, and the user's Documents
 * folder. UTF-8 and UTF-16 conversions use WideCharToMultiByte and MultiByteToWideChar in two
 * passes each: one to measure the result, one to fill it. Creating a canvas is handed on to the
 * canvas file's CreateCanvas.
 */
#include "ui/win32/win32_desktop.h"


#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/save_name.h"
#include "ui/win32/win32_canvas.h"
#include "ui/win32/win32_parts.h"
#include "ui/win32/win32_toolkit.h"

namespace tarvex::win32ui {

// The first call measures the result, the second fills it. A conversion that fails gives 0 and
// thus an empty string.
std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// One type named "Text" with the pattern "*.txt" gives "Text\0*.txt\0\0"; no types gives just
// "\0".
std::wstring SaveFilterList(const std::vector<FileType>& types) {
  std::wstring list;
  for (const FileType& t : types) {
    list += Wide(t.name);
    list += L'\0';
    list += Wide(t.pattern);
    list += L'\0';
  }
  list += L'\0';
  return list;
}

POINT PopupPosition(HWND control, POINT cursor) {
  RECT r{};
  GetWindowRect(control, &r);
  // A right click over the control opens the menu at the mouse. The menu key, pressed while the
  // mouse is elsewhere or the control is hidden, opens it below the control.
  if (IsWindowVisible(control) && PtInRect(&r, cursor)) return cursor;
  return POINT{r.left, r.bottom};
}

int Win32Desktop::PopupMenu(forms::RealisedForm& form, std::string_view control, const std::vector<MenuEntry>& entries) {
  const HWND target = HandleOf(form.component(control));
  // -1 means no choice, and is also the answer for an unknown control or an empty list.
  if (target == nullptr || entries.empty()) return -1;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    // An empty text makes a separator. Its index still counts, so each later entry keeps id index
    // + 1.
    if (e.text.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // The menu sets whatever follows a tab apart, right-aligned.
    std::wstring text = Wide(e.text);
    if (!e.shortcut.empty()) text += L'\t' + Wide(e.shortcut);
    // Command ids from 1: TrackPopupMenu returns 0 for no choice.
    AppendMenuW(menu, MF_STRING | (e.enabled ? 0u : MF_GRAYED), i + 1, text.c_str());
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  const POINT at = PopupPosition(target, cursor);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and
  // TPM_NONOTIFY keeps the form from getting menu notifications.
  const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON,
                                     at.x, at.y, 0, HandleOf(form), nullptr);
  DestroyMenu(menu);
  // Choosing the third entry returns id 3, which becomes index 2; 0 (no choice) becomes -1.
  return chosen > 0 && static_cast<std::size_t>(chosen) <= entries.size() ? chosen - 1 : -1;
}

void Win32Desktop::SetClipboardText(const Text& text) {
  // Another program may hold the clipboard for a moment.
  bool open = false;
  // Up to ten tries, 10 ms apart; if the clipboard stays taken, the text is silently not copied.
  for (int attempt = 0; attempt < 10 && !open; ++attempt) {
    open = OpenClipboard(clipboardOwner_) != FALSE;
    if (!open) Sleep(10);
  }
  if (!open) return;
  // Emptying the clipboard makes clipboardOwner_ its owner.
  EmptyClipboard();
  // Text holds UTF-16 units, as does wchar_t on Windows, so "abc" takes (3 + 1) * 2 = 8 bytes with
  // its null.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = GlobalLock(memory)) {
      std::memcpy(p, text.c_str(), bytes);  // UTF-16 with its terminating null
      GlobalUnlock(memory);
      // The clipboard owns the memory once it took it.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

std::optional<SaveChoice> Win32Desktop::AskSaveFile(forms::Window& parent, const std::string& folder,
                                                    const Text& proposedName, const std::vector<FileType>& types) {
  const std::wstring filters = SaveFilterList(types);
  const std::wstring initialDir = WideFromUtf8(folder);
  // Room for the longest extended path. The proposed name is cut to fit, so at least one null is
  // always left at the end.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring proposed = Wide(proposedName);
  std::copy_n(proposed.begin(), std::min(proposed.size(), file.size() - 1), file.begin());
  // Without an extension typed, the dialog adds one before it asks about
  // overwriting: the first type's, or the chosen type's where it follows the
  // filter.
  std::wstring defaultExt;
  // The first type's extension without its first character is the default extension.
  if (!types.empty()) defaultExt = WideFromUtf8(ui::ExtensionOfPattern(types.front().pattern).substr(1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = HandleOf(&parent);
  ofn.lpstrFilter = types.empty() ? nullptr : filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  // The dialog asks before overwriting, wants an existing folder, leaves the working directory
  // unchanged and hides the read-only box.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  // Cancel or failure: no choice.
  if (!GetSaveFileNameW(&ofn)) return std::nullopt;

  SaveChoice choice;
  // nFilterIndex counts from 1; an index outside the types falls back to the first type.
  const int index = static_cast<int>(ofn.nFilterIndex) - 1;
  choice.fileType = index >= 0 && static_cast<std::size_t>(index) < types.size() ? index : 0;
  choice.path = Utf8(file.data());
  if (!types.empty()) {
    // The path goes through WithDefaultExtension with the extension of the type chosen in the
    // dialog.
    choice.path = ui::WithDefaultExtension(choice.path,
                                           ui::ExtensionOfPattern(types[static_cast<std::size_t>(choice.fileType)].pattern));
  }
  return choice;
}

std::string Win32Desktop::DocumentsFolder() {
  PWSTR path = nullptr;
  std::string folder;
  // Not verified, never created: only where it is.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = Utf8(path);
  // Freed in both cases; CoTaskMemFree accepts the null left by a failed call.
  CoTaskMemFree(path);
  return folder;
}

std::unique_ptr<forms::Canvas> Win32Desktop::CreateCanvas(forms::Window* owner, forms::CanvasEvents& events,
                                                   const Text& caption, int width, int height) {
  return win32ui::CreateCanvas(owner, events, caption, width, height);
}

}  // namespace tarvex::win32ui
