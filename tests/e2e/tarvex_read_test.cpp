// tarvex-read against the encoder simulator on pseudo-terminals: rows for
// every reply, faults of the link, stops at any moment, outputs that fail.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>

#include <atomic>
#include <deque>
#include <cstdlib>
#include <thread>

#include "connection/registry.h"
#include "e2e/link_helpers.h"
#include "e2e/read_process.h"
#include "e2e/sim_process.h"

namespace tarvex {
namespace {

using test::ChildProcess;
using test::FileText;
using test::kReadPath;
using test::SimProcess;
using test::TempConfigHome;

struct Row {
  std::string event, counts, positionMm, readoutMm, status, detail;
};

// The reader's CSV (comma flavour; no field of these tests needs quotes).
std::vector<Row> ParseRows(const std::string& text) {
  std::vector<Row> rows;
  // The search begins at the first CRLF, which ends the header line. Each pass takes the text
  // between one CRLF and the next, so a last line with no CRLF after it is never parsed.
  std::size_t at = text.find("\r\n");  // past the header
  while (at != std::string::npos && at + 2 < text.size()) {
    const std::size_t end = text.find("\r\n", at + 2);
    if (end == std::string::npos) break;
    // The list starts with one empty field, so a line with n commas gives n+1 fields. Eight
    // columns means seven commas.
    std::vector<std::string> f(1);
    for (char c : text.substr(at + 2, end - at - 2)) {
      if (c == ',') {
        f.emplace_back();
      } else {
        f.back().push_back(c);
      }
    }
    // The first two columns are left out (the first holds the UTC time). A line with any other
    // field count is skipped without a trace, so a comma inside a field would lose that row.
    if (f.size() == 8) rows.push_back({f[2], f[3], f[4], f[5], f[6], f[7]});
    at = end;
  }
  return rows;
}

std::string Events(const std::vector<Row>& rows) {
  std::string s;
  // The events are joined with single spaces, for example "connected reading stopped". Tests
  // compare the whole sequence or search it for a run of events.
  for (const auto& r : rows) s += (s.empty() ? "" : " ") + r.event;
  return s;
}

int Count(const std::vector<Row>& rows, const std::string& event) {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const auto& r : rows) n += r.event == event;
  return n;
}

// A folder for one test's files inside its config home.
struct Files {
  explicit Files(const TempConfigHome& home) : dir(home.path()) {}
  // The path is only joined, never created. The missing folder in FullDiskOrUnwritableOutput
  // depends on that.
  std::string operator()(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

std::vector<std::string> Args(unsigned port, std::vector<std::string> more) {
  // "--port N" goes in front of the other arguments, which keep their order.
  more.insert(more.begin(), {"--port", std::to_string(port)});
  return more;
}

// Sits between the reader and the simulator and counts the simulator's
// position replies: the reader's port is this relay's pseudo-terminal.
class Relay {
 public:
  // The simulator's pseudo-terminal is opened non-blocking and set raw. Then COM<port> in the port
  // folder is linked to this relay's own pseudo-terminal, so a reader given that port talks
  // through the relay. Any failed step returns early with no thread started.
  Relay(const SimProcess& sim, const TempConfigHome& home, unsigned port) {
    sim_ = open(sim.ptsPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (sim_ < 0 || pty_.master() < 0) return;
    termios t{};
    tcgetattr(sim_, &t);
    cfmakeraw(&t);
    tcsetattr(sim_, TCSANOW, &t);
    link_ = home.portFolder() + "/COM" + std::to_string(port);
    // symlink fails if the link name already exists, and then the relay stays unusable.
    if (symlink(pty_.slavePath().c_str(), link_.c_str()) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    // The thread is joined before sim_ is closed, so Run never polls or reads a closed descriptor.
    stop();
    if (sim_ >= 0) close(sim_);
    if (!link_.empty()) unlink(link_.c_str());
  }
  // The thread starts only after every step of the constructor succeeded, so a joinable thread
  // means the relay is running.
  bool ok() const { return thread_.joinable(); }
  void stop() {
    // Run checks done_ once per pass, and poll waits at most 20 ms, so the join returns soon. A
    // second call does nothing because the thread is no longer joinable.
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Positions of the simulator's replies to "1", in order.
  std::vector<std::int32_t> positions;

 private:
  // Bytes are passed both ways unchanged. Each '1' or 'v' sent by the reader queues the length of
  // the reply it expects (8 or 30 bytes). The simulator's output is then cut into replies of those
  // lengths in request order, and each 8-byte reply yields a position.
  void Run() {
    std::deque<std::size_t> expected;  // reply lengths, one per request passed on
    std::string reply;
    while (!done_) {
      pollfd p[2] = {{pty_.master(), POLLIN, 0}, {sim_, POLLIN, 0}};
      // On a timeout or an error the loop goes round again, so done_ is checked again.
      if (poll(p, 2, 20) <= 0) continue;
      char buf[512];
      if (p[0].revents & POLLIN) {
        const ssize_t n = read(pty_.master(), buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
          // Every '1' or 'v' byte in the reader's output counts as a request, wherever it appears
          // in a read.
          if (buf[i] == '1') expected.push_back(8);
          if (buf[i] == 'v') expected.push_back(30);
        }
        // The result of write is discarded, and a short write is not retried.
        if (n > 0) (void)!write(sim_, buf, static_cast<std::size_t>(n));
      }
      if (p[1].revents & POLLIN) {
        const ssize_t n = read(sim_, buf, sizeof buf);
        if (n <= 0) continue;
        (void)!write(pty_.master(), buf, static_cast<std::size_t>(n));
        reply.append(buf, static_cast<std::size_t>(n));
        // A reply split over several reads waits until all its bytes are there. Several replies in
        // one read are all taken off in the same pass.
        while (!expected.empty() && reply.size() >= expected.front()) {
          if (expected.front() == 8) {
            // Going through unsigned char keeps bytes of 0x80 and above from sign-extending before
            // the shifts.
            const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(reply[i])); };
            // Bytes 1 to 4 are read most significant first. For example FF FF 00 00 gives
            // 0xFFFF0000, which is -65536 as int32.
            positions.push_back(static_cast<std::int32_t>(b(1) << 24 | b(2) << 16 | b(3) << 8 | b(4)));
          }
          reply.erase(0, expected.front());
          expected.pop_front();
        }
      }
    }
  }

  test::MasterPty pty_;
  int sim_ = -1;
  std::string link_;
  std::thread thread_;
  std::atomic<bool> done_{false};
};

TEST(TarvexRead, ARowForEveryReplyAtFiftyPerSecond) {
  TempConfigHome home;
  Files files(home);
  // The start 0xFFFF0000 is negative as a signed count. That checks that negative positions reach
  // the CSV as the same signed numbers.
  SimProcess sim({"--motion", "ramp", "--speed", "7000", "--start", "0xFFFF0000"}, home.path());
  ASSERT_TRUE(sim.started());
  // The reader is given port 90, the relay's link, so every poll and reply goes through the
  // relay's counting.
  Relay relay(sim, home, 90);
  ASSERT_TRUE(relay.ok());
  ChildProcess reader(kReadPath, Args(90, {"--rate", "50", "--duration", "5", "--output", files("r.csv")}), "",
                      files("err"));
  ASSERT_EQ(0, reader.wait());
  // The relay is stopped before its positions are compared, so its thread no longer writes to
  // them.
  relay.stop();
  const std::vector<Row> rows = ParseRows(FileText(files("r.csv")));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ("connected", rows.front().event);
  EXPECT_EQ("stopped", rows.back().event);
  EXPECT_EQ("duration reached", rows.back().detail);
  std::vector<std::int32_t> read;
  for (const Row& r : rows) {
    if (r.event == "reading") read.push_back(std::stoi(r.counts));
  }
  // Five seconds at rate 50 leaves room for up to 250 polls, so 100 is a loose lower bound.
  EXPECT_GT(read.size(), 100u);
  // Matching position for position shows that no reply was dropped, duplicated or reordered.
  EXPECT_EQ(relay.positions, read);  // as many rows as replies, same positions, same order
  // Exactly two more rows than readings means the only other rows are "connected" and "stopped",
  // with no fault rows.
  EXPECT_EQ(static_cast<int>(rows.size()), 2 + static_cast<int>(read.size())) << Events(rows);
}

TEST(TarvexRead, ACorruptReplyIsACommErrorRow) {
  TempConfigHome home;
  Files files(home);
  // With every fourth reply's footer corrupted, 12 polls give 9 readings and 3 comm errors, in the
  // pattern the expected sequence spells out.
  SimProcess sim({"--corrupt", "footer", "--every", "4", "--start", "123456"}, home.path());
  ASSERT_TRUE(sim.started());
  // --count counts every poll, failed ones included, which gives 12 outcome rows between
  // "connected" and "stopped".
  ChildProcess reader(kReadPath, Args(sim.port(), {"--rate", "50", "--count", "12"}), files("out"), files("err"));
  ASSERT_EQ(0, reader.wait());
  const std::vector<Row> rows = ParseRows(FileText(files("out")));
  EXPECT_EQ(
      "connected reading reading reading comm_error reading reading reading comm_error reading reading reading "
      "comm_error reading reading reading stopped",
      Events(rows));
  for (const Row& r : rows) {
    if (r.event == "comm_error") {
      // A comm_error row leaves all four value fields empty.
      EXPECT_EQ("", r.counts + r.positionMm + r.readoutMm + r.status);
    }
    if (r.event == "reading") {
      // Worked example: 123456 counts at the default 0.5 µm resolution make 61728 µm, printed as
      // 61.7280 mm with four decimals. The readout equals the position because no zero is set.
      EXPECT_EQ("123456,61.7280,61.7280,0x0000", r.counts + "," + r.positionMm + "," + r.readoutMm + "," + r.status);
    }
  }
}

TEST(TarvexRead, AStoppedEncoderIsALostLinkThenAConnection) {
  // Each pass has its own config home and simulator, so the two cases share nothing.
  for (const bool reconnect : {true, false}) {
    TempConfigHome home;
    Files files(home);
    SimProcess sim({}, home.path());
    ASSERT_TRUE(sim.started());
    std::vector<std::string> args = {"--rate", "20", "--duration", "5", "--output", files("r.csv")};
    if (!reconnect) args.push_back("--no-reconnect");
    ChildProcess reader(kReadPath, Args(sim.port(), args), "", files("err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Stopping the simulator for 800 ms, one second into the run, leaves polls unanswered long
    // enough for exactly one link_lost row.
    kill(sim.pid(), SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    kill(sim.pid(), SIGCONT);
    const int status = reader.wait();
    const std::vector<Row> rows = ParseRows(FileText(files("r.csv")));
    const std::string events = Events(rows);
    ASSERT_EQ(1, Count(rows, "link_lost")) << events;
    for (const Row& r : rows) {
      if (r.event == "link_lost") {
        // The position fields and the status of a link_lost row are empty.
        EXPECT_EQ("", r.counts + r.positionMm + r.status);
      }
    }
    if (reconnect) {
      EXPECT_EQ(0, status);
      EXPECT_NE(std::string::npos, events.find("reading link_lost connected reading")) << events;
      EXPECT_EQ(2, Count(rows, "connected"));
      EXPECT_EQ("duration reached", rows.back().detail);
    } else {
      // With --no-reconnect, a lost link ends the reader with exit status 4 and "link lost" as the
      // final detail.
      EXPECT_EQ(4, status);
      EXPECT_NE(std::string::npos, events.find("reading link_lost stopped")) << events;
      EXPECT_EQ("link lost", rows.back().detail);
    }
  }
}

TEST(TarvexRead, StopsCleanlyOnSignals) {
  // Each signal is paired with the detail its "stopped" row must carry.
  for (const auto& [sig, reason] : {std::pair{SIGTERM, "terminated"}, std::pair{SIGINT, "interrupted"}, std::pair{SIGHUP, "hang-up"}}) {
    TempConfigHome home;
    Files files(home);
    SimProcess sim({}, home.path());
    ASSERT_TRUE(sim.started());
    ChildProcess reader(kReadPath, Args(sim.port(), {"--rate", "50"}), files("out"), files("err"));
    // 700 ms at rate 50 gives room for about 35 polls, well above the 5 readings required.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    reader.signal(sig);
    EXPECT_EQ(0, reader.wait()) << reason;
    const std::string out = FileText(files("out"));
    ASSERT_GE(out.size(), 2u);
    // A final CRLF shows the last row was written in full before the reader exited.
    EXPECT_EQ("\r\n", out.substr(out.size() - 2));
    const std::vector<Row> rows = ParseRows(out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ("stopped", rows.back().event);
    EXPECT_EQ(reason, rows.back().detail);
    EXPECT_GT(Count(rows, "reading"), 5);
  }
}

TEST(TarvexRead, KilledAtAnyMomentLeavesOnlyWholeRows) {
  // The test is skipped when python3, or its csv module, cannot be run.
  if (std::system("python3 -c 'import csv' 2>/dev/null") != 0) GTEST_SKIP() << "python3 not installed";
  TempConfigHome home;
  Files files(home);
  SimProcess sim({"--motion", "sine", "--speed", "50000"}, home.path());
  ASSERT_TRUE(sim.started());
  // Both runs append to the same k.csv, one killed after 1.3 s and one after 2.45 s. The check
  // below expects a single header, so the second run must not write another one.
  for (int delay : {1300, 2450}) {
    ChildProcess reader(kReadPath, Args(sim.port(), {"--rate", "50", "--output", files("k.csv")}), "", files("err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    reader.signal(SIGKILL);
    // The helper reports a death by signal as 128 plus the signal number, as a shell does.
    EXPECT_EQ(128 + SIGKILL, reader.wait());
  }
  // Every line that ends in CRLF is a row: eight fields, a known event, and
  // a readout that is a number. Two runs appended, one header.
  const std::string script = R"(
import csv, sys, re
data = open(sys.argv[1], 'rb').read().decode('utf-8')
lines = data.split('\r\n')
complete = lines[:-1]
assert complete[0].startswith('time_utc,'), complete[0]
assert sum(1 for l in complete if l.startswith('time_utc,')) == 1
events = {'connected', 'reading', 'comm_error', 'link_lost', 'zero_set', 'zero_cleared', 'stopped'}
readings = 0
for row in csv.reader(complete[1:]):
    assert len(row) == 8, row
    assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z', row[0]), row
    assert row[2] in events, row
    if row[2] == 'reading':
        readings += 1
        float(row[4]); float(row[5])
assert readings > 50, readings
)";
  // The temporary stream is closed at the end of this statement, so the script is on disk before
  // python3 runs it.
  std::ofstream(files("check.py")) << script;
  EXPECT_EQ(0, std::system(("python3 " + files("check.py") + " " + files("k.csv")).c_str()));
}

TEST(TarvexRead, FullDiskOrUnwritableOutput) {
  TempConfigHome home;
  Files files(home);
  SimProcess sim({}, home.path());
  ASSERT_TRUE(sim.started());
  struct Case {
    std::string output, message;
  } cases[] = {
      {"/dev/full", "tarvex-read: cannot write /dev/full: No space left on device"},
      {files("no/such/folder/r.csv"), "tarvex-read: cannot open " + files("no/such/folder/r.csv") +
                                          ": No such file or directory"},
  };
  for (const auto& c : cases) {
    // Rows go to the --output file, so stdout must stay empty even when that file fails.
    ChildProcess reader(kReadPath, Args(sim.port(), {"--count", "3", "--output", c.output}), files("out"), files("err"));
    // Either failure ends the reader with exit status 5 and a message on stderr.
    EXPECT_EQ(5, reader.wait()) << c.output;
    EXPECT_NE(std::string::npos, FileText(files("err")).find(c.message + "\n")) << FileText(files("err"));
    EXPECT_EQ("", FileText(files("out")));
  }
}

TEST(TarvexRead, OnceStatusesAndTheRememberedPort) {
  TempConfigHome home;
  Files files(home);
  SimProcess sim({"--start", "123456", "--status", "0x0100"}, home.path());
  ASSERT_TRUE(sim.started());
  {
    // The port the monitor remembered, as it stores it.
    auto reg = MakeSystemRegistry(RootKey::CurrentUser, kKeyAllAccess);
    // The value is written where the monitor keeps it, so the calls below that give no --port use
    // the simulator's port.
    ASSERT_TRUE(reg->OpenKey(u"\\Software\\Halvik\\Tarvex", true));
    ASSERT_TRUE(reg->WriteInteger(u"zadnji_izbran_COM_port", static_cast<std::int32_t>(sim.port())));
    reg->CloseKey();
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    // An empty string matches every stderr, so --version and --help only check stdout and the exit
    // status.
    std::string out;   // exact, unless empty
    std::string err;   // contained
  } cases[] = {
      {{"--once"}, 0, "61.7280 mm\n", "Resolution: 0.5 \xC2\xB5m\n"},
      {{"--once", "--firmware", "old"}, 0, "", "Encoder type: \n"},
      {{"--port", "98", "--once"}, 3, "", "tarvex-read: cannot open COM98 ("},
      {{"--port", "98"}, 3, "", "no such device (unplugged?)\n"},
      {{"--version"}, 0, std::string("tarvex-read ") + TARVEX_EXPECTED_READ_VERSION + "\n", ""},
      {{"--rate", "15"}, 2, "", "--rate"},
      {{"--help"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    ChildProcess reader(kReadPath, c.args, files("out"), files("err"));
    // The first argument labels the failing case.
    EXPECT_EQ(c.status, reader.wait()) << c.args[0];
    const std::string out = FileText(files("out")), err = FileText(files("err"));
    if (!c.out.empty()) {
      EXPECT_EQ(c.out, out) << c.args[0];
    }
    EXPECT_NE(std::string::npos, err.find(c.err)) << err;
  }
  // Once more without a remembered port.
  unlink((home.path() + "/Halvik/Tarvex/user.reg").c_str());
  ChildProcess reader(kReadPath, {"--once"}, files("out"), files("err"));
  EXPECT_EQ(2, reader.wait());
  EXPECT_NE(std::string::npos, FileText(files("err")).find("none remembered"));
}

TEST(TarvexRead, JsonLinesParseBack) {
  if (std::system("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "python3 not installed";
  TempConfigHome home;
  Files files(home);
  // 0xFFFFFFFE is -2 counts, and resolution 10 means 1.0 µm per count, so each reading is -0.002
  // mm. The type holds a NUL, a quote, a backslash and a semicolon, to test how they are escaped
  // in the connected row's detail.
  SimProcess sim({"--start", "0xFFFFFFFE", "--resolution", "10", "--type", "T\\x00\"\\\\;x"}, home.path());
  ASSERT_TRUE(sim.started());
  // Four polls give six JSON lines: "connected", four readings and "stopped".
  ChildProcess reader(kReadPath, Args(sim.port(), {"--format", "jsonl", "--count", "4"}), files("out"), files("err"));
  ASSERT_EQ(0, reader.wait());
  const std::string script = R"(
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8').read().split('\n') if l]
assert [r['event'] for r in rows] == ['connected'] + ['reading'] * 4 + ['stopped'], rows
c = rows[0]
assert c['detail'].startswith('port=COM'), c
assert ';type=T\\x00"\\x5C\\x3Bx ;' in c['detail'], c['detail']
for r in rows[1:5]:
    assert r['position_counts'] == -2, r
    assert r['position_mm'] == -0.002 and r['readout_mm'] == -0.002, r
    assert r['status'] == '0x0000' and r['detail'] is None, r
assert rows[-1]['detail'] == 'count reached' and rows[-1]['position_mm'] is None
keys = ['time_utc', 'elapsed_ms', 'event', 'position_counts', 'position_mm', 'readout_mm', 'status', 'detail']
assert all(list(r.keys()) == keys for r in rows)
)";
  std::ofstream(files("check.py")) << script;
  EXPECT_EQ(0, std::system(("python3 " + files("check.py") + " " + files("out")).c_str())) << FileText(files("out"));
}

// A free TCP port on the loopback, for a broker of the test's own.
int FreePort() {
  // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
  // socket is closed before returning, and 0 is returned if bind or getsockname fails.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

bool Listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // connect succeeds only once something is listening on the port. The MQTT test uses this to wait
  // for the broker.
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

std::string Which(const std::string& program) {
  // Only these folders are searched, in this order, and PATH is ignored. An empty result means the
  // program was not found.
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/", "/sbin/", "/bin/"}) {
    const std::string path = dir + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

TEST(TarvexRead, EveryReadingArrivesOverMqttInOrder) {
  const std::string broker = Which("mosquitto"), pub = Which("mosquitto_pub"), sub = Which("mosquitto_sub");
  if (broker.empty() || pub.empty() || sub.empty()) GTEST_SKIP() << "mosquitto or its clients not installed";
  TempConfigHome home;
  Files files(home);
  SimProcess sim({"--motion", "ramp", "--speed", "3000"}, home.path());
  ASSERT_TRUE(sim.started());
  const int port = FreePort();
  ASSERT_NE(0, port);
  std::ofstream(files("mosquitto.conf")) << "listener " << port << " 127.0.0.1\nallow_anonymous true\n";
  ChildProcess mosquitto(broker, {"-c", files("mosquitto.conf")}, files("broker.out"), files("broker.err"));
  // It waits up to 200 × 25 ms, that is 5 s, for the broker to accept connections.
  for (int i = 0; i < 200 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(Listening(port)) << FileText(files("broker.err"));

  constexpr int kReadings = 40;
  constexpr int kMessages = kReadings + 2;  // connected and stopped besides
  // mosquitto_sub exits after kMessages messages (-C) or after 30 s (-W), whichever comes first.
  ChildProcess subscriber(sub, {"-h", "127.0.0.1", "-p", std::to_string(port), "-t", "tarvex/test", "-C",
                                std::to_string(kMessages), "-W", "30"},
                          files("received"), files("sub.err"));
  // A message published before the subscription exists is not delivered to it, and the count check
  // would then fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // subscribed before anything is sent
  // tee keeps a copy of every line the reader prints. mosquitto_pub -l sends each stdin line as
  // its own message, so "sent" and "received" should match byte for byte.
  const std::string line = std::string(kReadPath) + " --port " + std::to_string(sim.port()) +
                           " --rate 50 --format jsonl --count " + std::to_string(kReadings) + " | tee " +
                           files("sent") + " | " + pub + " -l -h 127.0.0.1 -p " + std::to_string(port) +
                           " -t tarvex/test";
  ChildProcess pipeline("/bin/sh", {"-c", line}, "", files("pipe.err"));
  EXPECT_EQ(0, pipeline.wait());
  EXPECT_EQ(0, subscriber.wait());
  const std::string sent = FileText(files("sent")), received = FileText(files("received"));
  EXPECT_EQ(kMessages, std::count(sent.begin(), sent.end(), '\n'));
  EXPECT_EQ(sent, received);
  std::size_t readings = 0;
  // ++at moves the search one character past each hit, so every occurrence is counted once.
  for (std::size_t at = 0; (at = received.find("\"event\":\"reading\"", at)) != std::string::npos; ++at) ++readings;
  EXPECT_EQ(static_cast<std::size_t>(kReadings), readings);
  // The broker runs until it is told to stop, so it gets SIGTERM and is waited for.
  mosquitto.signal(SIGTERM);
  mosquitto.wait();
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Recorded, replayed through the simulator and recorded again: the second
// recording holds the first one's positions, status words and faults, in
// order, and its identification.
TEST(TarvexRead, AReplayedRecordingRecordsAgainAsItWas) {
  TempConfigHome home;
  Files files(home);
  std::vector<Row> first;
  {
    // The first recording has a non-zero status word and a comm error every ninth reply, so the
    // replay must carry status words and faults as well as positions.
    SimProcess sim({"--motion", "ramp", "--speed", "3000", "--status", "0x0100", "--corrupt", "footer", "--every", "9"},
                   home.path());
    ASSERT_TRUE(sim.started());
    ChildProcess reader(kReadPath, Args(sim.port(), {"--rate", "20", "--duration", "3", "--output", files("a.csv")}),
                        "", files("err"));
    ASSERT_EQ(0, reader.wait());
    first = ParseRows(FileText(files("a.csv")));
  }
  // The replayed simulator is driven only by the first recording's CSV.
  SimProcess replay({"--replay", files("a.csv")}, home.path());
  ASSERT_TRUE(replay.started());
  ChildProcess reader(kReadPath, Args(replay.port(), {"--rate", "20", "--duration", "3", "--output", files("b.csv")}),
                      "", files("err"));
  ASSERT_EQ(0, reader.wait());
  const std::vector<Row> second = ParseRows(FileText(files("b.csv")));

  ASSERT_GT(Count(first, "reading"), 40);
  ASSERT_GT(Count(first, "comm_error"), 3);
  // The detail from the first ';' onward leaves out the port, which differs between the two
  // simulators. A detail with no ';' makes substr throw std::out_of_range.
  const auto detailBeyondPort = [](const Row& r) { return r.detail.substr(r.detail.find(';')); };
  ASSERT_EQ("connected", second.front().event);
  EXPECT_EQ(detailBeyondPort(first.front()), detailBeyondPort(second.front()));
  // Each replayed outcome is one of the first recording's, in its order; the
  // two readers' polls are not in step, so a row may repeat or be missed.
  std::size_t at = 0;
  int matched = 0;
  // For each reading or comm error in the second recording, the first recording is searched from
  // the last match onward. at is not moved past a match, so a repeated row can match the same row
  // again. Example: first R5 R6 E, second R5 R5 R6 matches at 0, 0 and 1.
  for (const Row& r : second) {
    if (r.event != "reading" && r.event != "comm_error") continue;
    std::size_t k = at;
    while (k < first.size() && !(first[k].event == r.event && first[k].counts == r.counts && first[k].status == r.status)) ++k;
    ASSERT_LT(k, first.size()) << r.event << " " << r.counts << " is not in the first recording after row " << at;
    at = k;
    ++matched;
  }
  // At least 80 % of the first recording's readings must be matched. For 50 readings that is 50 ×
  // 8 / 10 = 40.
  EXPECT_GE(matched, Count(first, "reading") * 8 / 10);
  EXPECT_GT(Count(second, "comm_error"), 2);
}

}  // namespace
}  // namespace tarvex
