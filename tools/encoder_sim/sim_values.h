#pragma once
// Value syntax the command line and recorded files share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::sim {

struct Options;

// Decimal, or hexadecimal after "0x"; an optional leading '-'.
std::optional<std::int64_t> ParseInteger(std::string_view s, std::int64_t lo, std::int64_t hi);

// Text with \xHH and \\ escapes; nothing for any other backslash.
std::optional<std::string> Unescape(std::string_view s);

// Unescaped, then padded with spaces to `width` bytes; nothing when longer.
std::optional<std::string> ParseEscapedField(std::string_view s, std::size_t width);

// "M[.m[.p[.svn]]]" into the four firmware fields; parts left out are 0.
bool ParseFirmware(std::string_view s, Options& o);

}  // namespace tarvex::sim
