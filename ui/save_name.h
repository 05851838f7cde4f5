#pragma once
// What both save dialogs do with a file type's pattern: its extension, added
// to a name the user typed without one.

#include <string>
#include <string_view>

namespace tarvex::ui {

// The extension of a pattern such as "*.csv" or "*.csv;*.txt" (the first
// one counts), with its dot; empty for "*", "*.*", wildcards after the dot
// and anything not plain ASCII, which no name gets added.
inline std::string ExtensionOfPattern(std::u16string_view pattern) {
  pattern = pattern.substr(0, pattern.find(u';'));
  if (pattern.size() < 3 || pattern.substr(0, 2) != u"*.") return {};
  std::string ext = ".";
  for (char16_t c : pattern.substr(2)) {
    if (c <= u' ' || c >= 0x7F || c == u'*' || c == u'?' || c == u'.' || c == u'/' || c == u'\\') return {};
    ext += static_cast<char>(c);
  }
  return ext;
}

// `path` (UTF-8) with `ext` appended when its file name has no extension of
// its own; a name ending in a dot has said it wants none.
inline std::string WithDefaultExtension(std::string path, std::string_view ext) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (ext.empty() || nameStart == path.size()) return path;
  // A leading dot names a hidden file, not an extension.
  if (path.find('.', nameStart + 1) != std::string::npos) return path;
  return path + std::string(ext);
}

}  // namespace tarvex::ui
