/*
 * Declares tarvex-read's command line with CLI11, which checks each value as it is parsed, and
 * then converts the accepted strings into Options: a baud letter or rate becomes an index, a
 * firmware name becomes a layout number and a format name becomes a row format kind. For --help
 * and for parse errors, CLI11 writes the text and the outcome carries an exit status, so the
 * program does not run. --once, --count and --duration cannot be combined, and --once sets a count
 * of one.
 */
#include "read_options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <sstream>

#include "connection/baud_rate.h"

namespace tarvex::read {

namespace {

// "A".."F" (either case) or the rate itself, as the baud-rate list offers them.
std::optional<int> BaudIndexOf(const std::string& text) {
  // A single letter is matched case-insensitively: "c" gives index 2.
  if (text.size() == 1) {
    const int c = std::toupper(static_cast<unsigned char>(text[0]));
    if (c >= 'A' && c <= 'F') return c - 'A';
  }
  // Otherwise the text must match exactly the decimal form of one of the six rates; "0230400" is
  // not matched.
  for (int i = 0; i < 6; ++i) {
    if (text == std::to_string(BaudRateForIndex(i))) return i;
  }
  return std::nullopt;
}

constexpr const char* kFooter = R"(
Rows go to standard output (or --output, appended to), one per poll outcome:
connected, reading, comm_error, link_lost, stopped. Identification and
diagnostics go to standard error. A lost link is retried every 2000 ms.

Exit status:
  0  done: count or duration reached, --once answered, or stopped by
     Ctrl+C, SIGTERM or the console closing
  2  usage error (also: no --port and no port remembered)
  3  the port cannot be opened
  4  the link was lost and --no-reconnect was given
  5  the output cannot be written)";

}  // namespace

ParseOutcome ParseOptions(const std::vector<std::string>& args, Options& o, const std::string& version) {
  CLI::App app{"Reads an absolute linear encoder over a serial port and writes every poll's outcome as a row.",
               "tarvex-read"};
  app.footer(kFooter);
  // These defaults are the same as the Options defaults: C, 48 and csv.
  std::string baud = "C", firmware = "48", format = "csv";
  double duration = 0;
  bool showVersion = false;
  // Zero means --port was not given, since the range check only lets 1 to 255 through.
  int port = 0;
  std::int64_t count = 0;

  app.add_option("--port", port, "COM port number (default: the one the monitor remembers)")
      ->check(CLI::Range(1, 255));
  app.add_option("--baud", baud, "A..F or 115200, 128000, 230400, 256000, 500000, 1000000 (default C = 230400)")
      ->check(CLI::Validator(
          [](std::string& v) { return BaudIndexOf(v) ? std::string() : "not one of A..F or the six rates"; },
          "BAUD"));
  app.add_option("--rate", o.rate, "polls per second: 5, 10, 20 or 50 (default 10)")
      ->check(CLI::IsMember({5, 10, 20, 50}));
  app.add_option("--firmware", firmware, "firmware type: old, 46 or 48 (default 48 = \"48 and newer\")")
      ->check(CLI::IsMember({"old", "46", "48"}));
  app.add_flag("--echo", o.echo, "the RS-485 converter echoes each request byte");
  auto* countOpt = app.add_option("--count", count, "stop after N readings")->check(CLI::PositiveNumber);
  auto* durationOpt =
      app.add_option("--duration", duration, "stop after SECONDS (decimals allowed)")->check(CLI::PositiveNumber);
  countOpt->excludes(durationOpt);
  app.add_option("--output", o.output, "append the rows to FILE instead of standard output");
  app.add_option("--format", format, "csv, csv-regional (';' and a decimal comma) or jsonl (default csv)")
      ->check(CLI::IsMember({"csv", "csv-regional", "jsonl"}));
  auto* onceOpt = app.add_flag("--once", o.once, "print one reading as the readout shows it (\"12.3456 mm\") and exit");
  onceOpt->excludes(countOpt)->excludes(durationOpt);
  app.add_flag("--no-reconnect", o.noReconnect, "end with status 4 when the link is lost");
  app.add_flag("--version", showVersion, "print the version and exit");

  // CLI11 parses an argv that begins with a program name, so one is put first; the c_str pointers
  // point into `args`, which outlives the parse.
  std::vector<const char*> argv{"tarvex-read"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  ParseOutcome outcome;
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    // app.exit writes help to `out` and errors to `err` and returns 0 for --help, which therefore
    // exits as done; any other parse error is a usage error.
    const int code = app.exit(e, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    outcome.exitCode = code == 0 ? kExitDone : kExitUsage;
    return outcome;
  }
  // --version is handled after parsing, so a bad value in another option is still reported first.
  if (showVersion) {
    outcome.out = "tarvex-read " + version + "\n";
    return outcome;
  }
  if (port != 0) o.port = port;
  // The validator has already accepted `baud`, and the default "C" is also accepted, so the lookup
  // finds an index.
  o.baudIndex = *BaudIndexOf(baud);
  o.layout = firmware == "old" ? 0 : firmware == "46" ? 1 : 2;
  o.format = format == "jsonl" ? RowFormatKind::JsonLines
             : format == "csv-regional" ? RowFormatKind::CsvRegional
                                        : RowFormatKind::Csv;
  // PositiveNumber turns away 0, so a count of 0 means --count was not given.
  if (count > 0) o.count = count;
  if (duration > 0) {
    // The negated test also catches values that do not compare, and it bounds the milliseconds
    // well within llround's range.
    if (!(duration < 1e12)) {
      outcome.exitCode = kExitUsage;
      outcome.err = "--duration: too long\n";
      return outcome;
    }
    // Rounded to whole milliseconds: 1.5 gives 1500, and 0.0004 gives 0, which ends the run at its
    // first wake.
    o.durationMs = static_cast<std::int64_t>(std::llround(duration * 1000.0));
  }
  // --once becomes a count of one, so the session ends after its first good reading.
  if (o.once) o.count = 1;
  outcome.run = true;
  return outcome;
}

}  // namespace tarvex::read
