#pragma once
// A window the program paints itself: the trend and the large readout. Each
// toolkit supplies one that only executes the drawing calls it is given and
// forwards the user's events; what to draw is decided above it.

#include <memory>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "forms/controls.h"
#include "forms/design.h"

namespace tarvex::forms {

// Drawing calls of one paint, in pixels of the canvas's client area; the
// toolkit double-buffers them.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillRect(const Rect& r, TColor color) = 0;
  // A one-pixel line, both ends included.
  virtual void Line(Point a, Point b, TColor color) = 0;
  // One-pixel segments through all points.
  virtual void Polyline(const std::vector<Point>& points, TColor color) = 0;
  // The font of the texts that follow; face empty: the toolkit's default.
  virtual void SetFont(const FontDesign& font) = 0;
  virtual int TextWidth(const Text& text) = 0;
  // Ascent plus descent of the font set.
  virtual int TextHeight() = 0;
  // Text with its top-left at `topLeft`, no background.
  virtual void DrawText(Point topLeft, const Text& text, TColor color) = 0;
};

// What a canvas reports; every call comes on the GUI thread.
class CanvasEvents {
 public:
  virtual ~CanvasEvents() = default;
  virtual void Paint(Painter& painter, int width, int height) = 0;
  // Left button pressed at a client point.
  virtual void MouseDown(Point /*at*/) {}
  // "Esc", "F11", "Space", "Left", "Right", or the character typed.
  virtual void Key(std::string_view /*key*/) {}
  virtual void Tick() {}
  // The user closed it; it is hidden, not destroyed.
  virtual void Closed() {}
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void setCaption(const Text& caption) = 0;
  // Shows, raises and activates it.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  // Asks for a paint soon; several asks before it give one paint.
  virtual void update() = 0;
  virtual void setFullScreen(bool on) = 0;
  virtual bool isFullScreen() const = 0;
  // Tick() every `ms` milliseconds while visible; 0 stops it.
  virtual void setTickInterval(int ms) = 0;
};

}  // namespace tarvex::forms
