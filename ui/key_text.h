#pragma once
// Key combinations written as text ("Ctrl+C", "Shift+F10"), read the same way
// by both toolkits so a window's shortcuts mean the same keys everywhere.

#include <optional>
#include <string_view>

namespace tarvex::ui {

struct KeyCombo {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  char character = 0;  // 'A'..'Z' or '0'..'9'; 0 for a function key
  int function = 0;    // 1..24 for F1..F24; 0 for a character

  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

namespace detail {

inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace detail

// Modifiers first, the key last, joined by '+', names in any case. A letter
// or digit needs Ctrl or Alt: alone or with Shift it is typing, not a
// command. Anything else is no combination.
inline std::optional<KeyCombo> ParseKeyText(std::string_view text) {
  KeyCombo combo;
  for (;;) {
    const std::size_t plus = text.find('+');
    const std::string_view part = text.substr(0, plus);
    if (part.empty()) return std::nullopt;
    if (plus == std::string_view::npos) {
      text = part;
      break;
    }
    bool* flag = detail::SameWord(part, "Ctrl")    ? &combo.ctrl
                 : detail::SameWord(part, "Shift") ? &combo.shift
                 : detail::SameWord(part, "Alt")   ? &combo.alt
                                                   : nullptr;
    if (flag == nullptr || *flag) return std::nullopt;  // unknown or twice
    *flag = true;
    text.remove_prefix(plus + 1);
  }
  const char first = detail::Upper(text[0]);
  if (text.size() == 1 && ((first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))) {
    if (!combo.ctrl && !combo.alt) return std::nullopt;
    combo.character = first;
    return combo;
  }
  if (first != 'F' || text.size() < 2 || text.size() > 3 || text[1] == '0') return std::nullopt;
  int n = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 24) return std::nullopt;
  combo.function = n;
  return combo;
}

}  // namespace tarvex::ui
