#pragma once
// A recording: readings appended to a file as whole lines. Rows reach the
// system within a second (checked on each row, plus Flush() for a 1 s
// timer); Stop() writes a `stopped` row, flushes, syncs and closes. A write
// that fails ends the recording and says why; it never throws into the poll
// cycle, and the rows written before stay as they are.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "readings/reading.h"
#include "readings/reading_clock.h"
#include "readings/record_file.h"
#include "readings/row_format.h"

namespace tarvex {

class Recorder final : public ReadingListener {
 public:
  static constexpr std::int64_t kFlushIntervalMs = 1000;

  // `fileName` names the file in messages. The header goes out at once, so a
  // file that takes nothing fails here already (see failed()). An existing
  // file is continued: no second header, and a last line cut short by a
  // crash is ended first so the new rows stay rows of their own.
  Recorder(std::unique_ptr<RecordFile> file, std::string fileName, RowFormat format, ReadingClock& clock);
  ~Recorder() override;  // Stop("exit") when still running
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void OnReading(const Reading& reading) override;

  // Everything buffered goes to the system now (the 1 s timer's hook).
  void Flush();
  // Monotonic time by which buffered rows are due; nothing when none wait.
  std::optional<std::int64_t> NextFlushDue() const;
  void FlushIfDue(std::int64_t monotonicMs);

  // Ends the recording: a `stopped` row with `reason`, flush, sync, close.
  // False when any of it failed (see failure()). Stopping twice does nothing.
  bool Stop(const std::string& reason);

  bool running() const { return file_ != nullptr; }
  bool failed() const { return !failure_.empty(); }
  // "cannot write <file>: <reason>"; empty while all is well.
  const std::string& failure() const { return failure_; }
  // Called once, with failure(), when the recording fails.
  void SetFailureHandler(std::function<void(const std::string&)> handler) { onFailure_ = std::move(handler); }

  // Rows written so far, header not counted.
  std::int64_t rows() const { return rows_; }

 private:
  bool WriteOut();
  void Fail(const std::string& what, const std::string& reason);

  std::unique_ptr<RecordFile> file_;
  std::string fileName_;
  RowWriter writer_;
  ReadingClock& clock_;
  std::string pending_;
  std::int64_t lastFlushMs_;
  bool flushEveryRow_ = false;
  std::int64_t rows_ = 0;
  std::string failure_;
  std::function<void(const std::string&)> onFailure_;
};

}  // namespace tarvex
