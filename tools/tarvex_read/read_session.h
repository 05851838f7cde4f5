#pragma once
// The reader's connection: open and identify as the monitor's "COM Open"
// does, poll at the refresh rate's interval, and retry a lost link every
// 2000 ms, with one reading record per outcome.

#include <cstdint>
#include <optional>
#include <string>

#include "connection/serial_port.h"
#include "console.h"
#include "core/encoder_state.h"
#include "read_options.h"
#include "readings/reading.h"
#include "readings/reading_clock.h"
#include "readings/recorder.h"

namespace tarvex::read {

inline constexpr std::int64_t kReconnectIntervalMs = 2000;

class ReaderSession : private TransactionSettings {
 public:
  // `recorder` (may be null) is asked when its rows are due and whether it
  // failed; the records themselves go to `out`.
  ReaderSession(SerialPorts& ports, ReadingClock& clock, Waiter& waiter, Diagnostics& diagnostics,
                const Options& options, std::uint8_t port, ReadingListener& out, Recorder* recorder);
  ~ReaderSession() override;

  // Runs until done; returns the exit status. The port is closed afterwards.
  int Run();
  // Why it ended, for the `stopped` row.
  const std::string& stopReason() const { return stopReason_; }
  // The last good packet's record, for --once.
  const std::optional<Reading>& lastReading() const { return last_; }
  std::int64_t readings() const { return readings_; }

 private:
  int FirmwareType() const override { return options_.layout; }
  bool Rs485Echo() const override { return options_.echo; }

  bool Connect();
  // False when the link was lost.
  bool Poll();
  void Emit(const Reading& r) { out_.OnReading(r); }

  SerialPorts& ports_;
  ReadingClock& clock_;
  Waiter& waiter_;
  Diagnostics& diagnostics_;
  const Options& options_;
  std::uint8_t port_;
  std::uint32_t baud_;
  ReadingListener& out_;
  Recorder* recorder_;
  EncoderState state_;
  std::string stopReason_;
  std::optional<Reading> last_;
  std::int64_t readings_ = 0;
};

}  // namespace tarvex::read
