/*
 * Shows the main window's position caption alone, as large as the window allows. The text sits on
 * a white field inside a frame painted in the status LED's brush colour. The toolkit canvas calls
 * Paint, Key and Tick. Paint records the caption and colour it draws in shownText_ and
 * shownColor_. Tick compares the live caption and LED against that record and asks for a repaint
 * only when one of them differs. The font height is found by measuring the text once at a
 * reference height and scaling that measurement to the room left inside the frame and margins.
 */
#include "forms/large_readout.h"

#include <algorithm>

#include "forms/main.h"

namespace tarvex {

namespace {
constexpr int kReferencePixels = 100;
}

LargeReadout::LargeReadout(TMainForm& main, Desktop& desktop)
    : main_(main), canvas_(desktop.CreateCanvas(&main.window(), *this, u"Readout", 720, 240)) {}

void LargeReadout::Show() {
  canvas_->show();
  // The tick starts only once the window is shown, so Tick first polls the main window after the
  // first Show.
  canvas_->setTickInterval(kRefreshIntervalMs);
  canvas_->update();
}

// A sixteenth of the shorter side, but at least 6 pixels. For example, 720x240 gives 240/16 = 15,
// while 80x60 gives 3, which is raised to 6.
int LargeReadout::BorderWidth(int width, int height) { return std::max(6, std::min(width, height) / 16); }

int LargeReadout::FittingPixelHeight(int referenceWidth, int referenceHeight, int referencePixels, int fitWidth,
                                     int fitHeight) {
  // Zero or negative sizes, such as an empty caption that measures 0 wide, give height 1 instead
  // of dividing by zero.
  if (referenceWidth <= 0 || referenceHeight <= 0 || fitWidth <= 0 || fitHeight <= 0) return 1;
  // Text size grows in proportion to pixel height, so each axis gives its own scaled height, and
  // the smaller one is used. For example, text 500 wide and 120 tall at 100 px, fitted into
  // 1000x180, gives 200 by width and 150 by height, so 150. long long keeps referencePixels times
  // fit from overflowing int.
  const long long byWidth = static_cast<long long>(referencePixels) * fitWidth / referenceWidth;
  const long long byHeight = static_cast<long long>(referencePixels) * fitHeight / referenceHeight;
  return static_cast<int>(std::clamp<long long>(std::min(byWidth, byHeight), 1, 4000));
}

// The main window's readout is repainted on every packet; this one looks at
// it on its own timer and paints only what changed.
void LargeReadout::Tick() {
  if (!canvas_->isVisible()) return;
  const TColor color = main_.shStatusLed->brushColor();
  if (main_.pnlAbsPos->showsCaption(shownText_) && color == shownColor_) return;
  canvas_->update();
}

void LargeReadout::Key(std::string_view key) {
  if (key == "F11") {
    canvas_->setFullScreen(!canvas_->isFullScreen());
  } else if (key == "Esc") {
    if (canvas_->isFullScreen()) {
      canvas_->setFullScreen(false);
    } else {
      canvas_->hide();
    }
  }
}

void LargeReadout::Paint(forms::Painter& p, int width, int height) {
  shownText_ = main_.pnlAbsPos->caption();
  shownColor_ = main_.shStatusLed->brushColor();
  const int border = BorderWidth(width, height);
  p.FillRect({0, 0, width, height}, shownColor_);
  const forms::Rect inner{border, border, width - 2 * border, height - 2 * border};
  // A window no wider or taller than twice the border leaves no field, so only the frame is drawn.
  if (inner.width <= 0 || inner.height <= 0) return;
  p.FillRect(inner, clWhite);

  forms::FontDesign font{u"Arial", kReferencePixels, true};
  p.SetFont(font);
  const int margin = inner.height / 10;
  // The text is measured at the reference height first. That measurement is then scaled to fit the
  // field less a margin of a tenth of its height on every side.
  font.pixelHeight = FittingPixelHeight(p.TextWidth(shownText_), p.TextHeight(), kReferencePixels,
                                        inner.width - 2 * margin, inner.height - 2 * margin);
  p.SetFont(font);
  const int w = p.TextWidth(shownText_);
  const int h = p.TextHeight();
  // The text is drawn at the size it will actually be drawn at, centred in the field on both axes.
  p.DrawText({inner.left + (inner.width - w) / 2, inner.top + (inner.height - h) / 2}, shownText_, clBlack);
}

}  // namespace tarvex
