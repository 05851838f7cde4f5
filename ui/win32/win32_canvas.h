#pragma once
// The painted window (trend, large readout) as a native top-level window.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>

#include "forms/canvas.h"

namespace tarvex::win32ui {

// A resizable top-level window of the given client size, hidden; owned by
// `owner`'s window when given. WM_PRINTCLIENT paints it into the DC given.
std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                            int width, int height);

// The window behind a canvas CreateCanvas made; nullptr otherwise.
HWND HandleOf(forms::Canvas* canvas);

}  // namespace tarvex::win32ui
