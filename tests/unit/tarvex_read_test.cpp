// The console reader's options and its session against a scripted port.

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/poll_interval.h"
#include "monitor/refresh_rate.h"
#include "read_options.h"
#include "read_session.h"
#include "readings/row_format.h"
#include "unit/scripted_link.h"

namespace tarvex::read {
namespace {

// The defaults are COM unset, baud index 2, rate 10, layout 2 and CSV. Baud accepts a letter code
// or a listed rate ("a" gives index 0; "F" and 1000000 both give 5). Firmware "old" gives 0 and
// "46" gives 1. --once implies a count of 1. A duration of 2.5 s becomes 2500 ms. Usage errors
// exit with 2 and fill err.
TEST(ReadOptions, Parse) {
  struct Case {
    std::vector<std::string> args;
    bool run;
    int exitCode;
    std::string check;  // fields of the result, see Describe()
  };
  // Packs every parsed field into one line, so each case is checked with a single comparison;
  // unset optionals print as "-".
  const auto describe = [](const Options& o) {
    return "port=" + (o.port ? std::to_string(*o.port) : std::string("-")) + " baud=" + std::to_string(o.baudIndex) +
           " rate=" + std::to_string(o.rate) + " fw=" + std::to_string(o.layout) + " echo=" + std::to_string(o.echo) +
           " count=" + (o.count ? std::to_string(*o.count) : std::string("-")) +
           " ms=" + (o.durationMs ? std::to_string(*o.durationMs) : std::string("-")) + " out=" + o.output +
           " fmt=" + std::to_string(static_cast<int>(o.format)) + " once=" + std::to_string(o.once) +
           " norec=" + std::to_string(o.noReconnect);
  };
  const Case cases[] = {
      {{}, true, 0, "port=- baud=2 rate=10 fw=2 echo=0 count=- ms=- out= fmt=0 once=0 norec=0"},
      {{"--port", "12", "--baud", "a", "--rate", "50", "--firmware", "old", "--echo"}, true, 0,
       "port=12 baud=0 rate=50 fw=0 echo=1 count=- ms=- out= fmt=0 once=0 norec=0"},
      {{"--baud", "1000000", "--firmware", "46", "--count", "7", "--format", "jsonl", "--output", "r.jsonl"}, true, 0,
       "port=- baud=5 rate=10 fw=1 echo=0 count=7 ms=- out=r.jsonl fmt=2 once=0 norec=0"},
      {{"--baud", "F", "--duration", "2.5", "--format", "csv-regional", "--no-reconnect"}, true, 0,
       "port=- baud=5 rate=10 fw=2 echo=0 count=- ms=2500 out= fmt=1 once=0 norec=1"},
      {{"--once", "--rate", "5"}, true, 0, "port=- baud=2 rate=5 fw=2 echo=0 count=1 ms=- out= fmt=0 once=1 norec=0"},
      {{"--help"}, false, 0, ""},
      {{"--version"}, false, 0, ""},
      {{"--port", "0"}, false, 2, ""},
      {{"--port", "256"}, false, 2, ""},
      {{"--baud", "G"}, false, 2, ""},
      {{"--baud", "9600"}, false, 2, ""},
      {{"--rate", "25"}, false, 2, ""},
      {{"--firmware", "47"}, false, 2, ""},
      {{"--count", "0"}, false, 2, ""},
      {{"--count", "3", "--duration", "1"}, false, 2, ""},
      {{"--once", "--count", "3"}, false, 2, ""},
      {{"--format", "xml"}, false, 2, ""},
      {{"--bogus"}, false, 2, ""},
      {{"stray"}, false, 2, ""},
  };
  for (const auto& c : cases) {
    Options o;
    const ParseOutcome r = ParseOptions(c.args, o, "1.2.3.4");
    // Only the first argument labels a failure.
    const std::string joined = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(c.run, r.run) << joined;
    EXPECT_EQ(c.exitCode, r.exitCode) << joined;
    if (c.run) {
      EXPECT_EQ(c.check, describe(o)) << joined;
    } else if (c.exitCode != 0) {
      EXPECT_FALSE(r.err.empty()) << joined;
    }
  }
  Options o;
  EXPECT_EQ("tarvex-read 1.2.3.4\n", ParseOptions({"--version"}, o, "1.2.3.4").out);
  const std::string help = ParseOptions({"--help"}, o, "1").out;
  // The help must list each exit code with its meaning.
  for (const char* status : {"0  done", "2  usage", "3  the port", "4  the link", "5  the output"}) {
    EXPECT_NE(std::string::npos, help.find(status)) << status;
  }
}

TEST(ReadOptions, IntervalsAreTheRefreshListsOnes) {
  const struct {
    int rate;
    const char16_t* item;
  } cases[] = {{5, u"05 FPS"}, {10, u"10 FPS"}, {20, u"20 FPS"}, {50, u"50 FPS"}};
  // Each rate the reader accepts must poll at the same interval as the monitor's refresh item for
  // that rate.
  for (const auto& c : cases) EXPECT_EQ(RefreshIntervalForItem(c.item), PollIntervalForRate(c.rate)) << c.rate;
}

// One clock for the port's tick, the records and the sleeps.
struct World : ReadingClock, Waiter, Diagnostics {
  // Shared by the port's tick, the reading times and the sleeps, so every tick and every sleep
  // moves the same clock.
  std::int64_t now = 1000;
  std::vector<std::int64_t> sleeps;
  int sleepsBeforeStop = -1;  // -1: never asked to stop
  std::vector<std::string> lines;
  std::vector<int> openFailures;

  std::int64_t WallMs() override { return 1797154205000 + now; }
  std::int64_t MonotonicMs() override { return now; }
  // Each sleep uses up one unit of sleepsBeforeStop. Once it reaches 0 the sleep is refused, which
  // the session takes as a stop request. A sleep jumps the clock forward to its target and never
  // back.
  bool SleepUntil(std::int64_t until) override {
    if (sleepsBeforeStop == 0) return false;
    if (sleepsBeforeStop > 0) --sleepsBeforeStop;
    sleeps.push_back(until);
    if (until > now) now = until;
    return true;
  }
  std::string StopReason() const override { return "interrupted"; }
  void Line(const std::string& text) override { lines.push_back(text); }
  void OpenFailed(std::uint8_t port) override { openFailures.push_back(port); }
};

// Answers each request from a script; every tick costs a millisecond.
struct ScriptedPorts : SerialPorts {
  explicit ScriptedPorts(World& w) : world(w) {}
  World& world;
  std::deque<bool> opens;             // outcome of each open; empty: opens
  std::deque<std::string> positions;  // reply per "1"; "" stays silent
  std::string identification;         // reply to "v"; "" stays silent
  std::string queue;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> opened;
  int closes = 0;

  PortHandle Open(std::uint8_t port, std::uint32_t baud) override {
    // Each open takes the next scripted outcome; with none left, the open succeeds.
    const bool ok = opens.empty() || opens.front();
    if (!opens.empty()) opens.pop_front();
    if (!ok) return kInvalidHandleValue;
    opened.emplace_back(port, baud);
    return 5;
  }
  void Close(PortHandle) override { ++closes; }
  void PurgeReceiveAbort(PortHandle) override { queue.clear(); }
  void PurgeTransmit(PortHandle) override {}
  void PurgeReceive(PortHandle) override { queue.clear(); }
  // Writing 'v' queues the identification and each '1' queues the next position reply. An empty or
  // exhausted script queues nothing, so the request goes unanswered.
  std::uint32_t WriteByte(PortHandle, std::uint8_t b) override {
    if (b == 'v') queue += identification;
    if (b == '1') {
      if (!positions.empty()) {
        queue += positions.front();
        positions.pop_front();
      }
    }
    return 0;
  }
  std::uint32_t QueuedCount(PortHandle) override { return static_cast<std::uint32_t>(queue.size()); }
  std::uint32_t Read(PortHandle, std::uint8_t* buf, std::uint32_t n) override {
    const std::uint32_t k = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(queue.size()));
    std::copy_n(queue.begin(), k, buf);
    queue.erase(0, k);
    return k;
  }
  // Post-increment: every tick the session reads costs one millisecond of the shared clock.
  std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(world.now++); }
};

struct Rows : ReadingListener {
  std::vector<Reading> all;
  void OnReading(const Reading& r) override { all.push_back(r); }
  std::string Events() const {
    std::string s;
    // Joins the kind names with single spaces, so a whole run is compared as one string.
    for (const auto& r : all) s += (s.empty() ? "" : " ") + std::string(ReadingKindName(r.kind));
    return s;
  }
};

// Built with explicit lengths because the middle part starts with zero bytes. Its decoded fields
// appear in the connected detail checked below.
const std::string kIdentification = std::string("TX48ABS000123xx\x04\x08\x01", 18) + std::string("\x00\x00\x04\xd2", 4) +
                                    "\x03\x05SH0500";

TEST(ReaderSession, Outcomes) {
  using testing::Packet;
  // `bad` has a zero footer, so it is read as a corrupt reply.
  const std::string good = Packet(1000, 0), other = Packet(-20, 0x0200), bad = Packet(7, 0, 0xEA, 0x00);
  struct Case {
    const char* name;
    Options options;
    std::deque<bool> opens;
    std::deque<std::string> positions;
    std::string identification;
    int sleepsBeforeStop;
    int exitCode;
    std::string events;
    std::string reason;
  };
  Options count3;
  count3.count = 3;
  Options once;
  once.count = 1;
  once.once = true;
  Options noReconnect = count3;
  noReconnect.noReconnect = true;
  Options timed;
  // The default rate of 10 polls every 100 ms, so 450 ms holds four polls.
  timed.durationMs = 450;  // 100 ms polls: four of them
  Options forever;
  // A corrupt reply shows as comm_error and does not count toward the limit, so three readings
  // need four replies. With the open script true, false, false, true, the link comes back only on
  // the fourth open. Without identification the session still connects and polls. A refused open
  // gives no events and exactly one OpenFailed.
  const Case cases[] = {
      {"good packets up to the count", count3, {}, {good, other, good}, kIdentification, -1, kExitDone,
       "connected reading reading reading", "count reached"},
      {"a corrupt packet is not counted", count3, {}, {good, bad, good, good}, kIdentification, -1, kExitDone,
       "connected reading comm_error reading reading", "count reached"},
      {"once", once, {}, {bad, good}, kIdentification, -1, kExitDone, "connected comm_error reading", "once"},
      {"silence ends it without reconnecting", noReconnect, {}, {good, ""}, kIdentification, -1, kExitLinkLost,
       "connected reading link_lost", "link lost"},
      {"silence, then the link comes back", count3, {true, false, false, true}, {good, "", good, good},
       kIdentification, -1, kExitDone, "connected reading link_lost connected reading reading", "count reached"},
      {"the port does not open", count3, {false}, {}, kIdentification, -1, kExitPortNotOpened, "", "cannot open COM3"},
      {"no identification: polled all the same", count3, {}, {good, good, good}, "", -1, kExitDone,
       "connected reading reading reading", "count reached"},
      {"duration", timed, {}, {good, good, good, good, good, good}, kIdentification, -1, kExitDone,
       "connected reading reading reading reading", "duration reached"},
      {"stop request", forever, {}, {good, good, good, good}, kIdentification, 2, kExitDone,
       "connected reading reading", "interrupted"},
  };
  for (const auto& c : cases) {
    World world;
    world.sleepsBeforeStop = c.sleepsBeforeStop;
    ScriptedPorts ports(world);
    ports.opens = c.opens;
    ports.positions = c.positions;
    ports.identification = c.identification;
    Rows rows;
    int status = -1;
    std::string reason;
    {
      // Port 3 is the COM3 named in the failure reason. The inner scope ends the session before
      // its closes are counted.
      ReaderSession session(ports, world, world, world, c.options, 3, rows, nullptr);
      status = session.Run();
      reason = session.stopReason();
    }
    EXPECT_EQ(c.exitCode, status) << c.name;
    EXPECT_EQ(c.events, rows.Events()) << c.name;
    EXPECT_EQ(c.reason, reason) << c.name;
    EXPECT_EQ(ports.opened.size(), static_cast<std::size_t>(ports.closes)) << c.name << ": every open port closed";
    // Every open uses the default baud index, which is 230400.
    for (const auto& o : ports.opened) EXPECT_EQ(230400u, o.second) << c.name;
    EXPECT_EQ(c.exitCode == kExitPortNotOpened ? 1u : 0u, world.openFailures.size()) << c.name;
  }
}

TEST(ReaderSession, RecordsAndTiming) {
  using testing::Packet;
  World world;
  ScriptedPorts ports(world);
  ports.identification = kIdentification;
  ports.positions = {Packet(123456, 0x0100), "", Packet(-5000, 0)};
  ports.opens = {true, false, false, true};
  Options o;
  o.rate = 50;
  o.count = 2;
  Rows rows;
  ReaderSession session(ports, world, world, world, o, 7, rows, nullptr);
  ASSERT_EQ(kExitDone, session.Run());
  ASSERT_EQ(5u, rows.all.size());  // connected reading link_lost connected reading
  // True when the session slept until exactly t.
  const auto slept = [&](std::int64_t t) { return std::find(world.sleeps.begin(), world.sleeps.end(), t) != world.sleeps.end(); };

  const Reading& connected = rows.all[0];
  EXPECT_EQ("port=COM7;baud=230400;firmware=48;type=TX48ABS;serial=000123;firmware_version=4.8.1.1234;asic=3;"
            "shaft=SH0500;resolution=5",
            ConnectionDetail(connected.connection));
  const Reading& first = rows.all[1];
  EXPECT_EQ(123456, first.position);
  EXPECT_EQ(0x0100, first.status);
  // Both readouts are consistent with 0.0005 mm per count at resolution 5: 123456 gives 61.7280
  // and -5000 gives -2.5000, to four decimals.
  EXPECT_EQ(5, first.resolution);
  EXPECT_EQ(4, first.decimals);
  EXPECT_EQ("61.7280 mm", PlainReadoutText(first));
  // The first poll is due one interval (19 ms at 50 per second) after connecting.
  EXPECT_TRUE(slept(connected.time.monotonicMs + 19));
  // Retries every 2000 ms from the loss: two fail silently, the third connects.
  const Reading& lost = rows.all[2];
  ASSERT_EQ(ReadingKind::LinkLost, lost.kind);
  EXPECT_GE(lost.time.monotonicMs - first.time.monotonicMs, 500);  // the reply's deadline passed
  // Opens two and three fail and the fourth succeeds, so sleeps fall at 2000, 4000 and 6000 after
  // the loss, with none at 8000.
  for (std::int64_t k : {2000, 4000, 6000}) EXPECT_TRUE(slept(lost.time.monotonicMs + k)) << k;
  EXPECT_FALSE(slept(lost.time.monotonicMs + 8000));
  EXPECT_EQ(ReadingKind::Connected, rows.all[3].kind);
  EXPECT_EQ(-5000, rows.all[4].position);
  EXPECT_EQ("-2.5000 mm", PlainReadoutText(rows.all[4]));
  EXPECT_EQ(2u, ports.opened.size());
  EXPECT_EQ(7, ports.opened.front().first);
  // The retry notice is written once per loss, not once per attempt.
  EXPECT_EQ(1, std::count(world.lines.begin(), world.lines.end(), "tarvex-read: COM7: link lost; retrying every 2000 ms"));
}

}  // namespace
}  // namespace tarvex::read
