// The transactions against tarvex-encoder-sim over real pseudo-terminals,
// and the simulator's own behaviour: options, links, faults.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <fstream>
#include <sstream>
#include <thread>

#include "connection/port_folder_posix.h"
#include "connection/serial_port.h"
#include "core/protocol.h"
#include "core/text.h"
#include "e2e/link_helpers.h"
#include "e2e/sim_process.h"

namespace tarvex {
namespace {

using test::ElapsedMs;
using test::FixedSettings;
using test::SimProcess;
using test::TempConfigHome;

// Uses lstat, not stat, so a link counts as present even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// Simulator plus the program's side of its port, opened like the program does.
class SimLink {
 public:
  // The simulator has to be up before its port number means anything. When it did not start,
  // handle stays invalid and ok() is false. Only a handle that actually opened gets the purge
  // call.
  SimLink(const std::vector<std::string>& args, const TempConfigHome& home) : sim(args, home.path()) {
    if (!sim.started()) return;
    handle = ports->Open(static_cast<std::uint8_t>(sim.port()), 230400);
    if (handle != kInvalidHandleValue) ports->PurgeReceiveAbort(handle);
  }
  // Close is also called with kInvalidHandleValue when the open failed.
  ~SimLink() { ports->Close(handle); }
  bool ok() const { return handle != kInvalidHandleValue; }

  std::int32_t Position(const TransactionSettings& s, ByteString& reply) { return ReadPosition(*ports, s, handle, reply); }
  std::int32_t Identification(const TransactionSettings& s, ByteString& reply) {
    return ReadIdentification(*ports, s, handle, reply);
  }
  // A good packet's position; fails the test otherwise.
  std::int32_t GoodPosition() {
    // Always asks for layout 48 without echo. Tests that call it therefore start the simulator
    // with no --echo.
    FixedSettings s(kLayout48, false);
    ByteString reply;
    EXPECT_EQ(kResultOk, Position(s, reply));
    const PositionPacket p = DecodePositionPacket(reply);
    EXPECT_EQ(0, p.check);
    return p.position;
  }

  // Declared first, so it is built before ports and handle. Members are destroyed in reverse
  // order, so the port is closed and ports destroyed before the simulator goes away.
  SimProcess sim;
  std::unique_ptr<SerialPorts> ports = MakeSystemSerialPorts();
  PortHandle handle = kInvalidHandleValue;
};

// --- Identification -------------------------------------------------------

struct IdCase {
  const char* layout;
  int index;
  bool echo;
};

class IdentificationTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdentificationTest, DecodesEveryFieldOfTheLayout) {
  const IdCase c = GetParam();
  TempConfigHome home;
  // Each field is filled with awkward bytes, for example XON, XOFF, 0xFF, CR, LF and NUL, written
  // as escapes for the simulator. The firmware build number 4294967295 is the largest 32-bit
  // value.
  std::vector<std::string> args = {"--layout", c.layout, "--type", "T\\x11\\x13\\xffX", "--serial", "SN\\x0a\\x0d42",
                                   "--firmware", "7.9.2.4294967295", "--asic", "200", "--resolution", "10",
                                   "--shaft", "\\x00AB\\xffCD"};
  if (c.echo) args.push_back("--echo");
  SimLink link(args, home);
  ASSERT_TRUE(link.ok());

  ByteString reply;
  ASSERT_EQ(kResultOk, link.Identification(FixedSettings(c.index, c.echo), reply));
  // With echo on, the echoed request byte 'v' arrives first. It is removed so that
  // DecodeIdentification sees only the layout's fields.
  if (c.echo) {
    ASSERT_EQ('v', reply.front());
    reply.erase(0, 1);
  }
  EncoderState s;
  DecodeIdentification(reply, c.index, s);

  const bool hasType = c.index != kLayoutOld;
  // The old layout carries no type field. The others return the five type bytes padded with spaces
  // to seven.
  EXPECT_EQ(hasType ? ByteString("T\x11\x13\xffX  ", 7) : ByteString(), s.tip_enkoderja);
  EXPECT_EQ(AnsiToText("SN\n\r42"), s.serijska_st_glave);
  EXPECT_EQ(7, s.FirmwareVerzijaMajor);
  // Only layout 48 carries minor, protocol and build numbers. The older layouts leave them at
  // zero.
  EXPECT_EQ(c.index == kLayout48 ? 9 : 0, s.FirmwareVerzijaMinor);
  EXPECT_EQ(c.index == kLayout48 ? 2 : 0, s.FirmwareVerzijaProtokol);
  EXPECT_EQ(c.index == kLayout48 ? 4294967295u : 0u, s.FirmwareVerzijaSVN);
  EXPECT_EQ(200, s.oznaka_asica);
  EXPECT_EQ(10, s.resolucija_prebrana);
  // The transaction may stop before the last shaft bytes have come; what
  // came must be the start of the code.
  const ByteString shaft("\0AB\xff" "CD", 6);
  const std::size_t shaftOffset = c.index == kLayoutOld ? 11 : c.index == kLayout46 ? 18 : 24;
  // The shaft code is the only field that may arrive incomplete. The bytes from its offset to the
  // layout's length, one fewer when echo is on, are the least that must have come.
  const std::size_t shortest = IdentificationLength(c.index) - (c.echo ? 1 : 0) - shaftOffset;
  EXPECT_GE(s.oznaka_PN_kode.size(), shortest);
  EXPECT_EQ(shaft.substr(0, s.oznaka_PN_kode.size()), s.oznaka_PN_kode);
}

INSTANTIATE_TEST_SUITE_P(Layouts, IdentificationTest,
                         ::testing::Values(IdCase{"old", kLayoutOld, false}, IdCase{"old", kLayoutOld, true},
                                           IdCase{"46", kLayout46, false}, IdCase{"46", kLayout46, true},
                                           IdCase{"48", kLayout48, false}, IdCase{"48", kLayout48, true}),
                         [](const auto& info) {
                           // Gives names such as "Layoutold" or "Layout46Echo". They must stay
                           // alphanumeric for gtest.
                           return std::string("Layout") + info.param.layout + (info.param.echo ? "Echo" : "");
                         });

// --- Position -------------------------------------------------------------

TEST(SimPosition, RampMovesBetweenPollsAndCarriesTheStatusWord) {
  TempConfigHome home;
  // A rising ramp from -5000 with status 0x0301. The status word must come back unchanged in every
  // packet.
  SimLink link({"--motion", "ramp", "--speed", "100000", "--start", "-5000", "--status", "0x0301"}, home);
  ASSERT_TRUE(link.ok());
  FixedSettings settings(kLayout48, false);
  ByteString reply;
  ASSERT_EQ(kResultOk, link.Position(settings, reply));
  ASSERT_EQ(8u, reply.size());
  const PositionPacket first = DecodePositionPacket(reply);
  EXPECT_EQ(0, first.check);
  EXPECT_EQ(0x0301u, first.status);
  // The 50 ms pause lets the ramp move, so with positive speed the next position is larger.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(link.GoodPosition(), first.position);
}

TEST(SimPosition, RampWrapsAroundTheCountRange) {
  TempConfigHome home;
  // 0x80000000 is -2^31 as a 32-bit count. A negative speed drives it below the range at once, so
  // after 20 ms it must have wrapped to the top, above 2000000000, and then keep falling.
  SimLink link({"--motion", "ramp", "--speed", "-1000", "--start", "0x80000000"}, home);
  ASSERT_TRUE(link.ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::int32_t first = link.GoodPosition();
  EXPECT_GT(first, 2000000000);  // went below -2^31 and came out at the top
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LT(link.GoodPosition(), first);
}

TEST(SimPosition, AwkwardBytesArriveUnchanged) {
  TempConfigHome home;
  SimLink link({"--start", "0x000A0D11", "--status", "0x13FF"}, home);
  ASSERT_TRUE(link.ok());
  ByteString reply;
  ASSERT_EQ(kResultOk, link.Position(FixedSettings(kLayout48, false), reply));
  // The position bytes 00 0A 0D 11 and status 13 FF (LF, CR, XON, XOFF, 0xFF) would be altered or
  // swallowed by a non-raw line. The packet must come back byte for byte, most significant byte
  // first.
  EXPECT_EQ(ByteString("\xEA\x00\x0A\x0D\x11\x13\xFF\xEF", 8), reply);
}

TEST(SimPosition, EchoIsRemovedWhenExpectedAndMissingEchoTimesOut) {
  TempConfigHome home;
  {
    SimLink link({"--echo", "--start", "77"}, home);
    ASSERT_TRUE(link.ok());
    ByteString reply;
    // The simulator echoes and the settings expect it, so the echo is dropped and exactly the
    // 8-byte packet remains.
    ASSERT_EQ(kResultOk, link.Position(FixedSettings(kLayout48, true), reply));
    EXPECT_EQ(8u, reply.size());
    EXPECT_EQ(77, DecodePositionPacket(reply).position);
  }
  SimLink link({"--start", "77"}, home);
  ASSERT_TRUE(link.ok());
  ByteString reply;
  // This time nothing is echoed, but the settings wait for a ninth byte. The poll must end by
  // timeout, between 500 ms and 5 s, and keep the 8 bytes that did come.
  long long ms = ElapsedMs([&] { EXPECT_EQ(kResultTimeout, link.Position(FixedSettings(kLayout48, true), reply)); });
  EXPECT_EQ(8u, reply.size());  // the packet came, the ninth byte never did
  EXPECT_GE(ms, 500);
  EXPECT_LT(ms, 5000);
}

TEST(SimPosition, ChunkedAndDelayedRepliesAreJoined) {
  TempConfigHome home;
  SimLink link({"--chunked", "--delay", "100", "--layout", "48", "--start", "123456"}, home);
  ASSERT_TRUE(link.ok());
  ByteString reply;
  // The --chunked option splits the identification into pieces that come at least 100 ms late. The
  // transaction must join them into one reply that decodes with layout 48's default type.
  long long ms = ElapsedMs([&] { ASSERT_EQ(kResultOk, link.Identification(FixedSettings(kLayout48, false), reply)); });
  EXPECT_GE(ms, 100);
  EncoderState s;
  DecodeIdentification(reply, kLayout48, s);
  EXPECT_EQ("TX48ABS", s.tip_enkoderja);
  EXPECT_EQ(123456, link.GoodPosition());
}

TEST(SimPosition, NoCompleteReplyInTimeGivesTimeout) {
  const struct {
    std::vector<std::string> args;
    bool echoSetting;
    ByteString expectedReply;  // what came before the deadline
  } cases[] = {{{"--silent"}, false, ""}, {{"--delay", "900"}, false, ""}, {{"--silent", "--echo"}, true, "1"}};
  for (const auto& c : cases) {
    TempConfigHome home;
    SimLink link(c.args, home);
    ASSERT_TRUE(link.ok());
    // Preset with "stale" to show that the reply is replaced, not appended to.
    ByteString reply = "stale";
    const long long ms = ElapsedMs([&] { EXPECT_EQ(kResultTimeout, link.Position(FixedSettings(kLayout48, c.echoSetting), reply)); });
    EXPECT_EQ(c.expectedReply, reply) << c.args[0];
    EXPECT_GE(ms, 500);
    EXPECT_LT(ms, 5000);
  }
}

struct CorruptCase {
  const char* which;
  const char* every;
  std::vector<std::uint16_t> checks;
};

TEST(SimPosition, CorruptsEveryNthPacket) {
  // A bad header shows as check 1 and a bad footer as check 8. Every 3 marks packets 3 and 6,
  // every 2 marks 2 and 4, and every 1 marks each packet.
  const CorruptCase cases[] = {{"header", "3", {0, 0, 1, 0, 0, 1}}, {"footer", "2", {0, 8, 0, 8}}, {"footer", "1", {8, 8}}};
  for (const auto& c : cases) {
    TempConfigHome home;
    SimLink link({"--corrupt", c.which, "--every", c.every}, home);
    ASSERT_TRUE(link.ok());
    std::vector<std::uint16_t> got;
    for (std::size_t i = 0; i < c.checks.size(); ++i) {
      ByteString reply;
      ASSERT_EQ(kResultOk, link.Position(FixedSettings(kLayout48, false), reply));
      got.push_back(DecodePositionPacket(reply).check);
    }
    EXPECT_EQ(c.checks, got) << c.which << " every " << c.every;
  }
}

TEST(SimPosition, NoiseBetweenRequestsIsPurged) {
  TempConfigHome home;
  SimLink link({"--noise", "--start", "4242"}, home);
  ASSERT_TRUE(link.ok());
  int good = 0;
  bool sawNoise = false;
  for (int i = 0; i < 5; ++i) {
    // The 80 ms gap lets noise pile up. A non-zero queue just before the request proves the noise
    // really arrived and had to be purged.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    sawNoise = sawNoise || link.ports->QueuedCount(link.handle) > 0;
    ByteString reply;
    if (link.Position(FixedSettings(kLayout48, false), reply) == kResultOk) {
      const PositionPacket p = DecodePositionPacket(reply);
      // Adds 1 only for a packet with a good check and the expected position.
      good += p.check == 0 && p.position == 4242;
    }
  }
  EXPECT_TRUE(sawNoise);
  // Noise can slip in between a purge and the reply now and then.
  EXPECT_GE(good, 3);
}

TEST(SimPosition, FloodKeepsEachReplyBounded) {
  TempConfigHome home;
  SimLink link({"--flood"}, home);
  ASSERT_TRUE(link.ok());
  std::size_t largest = 0;
  for (int i = 0; i < 30; ++i) {
    ByteString reply;
    ASSERT_EQ(kResultOk, link.Position(FixedSettings(kLayout48, false), reply));
    // Even while flooded, each reply is at least one packet and stays under 1 MiB. The reader
    // stops at a bound instead of draining forever.
    EXPECT_GE(reply.size(), 8u);
    largest = std::max(largest, reply.size());
  }
  EXPECT_LT(largest, 1u << 20);
  // Signal 0 only checks that the process still exists.
  EXPECT_EQ(0, kill(link.sim.pid(), 0));  // the simulator is still there
}

TEST(SimPosition, EncoderVanishingMidPollTimesOutAndLaterFails) {
  TempConfigHome home;
  // The 3 s delay outlasts the timeout. The killer thread removes the simulator 100 ms into the
  // poll, so the encoder disappears while an answer is awaited.
  SimLink link({"--delay", "3000"}, home);
  ASSERT_TRUE(link.ok());
  const pid_t pid = link.sim.pid();
  std::thread killer([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGKILL);
  });
  ByteString reply;
  long long ms = ElapsedMs([&] { EXPECT_EQ(kResultTimeout, link.Position(FixedSettings(kLayout48, false), reply)); });
  killer.join();
  link.sim.kill9();
  EXPECT_GE(ms, 500);
  EXPECT_LT(ms, 5000);
  // Once the other end of the pty is gone, the next poll must fail within 5 s rather than hang,
  // and it must leave nothing queued.
  ms = ElapsedMs([&] { EXPECT_NE(kResultOk, link.Position(FixedSettings(kLayout48, false), reply)); });
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(0u, link.ports->QueuedCount(link.handle));
}

// --- Replay of a recording ----------------------------------------------

TEST(SimReplay, AnswersInTheRecordedTimingThenHoldsOrLoops) {
  // Rows 300 ms apart, asked in the middle of each, from a recording that
  // started 5 s into the monitor's clock.
  const std::string csv =
      "\xEF\xBB\xBFtime_utc;elapsed_ms;event;position_counts;position_mm;readout_mm;status;detail\r\n"
      "2026-12-13T09:30:05.000Z;5000;connected;;;;;\"port=COM3;baud=115200;firmware=46;type=QR46ABS;serial=A1B2C3;"
      "firmware_version=4;asic=7;shaft=SH0750;resolution=10\"\r\n"
      "2026-12-13T09:30:05.000Z;5000;reading;111;0,0111;0,0111;0x0000;\r\n"
      "2026-12-13T09:30:05.300Z;5300;reading;-222;-0,0222;-0,0222;0x0200;\r\n"
      "2026-12-13T09:30:05.600Z;5600;comm_error;333;;;0x0100;\r\n"
      "2026-12-13T09:30:05.900Z;5900;link_lost;;;;;\r\n"
      "2026-12-13T09:30:06.200Z;6200;connected;;;;;\"port=COM3;baud=115200;firmware=46;identification=failed\"\r\n"
      "2026-12-13T09:30:06.500Z;6500;reading;555;0,0555;0,0555;0x0000;\r\n"
      "2026-12-13T09:30:06.800Z;6800;stopped;;;;;user\r\n";
  const struct {
    bool loop;
    std::int32_t afterEnd;  // asked at 2000 ms
  } cases[] = {{false, 555}, {true, 111}};
  for (const auto& c : cases) {
    TempConfigHome home;
    const std::string file = home.path() + "/bench.csv";
    std::ofstream(file, std::ios::binary) << csv;
    std::vector<std::string> args = {"--replay", file};
    if (c.loop) args.push_back("--loop");
    SimLink link(args, home);
    ASSERT_TRUE(link.ok());
    const auto t0 = std::chrono::steady_clock::now();
    // Sleeps until fixed offsets from t0, so the time each transaction takes does not push the
    // later polls off their rows.
    auto at = [&](int ms) { std::this_thread::sleep_until(t0 + std::chrono::milliseconds(ms)); };
    FixedSettings settings(kLayout46, false);

    ByteString reply;
    // The identification comes from the first connected row's details. The second connected row
    // says identification=failed and is never asked for.
    ASSERT_EQ(kResultOk, link.Identification(settings, reply));
    EncoderState s;
    DecodeIdentification(reply, kLayout46, s);
    EXPECT_EQ("QR46ABS", s.tip_enkoderja);
    EXPECT_EQ(u"A1B2C3", s.serijska_st_glave);
    EXPECT_EQ(10, s.resolucija_prebrana);

    const struct {
      int ms;
      std::int32_t position;
      std::uint32_t status;
      std::uint16_t check;
    } polls[] = {{150, 111, 0, 0}, {450, -222, 0x0200, 0}, {750, 333, 0x0100, 8}, {1650, 555, 0, 0},
                 {2000, c.afterEnd, 0, 0}};
    for (const auto& p : polls) {
      if (p.ms == 1650) {
        // The link is lost from 900 ms to 1200 ms: no answer at all.
        at(1050);
        EXPECT_EQ(kResultTimeout, link.Position(settings, reply));
        EXPECT_EQ(ByteString(), reply);
      }
      at(p.ms);
      ASSERT_EQ(kResultOk, link.Position(settings, reply)) << p.ms;
      const PositionPacket packet = DecodePositionPacket(reply);
      EXPECT_EQ(p.check, packet.check) << p.ms;
      EXPECT_EQ(p.position, packet.position) << p.ms;
      EXPECT_EQ(p.status, packet.status) << p.ms;
    }
  }
}

TEST(SimReplay, BadRecordingIsRefusedBeforeAnyPort) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {{"time_utc,elapsed_ms,event,position_counts,position_mm,readout_mm,status,detail\r\n"
                "t,0,reading,1,,,0x0000,\r\nt,5,reading,1,,,0x02,\r\nt,9,stopped,,,,,\r\n",
                "rec.csv, line 3"},
               {"", "rec.csv, line 1"}};
  for (const auto& c : cases) {
    TempConfigHome home;
    const std::string file = home.path() + "/rec.csv";
    std::ofstream(file, std::ios::binary) << c.text;
    // The recording is checked before any port is made. Exit code 2, a message naming the file and
    // line, and no COM1 link all show this.
    const auto r = SimProcess::Run({"--replay", file}, home.path());
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find(c.where)) << r.err;
    EXPECT_FALSE(Exists(home.portFolder() + "/COM1"));
  }
}

// --- The simulator itself -------------------------------------------------

TEST(SimProcessTest, ClosedClientLeavesThePortUsableAndTheSimulatorIdle) {
  TempConfigHome home;
  SimProcess sim({"--start", "9"}, home.path());
  ASSERT_TRUE(sim.started());
  auto ports = MakeSystemSerialPorts();
  // Three open, poll and close rounds show that a client going away leaves the simulator ready to
  // serve the next one.
  for (int round = 0; round < 3; ++round) {
    const PortHandle h = ports->Open(static_cast<std::uint8_t>(sim.port()), 230400);
    ASSERT_NE(kInvalidHandleValue, h) << round;
    ByteString reply;
    EXPECT_EQ(kResultOk, ReadPosition(*ports, FixedSettings(kLayout48, false), h, reply)) << round;
    ports->Close(h);
  }
  auto cpuTicks = [&] {
    std::ifstream stat("/proc/" + std::to_string(sim.pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in /proc/<pid>/stat is in parentheses and may contain spaces. Parsing
    // therefore starts two characters after the last ')', at field 3, so fields 14 and 15 are the
    // user and system CPU ticks.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
  };
  const long long before = cpuTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Less than a quarter second of CPU time in 500 ms; at 100 ticks per second, that means fewer
  // than 25 ticks.
  EXPECT_LT(cpuTicks() - before, sysconf(_SC_CLK_TCK) / 4);  // far from a spinning loop
  EXPECT_EQ(0, sim.stop());
}

TEST(SimProcessTest, TakesLowestFreeNumberAndRemovesItsLinkWhenStopped) {
  TempConfigHome home;
  const std::string folder = home.portFolder();
  SimProcess a({}, home.path());
  SimProcess b({}, home.path());
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(b.started());
  EXPECT_EQ(1u, a.port());
  EXPECT_EQ(2u, b.port());

  // SIGINT lets the simulator clean up, so COM1's link disappears.
  EXPECT_EQ(0, a.stop(SIGINT));
  EXPECT_FALSE(Exists(folder + "/COM1"));
  b.kill9();  // no clean-up: its link stays behind
  EXPECT_TRUE(Exists(folder + "/COM2"));
  // Its pts number may go to the next pty anyone opens, so make the
  // leftover certainly dangling.
  ASSERT_EQ(0, unlink((folder + "/COM2").c_str()));
  // Points COM2 at a path that does not exist, so it is certainly dangling. ListLinks leaves
  // dangling links out, which is why the list is empty.
  ASSERT_EQ(0, symlink((home.path() + "/gone").c_str(), (folder + "/COM2").c_str()));
  EXPECT_TRUE(ListLinks(folder).empty());

  SimProcess c({}, home.path());
  SimProcess d({}, home.path());
  EXPECT_EQ(1u, c.port());
  // COM1 is free again, and COM2 counts as free because its link dangles.
  EXPECT_EQ(2u, d.port());  // the dangling link's number is free to take
  const auto map = ListLinks(folder);
  ASSERT_EQ(2u, map.size());
  // Entries come in port order: valueName holds the link's target and data its COM name.
  EXPECT_EQ(c.ptsPath(), map[0].valueName);
  EXPECT_EQ("COM2", map[1].data);

  // A link repointed while it runs is someone else's: it stays.
  ASSERT_EQ(0, unlink((folder + "/COM1").c_str()));
  // COM1 now points elsewhere. On stop, c must leave that link in place while d still removes its
  // own COM2.
  ASSERT_EQ(0, symlink("/dev/null", (folder + "/COM1").c_str()));
  EXPECT_EQ(0, c.stop());
  EXPECT_EQ(0, d.stop());
  const auto left = ListLinks(folder);
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ("/dev/null", left[0].valueName);
  EXPECT_FALSE(Exists(folder + "/COM2"));
}

TEST(SimProcessTest, ChosenPortNumberIsUsedOnlyWhenFree) {
  TempConfigHome home;
  SimProcess a({"--port", "7"}, home.path());
  ASSERT_TRUE(a.started());
  EXPECT_EQ(7u, a.port());
  const auto clash = SimProcess::Run({"--port", "7"}, home.path());
  // A taken number is not replaced by another. The run exits with 1 and names the port.
  EXPECT_EQ(1, clash.exitCode);
  EXPECT_NE(std::string::npos, clash.err.find("COM7")) << clash.err;
  EXPECT_EQ(0, a.stop());
}

TEST(SimProcessTest, BadOptionsExitWithCode2AndAMessage) {
  TempConfigHome home;
  const std::vector<std::vector<std::string>> bad = {
      {"--layout", "47"},         {"--type", "TOOLONG8"},  {"--serial", "\\xZZ1234"},
      {"--resolution", "256"},    {"--asic", "-1"},        {"--firmware", "1.2.3.4294967296"},
      {"--firmware", "1.2.3.4.5"}, {"--speed", "fast"},    {"--every", "0"},
      {"--corrupt", "middle"},    {"--bogus"},             {"--port"},
      {"--echo=yes"},             {"--port", "0"},         {"stray"},
      {"--status", "0x10000"},    {"--start", "0x100000000"}, {"--jitter", "x"},
      {"--loop"},                 {"--replay", "none.csv"}};
  for (const auto& args : bad) {
    const auto r = SimProcess::Run(args, home.path());
    EXPECT_EQ(2, r.exitCode) << args[0];
    // Each message starts with the program's name. Every case also exits with 2 before any link is
    // made, as the COM1 check after the loop confirms.
    EXPECT_NE(std::string::npos, r.err.find("tarvex-encoder-sim:")) << args[0] << ": " << r.err;
  }
  EXPECT_FALSE(Exists(home.portFolder() + "/COM1"));  // none of them got as far as a link

  const auto help = SimProcess::Run({"--help"}, home.path());
  EXPECT_EQ(0, help.exitCode);
  EXPECT_NE(std::string::npos, help.out.find("--layout"));
}

TEST(SimProcessTest, VersionPrintsOneLineAndOpensNoPort) {
  TempConfigHome home;
  const auto r = SimProcess::Run({"--version"}, home.path());
  EXPECT_EQ(0, r.exitCode);
  // rfind with start 0 only matches at the beginning, so this checks that the output starts with
  // the name.
  EXPECT_EQ(0u, r.out.rfind("tarvex-encoder-sim ", 0)) << r.out;
  EXPECT_EQ(1, std::count(r.out.begin(), r.out.end(), '\n')) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_FALSE(Exists(home.portFolder() + "/COM1"));
}

TEST(SimPosition, JitterScattersAroundTheMotion) {
  const struct {
    std::vector<std::string> args;
    std::int32_t centre;
    std::int32_t counts;
  } cases[] = {{{"--start", "1000", "--jitter", "3"}, 1000, 3}, {{"--start", "-2", "--jitter", "40"}, -2, 40}};
  for (const auto& c : cases) {
    TempConfigHome home;
    SimLink link(c.args, home);
    ASSERT_TRUE(link.ok());
    std::set<std::int32_t> seen;
    for (int i = 0; i < 40; ++i) {
      const std::int32_t p = link.GoodPosition();
      EXPECT_LE(std::abs(p - c.centre), c.counts) << p;
      seen.insert(p);
    }
    EXPECT_GT(seen.size(), 1u) << "the noise never changed";
  }
}

}  // namespace
}  // namespace tarvex
