#include <windows.h>
#include <shellapi.h>
#include <timeapi.h>

#include <atomic>

#include "console.h"
#include "readings/reading_clock.h"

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

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemReason(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : L"";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  return text.empty() ? "system error " + std::to_string(error) : Utf8(text);
}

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
