#pragma once
// Command line of tarvex-read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readings/row_format.h"

namespace tarvex::read {

// Exit statuses, as --help and the manual page list them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPortNotOpened = 3;
inline constexpr int kExitLinkLost = 4;
inline constexpr int kExitOutputFailed = 5;

struct Options {
  std::optional<int> port;  // none: the remembered one
  int baudIndex = 2;        // C - 230400
  int rate = 10;            // polls per second, as the refresh-rate list names them
  int layout = 2;           // 48 and newer
  bool echo = false;
  std::optional<std::int64_t> count;       // readings
  std::optional<std::int64_t> durationMs;
  std::string output;                      // empty: standard output
  RowFormatKind format = RowFormatKind::Csv;
  bool once = false;
  bool noReconnect = false;
};

struct ParseOutcome {
  bool run = false;  // false: exit with exitCode after writing out/err
  int exitCode = kExitDone;
  std::string out;
  std::string err;
};

// `args` without the program name, UTF-8.
ParseOutcome ParseOptions(const std::vector<std::string>& args, Options& options, const std::string& version);

}  // namespace tarvex::read
