/*
 * Win32 record file over a handle. The constructor records whether the handle is a disk file, an
 * interactive console, and the size of a disk file it owns; whether that file ends with a line
 * feed is learned through a separate read-only handle and set by OpenRecordFile after
 * construction, since the append-only handle cannot read. Write loops in bounded chunks, Sync only
 * flushes disk files, and Close runs at most once.
 */
#include <windows.h>

#include <string>

#include "readings/record_file.h"
#include "readings/win32_text.h"

namespace tarvex {

namespace {

using win32text::SystemReason;
using win32text::Wide;

class Win32RecordFile final : public RecordFile {
 public:
  Win32RecordFile(HANDLE h, bool owned) : h_(h), owned_(owned) {
    const DWORD type = GetFileType(h_);
    disk_ = type == FILE_TYPE_DISK;
    DWORD mode = 0;
    // A character device counts as interactive only when GetConsoleMode succeeds on it, so a
    // character device that is not a console is not.
    interactive_ = type == FILE_TYPE_CHAR && GetConsoleMode(h_, &mode) != 0;
    LARGE_INTEGER size{};
    // Standard output is a stream of its own, whatever it was redirected to.
    if (disk_ && owned_ && GetFileSizeEx(h_, &size)) size_ = size.QuadPart;
  }
  ~Win32RecordFile() override {
    std::string ignored;
    Close(ignored);
  }

  // Set by OpenRecordFile right after construction; a handle from standard output keeps the
  // default of true.
  void SetLastByte(bool endsWithLineBreak) { endsWithLineBreak_ = endsWithLineBreak; }

  bool Write(std::string_view data, std::string& reason) override {
    while (!data.empty()) {
      // Each call writes at most 0x10000000 bytes so the length always fits a DWORD; larger data
      // goes out in several calls.
      const DWORD chunk = data.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(data.size());
      DWORD written = 0;
      // Zero bytes written counts as failure so the loop cannot spin without progress.
      if (!WriteFile(h_, data.data(), chunk, &written, nullptr) || written == 0) {
        reason = SystemReason(GetLastError());
        return false;
      }
      data.remove_prefix(written);
    }
    return true;
  }

  bool Sync(std::string& reason) override {
    // Pipes, consoles and a closed handle have nothing to flush and report success.
    if (!disk_ || h_ == INVALID_HANDLE_VALUE) return true;
    if (FlushFileBuffers(h_)) return true;
    reason = SystemReason(GetLastError());
    return false;
  }

  bool Close(std::string& reason) override {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const HANDLE h = h_;
    // The handle is cleared before closing so a repeated Close and the destructor do nothing, even
    // after a failed CloseHandle.
    h_ = INVALID_HANDLE_VALUE;
    // Standard output is not owned and is only detached.
    if (!owned_ || CloseHandle(h)) return true;
    reason = SystemReason(GetLastError());
    return false;
  }

  bool Interactive() const override { return interactive_; }
  std::int64_t InitialSize() const override { return size_; }
  bool EndsWithLineBreak() const override { return endsWithLineBreak_; }

 private:
  HANDLE h_;
  bool owned_;
  bool disk_ = false;
  bool interactive_ = false;
  bool endsWithLineBreak_ = true;
  std::int64_t size_ = 0;
};

// Whether an existing file's last byte is a line feed; read through a
// handle of its own, since the recording's handle may only append.
bool LastByteIsLineFeed(const std::wstring& path, std::int64_t size) {
  // An empty file, or a handle that is not a disk file and so reports size 0, needs no separating
  // line break.
  if (size <= 0) return true;
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  // If the file cannot be opened for reading it is assumed to end cleanly, so no line break is
  // added.
  if (h == INVALID_HANDLE_VALUE) return true;
  LARGE_INTEGER at{};
  at.QuadPart = size - 1;
  char last = '\n';
  DWORD got = 0;
  // Any failure to seek to the last byte or read it falls back to a line feed as well.
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !ReadFile(h, &last, 1, &got, nullptr) || got != 1) last = '\n';
  CloseHandle(h);
  return last == '\n';
}

}  // namespace

std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& reason) {
  // The UTF-8 path is converted to UTF-16 for the wide Win32 calls.
  const std::wstring wide = Wide(path);
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end,
  // nothing written before can be overwritten.
  const HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = SystemReason(GetLastError());
    return nullptr;
  }
  auto file = std::make_unique<Win32RecordFile>(h, true);
  // InitialSize is 0 for anything but a disk file, so only existing disk files are checked.
  file->SetLastByte(LastByteIsLineFeed(wide, file->InitialSize()));
  return file;
}

std::unique_ptr<RecordFile> StandardOutputRecordFile() {
  return std::make_unique<Win32RecordFile>(GetStdHandle(STD_OUTPUT_HANDLE), false);
}

}  // namespace tarvex
