/*
 * Drives one port through opening, identification and polling for tarvex-read. Run loops on a
 * single sleep whose wake time is the earliest of three times: the next poll (or reconnect
 * attempt), the end of the duration and the recorder's next flush. After each wake it flushes,
 * polls or reconnects, then checks for a recorder failure and the count. Connect and Poll update
 * the shared EncoderState and send one Reading per outcome to the listener. The session passes
 * itself to the transaction functions as the TransactionSettings that supply the firmware type and
 * echo.
 */
#include "read_session.h"

#include <algorithm>

#include "connection/baud_rate.h"
#include "connection/identification_labels.h"
#include "connection/utf8_text.h"
#include "core/poll_interval.h"
#include "core/protocol.h"
#include "core/transactions.h"

namespace tarvex::read {

namespace {

// Label text for a terminal: control characters as \xHH, the rest as shown.
std::string ConsoleText(const Text& text) {
  Text shown;
  for (char16_t c : text) {
    // C0 and C1 control characters become \x and two hex digits: U+0007 becomes "\x07" and DEL
    // becomes "\x7F"; below 0xA0, two digits are enough.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      shown += u"\\x";
      shown.push_back(kHex[(c >> 4) & 0xF]);
      shown.push_back(kHex[c & 0xF]);
    } else {
      shown.push_back(c);
    }
  }
  return TextToUtf8(shown);
}

}  // namespace

ReaderSession::ReaderSession(SerialPorts& ports, ReadingClock& clock, Waiter& waiter, Diagnostics& diagnostics,
                             const Options& options, std::uint8_t port, ReadingListener& out, Recorder* recorder)
    : ports_(ports),
      clock_(clock),
      waiter_(waiter),
      diagnostics_(diagnostics),
      options_(options),
      port_(port),
      baud_(BaudRateForIndex(options.baudIndex)),
      out_(out),
      recorder_(recorder) {}

ReaderSession::~ReaderSession() {
  // Closes a port that Run left open, for example after a stop request, a finished count or a
  // duration that ran out.
  if (state_.ComID != kInvalidHandleValue) ports_.Close(state_.ComID);
}

bool ReaderSession::Connect() {
  state_.ComID = ports_.Open(port_, baud_);
  if (state_.ComID == kInvalidHandleValue) return false;
  // Stale input is discarded before identification so that it does not mix into the reply.
  ports_.PurgeReceiveAbort(state_.ComID);
  ByteString reply;
  const bool identified = ReadIdentification(ports_, *this, state_.ComID, reply) == kResultOk;
  const std::string com = "COM" + std::to_string(port_);
  if (identified) {
    // With echo on, the reply's first byte is the echoed request byte and is dropped before
    // decoding.
    if (options_.echo && !reply.empty()) reply.erase(0, 1);
    DecodeIdentification(reply, options_.layout, state_);
    state_.decimalk = DecimalsForResolution(state_.resolucija_prebrana);
    // As the labels show it, with a point for the decimals.
    const IdentificationLabels l = LabelsFor(state_, FormatSettings{u"", u"."});
    for (const Text* t : {&l.tipEnkoderja, &l.serijskaSt, &l.fwVerzija, &l.oznakaAsica, &l.oznakaPnKode, &l.resolution}) {
      diagnostics_.Line(ConsoleText(*t));
    }
  } else {
    // A missing identification does not fail the connection; polling goes ahead with whatever the
    // state holds.
    diagnostics_.Line("tarvex-read: " + com + ": no identification reply (firmware type right?); polling all the same");
  }
  // The connected row is written in both cases, and `identified` records which case it was.
  Emit(ConnectedReading(state_, port_, baud_, options_.layout, identified, clock_.Now()));
  return true;
}

bool ReaderSession::Poll() {
  ByteString reply;
  // A failed transaction closes the port, marks the data unavailable, writes a link_lost row and
  // returns false, which sends Run into its reconnect rhythm.
  if (ReadPosition(ports_, *this, state_.ComID, reply) != kResultOk) {
    ports_.Close(state_.ComID);
    state_.ComID = kInvalidHandleValue;
    state_.data_unavailable = true;
    Emit(ReadingFromState(ReadingKind::LinkLost, state_, clock_.Now()));
    return false;
  }
  // A packet that is not accepted gives a comm_error row but keeps the link, and it is not
  // counted, so --count counts good packets only.
  if (ApplyPositionPacket(DecodePositionPacket(reply), state_) != 0) {
    Emit(ReadingFromState(ReadingKind::CommError, state_, clock_.Now()));
    return true;
  }
  // A status with the error bit still counts as a reading, but its data is marked unavailable.
  state_.data_unavailable = (state_.Enkoder_Status & kStatusErrorBit) != 0;
  last_ = ReadingFromState(ReadingKind::Reading, state_, clock_.Now());
  ++readings_;
  Emit(*last_);
  return true;
}

int ReaderSession::Run() {
  const std::int64_t interval = PollIntervalForRate(options_.rate);
  const std::int64_t start = clock_.MonotonicMs();
  const bool timed = options_.durationMs.has_value();
  // The end is measured from before the connection is made, so the time spent opening and
  // identifying counts toward the duration.
  const std::int64_t end = timed ? start + *options_.durationMs : 0;
  const std::string com = "COM" + std::to_string(port_);

  // Only a port that cannot be opened ends the run here; a failed identification does not.
  if (!Connect()) {
    diagnostics_.OpenFailed(port_);
    stopReason_ = "cannot open " + com;
    return kExitPortNotOpened;
  }
  bool connected = true;
  // Like the poll timer: the first tick one interval after it starts.
  std::int64_t nextPoll = clock_.MonotonicMs() + interval;
  std::int64_t nextRetry = 0;

  for (;;) {
    std::int64_t wake = connected ? nextPoll : nextRetry;
    // The sleep ends no later than the end of the duration and the recorder's next flush.
    if (timed) wake = std::min(wake, end);
    if (recorder_ != nullptr) {
      if (const auto due = recorder_->NextFlushDue()) wake = std::min(wake, *due);
    }
    if (!waiter_.SleepUntil(wake)) {
      stopReason_ = waiter_.StopReason();
      return kExitDone;
    }
    std::int64_t now = clock_.MonotonicMs();
    // The duration is checked before polling, so a poll that falls due exactly at the end is not
    // made.
    if (timed && now >= end) {
      stopReason_ = "duration reached";
      return kExitDone;
    }
    if (recorder_ != nullptr) recorder_->FlushIfDue(now);

    if (connected && now >= nextPoll) {
      connected = Poll();
      now = clock_.MonotonicMs();
      // Ticks do not queue: one that came due during the poll comes right
      // after it, later ones keep the timer's rhythm.
      nextPoll += interval;
      // Example: with an interval of 100 and a poll due at 1000 that ends at 1250, 1100 is already
      // past, so the next poll is at 1250 and the one after at 1350.
      if (nextPoll < now) nextPoll = now;
      if (!connected) {
        if (options_.noReconnect) {
          diagnostics_.Line("tarvex-read: " + com + ": link lost");
          stopReason_ = "link lost";
          return kExitLinkLost;
        }
        diagnostics_.Line("tarvex-read: " + com + ": link lost; retrying every 2000 ms");
        // The first reconnect attempt comes 2000 ms after the loss.
        nextRetry = now + kReconnectIntervalMs;
      }
    } else if (!connected && now >= nextRetry) {
      if (Connect()) {
        connected = true;
        // After a reconnect, the first poll comes one interval later, as it does at the start.
        nextPoll = clock_.MonotonicMs() + interval;
      } else {
        nextRetry += kReconnectIntervalMs;
        // Failed attempts keep a 2000 ms rhythm from the previous due time, but never fall behind
        // the present time.
        if (nextRetry < now) nextRetry = now;
      }
    }

    if (recorder_ != nullptr && recorder_->failed()) {
      stopReason_ = recorder_->failure();
      return kExitOutputFailed;
    }
    // The count is checked after every wake, including wakes made only for a flush.
    if (options_.count && readings_ >= *options_.count) {
      stopReason_ = options_.once ? "once" : "count reached";
      return kExitDone;
    }
  }
}

}  // namespace tarvex::read
