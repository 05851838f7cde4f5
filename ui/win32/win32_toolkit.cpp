// The design tables realised with native Win32 controls: one window per
// control with the design values, and the events sent to the handlers the
// table names.

#include "ui/win32/win32_toolkit.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "forms/placement.h"
#include "ui/embedded_resources.h"
#include "ui/jpeg_decode.h"
#include "ui/win32/win32_keys.h"
#include "ui/win32/win32_parts.h"

namespace tarvex::win32ui {

namespace {

using forms::ControlDesign;
using forms::FormDesign;
using forms::Kind;

// The form class runs Win32Form::Proc; the application class runs ApplicationProc (see
// RegisterClasses).
constexpr wchar_t kFormClass[] = L"TarvexForm";
constexpr wchar_t kApplicationClass[] = L"TarvexApplication";
// Below IDOK and IDCANCEL's range, which the dialog manager sends for Enter and Esc.
constexpr int kFirstControlId = 100;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// From edges to left, top, width and height: {10, 20, 110, 70} becomes {10, 20, 100, 50}.
forms::Rect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// From the design's left, top, width and height to edges, the inverse of RectOf.
RECT DesignRect(const forms::ControlDesign& d) { return {d.left, d.top, d.left + d.width, d.top + d.height}; }

class Win32Form;
class Win32Timer;

// Every realised control: its window and what the form asks of it.
class Part {
 public:
  Part(Win32Form& form, const ControlDesign& design) : form_(form), design_(design) {}
  virtual ~Part() = default;
  HWND hwnd() const { return hwnd_; }
  // A reference into the FormDesign, which must outlive the form; its string_views are used as
  // handler names too.
  const ControlDesign& design() const { return design_; }
  // A notification (WM_COMMAND code) from the window `from`: this control's
  // or one of its items'.
  virtual void Command(HWND, WORD) {}
  // WM_CTLCOLOR*: nullptr leaves the system's colours.
  virtual HBRUSH Colors(HDC) { return nullptr; }
  // The brush of what children see through to.
  virtual HBRUSH Background();
  // Where Tab lands.
  virtual HWND FocusTarget() const { return hwnd_; }

 protected:
  void Fire(std::string_view handler);
  Win32Form& form_;
  const ControlDesign& design_;
  HWND hwnd_ = nullptr;
};

// Owns its components. From WM_NCCREATE until WM_NCDESTROY, the window's GWLP_USERDATA points to
// this object.
class Win32Form final : public forms::RealisedForm, public forms::Window {
 public:
  Win32Form(const FormDesign& design, forms::EventSink& sink, Win32Form* owner, HWND application);
  ~Win32Form() override;

  forms::Window& window() override { return *this; }
  // Looked up by design name; an unknown name gives nullptr.
  forms::Component* component(std::string_view name) override {
    const auto it = components_.find(std::string(name));
    return it == components_.end() ? nullptr : it->second.get();
  }

  Text caption() const override { return hwnd_ != nullptr ? FromWide(WindowText(hwnd_)) : Text(); }
  void setCaption(const Text& caption) override { SetWindowTextW(hwnd_, Wide(caption).c_str()); }
  // Reads the form's own WS_VISIBLE bit, not IsWindowVisible, so the answer does not depend on an
  // owner's state.
  bool isVisible() const override { return hwnd_ != nullptr && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
  void show() override;
  void hide() override { ShowWindow(hwnd_, SW_HIDE); }
  forms::Rect frameRect() const override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return RectOf(r);
  }
  void moveFrameTo(forms::Point p) override {
    // A move without resizing; WM_WINDOWPOSCHANGING still comes, so Snap may shift the place asked
    // for.
    SetWindowPos(hwnd_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  forms::Rect workArea() const override;

  HWND hwnd() const { return hwnd_; }
  HWND tooltip() const { return tooltip_; }
  HACCEL accelerators() const { return accelerators_; }
  const FormDesign& design() const { return design_; }
  // An empty handler name means the design binds nothing; no event is sent.
  void Fire(std::string_view handler) {
    if (!handler.empty()) sink_.Handle(handler);
  }
  // Ids start at kFirstControlId and rise by one for each window made, radio items included.
  int NextId() { return nextId_++; }
  HWND ParentOf(const ControlDesign& d) const {
    // A control's parent must come earlier in the design: parts_.at throws std::out_of_range for a
    // parent not yet built.
    return d.parent.empty() ? hwnd_ : parts_.at(std::string(d.parent))->hwnd();
  }
  HBRUSH BackgroundOf(HWND window);
  // Several windows may map to one part, as each radio item maps to its group.
  void Register(HWND window, Part* part) { byHandle_[window] = part; }
  void AddTool(HWND control, const Text& text);
  void UpdateTool(HWND control, const Text& text);
  // Timer ids count from 1 within each form; WM_TIMER finds the timer by its id.
  UINT_PTR AddTimer(Win32Timer* timer) {
    timers_[nextTimerId_] = timer;
    return nextTimerId_++;
  }
  // Moves the focus to the next (or previous) control of the tab chain.
  void Tab(bool backwards);

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Build();
  void Snap(WINDOWPOS& pos);
  void CollectTabChain(std::string_view parent);
  void BindKeys();
  bool ContextMenu(HWND from, LPARAM at);
  // The main form is the one realised with no owner form.
  bool IsMain() const { return owner_ == nullptr; }

  const FormDesign& design_;
  forms::EventSink& sink_;
  Win32Form* owner_;
  HWND application_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  // The control that had the focus when the form was last deactivated, given it back on
  // activation.
  HWND lastFocus_ = nullptr;
  bool shown_ = false;
  int nextId_ = kFirstControlId;
  UINT_PTR nextTimerId_ = 1;
  // components_ owns every component, timers included; parts_ and byHandle_ point into it and
  // cover only the controls that have windows.
  std::map<std::string, std::unique_ptr<forms::Component>> components_;
  std::map<std::string, Part*> parts_;
  std::map<HWND, Part*> byHandle_;
  std::map<UINT_PTR, Win32Timer*> timers_;
  // Controls with a tab stop, in the order Tab visits them; built by CollectTabChain.
  std::vector<Part*> tabChain_;
  HACCEL accelerators_ = nullptr;
  // keyHandlers_[i] belongs to the accelerator whose command is kFirstKeyCommand + i.
  std::vector<std::string_view> keyHandlers_;  // by accelerator command
  // Each control window with a context handler; a right click is matched against it from the
  // clicked window upwards.
  std::map<HWND, std::string_view> contextHandlers_;
  // The handler for the keyboard's context-menu request: that of the first control that has one.
  std::string_view keyboardContext_;
};

void Part::Fire(std::string_view handler) { form_.Fire(handler); }

// A part's background is its parent window's: a label inside a panel gets the panel's colour, and
// one directly on the form gets the form's colour.
HBRUSH Part::Background() { return form_.BackgroundOf(GetParent(hwnd_)); }

// The live form windows. FormOf trusts GWLP_USERDATA only for windows in this set, so another
// window's user data is never read as a form.
std::set<HWND>& Forms() {
  static std::set<HWND> forms;
  return forms;
}

Win32Form* FormOf(HWND hwnd) {
  if (hwnd == nullptr || Forms().count(hwnd) == 0) return nullptr;
  return reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The flags every control takes from its design; each kind adds its own styles.
DWORD ControlStyle(const ControlDesign& d) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  if (d.visible) style |= WS_VISIBLE;
  if (!d.enabled) style |= WS_DISABLED;
  if (d.tabStop) style |= WS_TABSTOP;
  return style;
}

// A child window takes its control id in the HMENU parameter.
HWND CreateControl(const wchar_t* className, const ControlDesign& d, DWORD style, DWORD exStyle, HWND parent,
                   int id, std::u16string_view text) {
  return CreateWindowExW(exStyle, className, Wide(text).c_str(), ControlStyle(d) | style, d.left, d.top, d.width,
                         d.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
}

// The control's own flags and place, whatever its parents are.
template <class Iface>
class Control : public Iface, public Part {
 public:
  // The hint is copied from the design so setHint can change it later.
  Control(Win32Form& form, const ControlDesign& d) : Part(form, d), hint_(d.hint) {}

  bool isEnabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
  void setEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
  bool isVisible() const override { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
  // SW_SHOWNA shows the control without activating anything.
  void setVisible(bool visible) override { ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }
  void repaint() override {
    // RDW_UPDATENOW repaints before the call returns, children included.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  forms::Rect bounds() const override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    // Screen coordinates to the parent's client coordinates; both corners of the RECT are
    // converted as two points.
    MapWindowPoints(nullptr, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    return RectOf(r);
  }
  Text hint() const override { return hint_; }
  void setHint(const Text& hint) override {
    // Setting the same hint again does nothing.
    if (hint == hint_) return;
    hint_ = hint;
    // Only controls that showed a hint from the start have a tool to update; the new text is kept
    // either way.
    if (design_.hintShown) form_.UpdateTool(hwnd_, hint_);
  }

  // The parts of the window common to every control, once it exists.
  void Finish(HFONT font) {
    // From here on, WM_COMMAND and WM_CTLCOLOR* from this window reach the part.
    form_.Register(hwnd_, this);
    // FALSE: the control is not redrawn now; it paints with the font on its first paint.
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (design_.hintShown) form_.AddTool(hwnd_, hint_);
  }

 private:
  Text hint_;
};

class Win32Label final : public Control<forms::Label> {
 public:
  // SS_NOPREFIX shows an ampersand as it is, not as an underlined mnemonic.
  Win32Label(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : Control(form, d), text_(d.text) {
    DWORD style = SS_NOPREFIX | (d.align == forms::Align::Right ? SS_RIGHT : SS_LEFT);
    // Notify also for the tooltip, which only sees a static that takes the mouse.
    if (!d.onClick.empty() || d.hintShown) style |= SS_NOTIFY;
    hwnd_ = CreateControl(L"STATIC", d, style, 0, parent, form.NextId(), d.text);
    Finish(font);
    // Fitted once the font is set, so the size is measured with the control's own font.
    Fit();
  }

  Text text() const override { return text_; }
  void setText(const Text& text) override {
    if (text == text_) return;
    text_ = text;
    // Sized first, so the text is never drawn into the old rectangle.
    Fit();
    SetWindowTextW(hwnd_, Wide(text).c_str());
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  void Command(HWND, WORD code) override {
    // STN_CLICKED comes only from a static with SS_NOTIFY, set above when there is a click
    // handler.
    if (code == STN_CLICKED) Fire(design_.onClick);
  }

  HBRUSH Colors(HDC dc) override {
    SetTextColor(dc, ColorRefOf(design_.textColor));
    // With no colour the label takes the brush of what lies behind it, so its area matches the
    // parent.
    if (design_.color == forms::clNone) {
      SetBkMode(dc, TRANSPARENT);
      return Background();
    }
    SetBkColor(dc, ColorRefOf(design_.color));
    return BrushOf(design_.color);
  }

 private:
  // Left and top stay; the size becomes the text's, line by line.
  void Fit() {
    // Without autoSize the design's size stays and the text is clipped to it.
    if (!design_.autoSize) return;
    HDC dc = GetDC(hwnd_);
    // The control's own font goes into the DC; otherwise the DC's default font would be measured.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    const std::wstring text = Wide(text_);
    if (text.empty()) {
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      // An empty text still gets the height of one line, with a width of 0.
      r.bottom = tm.tmHeight;
    } else {
      // DT_CALCRECT only measures: the width of the longest line and the height of all of them.
      // Nothing is drawn.
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    // SWP_NOCOPYBITS keeps the old pixels from being copied into the new rectangle.
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }

  Text text_;
};

class Win32Panel final : public Control<forms::Panel>, private PaintedWindow {
 public:
  Win32Panel(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font)
      : Control(form, d), caption_(d.text), color_(d.color == forms::clNone ? clBtnFace : d.color) {
    const RECT r = DesignRect(d);
    hwnd_ = CreateAt(kPanelClass, parent, ControlStyle(d), r, form.NextId());
    // The window text answers WM_GETTEXT; painting uses the copy here.
    SetWindowTextW(hwnd_, Wide(caption_).c_str());
    Finish(font);
  }

  Text caption() const override { return caption_; }
  // A direct comparison with the caption kept here, not with the window text.
  bool showsCaption(const Text& caption) const override { return caption == caption_; }
  void setCaption(const Text& caption) override {
    if (caption == caption_) return;
    caption_ = caption;
    SetWindowTextW(hwnd_, Wide(caption_).c_str());
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  TColor color() const override { return color_; }
  void setColor(TColor color) override {
    if (color == color_) return;
    color_ = color;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
  // Children of the panel are drawn on the panel's colour, not on the form's.
  HBRUSH Background() override { return BrushOf(color_); }

 private:
  void Paint(HDC dc, const RECT& client) override {
    FillRect(dc, &client, BrushOf(color_));
    RECT text = client;
    // A lowered bevel draws a one-pixel sunken edge and shrinks the text rectangle by one pixel on
    // each side.
    if (design_.bevel == forms::Bevel::Lowered) {
      RECT edge = client;
      DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
      InflateRect(&text, -1, -1);
    }
    // An empty caption leaves only the fill and the edge.
    if (caption_.empty()) return;
    HGDIOBJ old = SelectObject(dc, font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const std::wstring w = Wide(caption_);
    // One line, centred both ways within the rectangle left inside the edge.
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  void Click() override { Fire(design_.onClick); }

  Text caption_;
  TColor color_;
};

class Win32Shape final : public Control<forms::Shape>, private PaintedWindow {
 public:
  Win32Shape(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : Control(form, d), brush_(d.color) {
    const RECT r = DesignRect(d);
    hwnd_ = CreateAt(kShapeClass, parent, ControlStyle(d), r, form.NextId());
    Finish(font);
  }

  TColor brushColor() const override { return brush_; }
  void setBrushColor(TColor color) override {
    if (color == brush_) return;
    brush_ = color;
    InvalidateRect(hwnd_, nullptr, FALSE);
  }

 private:
  void Paint(HDC dc, const RECT& client) override {
    // Filled first with the parent's background, so the corners outside the ellipse or rounded
    // rectangle match what lies behind.
    FillRect(dc, &client, Background());
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, BrushOf(brush_));
    const int w = client.right, h = client.bottom;
    if (design_.shape == forms::ShapeKind::Circle) {
      // A circle takes the shorter side, centred: a 100 by 60 area gives a diameter of 60 at x =
      // 20, y = 0.
      const int d = std::min(w, h);
      const int x = (w - d) / 2, y = (h - d) / 2;
      Ellipse(dc, x, y, x + d, y + d);
    } else {
      // Rounded corners use a quarter of the shorter side: 80 by 40 gives 10.
      const int corner = std::min(w, h) / 4;
      RoundRect(dc, 0, 0, w, h, corner, corner);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }

  TColor brush_;
};

class Win32Image final : public Control<forms::Image>, private PaintedWindow {
 public:
  Win32Image(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : Control(form, d) {
    RECT r = DesignRect(d);
    // Only the logo picture loads a bitmap. If decoding or bitmap creation fails, the design size
    // stays and only the background is painted.
    if (d.picture == forms::Picture::Logo) {
      if (const auto logo = DecodeJpegRgb(resources::kLogoJpeg, resources::kLogoJpegSize)) {
        bitmap_ = BitmapFromRgb(logo->width, logo->height, logo->rgb.data());
        if (bitmap_ != nullptr) {
          r.right = r.left + logo->width;  // sized to its picture
          r.bottom = r.top + logo->height;
        }
      }
    }
    hwnd_ = CreateAt(kPictureClass, parent, ControlStyle(d), r, form.NextId());
    Finish(font);
  }
  ~Win32Image() override {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
  }

 private:
  void Paint(HDC dc, const RECT& client) override {
    FillRect(dc, &client, Background());
    if (bitmap_ == nullptr) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bitmap_);
    // Copied from the bitmap's top-left corner and cut at the client size.
    BitBlt(dc, 0, 0, client.right, client.bottom, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
  }
  void Click() override { Fire(design_.onClick); }

  HBITMAP bitmap_ = nullptr;
};

// Group boxes are BUTTON windows, which keep their children's notifications;
// those go on to the form.
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  // The group box is a child of the form or of another container, so notifications from its items
  // are sent to the root window, the form, whose Handle finds the control in byHandle_.
  if (IsChildNotification(message)) return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    // data is the Part pointer given to SetWindowSubclass; the box is filled with its parent's
    // background.
    FillRect(reinterpret_cast<HDC>(wParam), &r, reinterpret_cast<Part*>(data)->Background());
    return 1;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

template <class Iface>
class GroupControl : public Control<Iface> {
 public:
  using Control<Iface>::Control;

  // Transparent caption text in the design's text colour on the parent's background.
  HBRUSH Colors(HDC dc) override {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorRefOf(this->design_.textColor));
    return this->Background();
  }

 protected:
  void CreateGroup(HWND parent) {
    // WS_EX_CONTROLPARENT lets dialog navigation go on into the box's children, and
    // WS_CLIPCHILDREN keeps the box from painting over them.
    this->hwnd_ = CreateControl(L"BUTTON", this->design_, BS_GROUPBOX | WS_CLIPCHILDREN,
                                WS_EX_CONTROLPARENT, parent, this->form_.NextId(), this->design_.text);
    // A group box is no stop of its own: its items are.
    SetWindowLongW(this->hwnd_, GWL_STYLE, GetWindowLongW(this->hwnd_, GWL_STYLE) & ~WS_TABSTOP);
    // The subclass routes child notifications and erases the background; id 1 is the only subclass
    // placed by this file.
    SetWindowSubclass(this->hwnd_, ContainerProc, 1, reinterpret_cast<DWORD_PTR>(static_cast<Part*>(this)));
  }
};

class Win32GroupBox final : public GroupControl<forms::GroupBox> {
 public:
  Win32GroupBox(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : GroupControl(form, d) {
    CreateGroup(parent);
    Finish(font);
  }
};

class Win32RadioGroup final : public GroupControl<forms::RadioGroup> {
 public:
  Win32RadioGroup(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : GroupControl(form, d) {
    CreateGroup(parent);
    Finish(font);
    // The items share the space under the caption in equal rows.
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const int count = static_cast<int>(d.items.size());
    // The caption row is one text height. With tmHeight 13, a height of 100 and four items, each
    // row is (100 - 13 - 2) / 4 = 21, so the items start at y 13, 34, 55 and 76.
    const int top = tm.tmHeight;
    const int row = count > 0 ? std::max(1, (d.height - top - 2) / count) : 1;
    for (int i = 0; i < count; ++i) {
      // WS_GROUP on the first item starts the group that the arrow keys move within. Auto radio
      // buttons check themselves when clicked.
      const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0);
      HWND item = CreateWindowExW(0, L"BUTTON", Wide(d.items[static_cast<std::size_t>(i)]).c_str(), style, 8,
                                  top + i * row, d.width - 12, row, hwnd_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.NextId())), Instance(), nullptr);
      // Item order is the order the arrow keys walk.
      SetWindowPos(item, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      // Items map to the group, so their BN_CLICKED reaches the group's Command with the item's
      // handle.
      form.Register(item, this);
      items_.push_back(item);
    }
    setItemIndex(d.itemIndex);
  }

  int count() const override { return static_cast<int>(items_.size()); }
  int itemIndex() const override { return index_; }
  void setItemIndex(int index) override {
    // An index outside the items becomes -1, no selection: 5 with three items gives -1.
    if (index < -1 || index >= count()) index = -1;
    index_ = index;
    for (int i = 0; i < count(); ++i) {
      // BM_SETCHECK sends no BN_CLICKED, so choosing an item in code fires no event.
      SendMessageW(items_[static_cast<std::size_t>(i)], BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    UpdateTabStops();
  }

  void Command(HWND from, WORD code) override {
    if (code != BN_CLICKED) return;
    const auto it = std::find(items_.begin(), items_.end(), from);
    if (it == items_.end()) return;
    const int picked = static_cast<int>(it - items_.begin());
    // Picking the selected item again is no click of the group.
    if (picked == index_) return;
    index_ = picked;
    UpdateTabStops();
    Fire(design_.onClick);
  }

  HWND FocusTarget() const override {
    if (items_.empty()) return hwnd_;
    // With nothing selected, Tab lands on the first item.
    return items_[static_cast<std::size_t>(std::max(index_, 0))];
  }

 private:
  // Tab reaches the group at its selected item only.
  void UpdateTabStops() {
    for (int i = 0; i < count(); ++i) {
      HWND item = items_[static_cast<std::size_t>(i)];
      LONG style = GetWindowLongW(item, GWL_STYLE) & ~WS_TABSTOP;
      // The selected item, or the first when none is selected, is the only stop; with tabStop off
      // in the design, no item is a stop.
      if (design_.tabStop && (i == index_ || (index_ < 0 && i == 0))) style |= WS_TABSTOP;
      SetWindowLongW(item, GWL_STYLE, style);
    }
  }

  std::vector<HWND> items_;
  int index_ = -1;
};

class Win32Button final : public Control<forms::Button> {
 public:
  Win32Button(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : Control(form, d) {
    // WS_GROUP ends any group before the button, so arrow keys in a radio group never walk onto
    // it.
    hwnd_ = CreateControl(L"BUTTON", d, BS_PUSHBUTTON | WS_GROUP, 0, parent, form.NextId(), d.text);
    Finish(font);
  }
  // Read from the window, so text set through the window shows here.
  Text text() const override { return FromWide(WindowText(hwnd_)); }
  void Command(HWND, WORD code) override {
    if (code == BN_CLICKED) Fire(design_.onClick);
  }
};

class Win32CheckBox final : public Control<forms::CheckBox> {
 public:
  Win32CheckBox(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : Control(form, d) {
    // An auto check box toggles itself when clicked; no click event is sent, since Command is not
    // overridden.
    hwnd_ = CreateControl(L"BUTTON", d, BS_AUTOCHECKBOX | WS_GROUP, 0, parent, form.NextId(), d.text);
    Finish(font);
    setChecked(d.checked);
  }
  bool isChecked() const override { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void setChecked(bool checked) override {
    SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // The caption is drawn transparently on the parent's background.
  HBRUSH Colors(HDC dc) override {
    SetBkMode(dc, TRANSPARENT);
    return Background();
  }
};

class Win32DropDownList final : public Control<forms::DropDownList> {
 public:
  static constexpr int kVisibleItems = 10;

  Win32DropDownList(Win32Form& form, const ControlDesign& d, HWND parent, HFONT font) : Control(form, d) {
    hwnd_ = CreateControl(L"COMBOBOX", d, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_GROUP, 0, parent,
                          form.NextId(), u"");
    Finish(font);
    const LRESULT item = SendMessageW(hwnd_, CB_GETITEMHEIGHT, 0, 0);
    // A drop-down combo box's window height includes its open list: the design height plus ten
    // item heights plus 2.
    SetWindowPos(hwnd_, nullptr, 0, 0, d.width, d.height + kVisibleItems * static_cast<int>(item) + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // CB_SETMINVISIBLE asks for ten visible rows when the list drops down.
    SendMessageW(hwnd_, CB_SETMINVISIBLE, kVisibleItems, 0);
    // The closed list keeps the design height whatever the font makes of it;
    // the field height asked for and the one reported differ by a border, so
    // it is set by what it gives.
    LRESULT field = SendMessageW(hwnd_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    for (int tries = 0; tries < 3 && field > 0; ++tries) {
      RECT r{};
      GetWindowRect(hwnd_, &r);
      const int diff = d.height - (r.bottom - r.top);
      if (diff == 0) break;
      field += diff;
      SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
    }
    // Without CBS_SORT, CB_ADDSTRING adds at the end, so the design's order stays.
    for (std::u16string_view i : d.items) addItem(Text(i));
    setCurrentIndex(d.itemIndex);
  }

  int count() const override { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }
  Text itemText(int index) const override {
    const LRESULT n = SendMessageW(hwnd_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An index outside the list gives CB_ERR, and an empty text.
    if (n == CB_ERR) return {};
    // One more unit for the terminating null.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const LRESULT got =
        SendMessageW(hwnd_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got == CB_ERR ? 0 : static_cast<std::size_t>(got));
    return FromWide(text);
  }
  void addItem(const Text& item) override {
    SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
  void clear() override { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }
  // -1 (CB_ERR) when nothing is selected.
  int currentIndex() const override { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }
  // CB_SETCURSEL sends no CBN_SELCHANGE: no event, as designed.
  void setCurrentIndex(int index) override { SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  Text currentText() const override {
    const int i = currentIndex();
    return i < 0 ? Text() : itemText(i);
  }
  void Command(HWND, WORD code) override {
    // CBN_SELCHANGE comes from the user's choices only, since setCurrentIndex sends none.
    if (code == CBN_SELCHANGE) Fire(design_.onChange);
  }
};

// A timer has no window of its own: WM_TIMER goes to the form window with this timer's id, and
// Win32Form::Handle calls Tick.
class Win32Timer final : public forms::Timer {
 public:
  Win32Timer(Win32Form& form, const ControlDesign& d) : form_(form), handler_(d.onTimer), interval_(d.interval) {
    // The id is taken at construction, started or not, so start and stop always use the same one.
    id_ = form.AddTimer(this);
    if (d.enabled) start();
  }
  ~Win32Timer() override { stop(); }

  bool isActive() const override { return active_; }
  void start() override {
    if (active_) return;
    // A failed SetTimer leaves the timer inactive.
    active_ = SetTimer(form_.hwnd(), id_, static_cast<UINT>(interval_), nullptr) != 0;
  }
  void stop() override {
    if (!active_) return;
    active_ = false;
    // Once the form window is destroyed, its timers are gone with it; only the flag is cleared.
    if (form_.hwnd() != nullptr) KillTimer(form_.hwnd(), id_);
  }
  int interval() const override { return interval_; }
  void setInterval(int milliseconds) override {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    // Setting an existing timer again starts its period anew.
    if (active_) SetTimer(form_.hwnd(), id_, static_cast<UINT>(interval_), nullptr);
  }
  void Tick() {
    // A WM_TIMER already queued when the timer stopped fires nothing.
    if (active_) form_.Fire(handler_);
  }

 private:
  Win32Form& form_;
  // Points into the design, which outlives the form.
  std::string_view handler_;
  int interval_;
  UINT_PTR id_ = 0;
  bool active_ = false;
};

HICON LoadMainIcon(bool small) {
  const int cx = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
  const int cy = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  // LR_SHARED: the system keeps one copy of the icon, so it is never destroyed here.
  return static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR | LR_SHARED));
}

// hwnd_ is set by Proc at WM_NCCREATE, during CreateWindowExW, so the call's return value is not
// needed. If creation fails, hwnd_ stays null and nothing more is built.
Win32Form::Win32Form(const FormDesign& design, forms::EventSink& sink, Win32Form* owner, HWND application)
    : design_(design), sink_(sink), owner_(owner), application_(application) {
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (design.border == forms::Border::ToolWindow) {
    exStyle |= WS_EX_TOOLWINDOW;  // close button only, no icon, no task-bar button
  } else {
    // Other forms get a normal frame with a minimise box but no maximise box.
    style |= WS_OVERLAPPED | WS_MINIMIZEBOX;
  }
  if (design.stayOnTop) exStyle |= WS_EX_TOPMOST;
  RECT frame{0, 0, design.clientWidth, design.clientHeight};
  // The design gives the client size; the window is made large enough for it, frame included.
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // A form to be centred over the main window is created at (0, 0), not at its design place.
  const int x = design.centredOverMainAtFirstShowing ? 0 : design.left;
  const int y = design.centredOverMainAtFirstShowing ? 0 : design.top;
  // Other forms are owned by their owner form's window; the main form is owned by the application
  // window, whose task-bar button stands for it.
  HWND ownerWindow = owner != nullptr ? owner->hwnd() : application;
  CreateWindowExW(exStyle, kFormClass, Wide(design.caption).c_str(), style, x, y, frame.right - frame.left,
                  frame.bottom - frame.top, ownerWindow, nullptr, Instance(), this);
  if (hwnd_ == nullptr) return;
  // Only a window that exists goes into Forms; after that, FormOf and ApplicationProc see it.
  Forms().insert(hwnd_);
  if (design.border != forms::Border::ToolWindow) {
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadMainIcon(false)));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(LoadMainIcon(true)));
  }
  // Hints show over an inactive window too.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, Instance(),
                             nullptr);
  // Built once the window and tooltip exist, since the controls are created as its children and
  // hints are added to the tooltip.
  Build();
}

Win32Form::~Win32Form() {
  // The windows go first: their last messages still reach live controls.
  // The tooltip is owned and goes with the window.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  // Components go after the window, so a timer's stop finds hwnd_ already null and skips
  // KillTimer.
  components_.clear();
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
}

void Win32Form::Build() {
  // The form's font, inherited by each control that names no face of its own.
  const HFONT formFont = FontOf(design_.font);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont), FALSE);
  std::map<std::string, HFONT> fonts;
  // Controls are built in design order, so a parent must be listed before its children.
  for (const ControlDesign& d : design_.controls) {
    if (d.kind == Kind::Timer) {
      // Timers have no window: they get no entry in parts_, fonts or the tab chain.
      components_[std::string(d.name)] = std::make_unique<Win32Timer>(*this, d);
      continue;
    }
    const HWND parent = ParentOf(d);
    // Without a face of its own a control takes its parent's font.
    const HFONT inherited = d.parent.empty() ? formFont : fonts.at(std::string(d.parent));
    const HFONT font = d.font.face.empty() ? inherited : FontOf(d.font);
    fonts[std::string(d.name)] = font;
    std::unique_ptr<forms::Component> c;
    Part* part = nullptr;
    auto make = [&](auto made) {
      part = made.get();
      c = std::move(made);
    };
    switch (d.kind) {
      case Kind::Label:
      case Kind::StaticText: make(std::make_unique<Win32Label>(*this, d, parent, font)); break;
      case Kind::Panel: make(std::make_unique<Win32Panel>(*this, d, parent, font)); break;
      case Kind::GroupBox: make(std::make_unique<Win32GroupBox>(*this, d, parent, font)); break;
      case Kind::Image: make(std::make_unique<Win32Image>(*this, d, parent, font)); break;
      case Kind::Shape: make(std::make_unique<Win32Shape>(*this, d, parent, font)); break;
      case Kind::Button: make(std::make_unique<Win32Button>(*this, d, parent, font)); break;
      case Kind::DropDownList: make(std::make_unique<Win32DropDownList>(*this, d, parent, font)); break;
      case Kind::CheckBox: make(std::make_unique<Win32CheckBox>(*this, d, parent, font)); break;
      case Kind::RadioGroup: make(std::make_unique<Win32RadioGroup>(*this, d, parent, font)); break;
      // Timers were handled above; listed so the switch covers every kind.
      case Kind::Timer: break;
    }
    // Later controls lie over earlier ones, as the layout stacks them.
    SetWindowPos(part->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    parts_[std::string(d.name)] = part;
    components_[std::string(d.name)] = std::move(c);
  }
  // The chain starts from the controls placed directly on the form.
  CollectTabChain({});
  BindKeys();
}

// Each control with a context handler is keyed by its window. The keyboard's request goes to the
// first such control in design order, the same one KeysOf gives the menu key and Shift+F10.
void Win32Form::BindKeys() {
  for (const ControlDesign& d : design_.controls) {
    if (d.onContextMenu.empty() || d.kind == Kind::Timer) continue;
    contextHandlers_[parts_.at(std::string(d.name))->hwnd()] = d.onContextMenu;
    if (keyboardContext_.empty()) keyboardContext_ = d.onContextMenu;
  }
  WindowKeys keys = KeysOf(design_);
  if (keys.table.empty()) return;
  // A table is made only when there is at least one key. The handlers stay in table order, so
  // command - kFirstKeyCommand indexes them.
  accelerators_ = CreateAcceleratorTableW(keys.table.data(), static_cast<int>(keys.table.size()));
  keyHandlers_ = std::move(keys.handlers);
}

// A right click on a control with a context handler, or the keyboard's
// request anywhere in the window (no position), sends the handler.
bool Win32Form::ContextMenu(HWND from, LPARAM at) {
  // (-1, -1) in either width of LPARAM.
  if (static_cast<short>(LOWORD(at)) == -1 && static_cast<short>(HIWORD(at)) == -1) {
    // No handler for the keyboard: false, and the message goes on to DefWindowProcW.
    if (keyboardContext_.empty()) return false;
    Fire(keyboardContext_);
    return true;
  }
  // The walk runs from the clicked window up to the form, so a right click on a label inside a
  // panel with a handler fires the panel's.
  for (HWND w = from; w != nullptr && w != hwnd_; w = GetParent(w)) {
    const auto it = contextHandlers_.find(w);
    if (it != contextHandlers_.end()) {
      Fire(it->second);
      return true;
    }
  }
  return false;
}

// Depth first, each parent's children by their tab order.
void Win32Form::CollectTabChain(std::string_view parent) {
  // The direct children of `parent`. The stable sort keeps design order among equal tab orders.
  // Each child is followed by its own children before the next sibling, and children of a control
  // without a tab stop are still visited.
  std::vector<const ControlDesign*> children;
  for (const ControlDesign& c : design_.controls) {
    if (c.parent == parent && c.kind != Kind::Timer) children.push_back(&c);
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const ControlDesign* a, const ControlDesign* b) { return a->tabOrder < b->tabOrder; });
  for (const ControlDesign* c : children) {
    if (c->tabStop) tabChain_.push_back(parts_.at(std::string(c->name)));
    CollectTabChain(c->name);
  }
}

void Win32Form::Tab(bool backwards) {
  // Reachable means visible, enabled and inside an enabled parent; only the direct parent is
  // checked.
  auto reachable = [](HWND w) { return IsWindowVisible(w) && IsWindowEnabled(w) && IsWindowEnabled(GetParent(w)); };
  std::vector<HWND> stops;
  int current = -1;
  const HWND focus = GetFocus();
  for (Part* p : tabChain_) {
    const HWND target = p->FocusTarget();
    // The focused control stays in the list even when it is not reachable, so the current position
    // is known.
    const bool here = focus != nullptr && (focus == p->hwnd() || IsChild(p->hwnd(), focus));
    if (!reachable(target) && !here) continue;
    if (here) current = static_cast<int>(stops.size());
    stops.push_back(target);
  }
  if (stops.empty()) return;
  const int n = static_cast<int>(stops.size());
  // With four stops and the focus on the last, forward gives (3 + 1) % 4 = 0 and backward gives (3
  // + 3) % 4 = 2. With no focus among them, forward starts at the first and backward at the last.
  int next = current < 0 ? (backwards ? n - 1 : 0) : (current + (backwards ? n - 1 : 1)) % n;
  for (int i = 0; i < n && !reachable(stops[static_cast<std::size_t>(next)]); ++i) {
    next = (next + (backwards ? n - 1 : 1)) % n;
  }
  // Keyboard use shows the focus rectangle.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  SetFocus(stops[static_cast<std::size_t>(next)]);
}

HBRUSH Win32Form::BackgroundOf(HWND window) {
  // The form itself, or no window, gets the form's colour.
  if (window == hwnd_ || window == nullptr) return BrushOf(design_.color);
  const auto it = byHandle_.find(window);
  // A window that is no part, such as a radio item's parent chain ending outside byHandle_, also
  // gets the form's colour.
  return it != byHandle_.end() ? it->second->Background() : BrushOf(design_.color);
}

void Win32Form::AddTool(HWND control, const Text& text) {
  std::wstring w = Wide(text);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND makes uId the control's handle, covering its whole area; TTF_SUBCLASS lets the
  // tooltip watch the control's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = w.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// The tool is found by the same window and uId that AddTool used.
void Win32Form::UpdateTool(HWND control, const Text& text) {
  std::wstring w = Wide(text);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = hwnd_;
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = w.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void Win32Form::show() {
  // The application window, and with it the task-bar button, is shown without activation when the
  // main form first shows.
  if (IsMain() && application_ != nullptr && !IsWindowVisible(application_)) {
    ShowWindow(application_, SW_SHOWNOACTIVATE);  // its task-bar button
  }
  shown_ = true;
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  BringWindowToTop(hwnd_);
}

forms::Rect Win32Form::workArea() const {
  // The other windows go by the main window's monitor.
  HWND reference = owner_ != nullptr ? owner_->hwnd() : hwnd_;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // Without monitor information the frame itself serves as the area.
  if (!GetMonitorInfoW(MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST), &mi)) return frameRect();
  return RectOf(mi.rcWork);
}

// Only moves are snapped, and never while minimised. The target monitor is the one nearest the
// rectangle asked for.
void Win32Form::Snap(WINDOWPOS& pos) {
  if ((pos.flags & SWP_NOMOVE) != 0 || IsIconic(hwnd_)) return;
  RECT current{};
  GetWindowRect(hwnd_, &current);
  // With SWP_NOSIZE, cx and cy carry no size, so the current size is used.
  const int w = (pos.flags & SWP_NOSIZE) != 0 ? current.right - current.left : pos.cx;
  const int h = (pos.flags & SWP_NOSIZE) != 0 ? current.bottom - current.top : pos.cy;
  const RECT wanted{pos.x, pos.y, pos.x + w, pos.y + h};
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &mi)) return;
  const forms::Point p = forms::SnappedPosition(RectOf(wanted), RectOf(mi.rcWork), design_.screenSnapDistance);
  pos.x = p.x;
  pos.y = p.y;
}

LRESULT CALLBACK Win32Form::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message carrying the pointer from CreateWindowExW. Setting hwnd_ here
  // lets Handle use it during creation; messages that come before WM_NCCREATE find no object and
  // go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The user data is cleared so any message after this goes to DefWindowProcW, not to the
    // object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    Forms().erase(hwnd);
    self->hwnd_ = nullptr;
    self->tooltip_ = nullptr;  // owned: gone with the window
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32Form::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const WORD command = LOWORD(wParam);
      // Accelerators send WM_COMMAND with no source window and a code of 1. Only commands within
      // the handler list are taken.
      if (lParam == 0 && HIWORD(wParam) == 1 && command >= kFirstKeyCommand &&
          static_cast<std::size_t>(command - kFirstKeyCommand) < keyHandlers_.size()) {
        Fire(keyHandlers_[static_cast<std::size_t>(command - kFirstKeyCommand)]);
        return 0;
      }
      const auto it = byHandle_.find(reinterpret_cast<HWND>(lParam));
      // Control notifications are routed to the part by their source window; menu commands, with
      // lParam 0 and code 0, are ignored.
      if (lParam != 0 && it != byHandle_.end()) it->second->Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const auto it = byHandle_.find(reinterpret_cast<HWND>(lParam));
      if (it != byHandle_.end()) {
        // A part that answers nullptr keeps the system's colours through DefWindowProcW.
        if (HBRUSH brush = it->second->Colors(reinterpret_cast<HDC>(wParam))) return reinterpret_cast<LRESULT>(brush);
      }
      break;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd_, &r);
      // The whole client area in the form's colour, so controls that take their parent's brush
      // blend in.
      FillRect(reinterpret_cast<HDC>(wParam), &r, BrushOf(design_.color));
      return 1;
    }
    case WM_TIMER: {
      const auto it = timers_.find(wParam);
      // Ids come from AddTimer; any other id is dropped.
      if (it != timers_.end()) it->second->Tick();
      return 0;
    }
    case WM_CONTEXTMENU:
      if (ContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return 0;
      break;
    case WM_NEXTDLGCTL:  // the dialog manager's arrow keys
      // A non-zero LOWORD means wParam is the window to focus; a next or previous request is just
      // consumed.
      if (LOWORD(lParam) != 0) SetFocus(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_ACTIVATE:
      // A plain window keeps no focus of its own: give it back to the control.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (HIWORD(wParam) == 0) {
        if (lastFocus_ != nullptr && IsChild(hwnd_, lastFocus_) && IsWindowEnabled(lastFocus_)) {
          SetFocus(lastFocus_);
        } else {
          // Without a live, enabled control the form takes the focus itself, so keys still reach
          // it.
          SetFocus(hwnd_);
        }
      }
      return 0;
    case WM_WINDOWPOSCHANGING:
      // Snapping runs only with a positive snap distance.
      if (design_.screenSnapDistance > 0) Snap(*reinterpret_cast<WINDOWPOS*>(lParam));
      break;
    case WM_SYSCOMMAND:
      // Minimising the main window minimises the application: both windows go.
      if (IsMain() && application_ != nullptr && (wParam & 0xFFF0) == SC_MINIMIZE) {
        // Minimising the application window takes its owned windows, the main form among them,
        // along with it.
        ShowWindow(application_, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_SETTINGCHANGE:
      // "intl" in lParam marks a change of the regional settings; only the main form passes it on.
      if (IsMain() && lParam != 0 && lstrcmpiW(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0) {
        sink_.Handle("RegionalSettingsChange");
      }
      break;
    case WM_CLOSE:
      if (!IsMain()) {
        ShowWindow(hwnd_, SW_HIDE);  // only hidden; shown again where it was
        return 0;
      }
      // The close handler runs while the window still exists; then the quit message ends Run's
      // loop with 0.
      Fire(design_.onClose);
      DestroyWindow(hwnd_);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The task-bar button: shows the application's title and icon, and hands
// activation on to the main window it owns.
LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // When the application window gets the focus or is activated while not minimised, it passes
  // activation to the first visible form it owns. Only forms made without an owner form are owned
  // by it.
  if (message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)) {
    for (HWND form : Forms()) {
      if (GetWindow(form, GW_OWNER) == hwnd && IsWindowVisible(form)) {
        SetActiveWindow(form);
        return 0;
      }
    }
  }
  // A close from the task bar is posted to a form it owns, which for the main form fires onClose
  // and ends the program.
  if (message == WM_CLOSE) {
    for (HWND form : Forms()) {
      if (GetWindow(form, GW_OWNER) == hwnd) {
        PostMessageW(form, WM_CLOSE, 0, 0);
        return 0;
      }
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The form class comes first; the application class copies it with its own procedure, name and
// icons. PaintedWindow adds its classes last. A class already registered counts as success.
bool RegisterClasses() {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = Win32Form::Proc;
  form.hInstance = Instance();
  form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  form.lpszClassName = kFormClass;
  if (RegisterClassExW(&form) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  WNDCLASSEXW app = form;
  app.lpfnWndProc = ApplicationProc;
  app.lpszClassName = kApplicationClass;
  app.hIcon = LoadMainIcon(false);
  app.hIconSm = LoadMainIcon(true);
  if (RegisterClassExW(&app) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return PaintedWindow::RegisterClasses(Instance());
}

}  // namespace

Win32Toolkit::Win32Toolkit() {
  // ICC_WIN95_CLASSES includes the tooltip class the forms use for hints.
  INITCOMMONCONTROLSEX icc{static_cast<DWORD>(sizeof(INITCOMMONCONTROLSEX)), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterClasses();
  // Zero-sized, so only its task-bar button shows.
  app_ = CreateWindowExW(0, kApplicationClass, Wide(kApplicationTitle).c_str(),
                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                         GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                         nullptr, Instance(), nullptr);
}

Win32Toolkit::~Win32Toolkit() {
  // IsWindow guards against a handle whose window is already destroyed.
  if (app_ != nullptr && IsWindow(app_)) DestroyWindow(app_);
}

std::unique_ptr<forms::RealisedForm> Win32Toolkit::Realise(const FormDesign& design, forms::EventSink& sink,
                                                           forms::RealisedForm* owner) {
  // An owner that is no Win32Form counts as none, so the new form is owned by the application
  // window and treated as the main form.
  return std::make_unique<Win32Form>(design, sink, dynamic_cast<Win32Form*>(owner), app_);
}

void DispatchWithNavigation(MSG& msg) {
  // Any message for a control is matched to its form through its top-level ancestor; windows that
  // are no forms, such as canvases, get plain dispatch.
  Win32Form* form = msg.hwnd != nullptr ? FormOf(GetAncestor(msg.hwnd, GA_ROOT)) : nullptr;
  // The key whose press was a window's command; its release is no key of
  // any control's (the menu key's would ask for the context menu again).
  static WPARAM commandKey = 0;
  // The release of the key that fired an accelerator is dropped; commandKey is shared by all
  // forms.
  if ((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && commandKey != 0 && msg.wParam == commandKey) {
    commandKey = 0;
    return;
  }
  if (form != nullptr && form->accelerators() != nullptr &&
      TranslateAcceleratorW(form->hwnd(), form->accelerators(), &msg) != 0) {
    commandKey = msg.wParam;
    return;
  }
  if (form != nullptr) {
    // Tab walks the layout's own order, not the windows' stacking.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000) == 0 &&
        (GetKeyState(VK_MENU) & 0x8000) == 0) {
      form->Tab((GetKeyState(VK_SHIFT) & 0x8000) != 0);
      return;
    }
    // A tab character that still arrives here is dropped.
    if (msg.message == WM_CHAR && msg.wParam == L'\t') return;
    // IsDialogMessageW takes the arrow keys, Enter, Esc and mnemonics; what it does not take is
    // dispatched normally.
    if (IsDialogMessageW(form->hwnd(), &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// Handles what is queued without waiting. A WM_QUIT taken here is posted again, so Run's
// GetMessageW still ends on it.
void Win32Toolkit::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that ends on it
      return;
    }
    DispatchWithNavigation(msg);
  }
}

int Win32Toolkit::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchWithNavigation(msg);
  return static_cast<int>(msg.wParam);
}

FormatSettings Win32Toolkit::RegionalFormat() {
  FormatSettings fs;
  // A value longer than the 16-unit buffer makes GetLocaleInfoEx fail, and the field keeps its
  // default.
  auto read = [](LCTYPE type, Text& out) {
    wchar_t buf[16] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buf, 16) > 0) out = FromWide(buf);
  };
  read(LOCALE_STHOUSAND, fs.thousandSeparator);
  read(LOCALE_SDECIMAL, fs.decimalSeparator);
  return fs;
}

HWND HandleOf(forms::Component* component) {
  // Any realised control is a Part; timers are not, so they give nullptr.
  auto* part = dynamic_cast<Part*>(component);
  return part != nullptr ? part->hwnd() : nullptr;
}

HWND HandleOf(forms::Window* window) {
  auto* form = dynamic_cast<Win32Form*>(window);
  return form != nullptr ? form->hwnd() : nullptr;
}

HWND HandleOf(forms::RealisedForm& form) { return HandleOf(&form.window()); }

HWND TooltipOf(forms::RealisedForm& form) {
  // The tooltip of a form made by this toolkit; nullptr for any other form, and after its window
  // is destroyed.
  auto* f = dynamic_cast<Win32Form*>(&form);
  return f != nullptr ? f->tooltip() : nullptr;
}

}  // namespace tarvex::win32ui
