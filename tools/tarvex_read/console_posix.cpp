#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "connection/port_folder_posix.h"
#include "console.h"

namespace tarvex::read {

namespace {

volatile sig_atomic_t gStopSignal = 0;
void OnStopSignal(int sig) { gStopSignal = sig; }

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

class PosixConsole final : public SystemConsole {
 public:
  PosixConsole() {
    // The stop signals are blocked except while sleeping, so a poll is never
    // cut short and none arrives between the check and the sleep.
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &sleepMask_);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&sleepMask_, sig);
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // A reader of standard output that went away is a write error, not death.
    signal(SIGPIPE, SIG_IGN);
    SetOpenFailureProgramName("tarvex-read");
  }

  bool SleepUntil(std::int64_t untilMs) override {
    for (;;) {
      if (gStopSignal != 0) return false;
      const std::int64_t left = untilMs - MonotonicMs();
      if (left <= 0) return true;
      const timespec ts{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
      ppoll(nullptr, 0, &ts, &sleepMask_);
    }
  }

  std::string StopReason() const override {
    switch (gStopSignal) {
      case SIGINT: return "interrupted";
      case SIGTERM: return "terminated";
      case SIGHUP: return "hang-up";
      default: return "stopped";
    }
  }

  void Line(const std::string& text) override { WriteAll(STDERR_FILENO, text + "\n"); }
  void OpenFailed(std::uint8_t) override {}  // the port layer wrote the line already
  std::vector<std::string> Arguments(int argc, char** argv) override { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }
  void Done() override {}
  void Out(const std::string& text) override { WriteAll(STDOUT_FILENO, text); }

 private:
  sigset_t sleepMask_{};
};

}  // namespace

SystemConsole& SystemConsole::Install() {
  static PosixConsole console;
  return console;
}

}  // namespace tarvex::read
