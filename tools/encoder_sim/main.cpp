// tarvex-encoder-sim: an encoder on a pseudo-terminal, for tests and for
// anyone without a readhead at hand. See --help.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "connection/port_folder_posix.h"
#include "encoder_model.h"
#include "replay.h"
#include "sim_options.h"

namespace {

using namespace tarvex;
using namespace tarvex::sim;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Set by the SIGINT/SIGTERM handler; Run checks it after each wait and returns.
volatile sig_atomic_t gStop = 0;
void OnStopSignal(int) { gStop = 1; }

struct Pty {
  int master = -1;
  int slave = -1;  // held open ourselves, so a closing client never hangs up the master
  std::string path;
};

// Opens a pseudo-terminal master, then names and opens its slave and puts it in raw mode. It also
// makes the master non-blocking, so reads and writes in Run never stall. On failure, error holds
// the reason.
bool OpenPty(Pty& pty, std::string& error) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  char name[128];
  if (ptsname_r(pty.master, name, sizeof name) != 0) {
    error = std::string("ptsname: ") + std::strerror(errno);
    return false;
  }
  pty.path = name;
  pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t {};
  if (pty.slave < 0 || tcgetattr(pty.slave, &t) != 0) {
    error = "cannot open " + pty.path + ": " + std::strerror(errno);
    return false;
  }
  cfmakeraw(&t);  // every byte passes unchanged until the client sets its own mode
  tcsetattr(pty.slave, TCSANOW, &t);
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  return true;
}

// True only for a symbolic link whose target no longer exists: lstat sees the link, while stat
// through it fails with ENOENT.
bool IsDangling(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Compares the link's stored target text, not the file it resolves to; gives false when the path
// is not a link.
bool PointsAt(const std::string& link, const std::string& target) {
  char buf[256];
  const ssize_t len = readlink(link.c_str(), buf, sizeof buf);
  return len > 0 && std::string(buf, static_cast<std::size_t>(len)) == target;
}

// Links COM<n> to the pty: the requested number, or the lowest one that has
// no entry or only a dangling link. Returns 0 on failure.
unsigned ClaimLink(unsigned requested, const std::string& target, std::string& error) {
  if (!MakeFolders(PortFolder())) {
    error = "cannot create " + PortFolder();
    return 0;
  }
  // A requested number limits the search to that one number; otherwise numbers from 1 upward are
  // tried in turn.
  const unsigned first = requested != 0 ? requested : 1;
  const unsigned last = requested != 0 ? requested : 999999;
  for (unsigned n = first; n <= last; ++n) {
    const std::string link = PortLinkPath(n);
    // A link left by a killed simulator dangles, or already names this very
    // pseudo-terminal when the system handed its number out again.
    if (IsDangling(link) || PointsAt(link, target)) unlink(link.c_str());
    // symlink fails with EEXIST when a live link or other file already holds the number, and the
    // loop moves on to the next. Any other error ends the search.
    if (symlink(target.c_str(), link.c_str()) == 0) return n;
    if (errno != EEXIST) {
      error = "cannot link " + link + ": " + std::strerror(errno);
      return 0;
    }
  }
  error = requested != 0 ? "COM" + std::to_string(requested) + " is taken" : "no free port number";
  return 0;
}

void ReleaseLink(unsigned n, const std::string& target) {
  const std::string link = PortLinkPath(n);
  // Someone may have pointed the number elsewhere meanwhile: leave theirs.
  if (PointsAt(link, target)) unlink(link.c_str());
}

// False with errno set when it cannot be read to its end.
bool ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read's error is kept for the caller's message.
      const int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

// Answers requests read from the pty master: each request byte may queue an echo and a reply, and
// Run writes queued pieces once they are due. Run also adds noise or flood data as the options
// ask. Pieces stay in one queue ordered by due time, so Flush only ever looks at its front.
class Encoder {
 public:
  // Elapsed times count from construction. The generator is seeded fresh, so jitter, noise and
  // chunk gaps differ per run.
  Encoder(const Options& o, const ReplaySchedule* replay, int master)
      : o_(o), replay_(replay), master_(master), started_(Clock::now()), rng_(std::random_device{}()) {
    // The first noise burst falls 20 ms after start.
    nextNoise_ = started_ + milliseconds(20);
  }

  void Run() {
    sigset_t waitMask;
    // Starts from the current mask, where main blocked the stop signals, and removes them, so
    // ppoll unblocks them only while it waits.
    sigprocmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    bool readable = true;  // false after the master reports a hang-up
    while (!gStop) {
      if (!readable) {
        // No one on the other end: back off instead of spinning on POLLHUP.
        const timespec pause {0, 50 * 1000000L};
        ppoll(nullptr, 0, &pause, &waitMask);
        readable = true;
        continue;
      }
      const auto now = Clock::now();
      // Noise is added only when the queue is empty, so it never lands between the pieces of a
      // chunked reply.
      if (o_.noise && queue_.empty() && now >= nextNoise_) AddNoise(now);
      // Flush fails when the non-blocking master is full. Blocked then makes ppoll wait for
      // POLLOUT instead of for the next piece's due time.
      const bool blocked = !Flush(now);
      // Flood refills only once the previous block has fully gone out.
      if (o_.flood && !blocked && queue_.empty()) FloodOnce();

      // Waits at most 500 ms, and less when a queued piece or the next noise burst falls due
      // sooner.
      auto wait = milliseconds(500);
      if (!queue_.empty() && !blocked) wait = std::min(wait, Until(queue_.front().due, now));
      if (o_.noise) wait = std::min(wait, Until(nextNoise_, now));

      pollfd p {master_, static_cast<short>(POLLIN | (blocked || o_.flood ? POLLOUT : 0)), 0};
      // Splits milliseconds into seconds and nanoseconds: 1250 ms gives {1, 250000000}.
      const timespec ts {static_cast<time_t>(wait.count() / 1000), static_cast<long>(wait.count() % 1000) * 1000000L};
      const int r = ppoll(&p, 1, &ts, &waitMask);
      if (r < 0) continue;  // a signal: the loop condition decides
      // Data is read before a hang-up is considered. ReadRequests returns false on end of file or
      // a hard error, which starts the back-off above.
      if (p.revents & POLLIN) {
        readable = ReadRequests();
      } else if (p.revents & (POLLHUP | POLLERR)) {
        readable = false;
      }
    }
  }

 private:
  struct Piece {
    Clock::time_point due;
    std::string bytes;
  };

  // Rounds up, so a wait never wakes just before the piece it waits for and then spins.
  static milliseconds Until(Clock::time_point t, Clock::time_point now) {
    return t <= now ? milliseconds(0) : std::chrono::ceil<milliseconds>(t - now);
  }

  void Enqueue(Clock::time_point due, std::string bytes) {
    // Pieces go out in the order they were made.
    if (!queue_.empty() && due < queue_.back().due) due = queue_.back().due;
    queue_.push_back({due, std::move(bytes)});
  }

  // Writes what is due; false when the link takes no more for now.
  bool Flush(Clock::time_point now) {
    while (!queue_.empty() && queue_.front().due <= now) {
      auto& bytes = queue_.front().bytes;
      // A short write keeps the rest of the piece at the front. EAGAIN from a full master ends the
      // flush as blocked.
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.erase(0, static_cast<std::size_t>(n));
      if (bytes.empty()) queue_.pop_front();
    }
    return true;
  }

  bool ReadRequests() {
    unsigned char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    // False means the other end is gone: read returned 0, or failed with anything but EAGAIN or
    // EINTR.
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    const auto now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) OnRequest(buf[i], now);
    return true;
  }

  void OnRequest(unsigned char byte, Clock::time_point now) {
    // The echo is queued even in silent or flood mode; only replies are suppressed.
    if (o_.echo) Enqueue(now, std::string(1, static_cast<char>(byte)));
    if (o_.silent || o_.flood) return;
    std::string reply;
    // Only 'v' and '1' get answers. With a replay, a null identification or a None position means
    // the recording has no answer at that moment, and nothing is sent.
    if (byte == 'v') {
      if (!replay_) {
        reply = IdentificationReply(o_);
      } else if (const std::string* recorded = replay_->Identification(Elapsed(now))) {
        reply = *recorded;
      } else {
        return;
      }
    } else if (byte == '1') {
      const std::uint64_t elapsed = Elapsed(now);
      const ScheduledReply answer = replay_ ? replay_->Position(elapsed)
                                            : ScheduledReply{ReplyKind::Good, PositionAt(o_, elapsed), o_.status};
      if (answer.kind == ReplyKind::None) return;
      ++positionReplies_;
      // positionReplies_ counts sent position replies, so with every set to 3 the 3rd, 6th and 9th
      // replies are spoiled. A Spoiled replay row always breaks the footer.
      Corrupt spoil = o_.corrupt != Corrupt::None && positionReplies_ % o_.every == 0 ? o_.corrupt : Corrupt::None;
      if (answer.kind == ReplyKind::Spoiled) spoil = Corrupt::Footer;
      // Jitter applies to replayed positions as well as modelled ones.
      reply = PositionPacket(Jittered(answer.position, o_.jitter, rng_), answer.status, spoil);
    } else {
      return;
    }
    // The delay applies to the first piece; the chunk gaps come on top of it.
    auto due = now + milliseconds(o_.delayMs);
    if (!o_.chunked) {
      Enqueue(due, std::move(reply));
      return;
    }
    // An 8-byte packet is cut at 2 and 5 into pieces of 2, 3 and 3 bytes, each due 2 to 5 ms after
    // the one before.
    const std::size_t cut1 = reply.size() / 3, cut2 = 2 * reply.size() / 3;
    std::uniform_int_distribution<int> gap(2, 5);
    Enqueue(due, reply.substr(0, cut1));
    due += milliseconds(gap(rng_));
    Enqueue(due, reply.substr(cut1, cut2 - cut1));
    due += milliseconds(gap(rng_));
    Enqueue(due, reply.substr(cut2));
  }

  // Queues 1 to 4 random bytes now and schedules the next burst 15 to 25 ms later.
  void AddNoise(Clock::time_point now) {
    std::uniform_int_distribution<int> count(1, 4), byte(0, 255), gap(15, 25);
    std::string bytes;
    for (int i = count(rng_); i > 0; --i) bytes += static_cast<char>(byte(rng_));
    Enqueue(now, std::move(bytes));
    nextNoise_ = now + milliseconds(gap(rng_));
  }

  // Repeats one packet for the current position until the block reaches 64 KiB; an 8-byte packet
  // fits exactly 8192 times. The block is flushed at once to fill the pty, and POLLOUT drives the
  // later writes.
  void FloodOnce() {
    std::string block;
    const auto packet = PositionPacket(PositionAt(o_, Elapsed(Clock::now())), o_.status, Corrupt::None);
    while (block.size() < 64 * 1024) block += packet;
    Enqueue(Clock::now(), std::move(block));
    Flush(Clock::now());
  }

  std::uint64_t Elapsed(Clock::time_point now) const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(now - started_).count());
  }

  // Held by reference, so the Options must outlive the Encoder, as main's local does.
  const Options& o_;
  const ReplaySchedule* replay_;  // null: the motion of the options
  int master_;
  Clock::time_point started_;
  Clock::time_point nextNoise_;
  std::mt19937 rng_;
  std::deque<Piece> queue_;
  std::uint64_t positionReplies_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // The exit status is 0 for help or version and 2 for bad options or an unreadable or invalid
  // recording. It is 1 when no pty or port can be had.
  switch (ParseOptions(argc, argv, options, error)) {
    case ParseResult::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case ParseResult::Version:
      std::printf("%s\n", VersionText().c_str());
      return 0;
    case ParseResult::Bad:
      std::fprintf(stderr, "tarvex-encoder-sim: %s (see --help)\n", error.c_str());
      return 2;
    case ParseResult::Run:
      break;
  }

  // A recording is read whole before any port exists, so a bad one leaves
  // nothing behind.
  std::optional<ReplaySchedule> replay;
  if (!options.replayFile.empty()) {
    for (const auto& name : options.ignoredByReplay) {
      std::fprintf(stderr, "tarvex-encoder-sim: %s has no effect with --replay\n", name.c_str());
    }
    std::string text;
    if (!ReadWholeFile(options.replayFile, text)) {
      std::fprintf(stderr, "tarvex-encoder-sim: cannot read %s: %s\n", options.replayFile.c_str(),
                   std::strerror(errno));
      return 2;
    }
    std::vector<RecordedRow> rows;
    RecordingError bad;
    if (!ParseRecording(text, rows, bad)) {
      std::fprintf(stderr, "tarvex-encoder-sim: %s, line %d: %s\n", options.replayFile.c_str(), bad.line,
                   bad.message.c_str());
      return 2;
    }
    // The Encoder gets a pointer into replay, so replay must stay alive through Run.
    replay.emplace(rows, options.loop);
  }

  // The stop signals only arrive inside ppoll, so no reply is cut short by
  // one and none is lost between the check and the wait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals are blocked before the handlers are installed, so a stop signal that arrives early
  // stays pending until the first ppoll.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A write to a vanished peer then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  Pty pty;
  if (!OpenPty(pty, error)) {
    std::fprintf(stderr, "tarvex-encoder-sim: %s\n", error.c_str());
    return 1;
  }
  const unsigned port = ClaimLink(options.port, pty.path, error);
  if (port == 0) {
    std::fprintf(stderr, "tarvex-encoder-sim: %s\n", error.c_str());
    return 1;
  }
  // The claimed number and pty path go out as the first stdout line. The line is flushed so a
  // parent reading a pipe sees it before Run blocks.
  std::printf("COM%u %s\n", port, pty.path.c_str());
  std::fflush(stdout);

  Encoder(options, replay ? &*replay : nullptr, pty.master).Run();

  // Reached after a stop signal. The link is removed only if it still points at this pty, and then
  // both pty ends close.
  ReleaseLink(port, pty.path);
  close(pty.slave);
  close(pty.master);
  return 0;
}
