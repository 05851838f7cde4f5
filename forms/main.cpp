// The main window: its handlers, the presentation of each poll and the
// INC/ABS button.

#include "forms/main.h"

#include "core/protocol.h"
#include "forms/nastavitve.h"
#include "forms/large_readout.h"
#include "forms/recording.h"
#include "forms/trend_window.h"
#include "monitor/presentation.h"
#include "monitor/screen_saver.h"

namespace tarvex {

namespace {

// The readout, the indicators and the LED tell assistive technology what they
// show; each only when what it shows changes, as polls mostly change nothing.
void NameReadout(forms::Panel& readout, const Text& text) {
  // Its value is the caption itself (the toolkit's panel reports it).
  readout.setAccessibleName(u"Position: " + text);
}

// An indicator is grey while its bit is clear and coloured while it is set;
// the button face it starts with tells neither.
void NameIndicator(forms::Panel& indicator) {
  // clBtnFace is the layout's starting colour, so until a poll colours the indicator it is named
  // by its caption alone. After that, grey reads as clear and any other colour reads as set.
  const TColor c = indicator.color();
  indicator.setAccessibleName(c == clBtnFace ? indicator.caption()
                                             : indicator.caption() + (c == clGray ? u": clear" : u": set"));
}

void ShowIndicator(forms::Panel& indicator, TColor color) {
  // Polls mostly repeat the same colour. Returning early keeps the accessible name from being
  // rebuilt on every poll.
  if (indicator.color() == color) return;
  indicator.setColor(color);
  NameIndicator(indicator);
}

const char16_t* LedState(TColor color) {
  switch (color) {
    case clLedOk: return u"data valid, performance normal";
    case clLedDegraded: return u"data valid, performance degraded";
    case clRed: return u"data unavailable, performance normal";
    case clBlack: return u"data unavailable, performance degraded";
    default: return u"no data";  // grey: not connected, or the link lost
  }
}

// Any brush colour not listed in LedState is named "no data".
void NameLed(forms::Shape& led) { led.setAccessibleName(Text(u"Status LED: ") + LedState(led.brushColor())); }

void ShowLed(forms::Shape& led, TColor color) {
  // As with ShowIndicator, the LED is renamed only when its colour actually changes.
  if (led.brushColor() == color) return;
  led.setBrushColor(color);
  NameLed(led);
}

}  // namespace

Text BuildCaption(const Text& designCaption, const Text& version, const Text& computer,
                  const Text& user) {
  return designCaption + u" (Ver: " + version + u"; PC: " + computer + u"; User: " + user + u")";
}

TMainForm::TMainForm(Services& services) : services_(services) {
  // Realising the stored layout creates the controls. Each bind below then fills the public
  // pointer with the same layout name, and the handlers use these pointers only after this point.
  form_ = services.toolkit.Realise(forms::MainFormDesign(), *this, nullptr);
  forms::RealisedForm& f = *form_;
  f.bind("shpNicla", shpNicla);
  f.bind("Label1", Label1);
  f.bind("lblCableDisconnected", lblCableDisconnected);
  f.bind("pHead", pHead);
  f.bind("Image1", Image1);
  f.bind("StaticText1", StaticText1);
  f.bind("YPanel", YPanel);
  f.bind("pnlAbsPos", pnlAbsPos);
  f.bind("gbStatus", gbStatus);
  f.bind("shStatusLed", shStatusLed);
  f.bind("Panel1", Panel1);
  f.bind("Panel2", Panel2);
  f.bind("Panel3", Panel3);
  f.bind("Panel4", Panel4);
  f.bind("Panel5", Panel5);
  f.bind("Panel6", Panel6);
  f.bind("Panel7", Panel7);
  f.bind("Panel8", Panel8);
  f.bind("Panel9", Panel9);
  f.bind("Panel0", Panel0);
  f.bind("StaticText2", StaticText2);
  f.bind("gbVersion", gbVersion);
  f.bind("lblResolution", lblResolution);
  f.bind("lblSerijska_st", lblSerijska_st);
  f.bind("lblFW_verzija", lblFW_verzija);
  f.bind("lblOznaka_PN_kode", lblOznaka_PN_kode);
  f.bind("lblOznaka_asica", lblOznaka_asica);
  f.bind("lblTipEnkoderja", lblTipEnkoderja);
  f.bind("Button1", Button1);
  f.bind("btnZeroing", btnZeroing);
  f.bind("TimerPosiljaj", TimerPosiljaj);
  f.bind("RecordingTimer", RecordingTimer);
  recording_ = std::make_unique<MainRecording>(*this);
  // Read before FormCreate and before any poll, because the readout text, the identification
  // labels and the packet rate are formatted with these separators.
  formatSettings = services.toolkit.RegionalFormat();

  // Called directly once every control is bound, because it names the readout, the indicators and
  // the LED through those pointers.
  FormCreate();
  if (forms::MainFormDesign().visible) window().show();
}

TMainForm::~TMainForm() {
  recording_.reset();  // its last row while the state is still there
  // The trend and large readout windows hold a reference to this form, so they are destroyed while
  // the form is still whole.
  trend_.reset();
  largeReadout_.reset();
  // The settings window belongs to this one and goes first.
  delete FormNastavitve;
  FormNastavitve = nullptr;
}

// Maps the handler names stored in the layout (events and shortcuts) to methods. An unknown name
// does nothing. A change in regional settings only re-reads the separators.
void TMainForm::Handle(std::string_view handler) {
  if (handler == "FormCreate") FormCreate();
  else if (handler == "FormClose") FormClose();
  else if (handler == "pHeadClick") pHeadClick();
  else if (handler == "Image1Click") Image1Click();
  else if (handler == "TimerPosiljajTimer") TimerPosiljajTimer();
  else if (handler == "btnZeroingClick") btnZeroingClick();
  else if (handler == "pnlAbsPosContextPopup") pnlAbsPosContextPopup();
  else if (handler == "CopyPositionClick") CopyPositionClick();
  else if (handler == "RecordingClick") RecordingClick();
  else if (handler == "RecordingTimerTimer") RecordingTimerTimer();
  else if (handler == "TrendClick") TrendClick();
  else if (handler == "LargeReadoutClick") LargeReadoutClick();
  else if (handler == "RegionalSettingsChange") formatSettings = services_.toolkit.RegionalFormat();
}

forms::Panel* TMainForm::StatusPanel(int n) const {
  // The index is the bit number, not the creation order, so Panel0 is bit 0. Any n outside 0..9
  // gives nullptr. The loops in this file use only 0..9.
  forms::Panel* const panels[] = {Panel0, Panel1, Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel8, Panel9};
  return (n >= 0 && n < 10) ? panels[n] : nullptr;
}

void TMainForm::ShowIdentification(const IdentificationLabels& labels) {
  lblTipEnkoderja->setText(labels.tipEnkoderja);
  lblSerijska_st->setText(labels.serijskaSt);
  lblFW_verzija->setText(labels.fwVerzija);
  lblOznaka_asica->setText(labels.oznakaAsica);
  lblOznaka_PN_kode->setText(labels.oznakaPnKode);
  lblResolution->setText(labels.resolution);
}

void TMainForm::FormCreate() {
  const SystemIdentity& id = services_.identity;
  // The layout's caption gets the version, computer name and user name appended, through
  // BuildCaption.
  window().setCaption(BuildCaption(window().caption(), id.version, id.computerName, id.userName));
  // Starts with no packets counted, data marked unavailable and no zero offset, so the first poll
  // begins from a known state.
  state.StevecPaketov = 0;
  state.data_unavailable = true;
  state.Abs_Pozicija_Glavna_old = 0;
  state.Cas_zadnjega_premika = 0;
  state.Nicla = 0;
  // Names are set once from the layout's values here. Afterwards, only a change in what is shown
  // renames a control.
  NameReadout(*pnlAbsPos, pnlAbsPos->caption());
  for (int n = 0; n < 10; ++n) NameIndicator(*StatusPanel(n));
  NameLed(*shStatusLed);
}

// Compared with what is shown, so a caption the settings window wrote is
// replaced too.
void TMainForm::ShowReadoutText(const Text& text) {
  if (pnlAbsPos->showsCaption(text)) return;
  pnlAbsPos->setCaption(text);
  NameReadout(*pnlAbsPos, text);
}

void TMainForm::pHeadClick() {
  if (FormNastavitve != nullptr) FormNastavitve->ShowAndRaise();
}

void TMainForm::Image1Click() { pHeadClick(); }

void TMainForm::Risi() {
  // Indicators are set first, then UpdateConditionFlags runs on the state before the LED is shown
  // from state.barva_LED. The readout follows.
  for (int n = 0; n < 10; ++n) ShowIndicator(*StatusPanel(n), StatusPanelColor(n, state.Enkoder_Status));
  UpdateConditionFlags(state);
  ShowLed(*shStatusLed, state.barva_LED);
  ShowReadoutText(ReadoutText(state, formatSettings));
  // The wake compares with the old reference, so it runs before the update.
  ScreenSaverWake(state, services_.clock, services_.screenSaver);
  UpdateMovementReference(state);
}

void TMainForm::btnZeroingClick() {
  ToggleZero(state);
  // The marker shape is visible only while a zero offset is set. The hint and the readings
  // listeners follow the same toggled state.
  shpNicla->setVisible(state.Nicla != 0);
  btnZeroing->setHint(ZeroingHint(state));
  NotifyReadings(state.Nicla != 0 ? ReadingKind::ZeroSet : ReadingKind::ZeroCleared);
}

ReadingClock& TMainForm::readingClock() {
  // Uses the system clock when Services supplies no reading clock.
  return services_.readingClock != nullptr ? *services_.readingClock : SystemReadingClock();
}

void TMainForm::NotifyReadings(ReadingKind kind) {
  // No reading is built unless someone is listening.
  if (readings.empty()) return;
  readings.OnReading(ReadingFromState(kind, state, readingClock().Now()));
}

void TMainForm::pnlAbsPosContextPopup() {
  // Without a desktop service no menu can be popped up, so a right-click does nothing.
  if (services_.desktop == nullptr) return;
  const std::vector<MenuEntry> entries = {
      {u"Copy position", u"Ctrl+C"},
      {recording_->running() ? u"Stop recording" : u"Start recording\u2026", u"Ctrl+R"},
      {},
      {u"Trend\u2026", u"Ctrl+T"},
      {u"Large readout\u2026", u"Ctrl+L"},
  };
  // PopupMenu returns the chosen entry's index. Index 2 is the empty separator entry, so it has no
  // case, and any other result falls to default.
  switch (services_.desktop->PopupMenu(realised(), "pnlAbsPos", entries)) {
    case 0: CopyPositionClick(); break;
    case 1: RecordingClick(); break;
    case 3: TrendClick(); break;
    case 4: LargeReadoutClick(); break;
    default: break;
  }
}

void TMainForm::TrendClick() {
  // Created on first use and kept afterwards. If the toolkit gives no canvas, the window is
  // discarded, so the next click tries again.
  if (!trend_ && services_.desktop != nullptr) {
    trend_ = std::make_unique<TrendWindow>(*this, *services_.desktop);
    if (!trend_->ok()) trend_.reset();
  }
  // Clicking again on an existing window just shows it again.
  if (trend_) trend_->Show();
}

void TMainForm::LargeReadoutClick() {
  if (!largeReadout_ && services_.desktop != nullptr) {
    largeReadout_ = std::make_unique<LargeReadout>(*this, *services_.desktop);
    if (!largeReadout_->ok()) largeReadout_.reset();
  }
  if (largeReadout_) largeReadout_->Show();
}

void TMainForm::CopyPositionClick() {
  if (services_.desktop != nullptr) services_.desktop->SetClipboardText(pnlAbsPos->caption());
}

void TMainForm::RecordingClick() {
  // The same action starts or stops recording, depending on its current state, so menu and Ctrl+R
  // toggle.
  if (recording_->running()) {
    recording_->Stop("stopped by the user");
  } else {
    recording_->Start();
  }
}

void TMainForm::RecordingTimerTimer() { recording_->Tick(); }

void TMainForm::TimerPosiljajTimer() {
  TFormNastavitve* settings = FormNastavitve;
  ByteString reply;
  // The settings window serves as the transaction settings, so FormNastavitve must already be set
  // before this timer runs.
  const std::int32_t r = ReadPosition(services_.ports, *settings, state.ComID, reply);
  if (r != kResultOk) {
    // Link lost: disconnect, then show the lost link over the closed look.
    settings->CloseComPort();
    state.ComID = kInvalidHandleValue;
    ShowReadoutText(kTextLinkLost);
    ShowLed(*shStatusLed, clGray);
    ShowIndicator(*Panel9, clRed);
    lblCableDisconnected->setVisible(true);
    // The retry timer is started only if it is idle, so repeated failures do not restart its
    // interval.
    if (!settings->RetryPortOpenTimer->isActive()) settings->RetryPortOpenTimer->start();
    // Marked unavailable, so the next good packet is applied on top of a state flagged as lacking
    // data.
    state.data_unavailable = true;
    settings->pnlRxPaketek->setColor(clRed);
    NotifyReadings(ReadingKind::LinkLost);
    return;
  }

  // A packet that fails its check changes nothing in the state.
  if (ApplyPositionPacket(DecodePositionPacket(reply), state) != 0) {
    settings->pnlRxPaketek->setColor(clAccentOrange);
    ShowReadoutText(kTextCommError);
    NotifyReadings(ReadingKind::CommError);
    return;
  }

  // The new state is drawn before the packet is counted. The rate label is then refreshed from the
  // updated count on every good packet.
  Risi();
  settings->pnlRxPaketek->setColor(clLime);
  CountGoodPacket(state, services_.clock.GetTickCount());
  settings->lblFPS->setText(PacketRateText(state, formatSettings));
  NotifyReadings(ReadingKind::Reading);
}

}  // namespace tarvex
