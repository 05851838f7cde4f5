// The recording sink: when rows reach the system, how a recording ends, and
// what a failed write leaves behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readings/recorder.h"

namespace tarvex {
namespace {

// Fixed time source: tests move only mono between readings, so every row shares one wall-clock
// timestamp and elapsed_ms is mono minus its value when the Recorder was built, e.g. 10100 - 10000
// = 100 in the stop test.
struct FakeClock : ReadingClock {
  std::int64_t wall = 1797154205123, mono = 10000;
  std::int64_t WallMs() override { return wall; }
  std::int64_t MonotonicMs() override { return mono; }
};

// What reached the "system", call by call.
struct FileLog {
  // One entry per successful Write call, so its size counts trips to the system rather than rows;
  // a failed write adds nothing.
  std::vector<std::string> writes;
  int syncs = 0;
  int closes = 0;
  std::string all() const {
    std::string s;
    for (const auto& w : writes) s += w;
    return s;
  }
};

// The Recorder owns and destroys the file, so what it did is kept in a FileLog the test holds;
// failWritesFrom is the zero-based write call from which every Write fails, and -1 means never.
struct FakeFile : RecordFile {
  FakeFile(FileLog& log, std::int64_t size = 0, bool lineBreak = true, bool interactive = false)
      : log(log), size(size), lineBreak(lineBreak), interactive(interactive) {}
  bool Write(std::string_view data, std::string& reason) override {
    // With failWritesFrom 1 the header (entry 0) goes through and each later call fails, because a
    // failed call does not grow log.writes.
    if (failWritesFrom >= 0 && static_cast<int>(log.writes.size()) >= failWritesFrom) {
      reason = "No space left on device";
      return false;
    }
    log.writes.emplace_back(data);
    return true;
  }
  // Counted even when it fails, so a test can tell a failed sync from one never tried.
  bool Sync(std::string& reason) override {
    ++log.syncs;
    if (failSync) reason = "Input/output error";
    return !failSync;
  }
  bool Close(std::string&) override {
    ++log.closes;
    return true;
  }
  bool Interactive() const override { return interactive; }
  std::int64_t InitialSize() const override { return size; }
  bool EndsWithLineBreak() const override { return lineBreak; }

  FileLog& log;
  std::int64_t size;
  bool lineBreak, interactive;
  int failWritesFrom = -1;
  bool failSync = false;
};

// With resolution 5 and 4 decimals, the rows expected below show -4 counts as -0.0020 mm and 1
// count as 0.0005 mm.
Reading At(FakeClock& clock, std::int64_t mono, std::int32_t position = 100) {
  clock.mono = mono;
  Reading r;
  r.time = clock.Now();
  r.position = position;
  r.resolution = 5;
  r.decimals = 4;
  return r;
}

constexpr const char* kHeader = "time_utc,elapsed_ms,event,position_counts,position_mm,readout_mm,status,detail\r\n";

TEST(Recorder, RowsReachTheSystemWithinASecond) {
  FakeClock clock;
  FileLog log;
  Recorder rec(std::make_unique<FakeFile>(log), "rec.csv", {}, clock);
  ASSERT_FALSE(rec.failed());
  ASSERT_EQ(1u, log.writes.size());  // the header, at once
  EXPECT_EQ(kHeader, log.writes[0]);
  EXPECT_FALSE(rec.NextFlushDue());

  // Time since the last write, in ms, for each row, and whether it goes out then.
  const struct {
    std::int64_t mono;
    std::size_t writesAfter;
  } steps[] = {{10019, 1}, {10500, 1}, {10999, 1}, {11000, 2}, {11019, 2}, {11999, 2}, {12000, 3}};
  for (const auto& s : steps) {
    rec.OnReading(At(clock, s.mono));
    EXPECT_EQ(s.writesAfter, log.writes.size()) << s.mono;
  }
  EXPECT_EQ(4, std::count(log.writes[1].begin(), log.writes[1].end(), '\n'));  // 10019..11000
  // This row waits; the next flush falls due 1000 ms after the write at 12000.
  rec.OnReading(At(clock, 12100));
  ASSERT_TRUE(rec.NextFlushDue());
  EXPECT_EQ(13000, *rec.NextFlushDue());
  // FlushIfDue takes a monotonic time and writes only once it reaches the due time, so 12999 does
  // nothing and 13000 sends the row.
  rec.FlushIfDue(12999);
  EXPECT_EQ(3u, log.writes.size());
  rec.FlushIfDue(13000);
  EXPECT_EQ(4u, log.writes.size());
  EXPECT_FALSE(rec.NextFlushDue());

  // The timer's hook writes whatever waits, however recent.
  rec.OnReading(At(clock, 13001));
  rec.Flush();
  EXPECT_EQ(5u, log.writes.size());
  // None of these writes synced; the sync comes with Stop, as the next test shows.
  EXPECT_EQ(0, log.syncs);
  // Seven rows from the steps plus those at 12100 and 13001; the header is not a row.
  EXPECT_EQ(9, rec.rows());
}

TEST(Recorder, StopWritesAStoppedRowSyncsAndCloses) {
  FakeClock clock;
  FileLog log;
  {
    Recorder rec(std::make_unique<FakeFile>(log), "rec.csv", {}, clock);
    rec.OnReading(At(clock, 10100, -4));
    clock.mono = 10200;
    // Stop writes a stopped row carrying the given detail, then syncs and closes; the exact log
    // below shows that a second Stop adds no row, sync or close, yet still returns true.
    EXPECT_TRUE(rec.Stop("interrupted"));
    EXPECT_FALSE(rec.running());
    EXPECT_TRUE(rec.Stop("again"));  // nothing more
  }
  EXPECT_EQ(std::string(kHeader) +
                "2026-12-13T09:30:05.123Z,100,reading,-4,-0.0020,-0.0020,0x0000,\r\n"
                "2026-12-13T09:30:05.123Z,200,stopped,,,,,interrupted\r\n",
            log.all());
  EXPECT_EQ(1, log.syncs);
  EXPECT_EQ(1, log.closes);

  // Leaving without a stop is a stop too.
  FileLog exitLog;
  { Recorder rec(std::make_unique<FakeFile>(exitLog), "rec.jsonl", {RowFormatKind::JsonLines, ","}, clock); }
  EXPECT_NE(std::string::npos, exitLog.all().find("\"event\":\"stopped\""));
  EXPECT_NE(std::string::npos, exitLog.all().find("\"detail\":\"exit\"}\n"));
  EXPECT_EQ(1, exitLog.syncs);
}

TEST(Recorder, AFailedWriteStopsTheRecordingAndSaysWhy) {
  struct Case {
    int failWritesFrom;  // write call that fails first
    bool failSync;
    std::string expected;
    std::size_t linesKept;  // whole lines in the file afterwards
  } cases[] = {
      {0, false, "cannot write /media/usb/rec.csv: No space left on device", 0},  // not even the header
      {1, false, "cannot write /media/usb/rec.csv: No space left on device", 1},  // the rows
      {-1, true, "cannot write /media/usb/rec.csv: Input/output error", 6},     // at the sync
  };
  // Traces: writes failing from 0 lose the header inside the constructor, before any handler is
  // set, so nothing is reported; failing from 1, the first row's flush at 11000 fails and later
  // rows are dropped; with a failing sync every write lands (header, four rows, stopped row: six
  // lines) yet Stop returns false.
  for (const auto& c : cases) {
    FakeClock clock;
    FileLog log;
    auto file = std::make_unique<FakeFile>(log);
    file->failWritesFrom = c.failWritesFrom;
    file->failSync = c.failSync;
    Recorder rec(std::move(file), "/media/usb/rec.csv", {}, clock);
    std::vector<std::string> reported;
    rec.SetFailureHandler([&](const std::string& m) { reported.push_back(m); });
    rec.OnReading(At(clock, 11000));
    rec.OnReading(At(clock, 11500));
    rec.OnReading(At(clock, 12500));
    rec.OnReading(At(clock, 13600));  // ignored once failed
    const bool stopped = rec.Stop("done");
    EXPECT_FALSE(stopped) << c.expected;
    EXPECT_TRUE(rec.failed());
    EXPECT_EQ(c.expected, rec.failure());
    EXPECT_FALSE(rec.running());
    // The handler hears of it once, unless it failed before one was set.
    EXPECT_EQ(c.failWritesFrom == 0 ? 0u : 1u, reported.size());
    const std::string all = log.all();
    EXPECT_EQ(c.linesKept, static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'))) << c.expected;
    // Each write the fake accepts holds whole lines, so the file never ends mid-line.
    EXPECT_TRUE(all.empty() || all.back() == '\n');
    EXPECT_EQ(1, log.closes);
  }
}

TEST(Recorder, ContinuesAnExistingFile) {
  const struct {
    std::int64_t size;
    bool lineBreak;
    RowFormatKind kind;
    std::string firstWrite;
  } cases[] = {
      {0, true, RowFormatKind::Csv, kHeader},
      {500, true, RowFormatKind::Csv, ""},  // no second header
      {500, false, RowFormatKind::Csv, "\r\n"},  // a torn last line is ended first
      {500, false, RowFormatKind::JsonLines, "\n"},
      {0, true, RowFormatKind::JsonLines, ""},
  };
  // A non-empty file that ends in a line break gets nothing at start; one torn mid-line gets the
  // format's line end first; an empty JSON Lines file gets no header.
  for (const auto& c : cases) {
    FakeClock clock;
    FileLog log;
    Recorder rec(std::make_unique<FakeFile>(log, c.size, c.lineBreak), "rec", {c.kind, ","}, clock);
    EXPECT_EQ(c.firstWrite.empty() ? 0u : 1u, log.writes.size());
    if (!c.firstWrite.empty() && !log.writes.empty()) {
      EXPECT_EQ(c.firstWrite, log.writes[0]);
    }
  }
}

TEST(Recorder, ATerminalGetsEveryRowAtOnce) {
  FakeClock clock;
  FileLog log;
  // Interactive output skips buffering, so after the i-th reading there are the header plus i row
  // writes.
  Recorder rec(std::make_unique<FakeFile>(log, 0, true, true), "standard output", {}, clock);
  for (int i = 1; i <= 3; ++i) {
    rec.OnReading(At(clock, 10000 + i));
    EXPECT_EQ(static_cast<std::size_t>(1 + i), log.writes.size());
  }
}

TEST(Recorder, RealFileAppendsAndKeepsWhatWasThere) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "tarvex-recorder-test.csv";
  std::filesystem::remove(path);
  FakeClock clock;
  // Each run appends to the same file, and the second finds it non-empty and ending in a line
  // break, so it writes no second header. Elapsed is 0 in run 0 and 1 in run 1, because run 1's
  // Recorder is built with mono still at 10000 from run 0's reading, and its row comes at 10001.
  for (int run = 0; run < 2; ++run) {
    std::string reason;
    auto file = OpenRecordFile(path.string(), reason);
    ASSERT_TRUE(file) << reason;
    Recorder rec(std::move(file), path.string(), {}, clock);
    rec.OnReading(At(clock, 10000 + run, run));
    EXPECT_TRUE(rec.Stop("run " + std::to_string(run)));
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(std::string(kHeader) +
                "2026-12-13T09:30:05.123Z,0,reading,0,0.0000,0.0000,0x0000,\r\n"
                "2026-12-13T09:30:05.123Z,0,stopped,,,,,run 0\r\n"
                "2026-12-13T09:30:05.123Z,1,reading,1,0.0005,0.0005,0x0000,\r\n"
                "2026-12-13T09:30:05.123Z,1,stopped,,,,,run 1\r\n",
            content.str());
  in.close();
  std::filesystem::remove(path);

  std::string reason;
  // A path inside folders that do not exist fails to open and fills in a reason.
  EXPECT_FALSE(OpenRecordFile((path / "no" / "such" / "folder.csv").string(), reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace tarvex
