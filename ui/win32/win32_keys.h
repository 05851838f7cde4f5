#pragma once
// A window's keys as an accelerator table: the design's shortcuts, and the
// menu key and Shift+F10 for the window's context menu.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

#include "forms/design.h"
#include "ui/key_text.h"

namespace tarvex::win32ui {

// Command ids of the accelerators: below the system menu's, apart from the
// controls' ids (WM_COMMAND tells them apart by its source anyway).
inline constexpr WORD kFirstKeyCommand = 0x7000;

struct WindowKeys {
  std::vector<ACCEL> table;  // table[i].cmd is kFirstKeyCommand + i
  std::vector<std::string_view> handlers;  // the handler of table[i]
};

// Key texts that name no combination are passed over; of two entries on
// the same keys the first counts, the design's shortcuts before the
// context menu's keys. The first control with a context handler answers
// the keyboard's request.
WindowKeys KeysOf(const forms::FormDesign& design);

ACCEL AccelOf(const ui::KeyCombo& combo, WORD command);

}  // namespace tarvex::win32ui
