// Connecting, identifying, reconnecting, listing and remembering, over the
// scripted ports and the in-memory registry.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/text.h"
#include "tests/gui/fakes.h"
#include "ui/qt/controls.h"

namespace tarvex::testing {
namespace {

const Text kKey = u"Software\\Halvik\\Tarvex";
const Text kValue = u"zadnji_izbran_COM_port";

// The reply is a 7-character type, a 6-character serial, "--", nine bytes and a 6-character shaft
// code. OpenIdentifiesShowsLabelsAndStartsPolling checks the label read from each part.
ByteString Identification48() {
  ByteString r = "TX48ABS";
  r += "000123";
  r += "--";
  for (int b : {2, 5, 1, 0x80, 0x00, 0x00, 0x00, 7, 5}) r.push_back(static_cast<char>(b));
  r += "SH0500";
  return r;
}

// Windows with two ports in the map and nothing remembered.
class ConnectTest : public WindowsTest {
 protected:
  void Prepare() override {
    // The serial map lists COM3 before COM12, and both are present, so opening either one
    // succeeds.
    registry.AddPort(u"\\Device\\Serial0", u"COM3");
    registry.AddPort(u"\\Device\\Serial1", u"COM12");
    ports.present = {3, 12};
  }
  int Warnings() const {
    int n = 0;
    // Only warning boxes are counted, so plain messages do not change the result.
    for (const auto& m : messages.shown) n += m.kind == RecordedMessageBoxes::Kind::Warning;
    return n;
  }
};

TEST_F(ConnectTest, StartUpListsPortsInMapOrderWithTheLastSelected) {
  ASSERT_EQ(settings->comboCOMport->count(), 2);
  EXPECT_EQ(settings->comboCOMport->itemText(0), u"3  \\Device\\Serial0");
  EXPECT_EQ(settings->comboCOMport->itemText(1), u"12  \\Device\\Serial1");
  // Index 1 is the last item listed, which is the one selected at start-up.
  EXPECT_EQ(settings->comboCOMport->currentIndex(), 1);
  EXPECT_TRUE(settings->btnComOpen->isEnabled());
  EXPECT_FALSE(settings->btnComClose->isEnabled());
  EXPECT_TRUE(settings->btnComScan->isEnabled());
  EXPECT_TRUE(ports.opens.empty());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConnectTest, OpenIdentifiesShowsLabelsAndStartsPolling) {
  // Index 4 of the speed list opens the port at 500000 baud.
  settings->comboHitrost->setCurrentIndex(4);
  ports.QueueReply('v', Identification48());
  // The clock value becomes the first-packet time, and the packet counter must be reset from 55 to
  // 0.
  clock.now = 777;
  main->state.StevecPaketov = 55;
  settings->btnComOpenClick();

  ASSERT_EQ(ports.opens.size(), 1u);
  EXPECT_EQ(ports.opens[0].port, 12);
  // While connected, Open, Scan and both lists are disabled and only Close stays enabled.
  EXPECT_EQ(ports.opens[0].baud, 500000u);
  EXPECT_EQ(main->state.ComID, ScriptedPorts::HandleFor(12));
  EXPECT_EQ(ports.purgeAborts, 1);
  EXPECT_FALSE(settings->btnComOpen->isEnabled());
  EXPECT_TRUE(settings->btnComClose->isEnabled());
  EXPECT_FALSE(settings->btnComScan->isEnabled());
  EXPECT_FALSE(settings->comboCOMport->isEnabled());
  EXPECT_FALSE(settings->comboHitrost->isEnabled());
  EXPECT_FALSE(W(main->lblCableDisconnected)->isVisibleTo(MainWidget()));
  EXPECT_EQ(main->lblTipEnkoderja->text(), u"Encoder type: TX48ABS");
  EXPECT_EQ(main->lblSerijska_st->text(), u"Serial number: 000123");
  EXPECT_EQ(main->lblFW_verzija->text(), u"Firmware ver.: 2.5.1.2147483648");
  EXPECT_EQ(main->lblOznaka_asica->text(), u"Sensor ver.: 7");
  EXPECT_EQ(main->lblOznaka_PN_kode->text(), u"Shaft code: SH0500");
  EXPECT_EQ(main->lblResolution->text(), u"Resolution: 0.5 \u00B5m");
  EXPECT_EQ(main->state.decimalk, 4);
  EXPECT_EQ(main->state.StevecPaketov, 0);
  EXPECT_EQ(main->state.TimestampPrvegaPaketka, 777u);
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
  EXPECT_EQ(main->TimerPosiljaj->interval(), 100);
  // The open action leaves the readout to the first poll.
  EXPECT_EQ(main->pnlAbsPos->caption(), u"n/c");
}

TEST_F(ConnectTest, EchoOptionDropsTheFirstByteOfTheIdentification) {
  settings->cbRS485echo->setChecked(true);
  // With the echo option the first byte is dropped whatever it is, so a byte that is not "v" is
  // dropped as well.
  ports.QueueReply('v', "\xEE" + Identification48());  // not even the echo of "v"
  settings->btnComOpenClick();
  EXPECT_EQ(main->lblTipEnkoderja->text(), u"Encoder type: TX48ABS");
  EXPECT_EQ(main->lblOznaka_PN_kode->text(), u"Shaft code: SH0500");
}

TEST_F(ConnectTest, FailedIdentificationStillPollsAndKeepsEarlierFields) {
  main->state.resolucija_prebrana = 50;
  main->state.decimalk = 3;
  // No reply is queued, so identification fails. Polling still starts, the earlier resolution and
  // decimals stay, and the label shows "/".
  settings->btnComOpenClick();  // nothing answers "v"
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
  EXPECT_EQ(main->state.resolucija_prebrana, 50);
  EXPECT_EQ(main->state.decimalk, 3);
  EXPECT_EQ(main->lblResolution->text(), u"Resolution: /");
}

TEST_F(ConnectTest, DecimalsFollowTheResolution) {
  struct Case {
    int resolution;
    int decimals;
    const char16_t* label;
  };
  // The resolution byte is in tenths of a µm. Below 10 (under 1.0 µm) four decimals are shown,
  // from 10 up three are shown. For example 255 gives "25.5" µm and three decimals.
  for (const Case c : {Case{9, 4, u"0.9"}, Case{10, 3, u"1.0"}, Case{0, 4, u"0.0"}, Case{255, 3, u"25.5"}}) {
    ByteString reply = Identification48();
    // Index 23 is the last of the nine bytes: 7 + 6 + 2 = 15 text characters come first.
    reply[23] = static_cast<char>(c.resolution);
    ports.QueueReply('v', reply);
    settings->btnComOpenClick();
    EXPECT_EQ(main->state.decimalk, c.decimals);
    EXPECT_EQ(main->lblResolution->text(), u"Resolution: " + Text(c.label) + u" \u00B5m");
    // Closing after each case makes the next case identify on a fresh open.
    settings->btnComCloseClick();
  }
}

TEST_F(ConnectTest, FailedOpenWarnsOncePerPressOnlyWhileNotReconnecting) {
  ports.present.clear();
  settings->btnComOpenClick();
  // With no port present, each press warns once and the port stays closed.
  settings->btnComOpenClick();
  ASSERT_EQ(Warnings(), 2);
  EXPECT_EQ(messages.shown[0].text, u"Can't open port COM12!");
  EXPECT_TRUE(settings->btnComOpen->isEnabled());
  EXPECT_FALSE(main->TimerPosiljaj->isActive());

  // While the retry timer runs, a failing press and a timer tick add no warning.
  settings->RetryPortOpenTimer->start();
  settings->btnComOpenClick();
  settings->RetryPortOpenTimerTimer();
  EXPECT_EQ(Warnings(), 2);
  EXPECT_TRUE(settings->btnComOpen->isEnabled());
}

TEST_F(ConnectTest, PortsAbove255AreRefusedNotReduced) {
  registry.AddPort(u"/dev/ttyX", u"COM300");
  registry.AddPort(u"/dev/ttyY", u"COM256");
  // 300 and 256 reduced to 8 bits are 44 and 0, which are marked present here. Opening either
  // reduced port would succeed, so an empty list of opens shows the number was refused and not
  // reduced.
  ports.present = {44, 0};  // 300 and 256 reduced to 8 bits
  settings->ComPortScan();
  // The list is now COM3, COM12, COM300 and COM256 in map order, and the last item is selected.
  ASSERT_EQ(settings->comboCOMport->itemText(3), u"256  /dev/ttyY");
  settings->btnComOpenClick();
  settings->comboCOMport->setCurrentIndex(2);
  EXPECT_EQ(settings->comboCOMport->currentText(), u"300  /dev/ttyX");
  settings->btnComOpenClick();
  EXPECT_TRUE(ports.opens.empty()) << "no other port may be opened";
  ASSERT_EQ(Warnings(), 2);
  EXPECT_EQ(messages.shown[0].text, u"Can't open port COM256!");
  EXPECT_EQ(messages.shown[1].text, u"Can't open port COM300!");
}

TEST_F(ConnectTest, PortZeroIsTriedLikeAnyAbsentPort) {
  registry.AddPort(u"/dev/zero-port", u"COM0");
  settings->ComPortScan();
  settings->btnComOpenClick();
  // Port 0 is tried like any other number, and the attempt is recorded even though it fails.
  ASSERT_EQ(ports.opens.size(), 1u);
  EXPECT_EQ(ports.opens[0].port, 0);
  ASSERT_EQ(Warnings(), 1);
  EXPECT_EQ(messages.shown[0].text, u"Can't open port COM0!");
}

TEST_F(ConnectTest, OpenWithAnEmptyListWarnsWithoutOpening) {
  registry.localMachine.clear();
  settings->ComPortScan();
  // Closing enables Open even with an empty list. The warning then names "COM" with no number.
  settings->CloseComPort();  // enables "COM Open" with no item
  settings->btnComOpenClick();
  EXPECT_TRUE(ports.opens.empty());
  ASSERT_EQ(Warnings(), 1);
  EXPECT_EQ(messages.shown[0].text, u"Can't open port COM!");
}

TEST_F(ConnectTest, ReconnectTimerPressesOnlyAnEnabledOpenAndStopsOnSuccess) {
  settings->RetryPortOpenTimer->start();
  settings->btnComOpen->setEnabled(false);
  // A tick does nothing while Open is disabled. Once it is enabled, a tick presses it, and a
  // successful open stops the timer.
  settings->RetryPortOpenTimerTimer();
  EXPECT_TRUE(ports.opens.empty());
  settings->btnComOpen->setEnabled(true);
  settings->RetryPortOpenTimerTimer();
  EXPECT_EQ(ports.opens.size(), 1u);
  EXPECT_FALSE(settings->RetryPortOpenTimer->isActive());
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
}

TEST_F(ConnectTest, CloseOnlyClosesAndLeavesTheReconnectTimer) {
  settings->btnComOpenClick();
  settings->RetryPortOpenTimer->start();
  settings->btnComCloseClick();
  EXPECT_EQ(ports.closes.size(), 1u);
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);
  // Close leaves the retry timer running and sets the readout to "not connected".
  EXPECT_TRUE(settings->RetryPortOpenTimer->isActive());
  EXPECT_EQ(main->pnlAbsPos->caption(), u"not connected");
}

TEST_F(ConnectTest, FirmwareTypeChangeReconnectsWithTheNewLayout) {
  ports.QueueReply('v', Identification48());
  settings->btnComOpenClick();
  ASSERT_EQ(main->lblTipEnkoderja->text(), u"Encoder type: TX48ABS");

  // With firmware type index 0 the reply has a 6-character serial, "--", three bytes and a
  // 6-character shaft code, and no type. The labels below follow that layout.
  ByteString old = "654321--";
  for (int b : {4, 3, 10}) old.push_back(static_cast<char>(b));
  old += "OLDSHA";
  ports.QueueReply('v', old);
  settings->rgTipFW->setItemIndex(0);
  // Changing the firmware type closes the port and reopens the same port 12, reading the
  // identification again in the new layout.
  settings->rgTipFWClick();
  EXPECT_EQ(ports.closes.size(), 1u);
  EXPECT_EQ(ports.opens.size(), 2u);
  EXPECT_EQ(ports.opens[1].port, 12);
  EXPECT_EQ(main->lblTipEnkoderja->text(), u"Encoder type: ");
  EXPECT_EQ(main->lblFW_verzija->text(), u"Firmware ver.: 4.0.0.0");
  EXPECT_EQ(main->lblResolution->text(), u"Resolution: 1.0 \u00B5m");
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
}

TEST_F(ConnectTest, FirmwareTypeChangeWithAnEmptyListDoesNothing) {
  registry.localMachine.clear();
  settings->ComPortScan();
  settings->rgTipFW->setItemIndex(1);
  settings->rgTipFWClick();
  EXPECT_TRUE(ports.opens.empty());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConnectTest, ListingSkipsNonComDataAndReadsOddNumbers) {
  registry.localMachine.clear();
  // "COM", "COMX" and "COM1" are all listed as port 1. "com5" and a value that is not a string are
  // skipped, which leaves three items in map order.
  registry.AddPort(u"a", u"COM");
  registry.AddPort(u"b", u"com5");
  registry.AddPort(u"c", u"COMX");
  registry.localMachine[u"hardware\\devicemap\\serialcomm"].emplace_back(u"d", std::int32_t{7});  // not a string
  registry.AddPort(u"e", u"COM1");
  settings->ComPortScan();
  ASSERT_EQ(settings->comboCOMport->count(), 3);
  EXPECT_EQ(settings->comboCOMport->itemText(0), u"1  a");
  EXPECT_EQ(settings->comboCOMport->itemText(1), u"1  c");
  EXPECT_EQ(settings->comboCOMport->itemText(2), u"1  e");
  EXPECT_TRUE(settings->btnComScan->isEnabled());
}

TEST_F(ConnectTest, NoPortsLeavesOpenDisabled) {
  registry.localMachine.clear();
  settings->ComPortScan();
  EXPECT_EQ(settings->comboCOMport->count(), 0);
  EXPECT_FALSE(settings->btnComOpen->isEnabled());
  EXPECT_FALSE(settings->btnComClose->isEnabled());
  EXPECT_TRUE(settings->btnComScan->isEnabled());
}

TEST_F(ConnectTest, ExitWhileConnectedStoresThePort) {
  settings->btnComOpenClick();
  main->FormClose();
  const auto stored = registry.Get(kKey, kValue);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(std::get<std::int32_t>(*stored), 12);
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);
  EXPECT_FALSE(main->TimerPosiljaj->isActive());
}

TEST_F(ConnectTest, ExitWithoutAConnectionWritesNothingButCloses) {
  main->FormClose();  // not connected
  // Two exits, one never connected and one with the handle already invalid, both store nothing.
  settings->btnComOpenClick();
  main->state.ComID = kInvalidHandleValue;  // as after a lost link
  main->FormClose();
  EXPECT_FALSE(registry.Get(kKey, kValue).has_value());
  EXPECT_EQ(main->pnlAbsPos->caption(), u"not connected");
}

TEST_F(ConnectTest, ExitWhenTheKeyCannotBeWrittenShowsTheMessageAndCloses) {
  settings->btnComOpenClick();
  registry.writesFail = true;
  // A failed write shows a plain message box, not a warning, and the port is still closed.
  main->FormClose();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].kind, RecordedMessageBoxes::Kind::Message);
  EXPECT_EQ(messages.shown[0].text, u"Ne morem odpreti poti v registru:\r\n\\Software\\Halvik\\Tarvex");
  EXPECT_EQ(ports.closes.size(), 1u);
  EXPECT_EQ(main->state.ComID, kInvalidHandleValue);
}

TEST_F(ConnectTest, ExitNeverStoresANumberAbove255) {
  // A connection up while the list shows 300 (the list changed under an
  // open port): nothing is stored rather than a reduced number.
  settings->btnComOpenClick();
  // The selected item, not the open port, is what would be stored. With 300 selected, nothing is
  // stored and no message is shown.
  settings->comboCOMport->addItem(u"300  /dev/ttyX");
  settings->comboCOMport->setCurrentIndex(settings->comboCOMport->count() - 1);
  main->FormClose();
  EXPECT_FALSE(registry.Get(kKey, kValue).has_value());
  EXPECT_TRUE(messages.shown.empty());
}

// Start-up with a remembered port.
class RememberedTest : public ConnectTest {
 protected:
  // The value to store as the remembered port. RememberedOddTest replaces it with each of its
  // parameters.
  std::variant<Text, std::int32_t> remembered = std::int32_t{12};
  void Prepare() override {
    ConnectTest::Prepare();
    registry.currentUser[kKey].emplace_back(kValue, remembered);
    // The queued identification answers the open made for the remembered port.
    ports.QueueReply('v', Identification48());
  }
};

TEST_F(RememberedTest, ReopensConnectsAndShowsTheBareNumber) {
  ASSERT_EQ(ports.opens.size(), 1u);
  EXPECT_EQ(ports.opens[0].port, 12);
  // The remembered port opens at 230400 baud, and the list holds only the bare number "12".
  EXPECT_EQ(ports.opens[0].baud, 230400u);
  ASSERT_EQ(settings->comboCOMport->count(), 1);
  EXPECT_EQ(settings->comboCOMport->itemText(0), u"12");
  EXPECT_EQ(main->lblTipEnkoderja->text(), u"Encoder type: TX48ABS");
  EXPECT_TRUE(main->TimerPosiljaj->isActive());
  EXPECT_FALSE(settings->btnComOpen->isEnabled());
  EXPECT_TRUE(settings->btnComClose->isEnabled());
  EXPECT_TRUE(messages.shown.empty());
}

class RememberedMissingTest : public RememberedTest {
  void Prepare() override {
    RememberedTest::Prepare();
    // Port 12 is no longer present, so the remembered open fails and both map ports are listed,
    // without a message and without polling.
    ports.present.erase(12);
  }
};

TEST_F(RememberedMissingTest, ListsSilently) {
  EXPECT_EQ(settings->comboCOMport->count(), 2);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(main->TimerPosiljaj->isActive());
}

class RememberedOddTest : public RememberedTest, public ::testing::WithParamInterface<RegistryStore::Value> {
  void Prepare() override {
    // The parameter is set before the base Prepare writes it to the registry.
    remembered = GetParam();
    RememberedTest::Prepare();
  }
};

TEST_P(RememberedOddTest, IsNoRememberedPort) {
  EXPECT_TRUE(ports.opens.empty());
  EXPECT_EQ(settings->comboCOMport->count(), 2);
  EXPECT_TRUE(messages.shown.empty());
}

// 0, -1, 300 and the text "12" are each treated as no remembered port.
INSTANTIATE_TEST_SUITE_P(Values, RememberedOddTest,
                         ::testing::Values(RegistryStore::Value{std::int32_t{0}}, RegistryStore::Value{std::int32_t{-1}},
                                           RegistryStore::Value{std::int32_t{300}},
                                           RegistryStore::Value{Text{u"12"}}));

TEST_F(ConnectTest, HundredsOfPortsAreListedInMapOrder) {
  registry.localMachine.clear();
  // Ports are added from 400 down to 1. The list keeps that order and selects its last item.
  for (int n = 400; n >= 1; --n) registry.AddPort(u"/dev/ttyUSB" + IntToText(n), u"COM" + IntToText(n));
  settings->ComPortScan();
  ASSERT_EQ(settings->comboCOMport->count(), 400);
  EXPECT_EQ(settings->comboCOMport->itemText(0), u"400  /dev/ttyUSB400");
  EXPECT_EQ(settings->comboCOMport->currentText(), u"1  /dev/ttyUSB1");
  EXPECT_TRUE(settings->btnComOpen->isEnabled());
}

}  // namespace
}  // namespace tarvex::testing
