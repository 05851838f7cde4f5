/*
 * Parses the simulator's value syntax: signed integers in decimal or after "0x" in hexadecimal,
 * bounded to a range the caller gives; text with backslash escapes; fixed-width fields padded with
 * spaces; and dotted firmware versions. ParseFirmware splits its text on dots and passes each part
 * to ParseInteger, and it writes to Options only when every part is accepted. HexDigit serves both
 * the integer parser and the escape decoder.
 */
#include "sim_values.h"

#include <limits>
#include <vector>

#include "sim_options.h"

namespace tarvex::sim {

namespace {

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> ParseInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  unsigned base = 10;
  // The size must be over 2, so a bare "0x" stays decimal and then fails on the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : s) {
    const auto d = HexDigit(c);
    // HexDigit also accepts a to f, so in base 10 this check is what turns away text such as "1a".
    if (!d || static_cast<unsigned>(*d) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(*d);
    // The 2^40 cap keeps value * base within 64 bits and keeps the signed cast below exact; 2^40 +
    // 1 is turned away.
    if (value > (std::uint64_t{1} << 40)) return std::nullopt;  // far beyond any option's range
  }
  const std::int64_t v = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < s.size() && s[i + 1] == 'x' && HexDigit(s[i + 2]) && HexDigit(s[i + 3])) {
      out += static_cast<char>(*HexDigit(s[i + 2]) * 16 + *HexDigit(s[i + 3]));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> ParseEscapedField(std::string_view s, std::size_t width) {
  auto out = Unescape(s);
  // The width is counted in bytes after unescaping; with width 6, "12" becomes "12" plus four
  // spaces and "1234567" fails.
  if (!out || out->size() > width) return std::nullopt;
  out->resize(width, ' ');
  return out;
}

bool ParseFirmware(std::string_view s, Options& o) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  // A firmware version has at most four parts; an empty part, as in "4..8" or "4.", fails in
  // ParseInteger.
  if (parts.size() > 4) return false;
  // The work is done on a copy, so a failure part-way leaves `o` unchanged; with "4.8" the
  // protocol and svn end up 0.
  Options parsed = o;
  parsed.fwMajor = parsed.fwMinor = parsed.fwProtocol = 0;
  parsed.fwSvn = 0;
  std::uint8_t* bytes[] = {&parsed.fwMajor, &parsed.fwMinor, &parsed.fwProtocol};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::int64_t hi = i < 3 ? 255 : std::numeric_limits<std::uint32_t>::max();
    const auto v = ParseInteger(parts[i], 0, hi);
    if (!v) return false;
    if (i < 3) {
      *bytes[i] = static_cast<std::uint8_t>(*v);
    } else {
      parsed.fwSvn = static_cast<std::uint32_t>(*v);
    }
  }
  o = parsed;  // all or nothing
  return true;
}

}  // namespace tarvex::sim
