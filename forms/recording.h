#pragma once
// Recording from the main window: the save dialog, the file, the caption
// while it runs, and the message when a write fails.

#include <cstdint>
#include <memory>
#include <string>

#include "core/types.h"
#include "readings/recorder.h"

namespace tarvex {

class TMainForm;

class MainRecording {
 public:
  explicit MainRecording(TMainForm& main);
  ~MainRecording();
  MainRecording(const MainRecording&) = delete;
  MainRecording& operator=(const MainRecording&) = delete;

  bool running() const { return recorder_ != nullptr; }
  // Asks for a file and starts; a cancelled dialog changes nothing.
  void Start();
  // A `stopped` row with `reason`, then the file is closed.
  void Stop(const std::string& reason);
  // The recording timer: rows to the system, and a failed write's message.
  void Tick();

  // tarvex-<serial number>-<YYYYMMDD-HHMMSS>.csv, the serial number made
  // safe for a file name; without one, tarvex-<YYYYMMDD-HHMMSS>.csv.
  static Text ProposedFileName(const Text& serial, std::int64_t wallMs);

 private:
  // Off the stream, caption and timer back as they were.
  void Detach();
  void Refuse(const Text& what, const std::string& why);

  TMainForm& main_;
  std::unique_ptr<Recorder> recorder_;
  Text captionBefore_;
};

}  // namespace tarvex
