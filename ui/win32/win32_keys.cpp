/*
 * Turns a form design's key bindings into ACCEL entries for an accelerator table, plus a parallel
 * list of handler names, so that table[i]'s command leads back to handlers[i]. AccelOf maps one
 * parsed combination; KeysOf gathers the shortcuts and then the context-menu keys.
 */
#include "ui/win32/win32_keys.h"

namespace tarvex::win32ui {

ACCEL AccelOf(const ui::KeyCombo& combo, WORD command) {
  ACCEL a{};
  a.fVirt = FVIRTKEY;
  if (combo.ctrl) a.fVirt |= FCONTROL;
  if (combo.shift) a.fVirt |= FSHIFT;
  if (combo.alt) a.fVirt |= FALT;
  // Virtual-key codes of letters and digits are their upper-case ASCII codes.
  a.key = combo.function > 0 ? static_cast<WORD>(VK_F1 + combo.function - 1) : static_cast<WORD>(combo.character);
  a.cmd = command;
  return a;
}

WindowKeys KeysOf(const forms::FormDesign& design) {
  WindowKeys keys;
  auto add = [&keys](ACCEL a, std::string_view handler) {
    for (const ACCEL& b : keys.table) {
      // The same modifiers and key already bound: the later entry is dropped.
      if (b.fVirt == a.fVirt && b.key == a.key) return;
    }
    // The command comes from the position, so the third entry added gets kFirstKeyCommand + 2.
    a.cmd = static_cast<WORD>(kFirstKeyCommand + keys.table.size());
    keys.table.push_back(a);
    keys.handlers.push_back(handler);
  };
  for (const forms::ShortcutDesign& s : design.shortcuts) {
    if (const std::optional<ui::KeyCombo> combo = ui::ParseKeyText(s.key)) add(AccelOf(*combo, 0), s.handler);
  }
  for (const forms::ControlDesign& c : design.controls) {
    if (c.onContextMenu.empty()) continue;
    add(ACCEL{FVIRTKEY, VK_APPS, 0}, c.onContextMenu);
    add(ACCEL{FVIRTKEY | FSHIFT, VK_F10, 0}, c.onContextMenu);
    // Only the first control with a context handler gets the keys.
    break;
  }
  return keys;
}

}  // namespace tarvex::win32ui
