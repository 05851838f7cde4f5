// Readings as CSV, regional CSV and JSON lines: every column against the
// readout's own texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/protocol.h"
#include "core/text.h"
#include "monitor/presentation.h"
#include "readings/reading.h"
#include "readings/reading_clock.h"
#include "readings/row_format.h"

namespace tarvex {
namespace {

constexpr std::int64_t kOrigin = 5000;
// 2026-12-13T09:30:05.123Z
constexpr std::int64_t kWall = 1797154205123;

Reading Good(std::int32_t position, std::uint16_t status, std::uint8_t resolution, std::uint8_t decimals,
             std::int32_t zero = 0) {
  Reading r;
  r.time = {kWall, kOrigin + 250};
  r.kind = ReadingKind::Reading;
  r.position = position;
  r.status = status;
  r.resolution = resolution;
  r.decimals = decimals;
  r.zero = zero;
  return r;
}

Reading OfKind(ReadingKind kind) {
  Reading r = Good(123456, 0x0100, 1, 4);
  r.kind = kind;
  return r;
}

std::string Narrow(const Text& t) {
  std::string s;
  for (char16_t c : t) s.push_back(static_cast<char>(c));
  return s;
}

// The readout's caption for the same packet, with the given separators.
std::string Readout(std::int32_t position, std::int32_t zero, std::uint8_t res, std::uint8_t dec, const FormatSettings& fs) {
  EncoderState s;
  s.Abs_Pozicija_Glavna = position;
  s.Nicla = zero;
  s.resolucija_prebrana = res;
  s.decimalk = dec;
  s.data_unavailable = false;
  return Narrow(ReadoutText(s, fs));
}

std::string WithoutGroupingAndUnit(std::string text, char grouping) {
  std::erase(text, grouping);
  return text.substr(0, text.size() - 3);  // " mm"
}

std::vector<std::string> SplitFields(const std::string& line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line.substr(0, line.size() - 2)) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

TEST(RowFormat, EveryKindInCsv) {
  Reading connected = OfKind(ReadingKind::Connected);
  connected.connection = {3, 115200, kLayout48, {true, "TX48ABS", "000123", "SH0500", 4, 8, 1, 1234, 3, 5}};
  Reading stopped = StoppedReading("count reached", {kWall, kOrigin + 250});
  const std::string t = "2026-12-13T09:30:05.123Z,250,";
  const struct {
    Reading reading;
    std::string line;
  } cases[] = {
      {connected, t + "connected,,,,,port=COM3;baud=115200;firmware=48;type=TX48ABS;serial=000123;"
                      "firmware_version=4.8.1.1234;asic=3;shaft=SH0500;resolution=5\r\n"},
      {OfKind(ReadingKind::Reading), t + "reading,123456,12.3456,12.3456,0x0100,\r\n"},
      {OfKind(ReadingKind::CommError), t + "comm_error,,,,,\r\n"},
      {OfKind(ReadingKind::LinkLost), t + "link_lost,,,,,\r\n"},
      {OfKind(ReadingKind::ZeroSet), t + "zero_set,123456,12.3456,,,\r\n"},
      {OfKind(ReadingKind::ZeroCleared), t + "zero_cleared,123456,12.3456,,,\r\n"},
      {stopped, t + "stopped,,,,,count reached\r\n"},
  };
  const RowWriter w({RowFormatKind::Csv, ","}, kOrigin);
  EXPECT_EQ("time_utc,elapsed_ms,event,position_counts,position_mm,readout_mm,status,detail\r\n", w.Header());
  for (const auto& c : cases) EXPECT_EQ(c.line, w.Row(c.reading)) << ReadingKindName(c.reading.kind);
}

TEST(RowFormat, ReadingColumnsFollowTheReadout) {
  const struct {
    Reading reading;
    std::string fromCounts;  // position_counts .. status
  } cases[] = {
      {Good(-5000, 0x0000, 10, 3), "-5000,-5.000,-5.000,0x0000"},
      {Good(12345678, 0x0000, 1, 4), "12345678,1234.5678,1234.5678,0x0000"},
      {Good(123456789, 0x0000, 1, 4), "123456789,12345.6790,12345.6790,0x0000"},
      {Good(5000, 0x0000, 5, 4, 5000), "5000,2.5000,0.0000,0x0000"},          // zeroed here
      {Good(-1, 0xFC00, 25, 3), "-1,-0.003,-0.003,0xFC00"},                  // bits 10..15 change nothing
      {Good(777, 0x0200, 5, 4), "777,0.3885,,0x0200"},                       // no valid data: no readout
      {Good(777, 0x0000, 0, 0), "777,,,0x0000"},                            // resolution not known yet
      {Good(INT32_MIN, 0x13FF, 255, 3, INT32_MAX), "-2147483648,-54760833.000,,0x13FF"},  // eight digits at most
  };
  const RowWriter w({}, kOrigin);
  for (const auto& c : cases) {
    const std::string row = w.Row(c.reading);
    EXPECT_EQ("2026-12-13T09:30:05.123Z,250,reading," + c.fromCounts + ",\r\n", row);
  }
}

TEST(RowFormat, MillimetresEqualTheReadoutWithoutGroupingOrUnit) {
  const FormatSettings english{u",", u"."}, german{u".", u","};
  const std::int32_t positions[] = {0, 1, -1, 5, -5, 49, 123456, -123456, 999999, 12345678, -87654321, INT32_MAX, INT32_MIN};
  const std::int32_t zeros[] = {0, 1, -250000, INT32_MIN};
  const std::uint8_t resolutions[] = {1, 5, 10, 25, 50, 255};
  int compared = 0;
  for (std::int32_t p : positions) {
    for (std::int32_t z : zeros) {
      for (std::uint8_t res : resolutions) {
        const std::uint8_t dec = static_cast<std::uint8_t>(res < 10 ? 4 : 3);
        const std::string ours = MillimetreText(p, z, res, dec);
        EXPECT_EQ(WithoutGroupingAndUnit(Readout(p, z, res, dec, english), ','), ours) << p << " " << z << " " << +res;
        // The regional flavour's readout column against the readout under
        // settings that group with a point and separate decimals with a comma.
        const std::vector<std::string> fields =
            SplitFields(RowWriter({RowFormatKind::CsvRegional, ","}, 0).Row(Good(p, 0, res, dec, z)), ';');
        ASSERT_EQ(8u, fields.size());
        EXPECT_EQ(WithoutGroupingAndUnit(Readout(p, z, res, dec, german), '.'), fields[5]);
        Reading r = Good(p, 0, res, dec, z);
        EXPECT_EQ(Readout(p, z, res, dec, {u"", u"."}), PlainReadoutText(r));
        ++compared;
      }
    }
  }
  EXPECT_EQ(13 * 4 * 6, compared);
}

TEST(RowFormat, RegionalFlavourUsesSemicolonsAndTheDecimalComma) {
  Reading connected = OfKind(ReadingKind::Connected);
  connected.connection = {7, 230400, kLayoutOld, {}};
  const struct {
    Reading reading;
    std::string line;
  } cases[] = {
      {Good(12345678, 0x0100, 1, 4, 1), "reading;12345678;1234,5678;1234,5677;0x0100;\r\n"},
      {Good(-5000, 0x0000, 10, 3), "reading;-5000;-5,000;-5,000;0x0000;\r\n"},
      {connected, "connected;;;;;\"port=COM7;baud=230400;firmware=old;identification=failed\"\r\n"},
      {StoppedReading("said \"stop\", twice", {kWall, kOrigin + 250}), "stopped;;;;;\"said \"\"stop\"\", twice\"\r\n"},
  };
  const RowWriter w({RowFormatKind::CsvRegional, ","}, kOrigin);
  EXPECT_EQ("time_utc;elapsed_ms;event;position_counts;position_mm;readout_mm;status;detail\r\n", w.Header());
  for (const auto& c : cases) EXPECT_EQ("2026-12-13T09:30:05.123Z;250;" + c.line, w.Row(c.reading));

  // Against the readout under regional settings with a point for grouping.
  const FormatSettings german{u".", u","};
  for (std::int32_t p : {123456789, -42, 7}) {
    const std::string row = w.Row(Good(p, 0, 1, 4));
    const std::string mm = WithoutGroupingAndUnit(Readout(p, 0, 1, 4, german), '.');
    EXPECT_NE(std::string::npos, row.find(";" + mm + ";" + mm + ";")) << row;
  }
}

TEST(RowFormat, CsvQuotesOnlyWhatNeedsIt) {
  const struct {
    std::string reason, field;
  } cases[] = {
      {"plain words", "plain words"},
      {"a;b", "a;b"},  // the comma flavour leaves a semicolon alone
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},  // stays valid UTF-8
      {"", ""},
  };
  const RowWriter w({}, kOrigin);
  for (const auto& c : cases) {
    EXPECT_EQ("2026-12-13T09:30:05.123Z,250,stopped,,,,," + c.field + "\r\n",
              w.Row(StoppedReading(c.reason, {kWall, kOrigin + 250})));
  }
}

TEST(RowFormat, ConnectionDetail) {
  const Identification full{true, "TX48ABS", "000123", "SH0500", 4, 8, 1, 1234, 3, 5};
  Identification odd = full;
  odd.type = std::string("\x00\x0a;=\\\xffT", 7);
  odd.serial = "A B\x7f";
  odd.shaft = "";
  odd.firmwareSvn = 4294967295u;
  const struct {
    ConnectionInfo c;
    std::string detail;
  } cases[] = {
      {{3, 115200, kLayout48, full},
       "port=COM3;baud=115200;firmware=48;type=TX48ABS;serial=000123;firmware_version=4.8.1.1234;asic=3;shaft=SH0500;"
       "resolution=5"},
      {{12, 1000000, kLayout46, full},
       "port=COM12;baud=1000000;firmware=46;type=TX48ABS;serial=000123;firmware_version=4.8.1.1234;asic=3;"
       "shaft=SH0500;resolution=5"},
      {{1, 128000, kLayoutOld, full},  // the old layout carries no type
       "port=COM1;baud=128000;firmware=old;serial=000123;firmware_version=4.8.1.1234;asic=3;shaft=SH0500;resolution=5"},
      {{255, 230400, kLayout48, odd},
       "port=COM255;baud=230400;firmware=48;type=\\x00\\x0A\\x3B\\x3D\\x5C\\xFFT;serial=A B\\x7F;"
       "firmware_version=4.8.1.4294967295;asic=3;shaft=;resolution=5"},
      {{3, 230400, kLayout46, {}}, "port=COM3;baud=230400;firmware=46;identification=failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.detail, ConnectionDetail(c.c));
}

TEST(RowFormat, ConnectedReadingTakesTheDecodedIdentification) {
  // A "48 and newer" reply with a non-ASCII serial byte, decoded as on connect.
  std::string reply = std::string("TX48ABS") + "00\x80\x9d" "23" + "xx" + "\x04\x08\x01" + std::string("\x00\x00\x04\xd2", 4) +
                      "\x03\x05" + "SH0500";
  ASSERT_EQ(30u, reply.size());
  EncoderState s;
  DecodeIdentification(reply, kLayout48, s);
  const Reading r = ConnectedReading(s, 4, 256000, kLayout48, true, {kWall, kOrigin});
  EXPECT_EQ(ReadingKind::Connected, r.kind);
  EXPECT_EQ("port=COM4;baud=256000;firmware=48;type=TX48ABS;serial=00\\x80\\x9D23;firmware_version=4.8.1.1234;asic=3;"
            "shaft=SH0500;resolution=5",
            ConnectionDetail(r.connection));
  // Without an answer the fields the state still holds are not reported.
  EXPECT_EQ("port=COM4;baud=256000;firmware=48;identification=failed",
            ConnectionDetail(ConnectedReading(s, 4, 256000, kLayout48, false, {}).connection));
}

TEST(RowFormat, JsonLines) {
  Reading connected = OfKind(ReadingKind::Connected);
  connected.connection = {3, 115200, kLayoutOld, {}};
  const std::string t = "{\"time_utc\":\"2026-12-13T09:30:05.123Z\",\"elapsed_ms\":250,";
  const struct {
    Reading reading;
    std::string line;
  } cases[] = {
      {Good(-123456, 0x0100, 1, 4, 1),
       t + "\"event\":\"reading\",\"position_counts\":-123456,\"position_mm\":-12.3456,\"readout_mm\":-12.3457,"
           "\"status\":\"0x0100\",\"detail\":null}\n"},
      {Good(5, 0x0200, 0, 0),
       t + "\"event\":\"reading\",\"position_counts\":5,\"position_mm\":null,\"readout_mm\":null,"
           "\"status\":\"0x0200\",\"detail\":null}\n"},
      {OfKind(ReadingKind::LinkLost),
       t + "\"event\":\"link_lost\",\"position_counts\":null,\"position_mm\":null,\"readout_mm\":null,"
           "\"status\":null,\"detail\":null}\n"},
      {connected,
       t + "\"event\":\"connected\",\"position_counts\":null,\"position_mm\":null,\"readout_mm\":null,"
           "\"status\":null,\"detail\":\"port=COM3;baud=115200;firmware=old;identification=failed\"}\n"},
      {StoppedReading("a \"b\" \\ c\n\x01", {kWall, kOrigin + 250}),
       t + "\"event\":\"stopped\",\"position_counts\":null,\"position_mm\":null,\"readout_mm\":null,"
           "\"status\":null,\"detail\":\"a \\\"b\\\" \\\\ c\\u000a\\u0001\"}\n"},
  };
  const RowWriter w({RowFormatKind::JsonLines, ","}, kOrigin);
  EXPECT_EQ("", w.Header());
  for (const auto& c : cases) EXPECT_EQ(c.line, w.Row(c.reading));
}

TEST(RowFormat, TimeInUtcWithMilliseconds) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1709251199999, "2024-02-29T23:59:59.999Z"},
      {kWall, "2026-12-13T09:30:05.123Z"},
      {4102444800000, "2100-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, FormatTimeUtc(c.ms)) << c.ms;
}

TEST(Readings, AnsiRoundTripAndTickUnwrapping) {
  ByteString all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(all, TextToAnsi(AnsiToText(all)));
  EXPECT_EQ("?", TextToAnsi(u"\u4e00"));

  TickUnwrapper u;
  const struct {
    std::uint32_t tick;
    std::int64_t unwrapped;
  } steps[] = {{0xFFFFFF00u, 0}, {0xFFFFFFFFu, 0xFF}, {0x00000010u, 0x110}, {0x00000010u, 0x110}, {0x80000000u, 0x80000100}};
  for (const auto& s : steps) EXPECT_EQ(s.unwrapped, u.Unwrap(s.tick));
}

struct Collect : ReadingListener {
  explicit Collect(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void OnReading(const Reading& r) override { log.push_back(name + ":" + std::string(ReadingKindName(r.kind))); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(Readings, ListenersAndTheIdleStream) {
  int built = 0;
  const auto make = [&] {
    ++built;
    return OfKind(ReadingKind::CommError);
  };
  NotifyReading(nullptr, make);
  EXPECT_EQ(0, built);

  std::vector<std::string> log;
  Collect a(log, "a"), b(log, "b");
  ReadingFanOut fan;
  fan.Add(&a);
  fan.Add(&b);
  fan.Add(&a);  // once only
  NotifyReading(&fan, make);
  fan.Remove(&a);
  NotifyReading(&fan, [] { return StoppedReading("x", {}); });
  EXPECT_EQ(1, built);
  EXPECT_EQ((std::vector<std::string>{"a:comm_error", "b:comm_error", "b:stopped"}), log);
}

TEST(Readings, FromStateTakesWhatTheReadoutUses) {
  EncoderState s;
  s.Abs_Pozicija_Glavna = -77;
  s.Enkoder_Status = 0x1234;
  s.Nicla = 12;
  s.resolucija_prebrana = 50;
  s.decimalk = 3;
  const Reading r = ReadingFromState(ReadingKind::ZeroSet, s, {kWall, 9});
  EXPECT_EQ(ReadingKind::ZeroSet, r.kind);
  EXPECT_EQ(-77, r.position);
  EXPECT_EQ(0x1234, r.status);
  EXPECT_EQ(12, r.zero);
  EXPECT_EQ(50, r.resolution);
  EXPECT_EQ(3, r.decimals);
  EXPECT_EQ(kWall, r.time.wallMs);
  EXPECT_EQ(9, r.time.monotonicMs);
}

}  // namespace
}  // namespace tarvex
