/*
 * Realises the program's painted window as a top-level Win32 window. Its window procedure finds
 * the Win32Canvas through GWLP_USERDATA and turns paint, mouse, key, character, timer and close
 * messages into calls on the CanvasEvents given at creation. Each paint draws the whole client
 * area into an off-screen bitmap, kept between paints, through a GdiPainter that carries out the
 * forms::Painter calls with GDI; the bitmap then goes to the screen in one BitBlt. The tick timer
 * runs only while the window is visible and an interval is set. Full screen swaps the framed style
 * for the monitor's whole rectangle and later restores the saved placement.
 */
#include "ui/win32/win32_canvas.h"

#include <string>
#include <vector>

#include "connection/utf8_text.h"
#include "ui/win32/win32_parts.h"
#include "ui/win32/win32_toolkit.h"

namespace tarvex::win32ui {

namespace {

// Shared by RegisterCanvasClass and the constructor's CreateWindowExW: the window is created from
// the class registered under this name.
constexpr wchar_t kCanvasClass[] = L"TarvexCanvas";
// The one timer id of a canvas; WM_TIMER with any other id goes on to DefWindowProcW.
constexpr UINT_PTR kTickTimer = 1;
// Used three times: to turn the asked client size into an outer size, to create the window, and as
// the bits removed for full screen and added back after it.
constexpr DWORD kFramedStyle = WS_OVERLAPPEDWINDOW;

// GDI's lines leave out their last pixel; the painter adds it, so both ends
// are drawn as the program asks.
class GdiPainter final : public forms::Painter {
 public:
  // The transparent mode keeps text from painting a box behind it. The old font and pen are kept
  // so the destructor can put them back. SetFont({}) then selects the dialog font at its own
  // height.
  explicit GdiPainter(HDC dc) : dc_(dc) {
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    oldFont_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    oldPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    SetFont({});
  }
  // The DC's own objects go back in before the pen is deleted, so the DC never holds a deleted
  // object.
  ~GdiPainter() override {
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldPen_);
    if (pen_ != nullptr) DeleteObject(pen_);
  }
  GdiPainter(const GdiPainter&) = delete;
  GdiPainter& operator=(const GdiPainter&) = delete;

  void FillRect(const forms::Rect& r, TColor color) override {
    const RECT rect{r.left, r.top, r.right(), r.bottom()};
    ::FillRect(dc_, &rect, BrushOf(color));
  }

  void Line(forms::Point a, forms::Point b, TColor color) override {
    UsePen(color);
    MoveToEx(dc_, a.x, a.y, nullptr);
    LineTo(dc_, b.x, b.y);
    // LineTo stops one pixel short of b: a line from (0,0) to (3,0) covers x 0 to 2, and this call
    // sets x = 3.
    SetPixelV(dc_, b.x, b.y, ColorRefOf(color));
  }

  void Polyline(const std::vector<forms::Point>& points, TColor color) override {
    // No points: nothing is drawn and the pen is left as it was.
    if (points.empty()) return;
    UsePen(color);
    std::vector<POINT> p;
    p.reserve(points.size());
    for (const forms::Point& q : points) p.push_back({q.x, q.y});
    // A single point has no segment to draw; the pixel set below is all that shows of it.
    if (p.size() > 1) ::Polyline(dc_, p.data(), static_cast<int>(p.size()));
    // The last point's pixel, which Polyline leaves out like LineTo; for one point this is the
    // whole drawing.
    SetPixelV(dc_, p.back().x, p.back().y, ColorRefOf(color));
  }

  // Without a face: the system's dialog font, at its own size unless one is given.
  void SetFont(const forms::FontDesign& font) override {
    forms::FontDesign f = font;
    std::u16string face;
    // The stock font is read only when the face or the height is missing; a design that gives both
    // is used as it is.
    if (f.face.empty() || f.pixelHeight <= 0) {
      LOGFONTW lf{};
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
      if (f.face.empty()) {
        face = FromWide(lf.lfFaceName);
        f.face = face;
      }
      // A LOGFONT height may be negative (character height) or positive (cell height); either way
      // its absolute value is taken, so -11 becomes 11.
      if (f.pixelHeight <= 0) f.pixelHeight = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    }
    // The font in use before is not restored here; the destructor restores the DC's original one.
    SelectObject(dc_, FontOf(f));
  }

  int TextWidth(const Text& text) override {
    const std::wstring w = Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc_, w.c_str(), static_cast<int>(w.size()), &size);
    return size.cx;
  }

  int TextHeight() override {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    // Ascent plus descent, without the leading between lines.
    return tm.tmAscent + tm.tmDescent;
  }

  void DrawText(forms::Point topLeft, const Text& text, TColor color) override {
    const std::wstring w = Wide(text);
    SetTextColor(dc_, ColorRefOf(color));
    // With TA_TOP | TA_LEFT set in the constructor, topLeft is the top-left corner of the text
    // cell, not its baseline.
    ExtTextOutW(dc_, topLeft.x, topLeft.y, 0, nullptr, w.c_str(), static_cast<UINT>(w.size()), nullptr);
  }

 private:
  // The pen is reused while the colour stays the same. Otherwise the new pen is selected before
  // the old one is deleted, so the DC never holds a deleted pen.
  void UsePen(TColor color) {
    const COLORREF c = ColorRefOf(color);
    if (pen_ != nullptr && penColor_ == c) return;
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    SelectObject(dc_, pen);
    if (pen_ != nullptr) DeleteObject(pen_);
    pen_ = pen;
    penColor_ = c;
  }

  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HPEN pen_ = nullptr;
  // Only meaningful while pen_ is not null.
  COLORREF penColor_ = 0;
};

// The named keys; other keys come as the characters they type.
const char* KeyName(WPARAM virtualKey) {
  // Other keys return nullptr, so their WM_KEYDOWN goes to DefWindowProcW and their characters
  // arrive later as WM_CHAR. Space is named here, and Char drops the space character, so one press
  // is reported once.
  switch (virtualKey) {
    case VK_ESCAPE: return "Esc";
    case VK_F11: return "F11";
    case VK_SPACE: return "Space";
    case VK_LEFT: return "Left";
    case VK_RIGHT: return "Right";
    default: return nullptr;
  }
}

class Win32Canvas final : public forms::Canvas {
 public:
  // The window is created without WS_VISIBLE, so it starts hidden. `this` is stored only after
  // CreateWindowExW returns, so the messages sent during creation find no object in Proc and go to
  // DefWindowProcW.
  Win32Canvas(HWND owner, forms::CanvasEvents& events, const Text& caption, int width, int height)
      : events_(events) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, kFramedStyle, FALSE, 0);
    hwnd_ = CreateWindowExW(0, kCanvasClass, Wide(caption).c_str(), kFramedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    // When creation fails, hwnd_ stays null and CreateCanvas throws the object away.
    if (hwnd_ != nullptr) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // DestroyWindow ends in WM_NCDESTROY, which through Proc sets hwnd_ to null; the buffer, which
  // belongs to no window, is released after.
  ~Win32Canvas() override {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    ReleaseBuffer();
  }
  Win32Canvas(const Win32Canvas&) = delete;
  Win32Canvas& operator=(const Win32Canvas&) = delete;

  HWND hwnd() const { return hwnd_; }

  void setCaption(const Text& caption) override { SetWindowTextW(hwnd_, Wide(caption).c_str()); }
  // Shown, then brought to the front so the canvas gets the keyboard.
  void show() override {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
  }
  // Hiding sends WM_WINDOWPOSCHANGED with SWP_HIDEWINDOW, and Handle then calls SyncTimer, which
  // stops the tick.
  void hide() override { ShowWindow(hwnd_, SW_HIDE); }
  bool isVisible() const override { return hwnd_ != nullptr && IsWindowVisible(hwnd_); }
  // Invalidated without erasing: WM_PAINT draws every pixel from the buffer anyway.
  void update() override { InvalidateRect(hwnd_, nullptr, FALSE); }
  void setFullScreen(bool on) override;
  bool isFullScreen() const override { return fullScreen_; }
  void setTickInterval(int ms) override {
    // Zero or negative stops the tick; SyncTimer starts it only when the window is also visible.
    interval_ = ms > 0 ? ms : 0;
    SyncTimer();
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void PaintInto(HDC dc);
  void PaintBuffered();
  void ReleaseBuffer();
  void SyncTimer();
  void Char(wchar_t c);

  forms::CanvasEvents& events_;
  HWND hwnd_ = nullptr;
  int interval_ = 0;
  // interval_ is what the program asked for; ticking_ is what the system timer is set to. The two
  // differ while the window is hidden.
  int ticking_ = 0;  // the running timer's interval, 0 when stopped
  bool fullScreen_ = false;
  // Saved on entering full screen and used to restore the window on leaving it.
  WINDOWPLACEMENT placement_{};
  // The high half of a surrogate pair, held from one WM_CHAR to the next; 0 when none is pending.
  wchar_t highSurrogate_ = 0;
  // Kept from paint to paint; made anew when the client size changes.
  HDC buffer_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  SIZE bufferSize_{};
};

// On entering, the placement is saved, the frame bits are removed and the window covers rcMonitor,
// the whole monitor rather than its work area. SWP_FRAMECHANGED makes Windows recompute the frame
// after the style change, and a hidden window is not activated.
void Win32Canvas::setFullScreen(bool on) {
  if (hwnd_ == nullptr || on == fullScreen_) return;
  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  if (on) {
    placement_.length = sizeof placement_;
    GetWindowPlacement(hwnd_, &placement_);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // Without monitor information nothing changes, and fullScreen_ stays false.
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &mi)) return;
    SetWindowLongW(hwnd_, GWL_STYLE, style & ~static_cast<LONG>(kFramedStyle));
    const RECT& m = mi.rcMonitor;
    SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | (isVisible() ? 0 : SWP_NOACTIVATE));
  } else {
    SetWindowLongW(hwnd_, GWL_STYLE, style | static_cast<LONG>(kFramedStyle));
    // A hidden window stays hidden; a shown one gets its old place and state.
    if (!isVisible()) placement_.showCmd = SW_HIDE;
    SetWindowPlacement(hwnd_, &placement_);
    // Only the frame is recomputed for the restored style; the place comes from SetWindowPlacement
    // above.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }
  fullScreen_ = on;
}

// Timer calls are made only when the wanted interval changes. For example, with an interval of 40
// while hidden, wanted is 0; when the window is shown, WM_WINDOWPOSCHANGED calls this again and a
// 40 ms timer starts.
void Win32Canvas::SyncTimer() {
  if (hwnd_ == nullptr) return;
  const int wanted = isVisible() ? interval_ : 0;
  if (wanted == ticking_) return;
  if (wanted == 0) {
    KillTimer(hwnd_, kTickTimer);
  } else {
    // SetTimer with an id already in use replaces that timer, so a new interval also starts a new
    // period.
    SetTimer(hwnd_, kTickTimer, static_cast<UINT>(wanted), nullptr);
  }
  ticking_ = wanted;
}

// A client rectangle starts at (0,0), so its right and bottom are the width and height passed to
// Paint.
void Win32Canvas::PaintInto(HDC dc) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  GdiPainter painter(dc);
  events_.Paint(painter, client.right, client.bottom);
}

// The original bitmap goes back into the memory DC before the kept bitmap is deleted.
void Win32Canvas::ReleaseBuffer() {
  if (buffer_ == nullptr) return;
  SelectObject(buffer_, oldBitmap_);
  DeleteObject(bitmap_);
  DeleteDC(buffer_);
  buffer_ = nullptr;
  bitmap_ = nullptr;
}

// The whole client area into the kept bitmap, then onto the screen at once.
void Win32Canvas::PaintBuffered() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  // A zero-sized client area, as in a minimised window, paints nothing; EndPaint still validates
  // the region, so no WM_PAINT loop follows.
  if (client.right > 0 && client.bottom > 0) {
    // A new buffer is made only on the first paint and after a size change; otherwise the old
    // bitmap is drawn over.
    if (buffer_ == nullptr || bufferSize_.cx != client.right || bufferSize_.cy != client.bottom) {
      ReleaseBuffer();
      // Both are made compatible with the window's DC, so the bitmap takes the screen's colour
      // format.
      buffer_ = CreateCompatibleDC(dc);
      bitmap_ = CreateCompatibleBitmap(dc, client.right, client.bottom);
      oldBitmap_ = SelectObject(buffer_, bitmap_);
      bufferSize_ = {client.right, client.bottom};
    }
    PaintInto(buffer_);
    // The whole buffer is copied, whatever part ps.rcPaint names.
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer_, 0, 0, SRCCOPY);
  }
  EndPaint(hwnd_, &ps);
}

// Control characters and the space come through WM_KEYDOWN or not at all;
// a character beyond the first plane comes in two halves.
void Win32Canvas::Char(wchar_t c) {
  // The high half of a pair is kept, and nothing is sent until the low half arrives.
  if (c >= 0xD800 && c <= 0xDBFF) {
    highSurrogate_ = c;
    return;
  }
  Text typed;
  if (c >= 0xDC00 && c <= 0xDFFF) {
    // A low half with no high half before it is dropped.
    if (highSurrogate_ == 0) return;
    typed = {static_cast<char16_t>(highSurrogate_), static_cast<char16_t>(c)};
  } else if (c > L' ' && c != 0x7F) {
    typed = {static_cast<char16_t>(c)};
  }
  // Any character but a high half clears the pending one, so a high half followed by an ordinary
  // character is lost.
  highSurrogate_ = 0;
  if (!typed.empty()) events_.Key(TextToUtf8(typed));
}

// Reaches the object once CreateWindowExW has returned; the messages of the
// creation itself need nothing of it.
LRESULT CALLBACK Win32Canvas::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32Canvas*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  const LRESULT result = self->Handle(message, wParam, lParam);
  // After WM_NCDESTROY the handle is no longer valid; clearing it keeps the destructor from
  // destroying it again and makes isVisible false.
  if (message == WM_NCDESTROY) self->hwnd_ = nullptr;  // gone with its owner, perhaps before this object
  return result;
}

LRESULT Win32Canvas::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintBuffered();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // no flicker: every pixel is painted from the buffer
    case WM_PRINTCLIENT:
      // WM_PRINTCLIENT paints straight into the DC it carries, without the buffer.
      PaintInto(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
      // The words are cast to short so coordinates left of or above the client area stay negative.
      events_.MouseDown({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_KEYDOWN:
      // Named keys are reported and consumed; the others go on to DefWindowProcW, and their
      // characters come later as WM_CHAR.
      if (const char* key = KeyName(wParam)) {
        events_.Key(key);
        return 0;
      }
      break;
    case WM_CHAR:
      Char(static_cast<wchar_t>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kTickTimer) {
        events_.Tick();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      // Only show and hide changes restart or stop the tick; moves and resizes leave it alone.
      if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0) SyncTimer();
      break;
    case WM_CLOSE:
      // Closing only hides the window: the object and its window stay. The program hears of it
      // after the window is hidden.
      ShowWindow(hwnd_, SW_HIDE);
      events_.Closed();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// CS_HREDRAW and CS_VREDRAW repaint the whole client area on every resize, which the buffer's size
// check relies on. No background brush is given, since WM_ERASEBKGND is answered. A class already
// registered counts as success.
bool RegisterCanvasClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Win32Canvas::Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
  wc.lpszClassName = kCanvasClass;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// Registration is tried once, on the first call; if it failed, every later call returns nullptr. A
// window that cannot be created also gives nullptr rather than a canvas without a window.
std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                            int width, int height) {
  static const bool registered = RegisterCanvasClass();
  if (!registered) return nullptr;
  auto canvas = std::make_unique<Win32Canvas>(owner != nullptr ? HandleOf(owner) : nullptr, events, caption, width,
                                               height);
  if (canvas->hwnd() == nullptr) return nullptr;
  return canvas;
}

HWND HandleOf(forms::Canvas* canvas) {
  // Only canvases made by CreateCanvas have a handle; any other Canvas gives nullptr.
  auto* c = dynamic_cast<Win32Canvas*>(canvas);
  return c != nullptr ? c->hwnd() : nullptr;
}

}  // namespace tarvex::win32ui
