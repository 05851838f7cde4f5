// A recording started and stopped from the native main window's context
// menu, and the position copied, over a simulator whose position moves.

#include "forms_fixture.h"

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "forms/large_readout.h"
#include "forms/trend_window.h"
#include "ui/win32/win32_canvas.h"
#include "ui/win32/win32_desktop.h"
#include "ui/win32/win32_parts.h"

namespace tarvex::wintest {
namespace {

// The program's desktop but for the save dialog, which would wait for a
// user: it answers with a file of the test's own.
class SaveInto final : public Desktop {
 public:
  SaveInto(HWND clipboardOwner, std::string path) : real_(clipboardOwner), path_(std::move(path)) {}

  int PopupMenu(forms::RealisedForm& form, std::string_view control, const std::vector<MenuEntry>& entries) override {
    return real_.PopupMenu(form, control, entries);
  }
  void SetClipboardText(const Text& text) override { real_.SetClipboardText(text); }
  std::optional<SaveChoice> AskSaveFile(forms::Window& /*parent*/, const std::string& /*folder*/,
                                        const Text& proposedName, const std::vector<FileType>& /*types*/) override {
    proposed.push_back(proposedName);
    return SaveChoice{path_, 0};
  }
  std::string DocumentsFolder() override { return real_.DocumentsFolder(); }
  std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                              int width, int height) override {
    return real_.CreateCanvas(owner, events, caption, width, height);
  }

  std::vector<Text> proposed;

 private:
  win32ui::Win32Desktop real_;
  std::string path_;
};

// The entries of the pop-up menu on screen, read from its window while the
// menu's own loop runs.
std::vector<Text> gShownMenu;

LRESULT CALLBACK ReadShownMenu(int code, WPARAM w, LPARAM l) {
  if (code == MSGF_MENU && gShownMenu.empty()) {
    for (HWND popup = nullptr; (popup = FindWindowExW(nullptr, popup, L"#32768", nullptr)) != nullptr;) {
      DWORD pid = 0;
      GetWindowThreadProcessId(popup, &pid);
      if (pid != GetCurrentProcessId() || !IsWindowVisible(popup)) continue;
      const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
      for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        gShownMenu.push_back(FromWide(text));
      }
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

// The thread's idea of whether Ctrl is down, as accelerators read it.
void HoldControl(bool down) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_CONTROL] = state[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

// Dispatches only the queued messages of one range: what else waits (the
// poll's timer above all) stays until the test has read the window.
void PumpRange(UINT first, UINT last) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) win32ui::DispatchWithNavigation(msg);
}

Text Clipboard() {
  Text text;
  if (!OpenClipboard(nullptr)) return u"(clipboard busy)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const char16_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// Everything in the file so far; the recorder may still hold it open.
std::string FileContents(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& contents) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(contents);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
      fields.push_back(line.substr(from, comma - from));
    }
    fields.push_back(line.substr(from));
    rows.push_back(std::move(fields));
  }
  return rows;
}

class Recording : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    CreateDirectoryW(folder.c_str(), nullptr);
    DeleteFileW(path.c_str());
    services.desktop = &desktop;
    hook = SetWindowsHookExW(WH_MSGFILTER, ReadShownMenu, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    FormsTest::TearDown();
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
  }

  void StartReading() {
    const unsigned port = PortFromEnvironment("TARVEX_COM_FORMS_MOVING");
    ASSERT_NE(port, 0u);
    Remember(port);
    StartWindows();
    ShowWindow(MainWindow(), SW_SHOW);
    SetForegroundWindow(MainWindow());
    ASSERT_TRUE(WaitFor([&] { return Reading(); }));
  }

  HWND MainWindow() { return win32ui::HandleOf(&main->window()); }

  // A right click on the readout, with the keys that choose the entry at
  // `index` waiting for the menu's loop; returns once the choice is handled.
  void ChooseFromReadoutMenu(int index) {
    gShownMenu.clear();
    for (int i = 0; i <= index; ++i) PostMessageW(MainWindow(), WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(MainWindow(), WM_KEYDOWN, VK_RETURN, 1);
    const HWND readout = H(main->pnlAbsPos);
    PostMessageW(readout, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    PostMessageW(readout, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    PumpRange(WM_MOUSEFIRST, WM_MOUSELAST);
    // Keys the menu did not take would otherwise reach a later case.
    MSG stale;
    while (PeekMessageW(&stale, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
  }

  // C pressed on a button, with Ctrl or without, and handled before any poll.
  void PressC(bool ctrl) {
    HoldControl(ctrl);
    PostMessageW(H(main->btnZeroing), WM_KEYDOWN, 'C', 1);
    PostMessageW(H(main->btnZeroing), WM_KEYUP, 'C', 0xC0000001);
    PumpRange(WM_KEYFIRST, WM_KEYLAST);
    HoldControl(false);
  }

  // The readout's text as the file writes it: no grouping, no unit, a
  // decimal point.
  Text ReadoutAsWritten() {
    Text text = Readout();
    if (text.size() > 3) text.resize(text.size() - 3);  // " mm"
    const FormatSettings& f = main->formatSettings;
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!f.thousandSeparator.empty() && text.compare(i, f.thousandSeparator.size(), f.thousandSeparator) == 0) {
        i += f.thousandSeparator.size() - 1;
      } else if (!f.decimalSeparator.empty() && text.compare(i, f.decimalSeparator.size(), f.decimalSeparator) == 0) {
        out += u'.';
        i += f.decimalSeparator.size() - 1;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  static std::wstring TestFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"tarvex-recording-" + std::to_wstring(GetCurrentProcessId());
  }

  const std::wstring folder = TestFolder();
  const std::wstring path = folder + L"\\Messung \u00e4.csv";
  SaveInto desktop{toolkit.applicationWindow(), win32ui::Utf8(path)};
  HHOOK hook = nullptr;
};

std::string Utf8Of(const Text& text) { return win32ui::Utf8(Wide(text)); }

TEST_F(Recording, StartedAndStoppedFromTheReadoutsMenu) {
  StartReading();
  const Text captionBefore = NativeText(MainWindow());

  ChooseFromReadoutMenu(1);
  ASSERT_EQ(gShownMenu.size(), 5u);
  EXPECT_EQ(gShownMenu[1], u"Start recording\u2026\tCtrl+R");
  ASSERT_EQ(desktop.proposed.size(), 1u);
  EXPECT_EQ(desktop.proposed[0].rfind(u"tarvex-A1B2C3-", 0), 0u) << Utf8Of(desktop.proposed[0]);
  EXPECT_EQ(NativeText(MainWindow()), captionBefore + u" - recording Messung \u00e4.csv");

  // Rows reach the disk while it runs; every readout shown meanwhile is one.
  const Text shownAtStart = ReadoutAsWritten();
  std::set<std::string> shown;
  const auto readingRows = [&] {
    int n = 0;
    for (const auto& row : CsvRows(FileContents(path))) n += row.size() > 2 && row[2] == "reading";
    return n;
  };
  ASSERT_TRUE(WaitFor([&] {
    if (const Text now = ReadoutAsWritten(); now != shownAtStart) shown.insert(Utf8Of(now));
    return readingRows() >= 8;
  }));

  ChooseFromReadoutMenu(1);
  const std::string lastShown = Utf8Of(ReadoutAsWritten());
  ASSERT_EQ(gShownMenu.size(), 5u);
  EXPECT_EQ(gShownMenu[1], u"Stop recording\tCtrl+R");
  EXPECT_EQ(NativeText(MainWindow()), captionBefore);
  EXPECT_FALSE(main->RecordingTimer->isActive());

  const auto rows = CsvRows(FileContents(path));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.front(), (std::vector<std::string>{"time_utc", "elapsed_ms", "event", "position_counts",
                                                    "position_mm", "readout_mm", "status", "detail"}));
  const std::vector<std::string>& stopped = rows.back();
  ASSERT_EQ(stopped.size(), 8u);
  EXPECT_EQ(stopped[2], "stopped");
  EXPECT_EQ(stopped[7], "stopped by the user");
  std::set<std::string> written;
  const std::vector<std::string>* last = nullptr;
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 8u) << i;
    EXPECT_EQ(rows[i][2], "reading") << i;
    written.insert(rows[i][5]);
    last = &rows[i];
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ((*last)[5], lastShown);
  EXPECT_EQ((*last)[6], "0x0100");
  EXPECT_GE(written.size(), 2u) << "the position moves";
  std::string notWritten;
  for (const std::string& s : shown) {
    if (written.count(s) == 0) notWritten += " " + s;
  }
  EXPECT_EQ(notWritten, "") << "shown while recording, yet no row";
}

TEST_F(Recording, CopyingTheReadout) {
  StartReading();
  const struct {
    const char* how;
    std::function<void()> act;
    bool copies;
  } cases[] = {
      {"Ctrl+C", [this] { PressC(true); }, true},
      {"C alone", [this] { PressC(false); }, false},
      {"the menu's Copy position", [this] { ChooseFromReadoutMenu(0); }, true},
  };
  for (const auto& c : cases) {
    desktop.SetClipboardText(u"none yet");
    // A new readout first, so each case copies what it shows itself.
    const Text before = Readout();
    ASSERT_TRUE(WaitFor([&] { return Readout() != before; })) << c.how;
    c.act();
    EXPECT_EQ(Clipboard(), c.copies ? Readout() : Text(u"none yet")) << c.how;
    EXPECT_TRUE(desktop.proposed.empty()) << c.how;
    Pump();
  }
}

// The client area of a painted window as WM_PRINTCLIENT paints it.
template <class Read>
void Printed(HWND hwnd, Read read) {
  RECT r{};
  GetClientRect(hwnd, &r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  read(r.right, r.bottom, [dc](int x, int y) { return GetPixel(dc, x, y); });
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// "Trend…" and "Large readout…" from the same menu open native windows that
// draw what the readings are.
TEST_F(Recording, TrendAndLargeReadoutOpenFromTheMenuAndDraw) {
  StartReading();
  ChooseFromReadoutMenu(2);  // the separator is no stop
  ASSERT_NE(main->trendWindow(), nullptr);
  const HWND trend = win32ui::HandleOf(&main->trendWindow()->canvas());
  EXPECT_TRUE(IsWindowVisible(trend));
  EXPECT_EQ(NativeText(trend), u"Trend");
  const TrendHistory& history = main->trendWindow()->history();
  ASSERT_TRUE(WaitFor([&] { return history.End() - history.Begin() >= 10; }));
  Printed(trend, [&](int w, int h, auto pixel) {
    const TrendPicture& picture = main->trendWindow()->picture();
    ASSERT_FALSE(picture.columns.empty());
    const forms::Rect plot = TrendWindow::PlotRect(w, h);
    const COLORREF line = win32ui::ColorRefOf(TrendWindow::kLineColor);
    for (const TrendColumn& c : picture.columns) {
      EXPECT_EQ(pixel(plot.left + c.x, plot.top + c.yTop), line) << c.x;
      EXPECT_EQ(pixel(plot.left + c.x, plot.top + c.yBottom), line) << c.x;
    }
  });

  ChooseFromReadoutMenu(3);
  ASSERT_NE(main->largeReadout(), nullptr);
  const HWND large = win32ui::HandleOf(&main->largeReadout()->canvas());
  EXPECT_TRUE(IsWindowVisible(large));
  EXPECT_EQ(NativeText(large), u"Readout");
  Printed(large, [&](int w, int h, auto pixel) {
    EXPECT_EQ(pixel(1, 1), win32ui::ColorRefOf(main->shStatusLed->brushColor())) << "framed in the LED's colour";
    EXPECT_EQ(pixel(w / 2, LargeReadout::BorderWidth(w, h) + 1), win32ui::ColorRefOf(clWhite));
  });
}

}  // namespace
}  // namespace tarvex::wintest
