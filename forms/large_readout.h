#pragma once
// The "Readout" window: the readout's text alone, as large as the window
// lets it be, framed in the status LED's colour, for reading the position
// from across a machine. F11 toggles full screen.

#include <memory>

#include "core/types.h"
#include "forms/canvas.h"

namespace tarvex {

class Desktop;
class TMainForm;

class LargeReadout final : public forms::CanvasEvents {
 public:
  static constexpr int kRefreshIntervalMs = 40;

  LargeReadout(TMainForm& main, Desktop& desktop);
  // False when the toolkit has no canvas to give.
  bool ok() const { return canvas_ != nullptr; }
  void Show();
  forms::Canvas& canvas() { return *canvas_; }

  void Paint(forms::Painter& painter, int width, int height) override;
  void Key(std::string_view key) override;
  void Tick() override;

  // The frame's width for a window of this size.
  static int BorderWidth(int width, int height);
  // The largest pixel height at which text `reference` pixels wide and
  // `referenceHeight` tall at `referencePixels` fits inside `fit`.
  static int FittingPixelHeight(int referenceWidth, int referenceHeight, int referencePixels, int fitWidth,
                                int fitHeight);

 private:
  TMainForm& main_;
  std::unique_ptr<forms::Canvas> canvas_;
  Text shownText_;
  TColor shownColor_ = clBlack;
};

}  // namespace tarvex
