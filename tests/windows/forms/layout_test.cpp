// Both design tables realised as native windows, read back through the
// Win32 API; no handler runs, so every value is the design's.

#include "forms_fixture.h"

#include <commctrl.h>

#include <functional>
#include <vector>

namespace tarvex::wintest {
namespace {

using forms::ControlDesign;
using forms::FormDesign;
using forms::Kind;

// The sink records each handler name in the order it is requested, so a test can require an exact
// sequence.
struct RecordingSink final : forms::EventSink {
  std::vector<std::string> handled;
  void Handle(std::string_view handler) override { handled.emplace_back(handler); }
};

class Layout : public ::testing::Test {
 protected:
  RecordingSink sink;
  win32ui::Win32Toolkit toolkit;
  std::unique_ptr<forms::RealisedForm> main = toolkit.Realise(forms::MainFormDesign(), sink, nullptr);
  // Settings is realised with main as its owner, so main is declared first; destruction runs in
  // reverse, so settings goes before main.
  std::unique_ptr<forms::RealisedForm> settings = toolkit.Realise(forms::FormNastavitveDesign(), sink, main.get());

  HWND Of(forms::RealisedForm& form, std::string_view name) { return H(form.component(name)); }
};

// The font a control shows: its own, else the nearest parent's, else the window's.
const forms::FontDesign& ExpectedFont(const FormDesign& design, const ControlDesign& d) {
  // The walk climbs by parent name through design.Find until a control has a non-empty face. For
  // example, a label without a face inside a panel with a face takes the panel's font; a parent
  // that Find cannot resolve ends the walk at the window's font.
  for (const ControlDesign* c = &d; c != nullptr; c = c->parent.empty() ? nullptr : design.Find(c->parent)) {
    if (!c->font.face.empty()) return c->font;
  }
  return design.font;
}

// Items and selection of a drop-down list or a radio group.
std::vector<Text> Items(HWND h, int& selected) {
  std::vector<Text> items;
  selected = -1;
  wchar_t buf[128];
  // A combo box with items is read through CB_ messages; anything else is treated as a radio group
  // whose child windows are the items.
  if (SendMessageW(h, CB_GETCOUNT, 0, 0) > 0) {
    for (int i = 0; i < SendMessageW(h, CB_GETCOUNT, 0, 0); ++i) {
      SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
      items.push_back(FromWide(buf));
    }
    // CB_GETCURSEL gives -1 when nothing is selected, matching the starting value.
    selected = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
    return items;
  }
  for (HWND item = GetWindow(h, GW_CHILD); item != nullptr; item = GetWindow(item, GW_HWNDNEXT)) {
    // The selected index is the checked child's position among the children, in window order; if
    // none is checked it stays -1.
    if (SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED) selected = static_cast<int>(items.size());
    items.push_back(NativeText(item));
  }
  return items;
}

TEST_F(Layout, EveryControlIsRealisedAsDesigned) {
  const std::pair<const FormDesign*, forms::RealisedForm*> forms[] = {{&forms::MainFormDesign(), main.get()},
                                                                      {&forms::FormNastavitveDesign(), settings.get()}};
  for (const auto& [design, form] : forms) {
    const HWND tooltip = win32ui::TooltipOf(*form);
    for (const ControlDesign& d : design->controls) {
      SCOPED_TRACE(std::string(d.name));
      // Timers have no window, so they are checked through their interface alone.
      if (d.kind == Kind::Timer) {
        auto* timer = form->get<forms::Timer>(d.name);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), d.interval);
        EXPECT_EQ(timer->isActive(), d.enabled);
        continue;
      }
      const HWND h = Of(*form, d.name);
      ASSERT_NE(h, nullptr);
      // Controls without a design parent belong directly to the form's window.
      const HWND parent = d.parent.empty() ? win32ui::HandleOf(*form) : Of(*form, d.parent);
      EXPECT_EQ(GetParent(h), parent);
      RECT r;
      GetWindowRect(h, &r);
      // MapWindowPoints turns the screen rectangle into the parent's client coordinates, treating
      // the RECT as two POINTs, so it compares with the design's left and top.
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, d.left);
      EXPECT_EQ(r.top, d.top);
      if (!d.autoSize) {  // autoSize labels take their text's size
        EXPECT_EQ(r.right - r.left, d.width);
        EXPECT_EQ(r.bottom - r.top, d.height);
      }
      if (d.kind == Kind::DropDownList || d.kind == Kind::RadioGroup) {
        // Starting at -2, which Items always overwrites, proves Items set the selection rather
        // than leaving it.
        int selected = -2;
        EXPECT_EQ(Items(h, selected), std::vector<Text>(d.items.begin(), d.items.end()));
        EXPECT_EQ(selected, d.itemIndex);
      }
      // A drop-down list's window text is not compared; its content is checked through the items
      // above.
      if (d.kind != Kind::DropDownList) { EXPECT_EQ(NativeText(h), d.text); }
      if (d.kind == Kind::CheckBox) { EXPECT_EQ(SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED, d.checked); }

      LOGFONTW lf{};
      // GetObjectW returns 0 when WM_GETFONT yields no usable font handle, which stops this
      // control's checks.
      ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf), 0);
      const forms::FontDesign& font = ExpectedFont(*design, d);
      EXPECT_EQ(FromWide(lf.lfFaceName), font.face);
      // A negative lfHeight is the character height in pixels, so its magnitude must equal the
      // design's pixelHeight.
      EXPECT_EQ(-lf.lfHeight, font.pixelHeight);
      // Bold is taken to mean a weight of FW_BOLD (700) or more.
      EXPECT_EQ(lf.lfWeight >= FW_BOLD, font.bold);

      EXPECT_EQ(IsWindowEnabled(h) != FALSE, d.enabled);
      EXPECT_EQ(StyleHas(h, WS_VISIBLE), d.visible);
      if (d.kind != Kind::RadioGroup) { EXPECT_EQ(StyleHas(h, WS_TABSTOP), d.tabStop); }

      wchar_t tip[256] = {};
      TTTOOLINFOW ti{};
      ti.cbSize = sizeof ti;
      ti.hwnd = win32ui::HandleOf(*form);
      // The tool is looked up by the form's window with the control's handle as its id;
      // TTM_GETTOOLINFOW returns nonzero only when such a tool exists.
      ti.uId = reinterpret_cast<UINT_PTR>(h);
      ti.lpszText = tip;
      EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)) != 0, d.hintShown);
      if (d.hintShown) {
        // The 256 passed here is the size of tip, the buffer lpszText points to.
        SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
        EXPECT_EQ(FromWide(tip), d.hint);
      }
    }
  }
}

// Ink of `text` drawn black on white with `font`: the darkness of every
// pixel summed, so the grey edges of smoothed strokes count by their share.
long Ink(HFONT font, const wchar_t* text) {
  constexpr int kWidth = 1200, kHeight = 120;
  BITMAPINFO bi{};
  // A negative height makes a top-down 32-bit DIB, so bits runs row by row from the top, four
  // bytes per pixel.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const HGDIOBJ oldFont = SelectObject(dc, font);
  PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT r{0, 0, kWidth, kHeight};
  DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  // GDI may batch drawing, so GdiFlush makes sure the text is in bits before they are read.
  GdiFlush();
  long ink = 0;
  const auto* px = static_cast<const BYTE*>(bits);
  // Each pixel adds 765 minus its blue, green and red. A mid-grey of 128 per channel adds 381,
  // about half of a black pixel's 765.
  for (int i = 0; i < kWidth * kHeight; ++i, px += 4) ink += 3 * 255 - px[0] - px[1] - px[2];
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // Dividing by 765 gives the ink as a count of fully black pixels.
  return ink / (3 * 255);
}

// A LOGFONT asking for bold says nothing of what is drawn: a face without a
// bold file, or one hinted down to the regular face's stems, looks regular.
TEST_F(Layout, BoldControlsDrawWithClearlyMoreInkThanRegular) {
  const std::pair<const FormDesign*, forms::RealisedForm*> forms[] = {{&forms::MainFormDesign(), main.get()},
                                                                      {&forms::FormNastavitveDesign(), settings.get()}};
  int bold = 0;
  for (const auto& [design, form] : forms) {
    for (const ControlDesign& d : design->controls) {
      // Timers, shapes and images draw no text, and controls whose font is not bold are skipped,
      // so only bold text controls are counted.
      if (d.kind == Kind::Timer || d.kind == Kind::Shape || d.kind == Kind::Image || !ExpectedFont(*design, d).bold)
        continue;
      SCOPED_TRACE(std::string(d.name));
      ++bold;
      const auto font = reinterpret_cast<HFONT>(SendMessageW(Of(*form, d.name), WM_GETFONT, 0, 0));
      LOGFONTW lf{};
      ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
      // The regular twin is the same LOGFONT with only the weight changed, so face and height
      // match.
      lf.lfWeight = FW_NORMAL;
      const HFONT regular = CreateFontIndirectW(&lf);
      for (const wchar_t* text : {L"Encoder data", L"INC/ABS 0123456789"}) {
        const long boldInk = Ink(font, text), regularInk = Ink(regular, text);
        EXPECT_GT(regularInk, 0) << text;
        // boldInk * 4 >= regularInk * 5 requires at least 25% more ink: a regular count of 400
        // needs a bold count of 500 or more.
        EXPECT_GE(boldInk * 4, regularInk * 5) << text << ": bold " << boldInk << ", regular " << regularInk;
      }
      // Only the twin made here is deleted; the control's own font stays in use.
      DeleteObject(regular);
    }
  }
  EXPECT_GE(bold, 10);  // header, readout, both group captions, identification labels, INC/ABS
}

TEST_F(Layout, WindowsAreFramedAsDesigned) {
  const struct {
    forms::RealisedForm* form;
    const FormDesign& design;
    HWND owner;
    LONG exStyle;  // of tool window, topmost, app window
    bool minimisable;
  } cases[] = {
      {main.get(), forms::MainFormDesign(), toolkit.applicationWindow(), 0, true},
      {settings.get(), forms::FormNastavitveDesign(), win32ui::HandleOf(*main), WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.design.name));
    const HWND h = win32ui::HandleOf(*c.form);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, c.design.clientWidth);
    EXPECT_EQ(client.bottom, c.design.clientHeight);
    EXPECT_EQ(NativeText(h), c.design.caption);
    EXPECT_EQ(GetWindow(h, GW_OWNER), c.owner);
    // Only these three extended styles are masked in, so any other extended style bits do not
    // affect the check.
    EXPECT_EQ(GetWindowLongW(h, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_APPWINDOW), c.exStyle);
    EXPECT_FALSE(StyleHas(h, WS_MAXIMIZEBOX) || StyleHas(h, WS_THICKFRAME));
    EXPECT_EQ(StyleHas(h, WS_MINIMIZEBOX), c.minimisable);
    EXPECT_FALSE(StyleHas(h, WS_VISIBLE));
  }
  RECT frame;
  GetWindowRect(win32ui::HandleOf(*main), &frame);
  // The main window's frame is placed at screen point (10,10).
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.top, 10);
  // The task-bar button is the application's.
  EXPECT_EQ(NativeText(toolkit.applicationWindow()), kApplicationTitle);
  // The application window has no owner; it is the main window's owner and holds the program's
  // title.
  EXPECT_EQ(GetWindow(toolkit.applicationWindow(), GW_OWNER), nullptr);

  // Closing the settings window only hides it.
  settings->window().show();
  SendMessageW(win32ui::HandleOf(*settings), WM_CLOSE, 0, 0);
  // The window still exists after WM_CLOSE; it is only hidden.
  EXPECT_TRUE(IsWindow(win32ui::HandleOf(*settings)));
  EXPECT_FALSE(settings->window().isVisible());
}

TEST_F(Layout, MainWindowSnapsOntoTheWorkAreaEdges) {
  forms::Window& w = main->window();
  const forms::Rect work = w.workArea();
  const int width = w.frameRect().width;
  const struct {
    forms::Point to, expected;
  } cases[] = {
      {{work.left + 9, work.top + 9}, {work.left, work.top}},
      {{work.left + 10, work.top + 10}, {work.left + 10, work.top + 10}},
      {{work.right() - width - 5, work.top + 50}, {work.right() - width, work.top + 50}},
  };
  for (const auto& c : cases) {
    w.moveFrameTo(c.to);
    EXPECT_EQ((forms::Point{w.frameRect().left, w.frameRect().top}), c.expected) << c.to.x << "," << c.to.y;
  }
}

TEST_F(Layout, TabWalksTheDesignedOrderPastDisabledControls) {
  const struct {
    forms::RealisedForm* form;
    bool enableAll;
    std::vector<std::string_view> chain;  // the last is the first again
  } cases[] = {
      {main.get(), false, {"Button1", "btnZeroing", "Button1"}},
      {settings.get(), false, {"comboCOMport", "btnComScan", "comboHitrost", "comboRefresh", "cbRS485echo",
                               "rgTipFW", "comboCOMport"}},
      {settings.get(), true, {"btnComOpen", "btnComClose", "comboCOMport", "btnComScan", "comboHitrost",
                              "comboRefresh", "cbRS485echo", "rgTipFW", "btnComOpen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chain[0]));
    if (c.enableAll) {
      // The second case's chain leaves out these two buttons, so Tab skips them while they are
      // disabled; this case enables them and they lead the chain.
      for (const char* name : {"btnComOpen", "btnComClose"}) c.form->get<forms::Control>(name)->setEnabled(true);
    }
    c.form->window().show();
    Pump();
    // With no focus, the first Tab is posted to the form's window itself.
    SetFocus(nullptr);
    for (std::string_view name : c.chain) {
      // Tab is posted rather than sent so that Pump routes it through DispatchWithNavigation,
      // which moves the focus.
      PostMessageW(GetFocus() != nullptr ? GetFocus() : win32ui::HandleOf(*c.form), WM_KEYDOWN, VK_TAB, 0);
      Pump();
      HWND expected = Of(*c.form, name);
      if (name == "rgTipFW") {  // reached at its selected item, the third
        expected = GetWindow(GetWindow(GetWindow(expected, GW_CHILD), GW_HWNDNEXT), GW_HWNDNEXT);
      }
      EXPECT_EQ(GetFocus(), expected) << name;
    }
  }
}

TEST_F(Layout, UserActionsReachTheirHandlersAndCodeChangesDoNot) {
  const HWND firmware = Of(*settings, "rgTipFW");
  auto SettingChange = [&](const wchar_t* area) {
    SendMessageW(win32ui::HandleOf(*main), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area));
  };
  auto click = [](HWND h) {
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  };
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> handled;
  } cases[] = {
      {"click the header", [&] { click(Of(*main, "pHead")); }, {"pHeadClick"}},
      {"click the header text", [&] { click(Of(*main, "StaticText1")); }, {"pHeadClick"}},
      {"click the logo", [&] { click(Of(*main, "Image1")); }, {"Image1Click"}},
      {"press INC/ABS", [&] { SendMessageW(Of(*main, "btnZeroing"), BM_CLICK, 0, 0); }, {"btnZeroingClick"}},
      {"pick another firmware type", [&] { SendMessageW(GetWindow(firmware, GW_CHILD), BM_CLICK, 0, 0); },
       {"rgTipFWClick"}},
      {"pick the same one again", [&] { SendMessageW(GetWindow(firmware, GW_CHILD), BM_CLICK, 0, 0); }, {}},
      {"select in code",
       [&] {
         settings->get<forms::RadioGroup>("rgTipFW")->setItemIndex(1);
         settings->get<forms::DropDownList>("comboRefresh")->setCurrentIndex(3);
       },
       {}},
      {"pick a refresh rate with the keyboard", [&] { SendMessageW(Of(*settings, "comboRefresh"), WM_KEYDOWN, VK_UP, 0); },
       {"comboRefreshChange"}},
      {"let the poll timer run", [&] { main->get<forms::Timer>("TimerPosiljaj")->start(); }, {"TimerPosiljajTimer"}},
      {"change the regional settings", [&] { SettingChange(L"intl"); }, {"RegionalSettingsChange"}},
      {"change another setting", [&] { SettingChange(L"Environment"); }, {}},
  };
  main->window().show();
  settings->window().show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.handled.clear();
    c.act();
    // Cases that expect nothing pump once; cases that expect a handler wait up to 5 s, because
    // timer and posted notifications arrive later.
    if (c.handled.empty()) {
      Pump();
    } else {
      WaitFor([&] { return !sink.handled.empty(); }, 5000);
    }
    EXPECT_EQ(sink.handled, c.handled);
  }
  // The poll timer is stopped so it cannot fire into the checks below or the fixture's teardown.
  main->get<forms::Timer>("TimerPosiljaj")->stop();
  EXPECT_EQ(settings->get<forms::RadioGroup>("rgTipFW")->itemIndex(), 1);
  // The Up key moved the selection one step from index 3, set in code, to index 2.
  EXPECT_EQ(settings->get<forms::DropDownList>("comboRefresh")->currentText(), u"20 FPS");
}

TEST_F(Layout, LabelsTakeTheSizeOfTheirTextKeepingTheirPlace) {
  const struct {
    forms::RealisedForm* form;
    const char* name;
    Text text;
    int minLines;
  } cases[] = {
      {main.get(), "lblResolution", u"Resolution: 25.5 \u00B5m and more", 1},
      {settings.get(), "lblFPS", u"12345\r\n50.0 FPS", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* label = c.form->get<forms::Label>(c.name);
    const forms::Rect before = label->bounds();
    // setText makes the label fit its text while keeping its left and top corner.
    label->setText(c.text);
    const forms::Rect after = label->bounds();
    EXPECT_EQ(NativeText(H(label)), c.text);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_GT(after.width, before.width);
    // The CR LF text must be at least two of the old single lines tall.
    EXPECT_GE(after.height, c.minLines * before.height);
  }
}

// The readout repaints on every poll; only a change may cost a paint.
TEST_F(Layout, PanelsAskForAPaintOnlyWhenTheyChange) {
  auto* readout = main->get<forms::Panel>("pnlAbsPos");
  const HWND h = H(readout);
  const struct {
    const char* what;
    std::function<void()> act;
    bool paints;
  } cases[] = {
      {"same caption", [&] { readout->setCaption(u"n/c"); }, false},
      {"new caption", [&] { readout->setCaption(u"1.000 mm"); }, true},
      {"same colour", [&] { readout->setColor(clWhite); }, false},
      {"new colour", [&] { readout->setColor(clRed); }, true},
  };
  main->window().show();
  for (const auto& c : cases) {
    // Pumping drains pending paints, and ValidateRect empties the update region, so GetUpdateRect
    // then shows only what act invalidated.
    Pump();
    ValidateRect(h, nullptr);
    c.act();
    EXPECT_EQ(GetUpdateRect(h, nullptr, FALSE) != FALSE, c.paints) << c.what;
  }
  EXPECT_EQ(NativeText(h), u"1.000 mm");
}

}  // namespace
}  // namespace tarvex::wintest
