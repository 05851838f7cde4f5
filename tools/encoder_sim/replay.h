#pragma once
// A recording made by the monitor (CSV), read back so the simulator can
// answer as the encoder did at the time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::sim {

enum class RecordedEvent { Connected, Reading, CommError, LinkLost, ZeroSet, ZeroCleared, Stopped };

struct RecordedRow {
  int line = 0;  // where the row starts in the file, from 1
  std::int64_t elapsedMs = 0;
  RecordedEvent event = RecordedEvent::Reading;
  std::optional<std::int32_t> position;
  std::optional<std::uint16_t> status;
  // Connected rows: the identification reply rebuilt from the detail; none
  // when the identification had failed.
  std::optional<std::string> identification;
};

struct RecordingError {
  int line = 0;
  std::string message;
};

// Rows of a whole file; false with the first fault found otherwise.
bool ParseRecording(std::string_view text, std::vector<RecordedRow>& rows, RecordingError& error);

enum class ReplyKind { Good, Spoiled, None };

struct ScheduledReply {
  ReplyKind kind = ReplyKind::None;
  std::uint32_t position = 0;
  std::uint16_t status = 0;
};

// What to answer at a time after the start, in the recording's own timing:
// each row holds from its elapsed_ms (counted from the first row's) until the
// next one. Readings answer as recorded, comm errors with a spoiled footer,
// a lost link with silence; connects and zero changes keep the last reading.
// At "stopped" (or the last row) it starts over when looping; otherwise it
// keeps answering with the last reading.
class ReplaySchedule {
 public:
  ReplaySchedule(const std::vector<RecordedRow>& rows, bool loop);

  ScheduledReply Position(std::uint64_t ms) const;
  // The identification reply, or null where nothing answers.
  const std::string* Identification(std::uint64_t ms) const;
  std::uint64_t LengthMs() const { return end_; }

 private:
  struct Span {
    std::uint64_t start = 0;
    ScheduledReply reply;
    int id = -1;  // index into ids_
  };
  const Span& At(std::uint64_t ms) const;

  std::vector<Span> spans_;
  std::vector<std::string> ids_;
  Span after_;  // past the end without looping
  std::uint64_t end_ = 0;
  bool loop_ = false;
};

}  // namespace tarvex::sim
