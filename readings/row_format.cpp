/*
 * Formats readings as text lines. Row gathers a reading's column values through FieldsOf, adds the
 * UTC time and the milliseconds since the writer's origin, then emits either a JSON object or a
 * CSV line with the format's separator. Helpers build the UTC timestamp from a day count, keep
 * reason text valid UTF-8, escape connection details to printable ASCII, and quote CSV fields or
 * escape JSON strings as each needs.
 */
#include "readings/row_format.h"

#include <cstdio>
#include <optional>

#include "core/number_format.h"
#include "core/protocol.h"

namespace tarvex {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Shifts the day count so the counted year starts on March 1, putting any leap day at the end of
  // the year.
  z += 719468;
  // Splits into 400-year eras with floor division so days before the shifted epoch land in a
  // negative era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Year within the era, 0 to 399, after correcting for leap days every 4, 100 and 400 years.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March as 0; for day 0 (1970-01-01) doy is 306, mp 10, giving January
  // 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the following year, so year 1969 of the shifted count becomes
  // 1970.
  if (m <= 2) ++y;
}

// Rounds the quotient down, not toward zero: FloorDiv(-1, 86400000) is -1, so 1 ms before the
// epoch is 1969-12-31 at 23:59:59.999.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string Narrow(const Text& t) {
  std::string s;
  s.reserve(t.size());
  for (char16_t c : t) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');  // digits, '-', '.' only
  return s;
}

// Invalid UTF-8 becomes U+FFFD, so every line stays valid UTF-8 whatever a
// reason text holds.
std::string ValidUtf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    // Sequence length from the lead byte; a stray continuation byte or a byte of 0xF8 and up gets
    // 0 and is invalid.
    std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    // A sequence running past the end of the input is invalid.
    bool ok = len != 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(in[i + k]);
      ok = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF and UTF-16
    // surrogates.
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out += "\xEF\xBF\xBD";
      // Only one byte is replaced, then decoding resumes at the next; a trailing E2 82 becomes two
      // replacement characters.
      ++i;
      continue;
    }
    out.append(in, i, len);
    i += len;
  }
  return out;
}

std::string EscapeDetailValue(const ByteString& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Controls, non-ASCII bytes and the three detail delimiters become \xHH: ';' turns into \x3B.
    if (b < 0x20 || b > 0x7E || c == ';' || c == '=' || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string LayoutName(int layout) {
  switch (layout) {
    case kLayoutOld: return "old";
    case kLayout46: return "46";
    case kLayout48: return "48";
    // Unknown layouts appear as their number.
    default: return std::to_string(layout);
  }
}

// The fields of one row; nothing where a column does not apply.
struct Fields {
  std::optional<std::string> counts, positionMm, readoutMm, status, detail;
};

Fields FieldsOf(const Reading& r) {
  Fields f;
  switch (r.kind) {
    case ReadingKind::Reading: {
      f.counts = std::to_string(r.position);
      char hex[8];
      // Status is always four hex digits with the 0x prefix, e.g. 0x0012.
      std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(r.status));
      f.status = hex;
      // With resolution 0 no millimetre columns are filled; counts and status still are.
      if (r.resolution != 0) {
        f.positionMm = MillimetreText(r.position, 0, r.resolution, r.decimals);
        // readout_mm, the position minus zero, is left out while the error bit is set; position_mm
        // stays.
        if ((r.status & kStatusErrorBit) == 0) f.readoutMm = MillimetreText(r.position, r.zero, r.resolution, r.decimals);
      }
      break;
    }
    case ReadingKind::ZeroSet:
    case ReadingKind::ZeroCleared:
      f.counts = std::to_string(r.position);
      if (r.resolution != 0) f.positionMm = MillimetreText(r.position, 0, r.resolution, r.decimals);
      break;
    case ReadingKind::Connected:
      f.detail = ConnectionDetail(r.connection);
      break;
    case ReadingKind::Stopped:
      if (!r.reason.empty()) f.detail = ValidUtf8(r.reason);
      break;
    case ReadingKind::CommError:
    case ReadingKind::LinkLost:
      break;
  }
  return f;
}

void AppendCsvField(std::string& line, const std::string& field, char separator) {
  // A field is quoted only when it holds the separator, a quote, CR or LF.
  if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
    line += field;
    return;
  }
  line.push_back('"');
  for (char c : field) {
    // Quotes inside are doubled: a"b is written "a""b".
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

std::string WithDecimalSeparator(std::string text, const std::string& separator) {
  const std::size_t dot = text.find('.');
  // Replaces only the first '.'; the separator may be several UTF-8 bytes.
  if (dot != std::string::npos) text.replace(dot, 1, separator);
  return text;
}

void AppendJsonString(std::string& line, const std::string& s) {
  line.push_back('"');
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      line.push_back('\\');
      line.push_back(c);
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      line += esc;
    } else {
      line.push_back(c);
    }
  }
  line.push_back('"');
}

}  // namespace

std::string FormatTimeUtc(std::int64_t wallMs) {
  const std::int64_t days = FloorDiv(wallMs, 86400000);
  // Milliseconds into the day, always 0 to 86399999 thanks to the floor division above.
  const std::int64_t inDay = wallMs - days * 86400000;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<long long>(year), month, day,
                static_cast<unsigned>(inDay / 3600000), static_cast<unsigned>(inDay / 60000 % 60),
                static_cast<unsigned>(inDay / 1000 % 60), static_cast<unsigned>(inDay % 1000));
  return buf;
}

std::string MillimetreText(std::int32_t position, std::int32_t zero, std::uint8_t resolution, std::uint8_t decimals) {
  static const FormatSettings plain{u"", u"."};
  // The empty grouping separator and '.' decimal point keep the text free of locale-specific
  // characters.
  return Narrow(FormatFloat(PositionMillimetres(position, zero, resolution), FloatStyle::Number, 8, decimals, plain));
}

std::string PlainReadoutText(const Reading& r) {
  // The placeholder is shown whenever the status error bit is set.
  if ((r.status & kStatusErrorBit) != 0) return "-  -  -  -  -";
  return MillimetreText(r.position, r.zero, r.resolution, r.decimals) + " mm";
}

std::string ConnectionDetail(const ConnectionInfo& c) {
  std::string out = "port=COM" + std::to_string(c.port) + ";baud=" + std::to_string(c.baud) +
                    ";firmware=" + EscapeDetailValue(LayoutName(c.firmwareLayout));
  const Identification& id = c.identification;
  // Without identification the detail ends after the firmware layout.
  if (!id.identified) return out + ";identification=failed";
  // The old layout gets no type field.
  if (c.firmwareLayout != kLayoutOld) out += ";type=" + EscapeDetailValue(id.type);
  out += ";serial=" + EscapeDetailValue(id.serial);
  out += ";firmware_version=" + std::to_string(id.firmwareMajor) + "." + std::to_string(id.firmwareMinor) + "." +
         std::to_string(id.firmwareProtocol) + "." + std::to_string(id.firmwareSvn);
  out += ";asic=" + std::to_string(id.asic);
  out += ";shaft=" + EscapeDetailValue(id.shaft);
  out += ";resolution=" + std::to_string(id.resolution);
  return out;
}

RowWriter::RowWriter(RowFormat format, std::int64_t originMonotonicMs)
    : format_(std::move(format)), origin_(originMonotonicMs) {}

std::string RowWriter::Header() const {
  switch (format_.kind) {
    case RowFormatKind::Csv:
      return "time_utc,elapsed_ms,event,position_counts,position_mm,readout_mm,status,detail\r\n";
    case RowFormatKind::CsvRegional:
      return "time_utc;elapsed_ms;event;position_counts;position_mm;readout_mm;status;detail\r\n";
    case RowFormatKind::JsonLines:
      break;
  }
  // JSON lines have no header.
  return {};
}

std::string RowWriter::Row(const Reading& r) const {
  const Fields f = FieldsOf(r);
  const std::string time = FormatTimeUtc(r.time.wallMs);
  // Elapsed time counts from the writer's origin, the recording's start.
  const std::string elapsed = std::to_string(r.time.monotonicMs - origin_);
  const std::string event(ReadingKindName(r.kind));
  std::string line;
  line.reserve(96);

  if (format_.kind == RowFormatKind::JsonLines) {
    // Numbers are written bare and missing ones as null, so columns with no value stay present in
    // every object.
    const auto number = [&line](const char* key, const std::optional<std::string>& v) {
      line += key;
      line += v ? *v : "null";
    };
    // Text values are quoted and escaped; missing ones become null.
    const auto text = [&line](const char* key, const std::optional<std::string>& v) {
      line += key;
      if (v) {
        AppendJsonString(line, *v);
      } else {
        line += "null";
      }
    };
    text("{\"time_utc\":", time);
    number(",\"elapsed_ms\":", elapsed);
    text(",\"event\":", event);
    number(",\"position_counts\":", f.counts);
    number(",\"position_mm\":", f.positionMm);
    number(",\"readout_mm\":", f.readoutMm);
    text(",\"status\":", f.status);
    text(",\"detail\":", f.detail);
    line += "}\n";
    return line;
  }

  const bool regional = format_.kind == RowFormatKind::CsvRegional;
  const char sep = regional ? ';' : ',';
  // Only the regional flavour swaps the decimal point; missing millimetre values become empty
  // fields.
  const auto mm = [&](const std::optional<std::string>& v) -> std::string {
    if (!v) return {};
    return regional ? WithDecimalSeparator(*v, format_.regionalDecimalSeparator) : *v;
  };
  // Missing values become empty fields so every CSV line keeps all eight columns.
  const std::string fields[] = {time, elapsed, event, f.counts.value_or(""), mm(f.positionMm), mm(f.readoutMm),
                                f.status.value_or(""), f.detail.value_or("")};
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) line.push_back(sep);
    first = false;
    AppendCsvField(line, field, sep);
  }
  line += "\r\n";
  return line;
}

}  // namespace tarvex
