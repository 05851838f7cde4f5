// Reading a monitor recording back and the replay's timing, without a pty.

#include "tools/encoder_sim/replay.h"

#include <gtest/gtest.h>

#include "core/protocol.h"
#include "core/text.h"

namespace tarvex::sim {
namespace {

constexpr const char* kHeader = "time_utc,elapsed_ms,event,position_counts,position_mm,readout_mm,status,detail";
// Detail text of a connected row for the 48 layout. Rows quote it wherever the file's delimiter
// could split it, as in the semicolon flavour.
constexpr const char* kConnected48 =
    "port=COM3;baud=115200;firmware=48;type=TX48ABS;serial=000123;firmware_version=4.8.1.1234;asic=3;shaft=SH0500;"
    "resolution=5";

std::string Csv(const std::vector<std::string>& rows, const std::string& end = "\r\n") {
  std::string text = std::string(kHeader) + end;
  for (const auto& r : rows) text += r + end;
  return text;
}

// EXPECT_TRUE rather than ASSERT, so a parse failure is reported with its line and message and
// whatever rows were filled still come back. The caller's own size and field checks then fail too.
std::vector<RecordedRow> Parse(const std::string& text) {
  std::vector<RecordedRow> rows;
  RecordingError error;
  EXPECT_TRUE(ParseRecording(text, rows, error)) << "line " << error.line << ": " << error.message;
  return rows;
}

// The same three rows are written three ways: comma and CRLF with a doubled quote and a CRLF
// inside a quoted field; a UTF-8 BOM, LF endings and a blank line between rows; semicolons with
// decimal commas, an upper-case "0X" status, a quoted ';' and no ending after the last row.
TEST(Recording, EveryFlavourOfTheSameFileReadsAlike) {
  const std::string semicolonHeader = "time_utc;elapsed_ms;event;position_counts;position_mm;readout_mm;status;detail";
  const std::string flavours[] = {
      Csv({std::string("2026-12-13T09:30:05.123Z,0,connected,,,,,\"") + kConnected48 + "\"",
           "2026-12-13T09:30:05.143Z,20,reading,-2469,\"-1,2345\",-1.2345,0x0200,",
           "2026-12-13T09:30:06.000Z,877,stopped,,,,,\"user \"\"quit\"\",\r\nthen left\""}),
      "\xEF\xBB\xBF" + Csv({std::string("t,0,connected,,,,,\"") + kConnected48 + "\"", "t,20,reading,-2469,,,0x0200,",
                            "", "t,877,stopped,,,,,"},
                           "\n"),
      semicolonHeader + "\r\nt;0;connected;;;;;\"" + kConnected48 +
          "\"\r\nt;20;reading;-2469;-1,2345;-1,2345;0X0200;\r\n" + "t;877;stopped;;;;;\"a;b\"",
  };
  for (const auto& text : flavours) {
    const auto rows = Parse(text);
    // The blank line in the second flavour must not become a row.
    ASSERT_EQ(3u, rows.size()) << text;
    EXPECT_EQ(RecordedEvent::Connected, rows[0].event);
    EXPECT_TRUE(rows[0].identification.has_value());
    EXPECT_EQ(RecordedEvent::Reading, rows[1].event);
    EXPECT_EQ(20, rows[1].elapsedMs);
    // Only the counts are compared. The millimetre columns are empty in one flavour and use a
    // decimal comma in another, so the reading rests on position_counts.
    EXPECT_EQ(-2469, rows[1].position);
    EXPECT_EQ(0x0200, rows[1].status);
    EXPECT_EQ(RecordedEvent::Stopped, rows[2].event);
    EXPECT_EQ(877, rows[2].elapsedMs);
    // Rows other than readings leave position_counts empty, so the parsed position stays unset.
    EXPECT_FALSE(rows[2].position.has_value());
  }
}

// The key=value detail of a connected row is turned back into raw identification bytes.
// DecodeIdentification must read those bytes into the same fields the encoder reported. The cases
// cover padding to field width with spaces, \xNN escapes, unknown keys that are ignored, and UTF-8
// text mapped onto code-page bytes.
TEST(Recording, IdentificationComesBackAsTheEncoderSentIt) {
  const struct {
    std::string detail;
    int layout;
    ByteString type, shaft;
    Text serial;
    int major, minor;
    std::uint32_t svn;
    int asic, resolution;
  } cases[] = {
      {kConnected48, kLayout48, "TX48ABS", "SH0500", u"000123", 4, 8, 1234, 3, 5},
      {"firmware=old;serial=A\\x01B;firmware_version=4;asic=7;shaft=SH07;resolution=10;colour=red", kLayoutOld, "",
       "SH07  ",
       u"A\x01"
       u"B   ",
       4, 0, 0, 7, 10},
      // Characters of the code page stand for their bytes: é is 0xE9, € is 0x80.
      {"port=COM1;baud=9600;firmware=46;type=QR\\x00\\xff;serial=\xC3\xA9\xE2\x82\xAC;firmware_version=6.0.0.0;"
       "asic=0;shaft=\\x3b;resolution=255",
       kLayout46, ByteString("QR\0\xff   ", 7), ";     ", AnsiToText("\xE9\x80    "), 6, 0, 0, 0, 255},
  };
  for (const auto& c : cases) {
    // The detail is quoted because in these rows it holds ';' and escapes.
    const auto rows = Parse(Csv({"t,0,connected,,,,,\"" + c.detail + "\""}));
    ASSERT_EQ(1u, rows.size());
    ASSERT_TRUE(rows[0].identification.has_value()) << c.detail;
    EncoderState s;
    DecodeIdentification(*rows[0].identification, c.layout, s);
    // Indexed by the layout value, so this only works while the three layout constants are 0, 1
    // and 2. The raw block always has its layout's full length, however few keys the detail gave.
    const std::size_t fullLength[] = {17, 24, 30};
    EXPECT_EQ(fullLength[c.layout], rows[0].identification->size());
    EXPECT_EQ(c.type, s.tip_enkoderja) << c.detail;
    EXPECT_EQ(c.serial, s.serijska_st_glave) << c.detail;
    EXPECT_EQ(c.shaft, s.oznaka_PN_kode) << c.detail;
    EXPECT_EQ(c.major, s.FirmwareVerzijaMajor);
    EXPECT_EQ(c.minor, s.FirmwareVerzijaMinor);
    EXPECT_EQ(c.svn, s.FirmwareVerzijaSVN);
    EXPECT_EQ(c.asic, s.oznaka_asica);
    EXPECT_EQ(c.resolution, s.resolucija_prebrana);
  }
  // A connection whose identification failed keeps the row, but carries no identification bytes;
  // an unquoted detail is fine in a comma file.
  const auto failed = Parse(Csv({"t,0,connected,,,,,port=COM3;baud=115200;firmware=48;identification=failed"}));
  EXPECT_FALSE(failed.at(0).identification.has_value());
}

// Line numbers count physical lines from the header as 1, so a quoted field spanning two lines
// pushes later errors down by one. A bad field is reported on the line where its row starts.
// Refused values include: a lone CR; elapsed_ms that is negative, not a number or going backwards;
// positions beyond int32 or with a fraction; a status not written as 0x with exactly four hex
// digits; a reading with no position; and connected details missing keys or with out-of-range
// fields.
TEST(Recording, BadFilesNameTheLineAndTheFault) {
  const struct {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"time_utc elapsed_ms\r\n", 1, "no ',' or ';'"},
      {"time_utc,elapsed,event\r\n", 1, "column 2"},
      {Csv({}), 2, "no rows"},
      {Csv({"t,0,reading,1,,,0x0000,", "t,1,reading,1,,0x0000,"}), 3, "7 fields"},
      {Csv({"t,0,stopped,,,,,\"never closed", "t,1,reading,1,,,0x0000,"}), 2, "never closed"},
      {Csv({"t,0,stopped,,,,,\"a\"b"}), 2, "after a closing quote"},
      {Csv({"t,0,stopped,,,,,a\"b"}), 2, "a quote inside"},
      {kHeader + std::string("\rt,0,stopped,,,,,\r\n"), 1, "carriage return"},
      {Csv({"t,0,reading,1,,,0x0000,", "t,12a,reading,1,,,0x0000,"}), 3, "elapsed_ms '12a'"},
      {Csv({"t,-5,reading,1,,,0x0000,"}), 2, "elapsed_ms '-5'"},
      {Csv({"t,50,reading,1,,,0x0000,", "t,\"multi\r\nline\",stopped,,,,,", "t,49,reading,1,,,0x0000,"}), 3,
       "elapsed_ms"},
      {Csv({"t,50,reading,1,,,0x0000,", "t,60,stopped,,,,,\"two\r\nlines\"", "t,49,reading,1,,,0x0000,"}), 5, "before"},
      {Csv({"t,0,moved,1,,,0x0000,"}), 2, "unknown event 'moved'"},
      {Csv({"t,0,reading,2147483648,,,0x0000,"}), 2, "position_counts"},
      {Csv({"t,0,reading,1.5,,,0x0000,"}), 2, "position_counts"},
      {Csv({"t,0,reading,1,,,0x12G4,"}), 2, "status '0x12G4'"},
      {Csv({"t,0,reading,1,,,0200,"}), 2, "status"},
      {Csv({"t,0,reading,1,,,0x10000,"}), 2, "status"},
      {Csv({"t,0,reading,1,,,0x200,"}), 2, "status"},
      {Csv({"t,0,reading,,,,0x0000,"}), 2, "reading without"},
      {Csv({"t,0,comm_error,,,,,", "t,5,connected,,,,,firmware=48;type=T;asic=1"}), 3, "lacks serial="},
      {Csv({"t,0,connected,,,,,firmware=47;identification=ok"}), 2, "firmware='47'"},
      {Csv({"t,0,connected,,,,,firmware=46;type=TOOLONG8;serial=1;shaft=;asic=1;resolution=5;firmware_version=4"}), 2,
       "type='TOOLONG8'"},
      {Csv({"t,0,connected,,,,,firmware=old;serial=1;shaft=;asic=256;resolution=5;firmware_version=4"}), 2, "asic"},
      {Csv({"t,0,connected,,,,,firmware=old;serial=\xE4\xB8\xAD;shaft=;asic=1;resolution=5;firmware_version=4"}), 2,
       "serial"},
      {Csv({"t,0,connected,,,,,port=COM3;baud"}), 2, "'baud' is not key=value"},
  };
  for (const auto& c : cases) {
    std::vector<RecordedRow> rows;
    RecordingError error;
    EXPECT_FALSE(ParseRecording(c.text, rows, error)) << c.text;
    // The message is also streamed so a wrong line number shows which fault was found instead.
    EXPECT_EQ(c.line, error.line) << c.text << "\n" << error.message;
    EXPECT_NE(std::string::npos, error.message.find(c.message)) << error.message;
  }
}

// What the schedule should answer `ms` after the first row. The position is kept signed and
// compared by its 32-bit pattern, since the schedule reports it unsigned.
struct Expected {
  std::uint64_t ms;
  ReplyKind kind;
  std::int32_t position;
  std::uint16_t status;
  bool identifies;
};

// A zero_set row leaves the answer unchanged. A comm_error spoils the reply, keeping the last
// position unless it brings its own (42). link_lost silences both answers. A reconnect without
// identification answers positions again but no identification. The reading after the stop at 2600
// is never reached.
TEST(ReplaySchedule, AnswersAsTheRowInForceAtEachTime) {
  // Counted from the first row's 1000 ms; every row holds until the next.
  const auto rows = Parse(Csv({
      std::string("t,1000,connected,,,,,\"") + kConnected48 + "\"",
      "t,1000,reading,100,,,0x0000,",
      "t,1300,reading,-200,,,0x0200,",
      "t,1600,zero_set,,,,,",
      "t,1700,comm_error,,,,,",
      "t,1800,comm_error,42,,,0x0001,",
      "t,1900,link_lost,,,,,",
      "t,2200,connected,,,,,port=COM3;baud=9600;firmware=48;identification=failed",
      "t,2300,reading,500,,,0x0100,",
      "t,2600,stopped,,,,,user",
      "t,2700,reading,999,,,0x0000,",
  }));
  // Each row's time is its elapsed_ms minus 1000, so the reading at 1300 takes over at 300 and the
  // link loss at 1900 takes over at 900.
  const Expected throughout[] = {
      {0, ReplyKind::Good, 100, 0, true},
      {299, ReplyKind::Good, 100, 0, true},
      {300, ReplyKind::Good, -200, 0x0200, true},
      {650, ReplyKind::Good, -200, 0x0200, true},
      {700, ReplyKind::Spoiled, -200, 0x0200, true},
      {850, ReplyKind::Spoiled, 42, 0x0001, true},
      {900, ReplyKind::None, 0, 0, false},
      {1199, ReplyKind::None, 0, 0, false},
      {1200, ReplyKind::Good, -200, 0x0200, false},
      {1300, ReplyKind::Good, 500, 0x0100, false},
  };
  // Past the end a single run keeps answering with the last row before the stop, however late it
  // is asked.
  const Expected onceEnded[] = {{1600, ReplyKind::Good, 500, 0x0100, false},
                                {99999, ReplyKind::Good, 500, 0x0100, false}};
  // Looping takes the time modulo the length 1600: 1900 maps to 300 and gives -200, and 5700 maps
  // to 900, inside the link loss.
  const Expected looped[] = {{1600, ReplyKind::Good, 100, 0, true},
                             {1600 + 300, ReplyKind::Good, -200, 0x0200, true},
                             {3 * 1600 + 900, ReplyKind::None, 0, 0, false}};
  auto check = [](const ReplaySchedule& s, const Expected& e, const char* which) {
    const ScheduledReply r = s.Position(e.ms);
    EXPECT_EQ(e.kind, r.kind) << which << " at " << e.ms;
    if (e.kind != ReplyKind::None) {
      // Positions and statuses only mean something when a reply is sent; identification is checked
      // in every case.
      EXPECT_EQ(static_cast<std::uint32_t>(e.position), r.position) << which << " at " << e.ms;
      EXPECT_EQ(e.status, r.status) << which << " at " << e.ms;
    }
    EXPECT_EQ(e.identifies, s.Identification(e.ms) != nullptr) << which << " at " << e.ms;
  };
  const ReplaySchedule once(rows, false), loop(rows, true);
  // The stop at 2600 less the first row's 1000.
  EXPECT_EQ(1600u, once.LengthMs());
  for (const auto& e : throughout) {
    check(once, e, "once");
    check(loop, e, "looping");
  }
  for (const auto& e : onceEnded) check(once, e, "once");
  for (const auto& e : looped) check(loop, e, "looping");
  // The identification handed out is the bytes parsed from the first connected row.
  EXPECT_EQ(*rows[0].identification, *once.Identification(0));
}

TEST(ReplaySchedule, RecordingsWithoutReadingsOrStop) {
  // Times are counted from 5 here, so the loss falls at 395 and the stop, which ends the
  // recording, at 795.
  const auto noReading = Parse(
      Csv({std::string("t,5,connected,,,,,\"") + kConnected48 + "\"", "t,400,link_lost,,,,,", "t,800,stopped,,,,,"}));
  // With no stop, the length is the last row's time, 100 ms.
  const auto noConnect = Parse(Csv({"t,0,reading,7,,,0x0300,", "t,100,reading,8,,,0x0000,"}));
  for (const bool loop : {false, true}) {
    const ReplaySchedule idOnly(noReading, loop);
    EXPECT_EQ(ReplyKind::None, idOnly.Position(0).kind);
    EXPECT_NE(nullptr, idOnly.Identification(0));
    EXPECT_EQ(nullptr, idOnly.Identification(600));  // the link was lost: nothing answers
    EXPECT_EQ(ReplyKind::None, idOnly.Position(900).kind);
    // Both modes give an identification again at 900, past the 795 length; looping maps 900 to
    // 105, before the loss.
    EXPECT_NE(nullptr, idOnly.Identification(900));
    const ReplaySchedule positionsOnly(noConnect, loop);
    EXPECT_EQ(nullptr, positionsOnly.Identification(0));
    EXPECT_EQ(7u, positionsOnly.Position(50).position);
    // Without a stop the last row ends the recording: looping never
    // reaches it, a single run keeps it.
    EXPECT_EQ(loop ? 7u : 8u, positionsOnly.Position(100).position);
    EXPECT_EQ(loop ? 7u : 8u, positionsOnly.Position(150).position);
  }
}

}  // namespace
}  // namespace tarvex::sim
