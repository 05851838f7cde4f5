#pragma once
// What the windows need of the system and of their toolkit, handed in so
// that tests can supply fakes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/registry.h"
#include "connection/serial_port.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/types.h"
#include "forms/canvas.h"
#include "forms/controls.h"
#include "forms/design.h"
#include "monitor/screen_saver.h"
#include "readings/reading_clock.h"

namespace tarvex {

inline constexpr char16_t kApplicationTitle[] = u"Tarvex\u2122 & Qorin Absolute Linear Encoder Demo";

// Modal message boxes; tests record them instead of blocking.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Caption "Warning", warning icon, one OK button.
  virtual void Warning(forms::Window* parent, const Text& text) = 0;
  // No icon, one OK button, the application title as caption.
  virtual void Message(forms::Window* parent, const Text& text) = 0;
};

// The computer, the user and the program's version, for the caption.
struct SystemIdentity {
  Text version;
  Text computerName;
  Text userName;
};

using RegistryFactory = std::function<std::unique_ptr<Registry>(RootKey root, std::uint32_t access)>;

namespace forms {

// Where a realised window sends its events: the handler named in the design.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Handle(std::string_view handler) = 0;
};

// A window built from its design, with its controls reachable by name.
class RealisedForm {
 public:
  virtual ~RealisedForm() = default;
  virtual Window& window() = 0;
  // The named control or timer; nullptr for a name the design lacks.
  virtual Component* component(std::string_view name) = 0;

  template <class T>
  T* get(std::string_view name) {
    return dynamic_cast<T*>(component(name));
  }
  // Points a window's field at its control.
  template <class T>
  void bind(std::string_view name, T*& field) {
    field = get<T>(name);
  }
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // Creates the window and every control of `design`, hidden. `owner` is the
  // main window for the other windows, nullptr for the main window itself.
  // Events reach `sink`; the regional settings changing sends
  // "RegionalSettingsChange".
  virtual std::unique_ptr<RealisedForm> Realise(const FormDesign& design, EventSink& sink,
                                                RealisedForm* owner) = 0;
  // Handles the window messages that are pending, then returns.
  virtual void ProcessMessages() = 0;
  // Thousands and decimal separator of the user's regional settings.
  virtual FormatSettings RegionalFormat() = 0;
};

}  // namespace forms

// One entry of a pop-up menu; an empty text is a separator.
struct MenuEntry {
  Text text;
  Text shortcut;  // shown beside the text, e.g. u"Ctrl+C"
  bool enabled = true;
};

// A file type offered by the save dialog.
struct FileType {
  Text name;     // e.g. u"CSV (comma separated)"
  Text pattern;  // e.g. u"*.csv"
};

struct SaveChoice {
  std::string path;  // UTF-8
  int fileType = 0;  // index into the types offered
};

// The desktop's common pieces the program uses beyond its two described
// windows: pop-up menus, the clipboard and the save dialog. Tests script them.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Pops up under the mouse when it is over the control, else at the
  // control's bottom-left; returns the chosen entry's index, or -1.
  virtual int PopupMenu(forms::RealisedForm& form, std::string_view control, const std::vector<MenuEntry>& entries) = 0;
  virtual void SetClipboardText(const Text& text) = 0;
  // The system's save dialog, opened in `folder` with `proposedName`;
  // nothing when cancelled.
  virtual std::optional<SaveChoice> AskSaveFile(forms::Window& parent, const std::string& folder,
                                                const Text& proposedName, const std::vector<FileType>& types) = 0;
  // The user's documents folder (UTF-8).
  virtual std::string DocumentsFolder() = 0;
  // A resizable top-level window of the given client size, hidden, that the
  // program paints; owned by `owner` when given. None where the toolkit has
  // no such window.
  virtual std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* /*owner*/, forms::CanvasEvents& /*events*/,
                                                      const Text& /*caption*/, int /*width*/, int /*height*/) {
    return nullptr;
  }
};

struct Services {
  SerialPorts& ports;
  TickClock& clock;
  ScreenSaverSystem& screenSaver;
  MessageBoxes& messages;
  RegistryFactory openRegistry;
  SystemIdentity identity;
  forms::Toolkit& toolkit;
  // Menus, clipboard and save dialog; none where a caller needs no extras.
  Desktop* desktop = nullptr;
  // Times of the readings; the system's when none is given.
  ReadingClock* readingClock = nullptr;
};

}  // namespace tarvex
