// The native main window's context menu and accelerators, and the Win32
// desktop: pop-up menu, clipboard, save-dialog filters, documents folder.

#include "forms_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/win32/win32_desktop.h"
#include "ui/win32/win32_keys.h"

namespace tarvex::wintest {
namespace {

using namespace std::string_literals;

struct RecordingSink final : forms::EventSink {
  std::vector<std::string> handled;
  void Handle(std::string_view handler) override { handled.emplace_back(handler); }
};

// The thread's idea of which modifiers are down, as the accelerators read it.
void HoldModifiers(bool ctrl, bool shift, bool alt) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  auto set = [&state](int vk, bool down) { state[vk] = down ? 0x80 : 0; };
  set(VK_CONTROL, ctrl);
  set(VK_LCONTROL, ctrl);
  set(VK_SHIFT, shift);
  set(VK_LSHIFT, shift);
  set(VK_MENU, alt);
  set(VK_LMENU, alt);
  SetKeyboardState(state);
}

class MainWindowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    Pump();
    sink.handled.clear();
  }
  void TearDown() override { HoldModifiers(false, false, false); }

 public:
  HWND Of(std::string_view name) { return H(form->component(name)); }

  // A key pressed and released on `target` with the modifiers held.
  void Press(HWND target, UINT vk, bool ctrl = false, bool shift = false, bool alt = false) {
    HoldModifiers(ctrl, shift, alt);
    // F10 and Alt without Ctrl are system keys.
    const bool system = (alt && !ctrl) || vk == VK_F10;
    PostMessageW(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1);
    Pump();
    PostMessageW(target, system ? WM_SYSKEYUP : WM_KEYUP, vk, 0xC0000001);
    Pump();
    HoldModifiers(false, false, false);
  }

  RecordingSink sink;
  win32ui::Win32Toolkit toolkit;
  std::unique_ptr<forms::RealisedForm> form = toolkit.Realise(forms::MainFormDesign(), sink, nullptr);
  HWND window = win32ui::HandleOf(*form);
};

LPARAM ScreenCentre(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST_F(MainWindowKeys, ReadoutContextRequests) {
  const std::string kReadout = "pnlAbsPosContextPopup";
  const struct {
    const char* what;
    std::function<void(MainWindowKeys&)> act;
    std::vector<std::string> expected;
  } cases[] = {
      {"context message from the readout",
       [](MainWindowKeys& t) {
         const HWND r = t.Of("pnlAbsPos");
         SendMessageW(r, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(r), ScreenCentre(r));
       },
       {kReadout}},
      {"right click on the readout",
       [](MainWindowKeys& t) {
         PostMessageW(t.Of("pnlAbsPos"), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
         PostMessageW(t.Of("pnlAbsPos"), WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
         Pump();
       },
       {kReadout}},
      {"right click on the header",
       [](MainWindowKeys& t) {
         PostMessageW(t.Of("pHead"), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
         PostMessageW(t.Of("pHead"), WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
         Pump();
       },
       {}},
      {"left click on the readout",
       [](MainWindowKeys& t) {
         PostMessageW(t.Of("pnlAbsPos"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
         PostMessageW(t.Of("pnlAbsPos"), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
         Pump();
       },
       {}},
      {"keyboard context message from a button",
       [](MainWindowKeys& t) {
         SendMessageW(t.Of("btnZeroing"), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(t.Of("btnZeroing")), -1);
       },
       {kReadout}},
      {"keyboard context message, 32-bit position",
       [](MainWindowKeys& t) {
         SendMessageW(t.window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(t.window), 0xFFFFFFFF);
       },
       {kReadout}},
      {"menu key", [](MainWindowKeys& t) { t.Press(t.Of("btnZeroing"), VK_APPS); }, {kReadout}},
      {"Shift+F10", [](MainWindowKeys& t) { t.Press(t.Of("Button1"), VK_F10, false, true); }, {kReadout}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.handled.clear();
    c.act(*this);
    EXPECT_EQ(sink.handled, c.expected);
  }
}

TEST_F(MainWindowKeys, EveryDesignShortcutSendsItsHandler) {
  const struct {
    const char* text;
    UINT vk;
    const char* handler;
  } table[] = {
      {"Ctrl+C", 'C', "CopyPositionClick"},
      {"Ctrl+R", 'R', "RecordingClick"},
      {"Ctrl+T", 'T', "TrendClick"},
      {"Ctrl+L", 'L', "LargeReadoutClick"},
  };
  for (const forms::ShortcutDesign& s : forms::MainFormDesign().shortcuts) {
    SCOPED_TRACE(std::string(s.key));
    const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return r.text == s.key; });
    ASSERT_NE(row, std::end(table)) << "a design shortcut without a case here";
    EXPECT_EQ(row->handler, s.handler);
    sink.handled.clear();
    Press(Of("btnZeroing"), row->vk, true);
    EXPECT_EQ(sink.handled, std::vector<std::string>{row->handler});
    sink.handled.clear();
    Press(Of("btnZeroing"), row->vk);
    Press(Of("btnZeroing"), row->vk, true, false, true);
    EXPECT_EQ(sink.handled, std::vector<std::string>{});
  }
}

TEST(WindowKeys, TableFromKeyTexts) {
  forms::FormDesign design;
  design.shortcuts = {{"Ctrl+Q", "Quit"}, {"Hyper+Q", "Bad"}, {"Q", "Plain"}, {"ctrl+q", "Again"},
                      {"Shift+F10", "Own"}, {"Alt+Shift+F2", "Two"}, {"Ctrl+7", "Seven"}};
  design.controls = {{.name = "a", .kind = forms::Kind::Panel, .onContextMenu = "A"},
                     {.name = "b", .kind = forms::Kind::Panel, .onContextMenu = "B"}};
  const win32ui::WindowKeys keys = win32ui::KeysOf(design);
  const struct {
    BYTE fVirt;
    WORD key;
    const char* handler;
  } expected[] = {
      {FVIRTKEY | FCONTROL, 'Q', "Quit"},
      {FVIRTKEY | FSHIFT, VK_F10, "Own"},  // the design's own comes first
      {FVIRTKEY | FALT | FSHIFT, VK_F2, "Two"},
      {FVIRTKEY | FCONTROL, '7', "Seven"},
      {FVIRTKEY, VK_APPS, "A"},
  };
  ASSERT_EQ(keys.table.size(), std::size(expected));
  ASSERT_EQ(keys.handlers.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].handler);
    EXPECT_EQ(keys.table[i].fVirt, expected[i].fVirt);
    EXPECT_EQ(keys.table[i].key, expected[i].key);
    EXPECT_EQ(keys.table[i].cmd, win32ui::kFirstKeyCommand + i);
    EXPECT_EQ(keys.handlers[i], expected[i].handler);
  }
}

TEST(Win32Desktop, SaveFilterList) {
  EXPECT_EQ(win32ui::SaveFilterList({{u"CSV (comma separated)", u"*.csv"}, {u"Text", u"*.txt;*.log"}}),
            L"CSV (comma separated)\0*.csv\0Text\0*.txt;*.log\0\0"s);
  EXPECT_EQ(win32ui::SaveFilterList({}), L"\0"s);
}

TEST(Win32Desktop, Utf8RoundTrip) {
  for (const std::wstring& w : {L""s, L"C:\\Users\\tester\\Documents"s, L"C:\\Benutzer\\J\u00fcrgen\\\u00c4\u2122"s,
                                L"\U0001F600.csv"s}) {
    EXPECT_EQ(win32ui::WideFromUtf8(win32ui::Utf8(w)), w);
  }
  EXPECT_EQ(win32ui::Utf8(L"\u00e4\u2122"), "\xC3\xA4\xE2\x84\xA2");
}

TEST_F(MainWindowKeys, ClipboardReceivesTheText) {
  win32ui::Win32Desktop desktop(toolkit.applicationWindow());
  for (const Text& text : {Text(u"12.345 mm"), Text(u"-0,001 mm"), Text(u"\u00b1 \u00e4\u00f6 \u2122"),
                           Text(u"two\r\nlines")}) {
    desktop.SetClipboardText(text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    Text got;
    if (data != nullptr) {
      got = reinterpret_cast<const char16_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    EXPECT_EQ(got, text) << win32ui::Utf8(Wide(text));
  }
}

TEST_F(MainWindowKeys, PopupPositionFollowsTheMouseOverTheControl) {
  const HWND readout = Of("pnlAbsPos");
  RECT r;
  GetWindowRect(readout, &r);
  const POINT underneath{r.left, r.bottom};
  const struct {
    POINT cursor;
    POINT expected;
  } cases[] = {
      {{r.left + 10, r.top + 20}, {r.left + 10, r.top + 20}},
      {{r.left, r.top}, {r.left, r.top}},
      {{r.right, r.top + 5}, underneath},
      {{r.left + 5, r.bottom}, underneath},
      {{r.left - 1, r.top - 1}, underneath},
  };
  for (const auto& c : cases) {
    const POINT at = win32ui::PopupPosition(readout, c.cursor);
    EXPECT_EQ(at.x, c.expected.x) << c.cursor.x << "," << c.cursor.y;
    EXPECT_EQ(at.y, c.expected.y) << c.cursor.x << "," << c.cursor.y;
  }
}

TEST_F(MainWindowKeys, PopupMenuReturnsTheChosenEntrysIndex) {
  win32ui::Win32Desktop desktop(toolkit.applicationWindow());
  const std::vector<MenuEntry> entries = {{u"Copy", u"Ctrl+C"}, {}, {u"Trend", u"Ctrl+T", false}, {u"Record", u""}};
  const struct {
    const char* what;
    std::vector<UINT> keys;
    int expected;
  } cases[] = {
      {"first", {VK_DOWN, VK_RETURN}, 0},
      // The separator is passed over; the greyed entry takes the highlight
      // but is no choice.
      {"last", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 3},
      {"greyed", {VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, -1},
      {"cancelled", {VK_ESCAPE}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Waiting in the queue, the keys reach the menu's own loop.
    for (UINT vk : c.keys) PostMessageW(window, WM_KEYDOWN, vk, 1);
    EXPECT_EQ(desktop.PopupMenu(*form, "pnlAbsPos", entries), c.expected);
    Pump();
  }
  EXPECT_EQ(desktop.PopupMenu(*form, "pnlNone", entries), -1);
}

TEST(Win32Desktop, DocumentsFolderIsTheProfiles) {
  win32ui::Win32Desktop desktop(nullptr);
  const std::string folder = desktop.DocumentsFolder();
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(folder, win32ui::Utf8(profile) + "\\Documents");
}

}  // namespace
}  // namespace tarvex::wintest
