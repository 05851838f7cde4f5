/*
 * TrendWindow plots the readout's position against time on a canvas from the desktop, listening to
 * the main window's reading stream from construction to destruction. OnReading stores positions,
 * value-less readings and marks in history_ and sets changed_. Tick, driven by the canvas every
 * kRedrawIntervalMs once shown, asks for a repaint when something changed or the view is running.
 * Paint has view_ compute picture_ for the plot's size and the current time, then draws buttons,
 * grid, labels, line, marks and statistics from that picture. Clicks and keys change span or pause
 * through view_.
 */
#include "forms/trend_window.h"

#include <algorithm>

#include "forms/main.h"

namespace tarvex {

namespace {

// Span button i and key '1'+i both select kSpans[i], so this order is also the buttons' order.
constexpr TrendSpan kSpans[] = {TrendSpan::Seconds10, TrendSpan::Minute1, TrendSpan::Minutes10, TrendSpan::Hour1};

constexpr TColor kPlotBackground = clWhite;
constexpr TColor kGrid = 0x00E0E0E0;
constexpr TColor kLine = TrendWindow::kLineColor;
constexpr TColor kFrame = clGray;
constexpr TColor kText = clBlack;
constexpr TColor kButtonFace = 0x00F0F0F0;
constexpr TColor kButtonDown = 0x00D8C8B0;

constexpr forms::FontDesign kFont{u"Arial", 13, false};
constexpr forms::FontDesign kBold{u"Arial", 13, true};

constexpr int kTop = 40;          // below the buttons
constexpr int kAxisWidth = 110;   // value labels left of the plot
constexpr int kTimeHeight = 24;   // time labels under the plot
constexpr int kStatsWidth = 260;  // statistics right of the plot
constexpr int kMarkHeight = 8;    // marks stand on the time axis

// Four one-pixel fills along the inner edges of r; the right and bottom ones sit at right()-1 and
// bottom()-1 so the border stays inside r.
void Frame(forms::Painter& p, const forms::Rect& r, TColor c) {
  p.FillRect({r.left, r.top, r.width, 1}, c);
  p.FillRect({r.left, r.bottom() - 1, r.width, 1}, c);
  p.FillRect({r.left, r.top, 1, r.height}, c);
  p.FillRect({r.right() - 1, r.top, 1, r.height}, c);
}

}  // namespace

TrendWindow::TrendWindow(TMainForm& main, Desktop& desktop)
    : main_(main), canvas_(desktop.CreateCanvas(&main.window(), *this, u"Trend", 900, 460)) {
  main_.readings.Add(this);
}

TrendWindow::~TrendWindow() { main_.readings.Remove(this); }

forms::Rect TrendWindow::PlotRect(int width, int height) {
  // Example: a 900x460 window gives the plot x 110, y 40, width 900-110-260-8 = 522, height
  // 460-40-24 = 396; the clamp to 1 keeps tiny windows from giving an empty or negative rectangle.
  return {kAxisWidth, kTop, std::max(width - kAxisWidth - kStatsWidth - 8, 1), std::max(height - kTop - kTimeHeight, 1)};
}

// Buttons are 70 wide with 6-pixel gaps, so index 4 (Pause/Resume) starts at x 312.
forms::Rect TrendWindow::ButtonRect(int index) { return {8 + index * 76, 8, 70, 24}; }

// The monotonic clock matches time.monotonicMs stored by OnReading, so the view's time axis and
// the history agree.
std::int64_t TrendWindow::Now() const { return main_.readingClock().MonotonicMs(); }

void TrendWindow::Show() {
  canvas_->show();
  canvas_->setTickInterval(kRedrawIntervalMs);
  changed_ = true;
  canvas_->update();
}

void TrendWindow::OnReading(const Reading& r) {
  const std::int64_t t = r.time.monotonicMs;
  switch (r.kind) {
    case ReadingKind::Reading:
      // Bit 9 is the data-unavailable bit, so such a reading is stored with no value rather than a
      // position.
      if ((r.status & 0x0200) != 0) {
        history_.AddReading(t, std::nullopt);  // the readout shows no value either
      } else {
        history_.AddPosition(t, r.position, r.zero, r.resolution);
      }
      break;
    case ReadingKind::CommError: history_.AddMark(t, TrendMarkKind::CommError); break;
    case ReadingKind::LinkLost: history_.AddMark(t, TrendMarkKind::LinkLost); break;
    // Connected, zero and stopped records return before changed_, so they trigger no repaint.
    default: return;
  }
  changed_ = true;
}

void TrendWindow::Tick() {
  // A running view moves with time even when no reading comes.
  if (canvas_->isVisible() && (changed_ || !view_.Paused())) canvas_->update();
}

void TrendWindow::TogglePause() {
  if (view_.Paused()) {
    view_.Resume();
  } else {
    // Pausing freezes the view at the current monotonic time; readings keep arriving into
    // history_.
    view_.Pause(Now());
  }
  changed_ = true;
  canvas_->update();
}

void TrendWindow::MouseDown(forms::Point at) {
  for (int i = 0; i < kButtons; ++i) {
    const forms::Rect b = ButtonRect(i);
    // Half-open hit test; a click outside every button does nothing.
    if (at.x < b.left || at.x >= b.right() || at.y < b.top || at.y >= b.bottom()) continue;
    if (i < 4) {
      view_.SetSpan(kSpans[i]);
      changed_ = true;
      canvas_->update();
    } else {
      TogglePause();
    }
    return;
  }
}

void TrendWindow::Key(std::string_view key) {
  if (key == "Esc") {
    canvas_->hide();
  } else if (key == "Space") {
    TogglePause();
  } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
    view_.SetSpan(kSpans[key[0] - '1']);
    changed_ = true;
    canvas_->update();
  }
}

void TrendWindow::Paint(forms::Painter& p, int width, int height) {
  // Cleared first, so a reading that arrives during this paint still marks the window changed
  // afterwards.
  changed_ = false;
  const FormatSettings& fs = main_.formatSettings;
  p.FillRect({0, 0, width, height}, clBtnFace);

  p.SetFont(kFont);
  const int lineHeight = p.TextHeight();
  for (int i = 0; i < kButtons; ++i) {
    const forms::Rect b = ButtonRect(i);
    // The selected span's button, and Pause/Resume while paused, are drawn pressed.
    const bool down = i < 4 ? view_.Span() == kSpans[i] : view_.Paused();
    const Text label = i < 4 ? SpanText(kSpans[i]) : (view_.Paused() ? Text(u"Resume") : Text(u"Pause"));
    p.FillRect(b, down ? kButtonDown : kButtonFace);
    Frame(p, b, kFrame);
    p.DrawText({b.left + (b.width - p.TextWidth(label)) / 2, b.top + (b.height - lineHeight) / 2}, label, kText);
  }

  const forms::Rect plot = PlotRect(width, height);
  // Compute must precede all drawing below, which reads only picture_; its pixel positions are
  // relative to the plot's top-left corner.
  view_.Compute(history_, Now(), plot.width, plot.height, fs, picture_);

  p.FillRect(plot, kPlotBackground);
  for (const TrendTick& t : picture_.valueAxis.ticks) {
    p.FillRect({plot.left, plot.top + t.pos, plot.width, 1}, kGrid);
    const Text label = t.label;
    // Value labels are right-aligned 6 pixels left of the plot and centred on their grid line.
    p.DrawText({plot.left - 6 - p.TextWidth(label), plot.top + t.pos - lineHeight / 2}, label, kText);
  }
  for (const TrendTick& t : picture_.timeTicks) {
    p.FillRect({plot.left + t.pos, plot.top, 1, plot.height}, kGrid);
    p.DrawText({plot.left + t.pos - p.TextWidth(t.label) / 2, plot.bottom() + 4}, t.label, kText);
  }
  p.DrawText({8, plot.bottom() + 4}, picture_.valueUnit, kText);

  // One min-max stroke per pixel column, joined where the line goes on.
  const TrendColumn* previous = nullptr;
  for (const TrendColumn& c : picture_.columns) {
    const forms::Point top{plot.left + c.x, plot.top + c.yTop};
    // The first column never joins, since previous is still null; later ones join from the
    // previous column's last y to this column's first y.
    if (c.joined && previous != nullptr) {
      p.Line({plot.left + previous->x, plot.top + previous->yLast}, {plot.left + c.x, plot.top + c.yFirst}, kLine);
    }
    p.Line(top, {top.x, plot.top + c.yBottom}, kLine);
    previous = &c;
  }
  for (const TrendMarkPx& m : picture_.marks) {
    // Marks are 1-pixel, kMarkHeight-high bars standing on the plot's bottom edge, coloured by the
    // view.
    p.FillRect({plot.left + m.x, plot.bottom() - kMarkHeight, 1, kMarkHeight}, m.color);
  }
  Frame(p, {plot.left - 1, plot.top - 1, plot.width + 2, plot.height + 2}, kFrame);  // around, not over, the edges

  // The statistics, caption and value in two columns.
  const int left = plot.right() + 12;
  int y = kTop;
  for (const TrendStatRow& row : picture_.rows) {
    // The font is reset on each row because the value before it switched to bold.
    p.SetFont(kFont);
    p.DrawText({left, y}, row.caption, kText);
    p.SetFont(kBold);
    // Values are right-aligned 8 pixels from the window's right edge.
    p.DrawText({width - 8 - p.TextWidth(row.value), y}, row.value, kText);
    y += lineHeight + 4;
  }
}

}  // namespace tarvex
