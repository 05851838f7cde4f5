/*
 * Turns a monitor CSV recording into checked rows, then into a time-indexed schedule of encoder
 * replies. ParseRecording strips a UTF-8 byte order mark, takes the separator from the header line
 * and requires the eight known column names in order. It then pulls records one at a time from
 * CsvReader and converts each with ParseRow, which rebuilds a connected row's identification reply
 * through ParseIdentification and RecordedBytes. ReplaySchedule walks the rows up to the first
 * stopped row and keeps one span per row, holding the reply in force and an index into the stored
 * identification replies. At finds the span for a time by binary search, wrapping the time when
 * looping.
 */
#include "replay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "core/text.h"
#include "encoder_model.h"
#include "sim_options.h"
#include "sim_values.h"

namespace tarvex::sim {

namespace {

// The header must hold exactly these names in this order. Only the columns listed in Column are
// read, so time_utc, position_mm and readout_mm are checked by name but their values are ignored.
constexpr std::array<std::string_view, 8> kColumns = {"time_utc",    "elapsed_ms", "event",  "position_counts",
                                                      "position_mm", "readout_mm", "status", "detail"};
// Indices into kColumns; they must stay in step with it.
enum Column { kElapsed = 1, kEvent = 2, kCounts = 3, kStatus = 6, kDetail = 7 };

// Event names are matched exactly, case included; any other text fails the row.
constexpr std::array<std::pair<std::string_view, RecordedEvent>, 7> kEvents = {{
    {"connected", RecordedEvent::Connected},
    {"reading", RecordedEvent::Reading},
    {"comm_error", RecordedEvent::CommError},
    {"link_lost", RecordedEvent::LinkLost},
    {"zero_set", RecordedEvent::ZeroSet},
    {"zero_cleared", RecordedEvent::ZeroCleared},
    {"stopped", RecordedEvent::Stopped},
}};

// RFC 4180 records one at a time, so a long recording is never held twice.
class CsvReader {
 public:
  // Record means fields were filled, End means no text was left to read, and Fault means the error
  // was set.
  enum class Step { Record, End, Fault };

  explicit CsvReader(std::string_view text) : text_(text) {}
  void SetSeparator(char c) { sep_ = c; }
  int Line() const { return line_; }

  // Reads one record and sets line to the line it starts on. A quoted field may span line feeds,
  // and a doubled quote inside it is one literal quote. A record ends at LF or CRLF. Because the
  // line ending is consumed with the record, a file ending in a newline gives End on the next call
  // rather than an empty record. Example: a,"b""c" followed by CRLF gives the fields a and b"c,
  // and line_ grows by one.
  Step Next(std::vector<std::string>& fields, int& line, RecordingError& error) {
    fields.clear();
    if (pos_ >= text_.size()) return Step::End;
    line = line_;
    while (true) {
      std::string field;
      if (text_[pos_] == '"') {
        // Kept so that an unclosed quote is reported on the line where it opened, not on the last
        // line.
        const int opened = line_;
        ++pos_;
        while (true) {
          if (pos_ >= text_.size()) return Fail(error, opened, "a quoted field is never closed");
          const char c = text_[pos_++];
          if (c == '"') {
            if (pos_ < text_.size() && text_[pos_] == '"') {
              field += '"';
              ++pos_;
              continue;
            }
            break;
          }
          // Line feeds inside quotes still count, so later rows report their true line numbers.
          if (c == '\n') ++line_;
          field += c;
        }
        // After a closing quote only a separator, a line ending or the end of text may follow.
        if (pos_ < text_.size() && text_[pos_] != sep_ && text_[pos_] != '\r' && text_[pos_] != '\n') {
          return Fail(error, line_, "text after a closing quote");
        }
      } else {
        while (pos_ < text_.size()) {
          const char c = text_[pos_];
          if (c == sep_ || c == '\r' || c == '\n') break;
          if (c == '"') return Fail(error, line_, "a quote inside a field that does not start with one");
          field += c;
          ++pos_;
        }
      }
      fields.push_back(std::move(field));
      // Text without a final newline still completes its last record.
      if (pos_ >= text_.size()) return Step::Record;
      const char c = text_[pos_++];
      // A separator means another field follows, so a, before a line feed gives two fields, the
      // second empty.
      if (c == sep_) continue;
      if (c == '\r') {
        // A lone CR is not accepted as a line ending.
        if (pos_ >= text_.size() || text_[pos_] != '\n')
          return Fail(error, line_, "a carriage return without a line feed");
        ++pos_;
      }
      ++line_;
      return Step::Record;
    }
  }

 private:
  static Step Fail(RecordingError& error, int line, std::string message) {
    error = {line, std::move(message)};
    return Step::Fault;
  }

  // A view into the caller's text, so that text must outlive the reader; pos_ is the next unread
  // byte and line_ is the 1-based line of pos_.
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  char sep_ = ',';
};

// Accepts only a string that from_chars consumes completely: "12ms", an empty string or a value
// outside T's range gives nullopt. A leading '-' is accepted for signed T, but '+' and spaces are
// not.
template <typename T>
std::optional<T> ParseDecimal(std::string_view s) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Requires exactly 0x or 0X followed by four hex digits, for example "0x01A0" giving 416. Four
// digits can never overflow 16 bits.
std::optional<std::uint16_t> ParseStatus(std::string_view s) {
  if (s.size() != 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
  s.remove_prefix(2);
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The monitor shows identification bytes through the ANSI code page, so a
// recorded character outside ASCII stands for the byte that code page maps
// to it; \xHH is the byte itself. Bytes that are no UTF-8 pass unchanged.
std::optional<std::string> RecordedBytes(std::string_view s, std::size_t width) {
  // A reverse table built once: each byte from 0x80 to 0xFF is keyed by the first code point
  // AnsiToText gives for it. If two bytes give the same code point, the higher byte wins.
  static const std::map<char32_t, char> ansi = [] {
    std::map<char32_t, char> m;
    for (int b = 0x80; b <= 0xFF; ++b) m[AnsiToText(std::string(1, static_cast<char>(b)))[0]] = static_cast<char>(b);
    return m;
  }();
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Both hex digits must be present, so "\x4" or "\xZZ" leaves the backslash as an ordinary
    // byte. For example, "\x41" becomes the single byte 0x41.
    if (c == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
      out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
      i += 3;
      continue;
    }
    // The sequence length comes from the lead byte: 0xF0 to 0xF7 gives 4, 0xE0 and above gives 3,
    // 0xC2 to 0xDF gives 2, and anything else gives 1. Leads of 0xF8 and above are then ruled out
    // below.
    const std::size_t length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    char32_t code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
    bool utf8 = length > 1 && c < 0xF8 && i + length <= s.size();
    // Each following byte must look like 10xxxxxx and adds six bits. For example, C3 A9 gives
    // (0x03 << 6) | 0x29 = 0xE9.
    for (std::size_t k = 1; utf8 && k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      utf8 = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Only the lead byte is copied here; the bytes after it are examined again on their own.
    if (!utf8) {
      out += static_cast<char>(c);
      continue;
    }
    const auto it = ansi.find(code);
    // Well-formed UTF-8 whose code point maps to no ANSI byte rejects the whole value.
    if (it == ansi.end()) return std::nullopt;
    out += it->second;
    i += length - 1;
  }
  // A decoded value longer than width is rejected; a shorter one is space padded, so "AB" at width
  // 6 becomes "AB" followed by four spaces.
  if (out.size() > width) return std::nullopt;
  out.resize(width, ' ');
  return out;
}

// The connected row's detail: key=value pairs joined by ';'.
bool ParseIdentification(std::string_view detail, std::optional<std::string>& reply, std::string& why) {
  // The transparent comparator lets find take a string_view. When a key repeats, its last value
  // wins.
  std::map<std::string, std::string, std::less<>> keys;
  while (!detail.empty()) {
    const auto semicolon = detail.find(';');
    const std::string_view part = detail.substr(0, semicolon);
    detail.remove_prefix(semicolon == std::string_view::npos ? detail.size() : semicolon + 1);
    // Empty parts, as from ";;" or a trailing ";", are skipped.
    if (part.empty()) continue;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      why = "detail part '" + std::string(part) + "' is not key=value";
      return false;
    }
    // The split is at the first '=', so "a=b=c" stores key a with value "b=c".
    keys[std::string(part.substr(0, eq))] = std::string(part.substr(eq + 1));
  }
  // identification=failed succeeds with no reply, whatever the other keys hold.
  if (const auto it = keys.find("identification"); it != keys.end() && it->second == "failed") {
    reply.reset();
    return true;
  }
  // On a missing key, need leaves the reason in why and returns null, so callers only have to
  // return false.
  auto need = [&](std::string_view key) -> const std::string* {
    const auto it = keys.find(key);
    if (it == keys.end()) why = "detail lacks " + std::string(key) + "=";
    return it == keys.end() ? nullptr : &it->second;
  };
  auto bad = [&](std::string_view key, const std::string& value) {
    why = "detail has a bad " + std::string(key) + "='" + value + "'";
    return false;
  };
  // Fields that the detail does not set keep Options' defaults when IdentificationReply builds the
  // reply.
  Options o;
  const std::string* firmware = need("firmware");
  if (!firmware) return false;
  if (*firmware == "old") {
    o.layout = Layout::Old;
  } else if (*firmware == "46") {
    o.layout = Layout::L46;
  } else if (*firmware == "48") {
    o.layout = Layout::L48;
  } else {
    return bad("firmware", *firmware);
  }
  struct TextField {
    std::string_view key;
    std::string* field;
    std::size_t width;
  };
  // serial and shaft take 6 bytes each; type, at 7 bytes, is required only for the 46 and 48
  // layouts.
  std::vector<TextField> texts = {{"serial", &o.serial, 6}, {"shaft", &o.shaft, 6}};
  if (o.layout != Layout::Old) texts.push_back({"type", &o.type, 7});
  for (const auto& t : texts) {
    const std::string* value = need(t.key);
    if (!value) return false;
    const auto bytes = RecordedBytes(*value, t.width);
    if (!bytes) return bad(t.key, *value);
    *t.field = *bytes;
  }
  const std::array<std::pair<std::string_view, std::uint8_t*>, 2> bytes = {
      {{"asic", &o.asic}, {"resolution", &o.resolution}}};
  for (const auto& [key, field] : bytes) {
    const std::string* value = need(key);
    if (!value) return false;
    // asic and resolution must each read as 0 to 255 through ParseInteger.
    const auto n = ParseInteger(*value, 0, 255);
    if (!n) return bad(key, *value);
    *field = static_cast<std::uint8_t>(*n);
  }
  const std::string* version = need("firmware_version");
  if (!version) return false;
  if (!ParseFirmware(*version, o)) return bad("firmware_version", *version);
  // reply is set only after every key has passed, so a failed parse leaves it as it was.
  reply = IdentificationReply(o);
  return true;
}

// The caller has already checked that f has the header's field count, which is at least eight, so
// indexing up to kDetail is in range.
bool ParseRow(const std::vector<std::string>& f, RecordedRow& row, RecordingError& error) {
  auto fail = [&](std::string message) {
    error = {row.line, std::move(message)};
    return false;
  };
  const auto elapsed = ParseDecimal<std::int64_t>(f[kElapsed]);
  if (!elapsed || *elapsed < 0) return fail("elapsed_ms '" + f[kElapsed] + "' is not a whole number of milliseconds");
  row.elapsedMs = *elapsed;
  const auto event = std::find_if(kEvents.begin(), kEvents.end(), [&](const auto& e) { return e.first == f[kEvent]; });
  if (event == kEvents.end()) return fail("unknown event '" + f[kEvent] + "'");
  row.event = event->second;
  // position_counts and status may be empty on any row and then stay nullopt.
  if (!f[kCounts].empty()) {
    row.position = ParseDecimal<std::int32_t>(f[kCounts]);
    if (!row.position) return fail("position_counts '" + f[kCounts] + "' is not a signed 32-bit count");
  }
  if (!f[kStatus].empty()) {
    row.status = ParseStatus(f[kStatus]);
    if (!row.status) return fail("status '" + f[kStatus] + "' is not 0x and four hex digits");
  }
  // Reading rows need both values, because ReplaySchedule dereferences them for every reading.
  if (row.event == RecordedEvent::Reading && (!row.position || !row.status)) {
    return fail("a reading without position_counts or status");
  }
  // Only connected rows have their detail parsed; the detail of any other row is ignored.
  if (row.event == RecordedEvent::Connected) {
    std::string why;
    if (!ParseIdentification(f[kDetail], row.identification, why)) return fail(why);
  }
  return true;
}

}  // namespace

// Rows are appended as they parse, so on failure rows holds those read before the fault.
bool ParseRecording(std::string_view text, std::vector<RecordedRow>& rows, RecordingError& error) {
  rows.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The separator is whichever of ',' and ';' comes first in the header line, so
  // "time_utc;elapsed_ms;..." selects ';'.
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  const auto sep = firstLine.find_first_of(",;");
  if (sep == std::string_view::npos) {
    error = {1, "the header has no ',' or ';' between its columns"};
    return false;
  }
  CsvReader reader(text);
  reader.SetSeparator(firstLine[sep]);
  std::vector<std::string> fields;
  int line = 1;
  if (reader.Next(fields, line, error) == CsvReader::Step::Fault) return false;
  // The eight names must match in order. Extra columns after them are allowed, and every row must
  // then carry them too.
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    const std::string found = i < fields.size() ? "'" + fields[i] + "'" : "nothing";
    if (i >= fields.size() || fields[i] != kColumns[i]) {
      error = {1, "column " + std::to_string(i + 1) + " of the header is " + found + ", not '" +
                      std::string(kColumns[i]) + "'"};
      return false;
    }
  }
  const std::size_t columns = fields.size();
  while (true) {
    const auto step = reader.Next(fields, line, error);
    if (step == CsvReader::Step::Fault) return false;
    if (step == CsvReader::Step::End) break;
    // A blank line reads as one empty field. A line holding only separators gives several fields
    // and so fails the count check.
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (fields.size() != columns) {
      error = {line, std::to_string(fields.size()) + " fields where the header has " + std::to_string(columns)};
      return false;
    }
    RecordedRow row;
    row.line = line;
    if (!ParseRow(fields, row, error)) return false;
    // elapsed_ms may repeat but must never go back.
    if (!rows.empty() && row.elapsedMs < rows.back().elapsedMs) {
      error = {line, "elapsed_ms " + std::to_string(row.elapsedMs) + " is before the row above's " +
                         std::to_string(rows.back().elapsedMs)};
      return false;
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    error = {reader.Line(), "no rows after the header"};
    return false;
  }
  return true;
}

// Only rows before the first stopped row are scheduled, and the stopped row's time becomes the
// length. Example: connected at 100, reading position 5 at 150, stopped at 400 gives first = 100,
// spans at 0 and 50 both answering Good 5 with identification 0, and end_ = 300.
ReplaySchedule::ReplaySchedule(const std::vector<RecordedRow>& rows, bool loop) : loop_(loop) {
  if (rows.empty()) return;
  const auto stop =
      std::find_if(rows.begin(), rows.end(), [](const RecordedRow& r) { return r.event == RecordedEvent::Stopped; });
  // Until the first reading and the first connect, answer with theirs.
  const auto firstReading =
      std::find_if(rows.begin(), stop, [](const RecordedRow& r) { return r.event == RecordedEvent::Reading; });
  // The first reading and the first connect are taken ahead of time, so rows before them already
  // answer with their values.
  const auto firstConnect =
      std::find_if(rows.begin(), stop, [](const RecordedRow& r) { return r.event == RecordedEvent::Connected; });
  // With no reading before the stop, reading stays kind None, meaning silence.
  ScheduledReply reading;
  if (firstReading != stop)
    reading = {ReplyKind::Good, static_cast<std::uint32_t>(*firstReading->position), *firstReading->status};
  int id = -1;
  // Stores the row's reply and points id at it. A connect whose identification failed sets id to
  // -1, so nothing answers the identification request.
  auto takeId = [&](const RecordedRow& r) {
    id = -1;
    if (r.identification) {
      ids_.push_back(*r.identification);
      id = static_cast<int>(ids_.size()) - 1;
    }
  };
  if (firstConnect != stop) takeId(*firstConnect);

  // Span starts are counted from the first row, so the schedule starts at 0.
  const std::int64_t first = rows.front().elapsedMs;
  bool linkLost = false;
  ScheduledReply current = reading;
  for (auto it = rows.begin(); it != stop; ++it) {
    const RecordedRow& r = *it;
    switch (r.event) {
      case RecordedEvent::Reading:
        reading = {ReplyKind::Good, static_cast<std::uint32_t>(*r.position), *r.status};
        current = reading;
        linkLost = false;
        break;
      // A comm error uses the row's own position and status when present, otherwise the last
      // reading's. It does not replace reading, so a later connect returns to the last good
      // reading.
      case RecordedEvent::CommError:
        current = {ReplyKind::Spoiled, r.position ? static_cast<std::uint32_t>(*r.position) : reading.position,
                   r.status.value_or(reading.status)};
        linkLost = false;
        break;
      // Silence and no identification until the next reading, comm error or connect. id is kept,
      // so the same identification comes back after that.
      case RecordedEvent::LinkLost:
        current = {};
        linkLost = true;
        break;
      case RecordedEvent::Connected:
        // The first connect's reply was already stored above; taking it again would duplicate it
        // in ids_.
        if (it != firstConnect) takeId(r);
        current = reading;
        linkLost = false;
        break;
      case RecordedEvent::ZeroSet:
      case RecordedEvent::ZeroCleared:
      case RecordedEvent::Stopped:
        break;  // nothing the encoder says changes
    }
    // One span is added per row, even for events that change nothing. Rows with equal times give
    // equal starts, and the later of them wins in At.
    spans_.push_back({static_cast<std::uint64_t>(r.elapsedMs - first), current, linkLost ? -1 : id});
  }
  // Without a stopped row, the length is the last row's start, so that row's own span is never
  // reached by At.
  end_ = stop != rows.end() ? static_cast<std::uint64_t>(stop->elapsedMs - first)
         : spans_.empty()   ? 0
                            : spans_.back().start;
  // Past the end, the schedule answers with the last reading and the last identification, even if
  // the link had been lost.
  after_ = {end_, reading, id};
}

// Without looping, any time at or after end_ gets after_. A zero length cannot be wrapped and also
// gets after_. Otherwise the time wraps: with end_ = 300, 750 becomes 150.
const ReplaySchedule::Span& ReplaySchedule::At(std::uint64_t ms) const {
  if (spans_.empty()) return after_;
  if (ms >= end_) {
    if (!loop_ || end_ == 0) return after_;
    ms %= end_;
  }
  // The latest row at or before `ms`; the first row starts at 0.
  const auto next =
      std::upper_bound(spans_.begin(), spans_.end(), ms, [](std::uint64_t t, const Span& s) { return t < s.start; });
  return *std::prev(next);
}

ScheduledReply ReplaySchedule::Position(std::uint64_t ms) const { return At(ms).reply; }

// The pointer refers into ids_, which is never changed after construction, so it stays valid as
// long as the schedule does.
const std::string* ReplaySchedule::Identification(std::uint64_t ms) const {
  const int id = At(ms).id;
  return id < 0 ? nullptr : &ids_[static_cast<std::size_t>(id)];
}

}  // namespace tarvex::sim
