#pragma once
// The painted window (trend, large readout) over a QWidget of its own.

#include <memory>

#include "forms/canvas.h"
#include "forms/controls.h"

class QWidget;

namespace tarvex::qtui {

// A resizable top-level window of the given client size, hidden; a separate
// window owned by `owner`'s widget when given.
std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                            int width, int height);

// The widget behind a canvas CreateCanvas made, for tests; nullptr otherwise.
QWidget* WidgetOf(forms::Canvas* canvas);

}  // namespace tarvex::qtui
