// The painted window as a native window: exact pixels through GDI, text
// measures, and the user's messages reaching the program.

#include "forms_fixture.h"
#include "ui/win32/win32_canvas.h"
#include "ui/win32/win32_parts.h"
#include "unit/canvas_script.h"

namespace tarvex::wintest {
namespace {

using testing::CanvasRecorder;

// Wide enough for the smallest frame the system allows.
constexpr int kWidth = 160, kHeight = 100;

class Win32CanvasTest : public ::testing::Test {
 protected:
  // The client area as WM_PRINTCLIENT paints it, read back pixel by pixel.
  template <class Read>
  void Printed(Read read) {
    // Printed draws into a memory bitmap the same size as the canvas, not onto the screen, so
    // pixels can be read while the window is hidden.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // WM_PRINTCLIENT with PRF_CLIENT asks the canvas to paint its client area into dc, so the
    // paint callback runs without the window ever being shown.
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    // The reader gets a callable that returns GetPixel's COLORREF at client coordinates; it must
    // run here, while the bitmap is still selected into dc.
    read([dc](int x, int y) { return GetPixel(dc, x, y); });
    // The original bitmap goes back into dc before ours is deleted, because a bitmap still
    // selected into a DC must not be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }

  win32ui::Win32Toolkit toolkit;  // the message loop's navigation
  CanvasRecorder events;
  // The canvas is built from events, which is declared and so constructed before it, because
  // members are initialised in declaration order.
  std::unique_ptr<forms::Canvas> canvas = win32ui::CreateCanvas(nullptr, events, u"Trend", kWidth, kHeight);
  // The handle is read from the canvas, so this member must stay declared after canvas.
  HWND hwnd = win32ui::HandleOf(canvas.get());
};

TEST_F(Win32CanvasTest, PaintsExactPixelsAtItsClientSize) {
  ASSERT_NE(hwnd, nullptr);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  // Creating the canvas does not show it; the pixel checks below work anyway because they print
  // rather than read the screen.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // The paint callback must be in place before Printed sends WM_PRINTCLIENT, which is what invokes
  // it.
  events.paint = testing::PaintShapes;
  Printed([](auto pixel) {
    for (const testing::PixelCase& c : testing::kShapePixels) {
      EXPECT_EQ(pixel(c.at.x, c.at.y), win32ui::ColorRefOf(c.color)) << c.what;
    }
  });
}

TEST_F(Win32CanvasTest, TextMeasuresAndPlacement) {
  testing::TextMeasures m;
  events.paint = [&](forms::Painter& p, int w, int h) { testing::PaintText(p, w, h, m); };
  Printed([&](auto pixel) {
    // A pixel counts as ink when it is anything but pure white; ExpectText works out where the
    // text landed from m and this predicate.
    testing::ExpectText(m, kWidth, kHeight, [&](int x, int y) { return pixel(x, y) != RGB(255, 255, 255); });
  });
}

TEST_F(Win32CanvasTest, LeftPressAndKeysReachTheEvents) {
  // Only a left press counts as a click: the right press at (3,4) must leave no trace, so (7,9) is
  // the single recorded point.
  SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 9));
  EXPECT_EQ(events.clicks, (std::vector<forms::Point>{{7, 9}}));

  // Posted key-downs go through the loop, which makes their characters too.
  const struct {
    UINT message;
    std::vector<WPARAM> params;
    bool posted;
    std::vector<std::string> reported;
  } keys[] = {
      {WM_KEYDOWN, {VK_ESCAPE}, true, {"Esc"}}, {WM_KEYDOWN, {VK_SPACE}, true, {"Space"}},
      {WM_KEYDOWN, {VK_F11}, false, {"F11"}},   {WM_KEYDOWN, {VK_LEFT}, false, {"Left"}},
      {WM_KEYDOWN, {VK_RIGHT}, false, {"Right"}}, {WM_KEYDOWN, {VK_SHIFT}, false, {}},
      {WM_CHAR, {L'+'}, false, {"+"}},           {WM_CHAR, {0x010D}, false, {"\xC4\x8D"}},
      {WM_CHAR, {0xD83D, 0xDE00}, false, {"\xF0\x9F\x98\x80"}}, {WM_CHAR, {L'\r', 0x1B, L' '}, false, {}},
  };
  // Each row starts from an empty list. A bare Shift, and carriage return, escape or space
  // arriving as characters, must report nothing. The two surrogate halves together report one
  // character, and a posted Esc is reported once even though the loop also makes its character.
  for (const auto& k : keys) {
    events.keys.clear();
    for (const WPARAM p : k.params) {
      // The lParam holds a repeat count of 1 in the low word and the scan code from bit 16 up; the
      // same formula is applied to WM_CHAR character codes.
      const LPARAM scan = 1 | static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(p), MAPVK_VK_TO_VSC) << 16);
      if (k.posted) {
        PostMessageW(hwnd, k.message, p, scan);
      } else {
        SendMessageW(hwnd, k.message, p, scan);
      }
    }
    // Sent messages have already run; Pump delivers the posted ones, plus the characters the loop
    // made from them, before the check.
    Pump();
    EXPECT_EQ(events.keys, k.reported) << k.params.front();
  }
}

TEST_F(Win32CanvasTest, TicksOnlyWhileShown) {
  // The helper gets a wait that pumps messages until done holds or ms elapse, so the timer's
  // messages are delivered while it waits.
  testing::ExpectTicksOnlyWhileShown(*canvas, events, [](int ms, const std::function<bool()>& done) {
    return WaitFor(done, static_cast<DWORD>(ms));
  });
}

TEST_F(Win32CanvasTest, ClosingHidesAndReports) {
  canvas->show();
  // WM_CLOSE hides the canvas rather than destroying it: the handle stays a window, and the close
  // is reported exactly once.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(canvas->isVisible());
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(events.closed, 1);
}

TEST_F(Win32CanvasTest, FullScreenCoversTheMonitorAndLeavesToTheOldPlace) {
  canvas->show();
  // Pump lets show's messages run before the frame is measured, so before is the settled
  // placement.
  Pump();
  RECT before{}, now{};
  GetWindowRect(hwnd, &before);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Full screen must cover the whole rcMonitor of the nearest monitor, task bar area included, not
  // just its work area.
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  canvas->setFullScreen(true);
  EXPECT_TRUE(canvas->isFullScreen());
  EXPECT_FALSE(StyleHas(hwnd, WS_CAPTION));
  GetWindowRect(hwnd, &now);
  EXPECT_TRUE(EqualRect(&now, &mi.rcMonitor));
  // Leaving full screen must restore the overlapped style and exactly the frame rectangle measured
  // before.
  canvas->setFullScreen(false);
  EXPECT_TRUE(StyleHas(hwnd, WS_OVERLAPPEDWINDOW));
  GetWindowRect(hwnd, &now);
  EXPECT_TRUE(EqualRect(&now, &before));
  EXPECT_TRUE(canvas->isVisible());
}

TEST_F(Win32CanvasTest, OwnedYetASeparateWindow) {
  testing::IgnoredHandlers sink;
  const forms::FormDesign design = testing::OwnerDesign();
  auto form = toolkit.Realise(design, sink, nullptr);
  auto owned = win32ui::CreateCanvas(&form->window(), events, u"Owned", 30, 20);
  const HWND w = win32ui::HandleOf(owned.get());
  // The form's window is the owner, yet the canvas keeps its own overlapped frame and is not a
  // child window.
  EXPECT_EQ(GetWindow(w, GW_OWNER), win32ui::HandleOf(*form));
  EXPECT_TRUE(StyleHas(w, WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(StyleHas(w, WS_CHILD));
}

}  // namespace
}  // namespace tarvex::wintest
