// The native main window's context menu and accelerators, and the Win32
// desktop.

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
using Handled = std::vector<std::string>;

// The sink records each handler name in the order the form asks for it, with repeats kept, so
// tests can require exactly one entry.
struct RecordingSink final : forms::EventSink {
  Handled handled;
  void Handle(std::string_view handler) override { handled.emplace_back(handler); }
};

// The thread's idea of which modifiers are down, as accelerators read it.
void HoldModifiers(bool ctrl, bool shift, bool alt) {
  BYTE state[256] = {};
  // The current state is read first, so every key other than the six modifier codes keeps its
  // value.
  GetKeyboardState(state);
  for (auto [vk, down] : {std::pair{VK_CONTROL, ctrl}, {VK_LCONTROL, ctrl}, {VK_SHIFT, shift}, {VK_LSHIFT, shift},
                          {VK_MENU, alt}, {VK_LMENU, alt}}) {
    // The high bit, 0x80, marks a key as down. Both the generic code and the left-hand code are
    // set for each modifier.
    state[vk] = down ? 0x80 : 0;
  }
  SetKeyboardState(state);
}

class MainWindow : public ::testing::Test {
 public:
  void SetUp() override {
    // SetUp shows the window and brings it to the foreground, then pumps, so start-up messages are
    // handled before the sink is cleared; handlers fired by showing the window therefore never
    // count.
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    Pump();
    sink.handled.clear();
  }
  HWND Of(std::string_view name) { return H(form->component(name)); }
  void Post(std::string_view control, UINT down, UINT up) {
    // Down and up are posted at client point (20,20) and then pumped, so they pass through the
    // same loop that user input takes.
    PostMessageW(Of(control), down, 0, MAKELPARAM(20, 20));
    PostMessageW(Of(control), up, 0, MAKELPARAM(20, 20));
    Pump();
  }
  // A key pressed and released on a button with the modifiers held.
  void Press(UINT vk, bool ctrl = false, bool shift = false, bool alt = false) {
    HoldModifiers(ctrl, shift, alt);
    // Alt without Ctrl, or F10, arrives as WM_SYSKEYDOWN/UP, as the system sends them; Ctrl+Alt
    // goes as plain key messages.
    const bool system = (alt && !ctrl) || vk == VK_F10;
    PostMessageW(Of("btnZeroing"), system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1);
    // In 0xC0000001 the top two bits mark a release of a key that was down, and the low word is a
    // repeat count of 1.
    PostMessageW(Of("btnZeroing"), system ? WM_SYSKEYUP : WM_KEYUP, vk, 0xC0000001);
    Pump();
    // All modifiers are released after each press, so later presses and later tests start with
    // none held.
    HoldModifiers(false, false, false);
  }

  RecordingSink sink;
  win32ui::Win32Toolkit toolkit;
  std::unique_ptr<forms::RealisedForm> form = toolkit.Realise(forms::MainFormDesign(), sink, nullptr);
  HWND window = win32ui::HandleOf(*form);
  win32ui::Win32Desktop desktop{toolkit.applicationWindow()};
};

TEST_F(MainWindow, ReadoutContextRequests) {
  const Handled readout{"pnlAbsPosContextPopup"};
  const struct {
    const char* what;
    std::function<void(MainWindow&)> act;
    Handled expected;
  } cases[] = {
      {"right click on the readout", [](MainWindow& t) { t.Post("pnlAbsPos", WM_RBUTTONDOWN, WM_RBUTTONUP); }, readout},
      {"right click on the header", [](MainWindow& t) { t.Post("pHead", WM_RBUTTONDOWN, WM_RBUTTONUP); }, {}},
      {"left click on the readout", [](MainWindow& t) { t.Post("pnlAbsPos", WM_LBUTTONDOWN, WM_LBUTTONUP); }, {}},
      {"keyboard's request from a button",
       [](MainWindow& t) { SendMessageW(t.Of("Button1"), WM_CONTEXTMENU, WPARAM(t.Of("Button1")), -1); }, readout},
      {"keyboard's request, 32-bit",
       [](MainWindow& t) { SendMessageW(t.window, WM_CONTEXTMENU, WPARAM(t.window), 0xFFFFFFFF); }, readout},
      {"menu key", [](MainWindow& t) { t.Press(VK_APPS); }, readout},
      {"Shift+F10", [](MainWindow& t) { t.Press(VK_F10, false, true); }, readout},
  };
  for (const auto& c : cases) {
    sink.handled.clear();
    c.act(*this);
    EXPECT_EQ(sink.handled, c.expected) << c.what;
  }
}

TEST_F(MainWindow, EveryDesignShortcutSendsItsHandlerAndNoOtherKeyDoes) {
  const struct {
    const char* text;
    UINT vk;
    const char* handler;
  } table[] = {{"Ctrl+C", 'C', "CopyPositionClick"},
               {"Ctrl+R", 'R', "RecordingClick"},
               {"Ctrl+T", 'T', "TrendClick"},
               {"Ctrl+L", 'L', "LargeReadoutClick"}};
  // The loop is driven by the design's shortcuts, so any shortcut without a row in table fails the
  // ASSERT instead of going untested.
  for (const forms::ShortcutDesign& s : forms::MainFormDesign().shortcuts) {
    const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return r.text == s.key; });
    ASSERT_NE(row, std::end(table)) << "no case for " << s.key;
    EXPECT_EQ(row->handler, s.handler);
    sink.handled.clear();
    // Only Ctrl+key may fire: the bare key and Ctrl+Alt+key must add nothing, so the list holds
    // exactly one handler.
    Press(row->vk, true);
    Press(row->vk);
    Press(row->vk, true, false, true);
    EXPECT_EQ(sink.handled, Handled{row->handler}) << s.key;
  }
}

TEST(WindowKeys, TableFromKeyTexts) {
  forms::FormDesign design{};
  // Of these rows, "Hyper+Q", the bare "Q" and "ctrl+q" yield no entry in the expected table
  // below.
  design.shortcuts = {{"Ctrl+Q", "Quit"}, {"Hyper+Q", "Bad"}, {"Q", "Plain"}, {"ctrl+q", "Again"},
                      {"Shift+F10", "Own"}, {"Alt+Shift+F2", "Two"}, {"Ctrl+7", "Seven"}};
  // Both controls have a context-menu handler, yet only the first, a, gets the menu key entry.
  design.controls = {{.name = "a", .kind = forms::Kind::Panel, .onContextMenu = "A"},
                     {.name = "b", .kind = forms::Kind::Panel, .onContextMenu = "B"}};
  const win32ui::WindowKeys keys = win32ui::KeysOf(design);
  const struct {
    BYTE fVirt;
    WORD key;
    const char* handler;
  } expected[] = {{FVIRTKEY | FCONTROL, 'Q', "Quit"},
                  {FVIRTKEY | FSHIFT, VK_F10, "Own"},  // the design's own before the context menu's
                  {FVIRTKEY | FALT | FSHIFT, VK_F2, "Two"},
                  {FVIRTKEY | FCONTROL, '7', "Seven"},
                  {FVIRTKEY, VK_APPS, "A"}};
  ASSERT_EQ(keys.table.size(), std::size(expected));
  ASSERT_EQ(keys.handlers.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(keys.table[i].fVirt, expected[i].fVirt) << i;
    EXPECT_EQ(keys.table[i].key, expected[i].key) << i;
    // Commands are numbered in table order from kFirstKeyCommand, so row 2's command is
    // kFirstKeyCommand + 2.
    EXPECT_EQ(keys.table[i].cmd, win32ui::kFirstKeyCommand + i) << i;
    EXPECT_EQ(keys.handlers[i], expected[i].handler) << i;
  }
}

TEST_F(MainWindow, PopupMenuReturnsTheChosenEntrysIndex) {
  // Index 1 is a separator and index 2 is disabled; returned indexes still count them, so Record
  // is 3.
  const std::vector<MenuEntry> entries = {{u"Copy", u"Ctrl+C"}, {}, {u"Trend", u"Ctrl+T", false}, {u"Record", u""}};
  // The separator is passed over; the greyed entry takes the highlight but
  // is no choice.
  const struct {
    std::vector<UINT> keys;
    int expected;
  } cases[] = {{{VK_DOWN, VK_RETURN}, 0},
               {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 3},
               {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, -1},
               {{VK_ESCAPE}, -1}};
  for (const auto& c : cases) {
    // Waiting in the queue, the keys reach the menu's own loop.
    for (UINT vk : c.keys) PostMessageW(window, WM_KEYDOWN, vk, 1);
    EXPECT_EQ(desktop.PopupMenu(*form, "pnlAbsPos", entries), c.expected) << c.keys.size();
    // Leftover messages from one case are drained so they cannot reach the next menu.
    Pump();
  }
  // A control name the form does not have gives -1.
  EXPECT_EQ(desktop.PopupMenu(*form, "pnlNone", entries), -1);

  const HWND readout = Of("pnlAbsPos");
  RECT r;
  GetWindowRect(readout, &r);
  const POINT inside{r.left + 10, r.top + 20}, outside{r.right, r.top + 5};
  // A point inside the control is kept as it is; a point outside, r.right being just past the
  // edge, falls back to the control's bottom-left corner.
  EXPECT_EQ(win32ui::PopupPosition(readout, inside).y, inside.y);
  EXPECT_EQ(win32ui::PopupPosition(readout, outside).x, r.left);
  EXPECT_EQ(win32ui::PopupPosition(readout, outside).y, r.bottom);
}

TEST_F(MainWindow, ClipboardReceivesTheText) {
  // The texts cover plain ASCII, non-ASCII characters and a CR LF pair, which must all come back
  // unchanged.
  for (const Text& text : {Text(u"12.345 mm"), Text(u"\u00b1 \u00e4 \u2122"), Text(u"two\r\nlines")}) {
    desktop.SetClipboardText(text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    Text got;
    if (data != nullptr) {
      // The CF_UNICODETEXT handle is locked and read as null-terminated UTF-16, then unlocked
      // before the clipboard is closed.
      got = static_cast<const char16_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    EXPECT_EQ(got, text) << win32ui::Utf8(Wide(text));
  }
}

TEST(Win32Desktop, FilterListUtf8AndDocumentsFolder) {
  EXPECT_EQ(win32ui::SaveFilterList({{u"CSV (comma separated)", u"*.csv"}, {u"Text", u"*.txt;*.log"}}),
            L"CSV (comma separated)\0*.csv\0Text\0*.txt;*.log\0\0"s);
  // An empty list still yields the single terminating null.
  EXPECT_EQ(win32ui::SaveFilterList({}), L"\0"s);
  EXPECT_EQ(win32ui::Utf8(L"\u00e4\u2122\U0001F600"), "\xC3\xA4\xE2\x84\xA2\xF0\x9F\x98\x80");
  EXPECT_EQ(win32ui::WideFromUtf8("C:\\J\xC3\xBCrgen"), L"C:\\J\u00fcrgen");
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  ASSERT_NE(profile, nullptr);
  // DocumentsFolder is expected to be USERPROFILE followed by \Documents, even for a desktop built
  // with a null application window.
  EXPECT_EQ(win32ui::Win32Desktop(nullptr).DocumentsFolder(), win32ui::Utf8(profile) + "\\Documents");
}

}  // namespace
}  // namespace tarvex::wintest
