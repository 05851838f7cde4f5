#pragma once
// What tarvex-read needs of the console and the system: stop requests
// (Ctrl+C, SIGTERM, the console closing), sleeping until a due time, the
// arguments in UTF-8 and lines on standard error. POSIX in console_posix.cpp,
// Win32 in console_win32.cpp.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::read {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Sleeps until the monotonic time `untilMs` (SystemReadingClock's); false
  // as soon as a stop is requested, also when it already was.
  virtual bool SleepUntil(std::int64_t untilMs) = 0;
  // Why the program was asked to stop ("interrupted", "terminated", ...).
  virtual std::string StopReason() const = 0;
};

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // One line on standard error (UTF-8, no line end).
  virtual void Line(const std::string& text) = 0;
  // Right after a port failed to open: the system's reason, once per port
  // and reason (on Linux the port layer has already written it).
  virtual void OpenFailed(std::uint8_t port) = 0;
};

class SystemConsole : public Waiter, public Diagnostics {
 public:
  // Installs the stop handlers; one per program.
  static SystemConsole& Install();
  // The command line in UTF-8, program name left out.
  virtual std::vector<std::string> Arguments(int argc, char** argv) = 0;
  // Everything is written: a console closing may now end the process.
  virtual void Done() = 0;
  // Text for standard output (the --once line).
  virtual void Out(const std::string& text) = 0;
};

}  // namespace tarvex::read
