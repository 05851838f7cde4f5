#pragma once
// The window-wide keys of a realised design: its shortcuts, and the context
// menu of the control that has one, by mouse, menu key and Shift+F10.

#include <map>
#include <string>

#include <QKeySequence>

#include "forms/design.h"
#include "forms/services.h"
#include "ui/key_text.h"

class QWidget;

namespace tarvex::qtui {

QKeySequence KeySequenceOf(const ui::KeyCombo& combo);

// `window` is the realised top-level, `widgets` its controls by name. Key
// texts that name no combination are passed over; of two shortcuts on the
// same keys the first counts.
void BindWindowKeys(QWidget* window, const forms::FormDesign& design, forms::EventSink& sink,
                    const std::map<std::string, QWidget*>& widgets);

}  // namespace tarvex::qtui
