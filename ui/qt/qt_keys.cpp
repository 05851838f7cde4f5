#include "ui/qt/qt_keys.h"

#include <set>
#include <utility>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QObject>
#include <QShortcut>
#include <QWidget>

namespace tarvex::qtui {

namespace {

// Right clicks on the controls with a context handler send it. The
// keyboard's requests come as keys (the window's shortcuts below), so the
// context event a platform makes of the menu key as well is taken here and
// dropped: one request, one event.
class ContextRoute final : public QObject {
 public:
  ContextRoute(QWidget* window, forms::EventSink& sink) : QObject(window), sink_(sink) {
    window->installEventFilter(this);
  }
  void AddControl(QWidget* control, std::string_view handler) {
    controls_.emplace(control, handler);
    control->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ContextMenu) return false;
    if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) return true;
    const auto it = controls_.find(watched);
    if (it == controls_.end()) return false;
    sink_.Handle(it->second);
    return true;
  }

 private:
  forms::EventSink& sink_;
  std::map<QObject*, std::string_view> controls_;
};

}  // namespace

QKeySequence KeySequenceOf(const ui::KeyCombo& combo) {
  Qt::KeyboardModifiers modifiers;
  if (combo.ctrl) modifiers |= Qt::ControlModifier;
  if (combo.shift) modifiers |= Qt::ShiftModifier;
  if (combo.alt) modifiers |= Qt::AltModifier;
  // Qt's codes of letters and digits are their upper-case ASCII codes.
  const Qt::Key key = combo.function > 0 ? static_cast<Qt::Key>(Qt::Key_F1 + combo.function - 1)
                                         : static_cast<Qt::Key>(combo.character);
  return QKeySequence(QKeyCombination(modifiers, key));
}

void BindWindowKeys(QWidget* window, const forms::FormDesign& design, forms::EventSink& sink,
                    const std::map<std::string, QWidget*>& widgets) {
  std::vector<std::pair<QKeySequence, std::string_view>> keys;
  for (const forms::ShortcutDesign& s : design.shortcuts) {
    if (const std::optional<ui::KeyCombo> combo = ui::ParseKeyText(s.key)) keys.emplace_back(KeySequenceOf(*combo), s.handler);
  }

  ContextRoute* route = nullptr;
  for (const forms::ControlDesign& d : design.controls) {
    if (d.onContextMenu.empty()) continue;
    const auto it = widgets.find(std::string(d.name));
    if (it == widgets.end()) continue;
    if (route == nullptr) {
      route = new ContextRoute(window, sink);  // owned by the window
      // The window's first context control answers the keyboard.
      keys.emplace_back(QKeySequence(Qt::Key_Menu), d.onContextMenu);
      keys.emplace_back(QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)), d.onContextMenu);
    }
    route->AddControl(it->second, d.onContextMenu);
  }

  // Two shortcuts on one key would block each other.
  std::set<QKeySequence> bound;
  for (const auto& [sequence, handler] : keys) {
    if (!bound.insert(sequence).second) continue;
    auto* shortcut = new QShortcut(sequence, window);
    shortcut->setContext(Qt::WindowShortcut);
    // A held key is one command: toggles stay put.
    shortcut->setAutoRepeat(false);
    const std::string_view h = handler;
    QObject::connect(shortcut, &QShortcut::activated, window, [window, &sink, h] {
      // Qt lends a window's shortcuts to its active tool windows; these
      // keys belong to this window alone.
      if (QApplication::activeWindow() == window) sink.Handle(h);
    });
  }
}

}  // namespace tarvex::qtui
