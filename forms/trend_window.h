#pragma once
// The "Trend" window: the readout's value against time, its span chooser,
// Pause/Resume and the statistics of the readings in view. It keeps the
// readings from its first opening on; closing it stops only its drawing.

#include <array>
#include <memory>

#include "forms/canvas.h"
#include "readings/reading.h"
#include "trend/trend_history.h"
#include "trend/trend_view.h"

namespace tarvex {

class Desktop;
class TMainForm;

class TrendWindow final : public ReadingListener, public forms::CanvasEvents {
 public:
  static constexpr int kRedrawIntervalMs = 40;  // 25 a second at most

  // Listens from here on.
  TrendWindow(TMainForm& main, Desktop& desktop);
  // False when the toolkit has no canvas to give.
  bool ok() const { return canvas_ != nullptr; }
  ~TrendWindow() override;
  TrendWindow(const TrendWindow&) = delete;
  TrendWindow& operator=(const TrendWindow&) = delete;

  void Show();
  forms::Canvas& canvas() { return *canvas_; }
  const TrendHistory& history() const { return history_; }
  const TrendView& view() const { return view_; }

  void OnReading(const Reading& reading) override;
  void Paint(forms::Painter& painter, int width, int height) override;
  void MouseDown(forms::Point at) override;
  void Key(std::string_view key) override;
  void Tick() override;

  // The last picture painted, and where its plot sat in the window.
  const TrendPicture& picture() const { return picture_; }
  static forms::Rect PlotRect(int width, int height);
  static constexpr TColor kLineColor = 0x00A03010;

  // Where the span buttons and Pause/Resume sit, left to right.
  static constexpr int kButtons = 5;
  static forms::Rect ButtonRect(int index);

 private:
  void TogglePause();
  std::int64_t Now() const;

  TMainForm& main_;
  std::unique_ptr<forms::Canvas> canvas_;
  TrendHistory history_;
  TrendView view_;
  TrendPicture picture_;
  bool changed_ = true;
};

}  // namespace tarvex
