// Recording and copying from the main window: the rows a poll sequence
// leaves in the file, the caption, and a write that fails.

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "forms/recording.h"
#include "readings/local_time.h"
#include "tests/gui/fakes.h"

namespace tarvex::testing {
namespace {


// The file's complete lines, split at commas (no field here is quoted).
std::vector<std::vector<std::string>> Rows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line) && !in.eof()) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// What the readout shows, as a row carries it: no grouping, no unit.
std::string Plain(const Text& readout) {
  std::string out;
  for (char16_t c : readout) {
    if (c == u' ') break;
    if (c != u',') out += static_cast<char>(c);
  }
  return out;
}

class RecordingTest : public WindowsTest {
 protected:
  ScriptedDesktop desktop;
  QTemporaryDir dir;
  std::string path;

  void SetUp() override {
    WindowsTest::SetUp();
    services->desktop = &desktop;
    path = dir.filePath("rec.csv").toStdString();
    desktop.save = SaveChoice{path, 0};
    settings->comboCOMport->clear();
    settings->comboCOMport->addItem(u"3");
    settings->comboCOMport->setCurrentIndex(0);
  }
  void Connect() {
    ByteString id = "TX48ABS000123--";
    for (int b : {4, 8, 1, 0, 0, 4, 0xD2, 3, 10}) id.push_back(static_cast<char>(b));
    ports.QueueReply('v', id + "SH0500");
    OpenPort(3);
    settings->btnComOpenClick();
  }
};

TEST_F(RecordingTest, EveryOutcomeIsARowAndReadingsMatchTheReadout) {
  const Text caption = main->window().caption();
  main->RecordingClick();
  ASSERT_TRUE(main->recording().running());
  EXPECT_EQ(main->window().caption(), caption + u" - recording rec.csv");
  Connect();

  std::vector<std::string> shown;
  const auto poll = [&](const ByteString& reply) {
    Poll(reply);
    shown.push_back(Plain(Readout()));
  };
  poll(PositionReply(1234567, 0));
  poll(PositionReply(-5678, 0x0100));
  main->btnZeroingClick();
  poll(PositionReply(-1000, 0));
  poll(PositionReply(5, 0, 0xEA, 0x00));  // bad footer
  main->TimerPosiljajTimer();             // nothing answers: link lost
  main->RecordingClick();
  EXPECT_FALSE(main->recording().running());
  EXPECT_EQ(main->window().caption(), caption);

  const auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time_utc", "elapsed_ms", "event", "position_counts", "position_mm",
                                               "readout_mm", "status", "detail"}));
  struct Expected {
    const char* event;
    const char* counts;
    const char* status;
  };
  const Expected expected[] = {{"connected", "", ""},         {"reading", "1234567", "0x0000"},
                               {"reading", "-5678", "0x0100"}, {"zero_set", "-5678", "0x0100"},
                               {"reading", "-1000", "0x0000"}, {"comm_error", "", ""},
                               {"link_lost", "", ""},          {"stopped", "", ""}};
  std::size_t reading = 0;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& row = rows[i + 1];
    SCOPED_TRACE(i);
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[2], expected[i].event);
    EXPECT_EQ(row[3], expected[i].counts);
    if (row[2] == "reading") {
      EXPECT_EQ(row[6], expected[i].status);
      EXPECT_EQ(row[5], shown[reading]) << "the readout's own digits";
      ++reading;
    }
  }
  EXPECT_EQ(rows[4][4], "-5.678");
  EXPECT_EQ(rows[5][5], "4.678") << "relative while zeroed";
  EXPECT_NE(rows[1][7].find("port=COM3;"), std::string::npos);
  EXPECT_NE(rows[1][7].find("resolution=10"), std::string::npos);
}

TEST_F(RecordingTest, CancelledDialogStartsNothing) {
  desktop.save.reset();
  const Text caption = main->window().caption();
  main->RecordingClick();
  EXPECT_FALSE(main->recording().running());
  EXPECT_EQ(main->window().caption(), caption);
  EXPECT_FALSE(main->RecordingTimer->isActive());
}

// A file that takes nothing, and one that fills up on the way: a box names
// the file and the reason, the caption comes back, polling goes on.
TEST_F(RecordingTest, FailedWritesStopTheRecordingNotThePolling) {
  struct Case {
    const char* what;
    std::string file;
    rlim_t limit;  // bytes the process may write to a file
    const char16_t* box;
  };
  const Case cases[] = {
      {"full device", "/dev/full", RLIM_INFINITY, u"Cannot start recording: cannot write /dev/full: "},
      {"file size limit", path, 300, u"Recording stopped: cannot write "},
  };
  signal(SIGXFSZ, SIG_IGN);
  OpenPort(3);
  main->TimerPosiljaj->start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.shown.clear();
    desktop.save = SaveChoice{c.file, 0};
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &lim);
    const Text caption = main->window().caption();
    main->RecordingClick();
    for (int i = 0; i < 20 && main->recording().running(); ++i) {
      Poll(PositionReply(1000 + i, 0));
      main->RecordingTimerTimer();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(main->recording().running());
    EXPECT_EQ(main->window().caption(), caption);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind(c.box, 0), 0u) << U8(messages.shown[0].text);
    EXPECT_NE(messages.shown[0].text.find(U16(c.file)), Text::npos);
    Poll(PositionReply(77000, 0));
    EXPECT_TRUE(main->TimerPosiljaj->isActive());
    EXPECT_EQ(main->state.Abs_Pozicija_Glavna, 77000);
  }
  for (const auto& row : Rows(path)) EXPECT_EQ(row.size(), 8u) << "every line the file kept is whole";
}

TEST_F(RecordingTest, MenuAndShortcutsCopyTheReadoutAndToggleRecording) {
  OpenPort(3);
  Poll(PositionReply(424242, 0));
  desktop.menuChoice = 0;
  main->pnlAbsPosContextPopup();
  EXPECT_EQ(desktop.clipboard, Readout());
  ASSERT_EQ(desktop.menus.size(), 1u);
  EXPECT_EQ(desktop.menus[0][1].text, u"Start recording\u2026");

  desktop.menuChoice = 1;
  main->pnlAbsPosContextPopup();
  EXPECT_TRUE(main->recording().running());
  main->pnlAbsPosContextPopup();
  EXPECT_EQ(desktop.menus[2][1].text, u"Stop recording");
  EXPECT_FALSE(main->recording().running());
}

TEST(RecordingName, ProposedFileNameCarriesTheSerialAndTheLocalTime) {
  const std::int64_t when = 1796800205123;  // 2026-12-10T09:10:05.123Z
  const Text stamp = U16(LocalFileStamp(when));
  ASSERT_EQ(stamp.size(), 15u);
  struct Case {
    Text serial;
    Text name;
  };
  for (const Case& c : {Case{u"000123", u"tarvex-000123-" + stamp + u".csv"},
                        Case{u"AB 1/2", u"tarvex-AB_1_2-" + stamp + u".csv"},
                        Case{u"", u"tarvex-" + stamp + u".csv"}}) {
    EXPECT_EQ(MainRecording::ProposedFileName(c.serial, when), c.name) << U8(c.serial);
  }
}

}  // namespace
}  // namespace tarvex::testing
