/*
 * POSIX record file over a descriptor. The constructor checks once whether the descriptor is a
 * regular file, a terminal, and for an opened file its size and last byte, and keeps the answers
 * for the recorder to query later. Write loops until the system takes every byte; Sync only acts
 * on regular files; Close runs at most once, from the owner or from the destructor. Standard
 * output is wrapped without ownership and is never closed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "readings/record_file.h"

namespace tarvex {

namespace {

class PosixRecordFile final : public RecordFile {
 public:
  PosixRecordFile(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat st {};
    // Only a regular file can be synced or has a meaningful size; pipes and terminals keep size 0.
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      regular_ = true;
    }
    // Standard output is a stream of its own, whatever it was redirected to.
    if (regular_ && owned_) {
      size_ = st.st_size;
      char last = '\n';
      // Reads by offset so the append position is untouched; a failed read counts as a line break
      // so nothing extra is written. A 20-byte file ending in 'x' reads offset 19 and yields
      // false.
      if (size_ > 0 && pread(fd_, &last, 1, size_ - 1) != 1) last = '\n';
      endsWithLineBreak_ = last == '\n';
    }
    interactive_ = isatty(fd_) == 1;
  }
  ~PosixRecordFile() override {
    std::string ignored;
    Close(ignored);
  }

  bool Write(std::string_view data, std::string& reason) override {
    while (!data.empty()) {
      const ssize_t n = write(fd_, data.data(), data.size());
      // A write interrupted by a signal is retried with the same remaining data.
      if (n < 0 && errno == EINTR) continue;
      // A write that accepts zero bytes is reported as EIO instead of looping forever.
      if (n <= 0) {
        reason = std::strerror(n < 0 ? errno : EIO);
        return false;
      }
      // Partial writes advance through the data until it is all taken.
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool Sync(std::string& reason) override {
    // Pipes, terminals and a closed descriptor have nothing to sync and report success.
    if (!regular_ || fd_ < 0) return true;
    if (fsync(fd_) == 0) return true;
    reason = std::strerror(errno);
    return false;
  }

  bool Close(std::string& reason) override {
    if (fd_ < 0) return true;
    const int fd = fd_;
    // The descriptor is forgotten before close so a second call, and the destructor, return true
    // at once even when this close failed.
    fd_ = -1;
    // Standard output is only detached, never closed.
    if (!owned_ || close(fd) == 0) return true;
    reason = std::strerror(errno);
    return false;
  }

  bool Interactive() const override { return interactive_; }
  std::int64_t InitialSize() const override { return size_; }
  bool EndsWithLineBreak() const override { return endsWithLineBreak_; }

 private:
  int fd_;
  bool owned_;
  bool regular_ = false;
  bool interactive_ = false;
  bool endsWithLineBreak_ = true;
  std::int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& reason) {
  // O_APPEND puts every write at the end of the file; a new file gets mode 0644, and O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixRecordFile>(fd, true);
}

std::unique_ptr<RecordFile> StandardOutputRecordFile() {
  return std::make_unique<PosixRecordFile>(STDOUT_FILENO, false);
}

}  // namespace tarvex
