#include <windows.h>
#include <shellapi.h>
#include <timeapi.h>

#include <atomic>

#include "console.h"
#include "readings/reading_clock.h"
#include "readings/win32_text.h"

namespace tarvex::read {

namespace {

std::atomic<DWORD> gStopEvent{0xFFFFFFFFu};
HANDLE gWake = nullptr;  // set on a stop request
HANDLE gDone = nullptr;  // set once the last row is written

BOOL WINAPI OnConsoleEvent(DWORD type) {
  gStopEvent = type;
  SetEvent(gWake);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: give the main thread time to write
    // its stopped row (the system allows about five seconds).
    WaitForSingleObject(gDone, 4500);
  }
  return TRUE;
}

using win32text::SystemReason;
using win32text::Utf8;
using win32text::Wide;

// A console gets UTF-16, anything else (a file, a pipe) UTF-8.
void WriteText(DWORD which, const std::string& text) {
  const HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(h, &mode)) {
    const std::wstring w = Wide(text);
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
  } else {
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

class Win32Console final : public SystemConsole {
 public:
  Win32Console() {
    gWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // Millisecond sleeps: the 50 per second rate's 19 ms would otherwise
    // round to the 15.6 ms scheduler tick.
    timeBeginPeriod(1);
  }
  ~Win32Console() override { timeEndPeriod(1); }

  bool SleepUntil(std::int64_t untilMs) override {
    for (;;) {
      if (gStopEvent != 0xFFFFFFFFu) return false;
      const std::int64_t left = untilMs - SystemReadingClock().MonotonicMs();
      if (left <= 0) return true;
      WaitForSingleObject(gWake, static_cast<DWORD>(left > 60000 ? 60000 : left));
    }
  }

  std::string StopReason() const override {
    switch (gStopEvent.load()) {
      case CTRL_C_EVENT:
      case CTRL_BREAK_EVENT: return "interrupted";
      case CTRL_CLOSE_EVENT: return "console closed";
      case CTRL_LOGOFF_EVENT:
      case CTRL_SHUTDOWN_EVENT: return "shutdown";
      default: return "stopped";
    }
  }

  void Line(const std::string& text) override { WriteText(STD_ERROR_HANDLE, text + "\r\n"); }

  void OpenFailed(std::uint8_t port) override {
    const DWORD error = GetLastError();  // still CreateFileW's
    Line("tarvex-read: cannot open COM" + std::to_string(port) + ": " + SystemReason(error));
  }

  std::vector<std::string> Arguments(int, char**) override {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < n; ++i) args.push_back(Utf8(wide[i]));
    if (wide != nullptr) LocalFree(wide);
    return args;
  }

  void Done() override { SetEvent(gDone); }
  void Out(const std::string& text) override { WriteText(STD_OUTPUT_HANDLE, text); }
};

}  // namespace

SystemConsole& SystemConsole::Install() {
  static Win32Console console;
  return console;
}

}  // namespace tarvex::read
