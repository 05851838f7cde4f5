#pragma once
// The file a recording goes to, opened for appending only. POSIX in
// record_file_posix.cpp, Win32 in record_file_win32.cpp.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvex {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Hands all of `data` to the system; on failure false and the system's
  // reason (strerror / FormatMessageW) in `reason`.
  virtual bool Write(std::string_view data, std::string& reason) = 0;
  // To the disk (fsync / FlushFileBuffers); a pipe or a console needs none.
  virtual bool Sync(std::string& reason) = 0;
  virtual bool Close(std::string& reason) = 0;
  // A terminal or console: a person is watching, every row goes out at once.
  virtual bool Interactive() const = 0;
  // Size when opened, and whether what was there ends with a line break.
  virtual std::int64_t InitialSize() const = 0;
  virtual bool EndsWithLineBreak() const = 0;
};

// Opens or creates `path` (UTF-8) for appending; null and the reason when it
// cannot be.
std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& reason);

// Standard output, left open when the record is done with it; always
// starts a new record (header included), even when redirected onto a file.
std::unique_ptr<RecordFile> StandardOutputRecordFile();

}  // namespace tarvex
