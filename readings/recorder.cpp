/*
 * Recorder that gathers formatted rows in a pending buffer and hands the whole buffer to the
 * record file through WriteOut, the only path to the file. OnReading, Flush, FlushIfDue and Stop
 * decide when WriteOut runs: on every row for an interactive file, otherwise once a second has
 * passed since the last flush. Fail is the single failure path: it keeps the first message, drops
 * the buffer, closes and releases the file, and calls the handler; once the file is released,
 * every later call returns early.
 */
#include "readings/recorder.h"

#include <exception>

namespace tarvex {

Recorder::Recorder(std::unique_ptr<RecordFile> file, std::string fileName, RowFormat format, ReadingClock& clock)
    : file_(std::move(file)),
      fileName_(std::move(fileName)),
      writer_(std::move(format), clock.MonotonicMs()),
      clock_(clock),
      lastFlushMs_(clock.MonotonicMs()) {
  if (!file_) {
    // No handler can be installed yet, so this failure is only visible through failed() and
    // failure().
    failure_ = "cannot write " + fileName_ + ": not open";
    return;
  }
  flushEveryRow_ = file_->Interactive();
  // A new, empty file gets the header; for JSON lines the header is empty and WriteOut writes
  // nothing.
  if (file_->InitialSize() == 0) {
    pending_ = writer_.Header();
  } else if (!file_->EndsWithLineBreak()) {
    // The added line end matches the format's own: LF for JSON lines, CRLF for CSV.
    pending_ = writer_.format().kind == RowFormatKind::JsonLines ? "\n" : "\r\n";
  }
  WriteOut();
}

Recorder::~Recorder() { Stop("exit"); }

void Recorder::OnReading(const Reading& reading) {
  if (!file_) return;
  try {
    pending_ += writer_.Row(reading);
    ++rows_;
    // Uses the reading's own timestamp: with the last flush at 5000 ms, a reading stamped 6000 ms
    // writes the buffer, one at 5999 ms only buffers.
    if (flushEveryRow_ || reading.time.monotonicMs - lastFlushMs_ >= kFlushIntervalMs) {
      lastFlushMs_ = reading.time.monotonicMs;
      WriteOut();
    }
  } catch (const std::exception& e) {
    Fail("cannot record into", e.what());
  }
}

void Recorder::Flush() {
  if (!file_) return;
  lastFlushMs_ = clock_.MonotonicMs();
  WriteOut();
}

std::optional<std::int64_t> Recorder::NextFlushDue() const {
  if (!file_ || pending_.empty()) return std::nullopt;
  return lastFlushMs_ + kFlushIntervalMs;
}

void Recorder::FlushIfDue(std::int64_t monotonicMs) {
  if (!file_ || pending_.empty() || monotonicMs - lastFlushMs_ < kFlushIntervalMs) return;
  lastFlushMs_ = monotonicMs;
  WriteOut();
}

bool Recorder::Stop(const std::string& reason) {
  // Already stopped or failed: true only when no failure was ever recorded, so a second Stop after
  // success returns true.
  if (!file_) return !failed();
  try {
    pending_ += writer_.Row(StoppedReading(reason, clock_.Now()));
    ++rows_;
  } catch (const std::exception& e) {
    Fail("cannot record into", e.what());
    return false;
  }
  if (!WriteOut()) return false;
  std::string why;
  if (!file_->Sync(why)) {
    Fail("cannot write", why);
    return false;
  }
  if (!file_->Close(why)) {
    Fail("cannot close", why);
    return false;
  }
  // Releasing the file makes running() false, which makes a later Stop or the destructor return
  // early.
  file_.reset();
  return true;
}

bool Recorder::WriteOut() {
  if (!file_) return false;
  if (pending_.empty()) return true;
  std::string why;
  // Whole lines only: a buffer that fails part-way stops the recording, so
  // nothing is ever appended after a torn line.
  if (!file_->Write(pending_, why)) {
    Fail("cannot write", why);
    return false;
  }
  // The buffer is cleared only after the whole write succeeded.
  pending_.clear();
  return true;
}

void Recorder::Fail(const std::string& what, const std::string& reason) {
  // Only the first failure is kept and reported; the handler runs at most once.
  if (failed()) return;
  failure_ = what + " " + fileName_ + ": " + reason;
  pending_.clear();
  if (file_) {
    std::string ignored;
    // Close errors are ignored here since the recording already failed for the reason stored
    // above.
    file_->Close(ignored);
    file_.reset();
  }
  if (onFailure_) onFailure_(failure_);
}

}  // namespace tarvex
