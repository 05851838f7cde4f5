// The real windows over the encoder simulator on real pseudo-terminals, with
// the real port folder and user.reg in a temporary configuration folder.

#include <sys/stat.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "e2e/sim_process.h"
#include "e2e/temp_config_home.h"
#include "core/text.h"
#include "tests/gui/fakes.h"
#include "ui/qt/controls.h"

namespace tarvex::testing {
namespace {

using test::SimProcess;
using test::TempConfigHome;

// The predicate is checked before the clock, so one that is already true returns at once;
// otherwise events are pumped in slices of up to 10 ms until it holds or more than `ms` have
// passed.
template <typename Pred>
bool WaitFor(Pred done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Reads in binary so CR LF pairs survive; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members are destroyed in reverse order, so the forms go before `services`, and `services` goes
// before the ports, message boxes and toolkit it refers to.
class EndToEndTest : public ::testing::Test {
 protected:
  TempConfigHome home;
  std::unique_ptr<SerialPorts> ports = MakeSystemSerialPorts();
  FakeScreenSaver screenSaver;
  RecordedMessageBoxes messages;
  qtui::QtToolkit toolkit;
  std::unique_ptr<Services> services;
  std::unique_ptr<TMainForm> main;
  TFormNastavitve* settings = nullptr;

  std::string userReg() const { return home.path() + "/Halvik/Tarvex/user.reg"; }

  // Stores the port where start-up looks for the last one, so a following StartWindows reconnects
  // to it.
  void Remember(std::int32_t port) {
    std::unique_ptr<Registry> reg = MakeSystemRegistry(RootKey::CurrentUser, kKeyAllAccess);
    ASSERT_TRUE(reg->OpenKey(kRegistryKeyPath, true));
    ASSERT_TRUE(reg->WriteInteger(kRegistryValueName, port));
    reg->CloseKey();
  }

  // The system port list is passed twice, and the settings form is created with the main form as
  // its parent; calling this again after `main.reset()` acts as the next start of the program.
  void StartWindows() {
    services = std::make_unique<Services>(
        Services{*ports, *ports, screenSaver, messages, &MakeSystemRegistry, {u"46.1.0.8", u"PC", u"me"}, toolkit});
    main = std::make_unique<TMainForm>(*services);  // shows itself
    main->formatSettings = FormatSettings{u",", u"."};
    settings = new TFormNastavitve(main.get(), *services);
  }

  // Closing the way a user exit does releases an open port before the forms are destroyed, also in
  // tests that already closed the form.
  void TearDown() override {
    if (main) main->FormClose();
    main.reset();
  }

  // Lists the ports and selects the simulator's.
  void Select(const SimProcess& sim) {
    // Listed items read "number  path"; with the two spaces in the prefix, port 12 cannot match an
    // item for port 123, and the last matching item is the one selected.
    settings->ComPortScan();
    const Text prefix = UIntToText(sim.port()) + u"  ";
    for (int i = 0; i < settings->comboCOMport->count(); ++i) {
      if (settings->comboCOMport->itemText(i).starts_with(prefix)) settings->comboCOMport->setCurrentIndex(i);
    }
    ASSERT_TRUE(settings->comboCOMport->currentText().starts_with(prefix)) << U8(settings->comboCOMport->currentText());
  }

  // Only a received position ends in " mm"; "- - - - -" and "not connected" do not.
  bool WaitForReadout() {
    return WaitFor([&] { return main->pnlAbsPos->caption().ends_with(u" mm"); });
  }
};

TEST_F(EndToEndTest, StartUpReconnectsTheRememberedPort) {
  // Traced: 123456 counts at a resolution argument of 5, shown as 0.5 µm, give 61728 µm, which is
  // 61.7280 mm.
  SimProcess sim({"--start", "123456", "--resolution", "5"}, home.path());
  ASSERT_TRUE(sim.started());
  Remember(static_cast<std::int32_t>(sim.port()));
  StartWindows();

  // A single bare number and no path shows that start-up used the remembered port without listing.
  ASSERT_EQ(settings->comboCOMport->count(), 1);
  EXPECT_EQ(settings->comboCOMport->itemText(0), UIntToText(sim.port()));
  EXPECT_EQ(main->lblTipEnkoderja->text(), u"Encoder type: TX48ABS");
  EXPECT_EQ(main->lblSerijska_st->text(), u"Serial number: 000123");
  EXPECT_EQ(main->lblFW_verzija->text(), u"Firmware ver.: 4.8.1.1234");
  EXPECT_EQ(main->lblOznaka_asica->text(), u"Sensor ver.: 3");
  EXPECT_EQ(main->lblOznaka_PN_kode->text(), u"Shaft code: SH0500");
  EXPECT_EQ(main->lblResolution->text(), u"Resolution: 0.5 \u00B5m");
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
  ASSERT_TRUE(WaitForReadout());
  EXPECT_EQ(main->pnlAbsPos->caption(), u"61.7280 mm");  // 123456 counts of 0.5 um
  EXPECT_EQ(settings->pnlRxPaketek->color(), clLime);
  EXPECT_EQ(main->shStatusLed->brushColor(), clLedOk);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EndToEndTest, StartUpWithTheRememberedSimulatorGoneListsSilently) {
  // No simulator owns port 200: start-up stays disconnected without a message and leaves scanning
  // enabled.
  Remember(200);
  StartWindows();
  EXPECT_FALSE(main->TimerPosiljaj->isActive());
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(settings->btnComScan->isEnabled());
}

// `layout` and `firmware` go to the simulator, `index` is the firmware type chosen in settings,
// `echo` is set on both sides, and the two labels are what the forms must show.
struct LayoutCase {
  const char* layout;
  int index;
  bool echo;
  const char* firmware;
  const char16_t* typeLabel;
  const char16_t* firmwareLabel;
};

class LayoutEndToEndTest : public EndToEndTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutEndToEndTest, LabelsAndPolling) {
  const LayoutCase& c = GetParam();
  // Traced: a resolution argument of 50 shows as 5.0 µm, and -5000 counts of 5 µm give -25.000 mm,
  // so three decimals here against four at 0.5 µm.
  std::vector<std::string> args = {"--layout", c.layout, "--firmware", c.firmware, "--resolution", "50",
                                   "--start", "-5000"};
  if (c.echo) args.push_back("--echo");
  SimProcess sim(args, home.path());
  ASSERT_TRUE(sim.started());
  StartWindows();
  settings->rgTipFW->setItemIndex(c.index);
  settings->cbRS485echo->setChecked(c.echo);
  Select(sim);
  settings->btnComOpenClick();

  EXPECT_EQ(main->lblTipEnkoderja->text(), c.typeLabel);
  EXPECT_EQ(main->lblSerijska_st->text(), u"Serial number: 000123");
  EXPECT_EQ(main->lblFW_verzija->text(), c.firmwareLabel);
  EXPECT_EQ(main->lblResolution->text(), u"Resolution: 5.0 \u00B5m");
  EXPECT_EQ(main->lblOznaka_PN_kode->text().substr(0, 16), u"Shaft code: SH05");  // shortest reply holds 4 of 6
  ASSERT_TRUE(WaitForReadout());
  EXPECT_EQ(main->pnlAbsPos->caption(), u"-25.000 mm");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutEndToEndTest,
    ::testing::Values(LayoutCase{"48", 2, false, "2.5.1.812", u"Encoder type: TX48ABS", u"Firmware ver.: 2.5.1.812"},
                      LayoutCase{"48", 2, true, "1.2.3.2147483648", u"Encoder type: TX48ABS",
                                 u"Firmware ver.: 1.2.3.2147483648"},
                      LayoutCase{"46", 1, false, "2.5.1.812", u"Encoder type: TX48ABS", u"Firmware ver.: 2.0.0.0"},
                      LayoutCase{"46", 1, true, "7", u"Encoder type: TX48ABS", u"Firmware ver.: 7.0.0.0"},
                      LayoutCase{"old", 0, false, "3.1", u"Encoder type: ", u"Firmware ver.: 3.0.0.0"},
                      LayoutCase{"old", 0, true, "3.1", u"Encoder type: ", u"Firmware ver.: 3.0.0.0"}));

// Killing the simulator must clear the readout, drop the handle, show the cable label, stop
// polling and start the retry timer; a simulator back on the same number must then be picked up by
// a single retry, with its identification read anew.
TEST_F(EndToEndTest, LostLinkThenReconnectWithinOneRetryPeriod) {
  SimProcess sim({"--motion", "ramp"}, home.path());
  ASSERT_TRUE(sim.started());
  const unsigned port = sim.port();
  StartWindows();
  Select(sim);
  settings->btnComOpenClick();
  ASSERT_TRUE(WaitForReadout());

  sim.kill9();
  ASSERT_TRUE(WaitFor([&] { return main->pnlAbsPos->caption() == u"- - - - -"; }));
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);
  EXPECT_TRUE(W(main->lblCableDisconnected)->isVisibleTo(qtui::WidgetOf(&main->window())));
  EXPECT_TRUE(settings->RetryPortOpenTimer->isActive());
  EXPECT_EQ(settings->pnlRxPaketek->color(), clRed);
  EXPECT_FALSE(main->TimerPosiljaj->isActive());

  // Back on the same number with another identification.
  int retries = 0;
  // This extra connection counts only the timeouts from here on, so `retries` is the number of
  // attempts it took after the simulator came back.
  QObject::connect(qtui::TimerOf(settings->RetryPortOpenTimer), &QTimer::timeout, [&] { ++retries; });
  SimProcess again({"--port", std::to_string(port), "--firmware", "9.8.7.6"}, home.path());
  ASSERT_TRUE(again.started());
  ASSERT_EQ(again.port(), port);
  // Ten seconds leaves room for one full retry period.
  ASSERT_TRUE(WaitFor([&] { return main->TimerPosiljaj->isActive(); }, 10000));
  EXPECT_EQ(retries, 1);
  EXPECT_FALSE(settings->RetryPortOpenTimer->isActive());
  EXPECT_EQ(main->lblFW_verzija->text(), u"Firmware ver.: 9.8.7.6");
  EXPECT_FALSE(W(main->lblCableDisconnected)->isVisibleTo(qtui::WidgetOf(&main->window())));
  ASSERT_TRUE(WaitForReadout());
  EXPECT_TRUE(messages.shown.empty());
}

// Each press while the retry timer is stopped shows one warning, so two presses give two; once the
// timer runs, a press adds none.
TEST_F(EndToEndTest, FailedOpenWarnsPerPressOnlyWhileTheRetryTimerIsStopped) {
  StartWindows();
  settings->comboCOMport->clear();
  settings->comboCOMport->addItem(u"250");
  settings->btnComOpenClick();
  settings->btnComOpenClick();
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text, u"Can't open port COM250!");
  settings->RetryPortOpenTimer->start();
  settings->btnComOpenClick();
  EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(EndToEndTest, FirmwareTypeChangeRereadsUnderTheNewLayout) {
  SimProcess sim({"--layout", "46", "--firmware", "6"}, home.path());
  ASSERT_TRUE(sim.started());
  StartWindows();
  Select(sim);
  settings->btnComOpenClick();  // "48 and newer" waits for 30 bytes of a 24-byte reply
  // The reply is too short for the layout chosen, so the label keeps its placeholder while polling
  // still starts.
  EXPECT_EQ(main->lblFW_verzija->text(), u"FW ver");
  EXPECT_TRUE(main->TimerPosiljaj->isActive());

  settings->rgTipFW->setItemIndex(1);
  // The handler is called directly after setting the index; it rereads the identification under
  // the new layout with no message.
  settings->rgTipFWClick();
  EXPECT_EQ(main->lblFW_verzija->text(), u"Firmware ver.: 6.0.0.0");
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EndToEndTest, ListPortsShowsSimulatorsInNumberOrderWithTheLastSelected) {
  SimProcess first({}, home.path());
  SimProcess second({}, home.path());
  ASSERT_TRUE(first.started() && second.started());
  StartWindows();  // nothing remembered: the listing ran
  settings->btnComScanClick();
  const int n = settings->comboCOMport->count();
  // Other serial ports may be present, so at least the two simulators are expected, not exactly
  // two.
  ASSERT_GE(n, 2);
  int firstAt = -1, secondAt = -1;
  for (int i = 0; i < n; ++i) {
    const Text item = settings->comboCOMport->itemText(i);
    if (item == UIntToText(first.port()) + u"  " + U16(first.ptsPath())) firstAt = i;
    if (item == UIntToText(second.port()) + u"  " + U16(second.ptsPath())) secondAt = i;
  }
  EXPECT_GE(firstAt, 0);
  EXPECT_GT(secondAt, firstAt);
  EXPECT_EQ(settings->comboCOMport->currentIndex(), n - 1);
  EXPECT_TRUE(settings->btnComOpen->isEnabled());
}

TEST_F(EndToEndTest, ExitWhileConnectedStoresThePortInUserReg) {
  SimProcess sim({}, home.path());
  ASSERT_TRUE(sim.started());
  StartWindows();
  Select(sim);
  settings->btnComOpenClick();
  main->FormClose();
  char expected[64];
  // The value is written as eight lower-case hex digits, e.g. port 5 gives dword:00000005.
  std::snprintf(expected, sizeof expected, "\"zadnji_izbran_COM_port\"=dword:%08x", sim.port());
  EXPECT_NE(ReadFile(userReg()).find(expected), std::string::npos) << ReadFile(userReg());
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);

  // The next start comes up on it.
  main.reset();
  StartWindows();
  EXPECT_EQ(settings->comboCOMport->itemText(0), UIntToText(sim.port()));
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
}

TEST_F(EndToEndTest, ExitNotConnectedOrWithTheLinkLostWritesNothing) {
  SimProcess sim({}, home.path());
  ASSERT_TRUE(sim.started());
  StartWindows();
  main->FormClose();
  // A nonzero result from access with F_OK means the file does not exist.
  EXPECT_NE(access(userReg().c_str(), F_OK), 0);

  Select(sim);
  settings->btnComOpenClick();
  ASSERT_TRUE(WaitForReadout());
  sim.kill9();
  // The retry timer running shows the link is lost; closing then must write nothing either.
  ASSERT_TRUE(WaitFor([&] { return settings->RetryPortOpenTimer->isActive(); }));
  main->FormClose();
  EXPECT_NE(access(userReg().c_str(), F_OK), 0);
}

TEST_F(EndToEndTest, UnwritableConfigurationShowsTheMessageAndStillCloses) {
  SimProcess sim({}, home.path());
  ASSERT_TRUE(sim.started());
  StartWindows();
  Select(sim);
  settings->btnComOpenClick();
  // A folder where the file should be: no write can replace it, even as root.
  ASSERT_EQ(mkdir(userReg().c_str(), 0755), 0);
  // The exit still ends disconnected with polling stopped, and the readout reads "not connected"
  // after the single message.
  main->FormClose();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].kind, RecordedMessageBoxes::Kind::Message);
  EXPECT_EQ(messages.shown[0].text, u"Ne morem odpreti poti v registru:\r\n\\Software\\Halvik\\Tarvex");
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);
  EXPECT_FALSE(main->TimerPosiljaj->isActive());
  EXPECT_EQ(main->pnlAbsPos->caption(), u"not connected");
}

class DamagedUserRegTest : public EndToEndTest, public ::testing::WithParamInterface<std::string> {};

// Whatever user.reg holds, start-up lists the ports and the next exit writes
// the port where it reads back, keeping everything else in the file.
TEST_P(DamagedUserRegTest, ListingRunsAndExitRewritesAGoodFile) {
  // An empty or damaged user.reg must not stop the listing or show a message; the next exit writes
  // the port so that it reads back, and keeps every other section of the file.
  SimProcess sim({}, home.path());
  ASSERT_TRUE(sim.started());
  {
    // The inner block closes the stream, so the bytes are on disk before start-up reads them.
    std::ofstream out(userReg(), std::ios::binary);
    out << GetParam();
  }
  StartWindows();
  EXPECT_FALSE(main->TimerPosiljaj->isActive());
  EXPECT_TRUE(messages.shown.empty());
  Select(sim);
  settings->btnComOpenClick();
  main->FormClose();

  const std::string written = ReadFile(userReg());
  char expected[64];
  std::snprintf(expected, sizeof expected, "\"zadnji_izbran_COM_port\"=dword:%08x", sim.port());
  const std::string& before = GetParam();
  // `rfind(x, 0) == 0` is a starts-with test: an empty file or a file with a valid header must
  // start with the header afterwards, and any other file must keep its unreadable bytes as a
  // prefix.
  if (before.empty() || before.rfind("Windows Registry Editor Version 5.00", 0) == 0) {
    EXPECT_EQ(written.rfind("Windows Registry Editor Version 5.00", 0), 0u) << written;
  } else {
    EXPECT_EQ(written.rfind(before, 0), 0u) << "what could not be read stays as it was: " << written;
  }
  EXPECT_NE(written.find(expected), std::string::npos) << written;
  // When another section is present, its value must survive the rewrite.
  if (GetParam().find("[HKEY_CURRENT_USER\\Software\\Other]") != std::string::npos) {
    EXPECT_NE(written.find("\"kept\"=\"yes\""), std::string::npos) << written;
  }
}

// The second value is built with an explicit length, so the bytes after its leading zero byte are
// kept; the pointer-only constructor would stop there.
INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedUserRegTest,
    ::testing::Values(std::string(), std::string("\x00\xFF\xFE garbage \x01\x02", 15),
                      std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"kept\"=\"yes\"\r\n\r\n"
                                  "[HKEY_CURRENT_USER\\Software\\Halvik\\Tarvex]\r\n"
                                  "\"zadnji_izbran_COM_port\"=\"7\"\r\n"),  // another type
                      std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"kept\"=\"yes\"\r\n"
                                  "[HKEY_CURRENT_USER\\Software\\Halvik\\Tarvex\r\n"  // broken header
                                  "\"zadnji_izbran_COM_port\"=dword:zz\r\nnonsense line\r\n")));

}  // namespace
}  // namespace tarvex::testing

namespace tarvex::testing {
namespace {

// Write calls the simulator made: one per reply it sent.
long RepliesSent(pid_t sim) {
  // The file holds pairs of a key and a number; the write-call count is returned, or -1 when the
  // file cannot be read or has no such key.
  std::ifstream io("/proc/" + std::to_string(sim) + "/io");
  for (std::string key; io >> key;) {
    long value = 0;
    io >> value;
    if (key == "syscw:") return value;
  }
  return -1;
}

// Five seconds at 50 FPS recorded from the monitor: a row for every reply
// the simulator sent while it ran, the spoilt ones as comm errors.
TEST_F(EndToEndTest, ARecordingHoldsARowForEveryReply) {
  // The simulator ramps at speed 7000 and spoils the footer of every 40th reply; the scripted
  // desktop answers the save dialog with the path and the first file type, so recording starts
  // without a dialog.
  SimProcess sim({"--motion", "ramp", "--speed", "7000", "--corrupt", "footer", "--every", "40"}, home.path());
  ASSERT_TRUE(sim.started());
  Remember(static_cast<std::int32_t>(sim.port()));
  StartWindows();
  ScriptedDesktop desktop;
  services->desktop = &desktop;
  const std::string path = home.path() + "/rec.csv";
  desktop.save = SaveChoice{path, 0};
  // The handler is sent by name after the index changes, so the new refresh rate takes effect.
  settings->comboRefresh->setCurrentIndex(3);  // 50 FPS
  settings->Handle("comboRefreshChange");
  ASSERT_TRUE(WaitForReadout());

  // Only the simulator's writes between the two clicks are counted, so replies sent before
  // recording began do not count.
  const long before = RepliesSent(sim.pid());
  ASSERT_GE(before, 0) << "no I/O counts for the simulator";
  main->RecordingClick();
  // The predicate is never true: this pumps events for five seconds and ignores the false result.
  WaitFor([] { return false; }, 5000);
  main->RecordingClick();
  const long sent = RepliesSent(sim.pid()) - before;

  int readings = 0, commErrors = 0;
  // Starting at INT64_MIN lets the first position pass the climb check.
  std::int64_t last = INT64_MIN;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    // The third field names the row kind, and a "reading" row carries the position in the fourth.
    if (f.size() > 3 && f[2] == "reading") {
      ++readings;
      const std::int64_t position = std::stoll(f[3]);
      EXPECT_GT(position, last) << "the ramp only climbs";
      last = position;
    }
    commErrors += f.size() > 2 && f[2] == "comm_error";
  }
  // Five seconds at 50 polls a second is about 250 replies, so more than 200 readings and, at one
  // spoilt reply in 40, more than three errors.
  EXPECT_GT(readings, 200);
  EXPECT_GT(commErrors, 3);
  // Every write the simulator made while recording must match exactly one row, either a reading or
  // a comm error.
  EXPECT_EQ(readings + commErrors, sent);
}

}  // namespace
}  // namespace tarvex::testing
