/*
 * Declares the simulator's command-line options with CLI11 and turns an argument list into an
 * Options value. Parser registers each option with a callback that checks its text and writes
 * straight into the Options it was built with. Options that a recording supersedes are kept in
 * replaced. ParseOptions parses into a copy, runs CheckCombinations and copies back to the caller
 * only when the result is Run. Help is caught as CLI11's CallForHelp, other errors are reworded by
 * Describe, and UsageText builds a throwaway Parser just to render help.
 */
#include "sim_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "sim_values.h"

#ifndef TARVEX_VERSION
#error "TARVEX_VERSION must name the project's version"
#endif

namespace tarvex::sim {

namespace {

// Shown in the help text and in VersionText.
constexpr const char* kProgram = "tarvex-encoder-sim";

// ValidationError is a CLI::ParseError, so ParseOptions turns it into Bad with this message.
[[noreturn]] void Reject(const std::string& name, const std::string& value, const std::string& why) {
  throw CLI::ValidationError(name, "bad value '" + value + "': " + why);
}

// The value is read as text so ParseInteger can apply the lo to hi range before the cast to T.
// name, lo, hi and expected are captured by value because this function returns before parsing
// starts. field is captured by reference, so the Options object must outlive the parse.
template <typename T>
CLI::Option* AddNumber(CLI::App& app, const std::string& name, T& field, std::int64_t lo, std::int64_t hi,
                       const std::string& help, const std::string& unit = "N") {
  const std::string expected = "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi);
  return app
      .add_option_function<std::string>(
          name,
          [&field, name, lo, hi, expected](const std::string& v) {
            const auto n = ParseInteger(v, lo, hi);
            if (!n) Reject(name, v, expected);
            field = static_cast<T>(*n);
          },
          help)
      ->type_name(unit);
}

CLI::Option* AddText(CLI::App& app, const std::string& name, std::string& field, std::size_t width,
                     const std::string& help) {
  return app
      .add_option_function<std::string>(
          name,
          [&field, name, width](const std::string& v) {
            // Checked first only to give the escape message; a later failure of ParseEscapedField
            // is reported as the value being too long.
            if (!Unescape(v)) Reject(name, v, "a backslash starts \\xHH or \\\\ only");
            const auto t = ParseEscapedField(v, width);
            if (!t) Reject(name, v, "longer than " + std::to_string(width) + " bytes");
            field = *t;
          },
          help)
      ->type_name("TEXT");
}

// names, for example "old|46|48", serves both as the help type name and in the error. Matching is
// exact and case sensitive. choices is copied into the callback because the caller passes a
// temporary list.
template <typename E>
CLI::Option* AddChoice(CLI::App& app, const std::string& name, E& field,
                       const std::vector<std::pair<std::string, E>>& choices, const std::string& help) {
  std::string names;
  for (const auto& [key, value] : choices) names += (names.empty() ? "" : "|") + key;
  return app
      .add_option_function<std::string>(
          name,
          [&field, name, choices, names](const std::string& v) {
            const auto it = std::find_if(choices.begin(), choices.end(), [&v](const auto& c) { return c.first == v; });
            if (it == choices.end()) Reject(name, v, "expected one of " + names);
            field = it->second;
          },
          help)
      ->type_name(names);
}

// The constructor binds callbacks to the Options it is given, so that object must stay alive while
// app parses.
struct Parser {
  CLI::App app{
      "Stands in for a Tarvex/Qorin encoder on a pseudo-terminal. Links it as\n"
      "COM<n> in $XDG_CONFIG_HOME/Halvik/Tarvex/ports, prints \"COM<n> <pts path>\",\n"
      "answers \"v\" (identification) and \"1\" (position packet) until SIGINT/SIGTERM,\n"
      "then removes the link.",
      kProgram};
  bool version = false;
  CLI::Option* replayFile = nullptr;
  CLI::Option* loop = nullptr;
  std::vector<CLI::Option*> replaced;  // by what a recording holds

  explicit Parser(Options& o) {
    // Combined with the reversed argument list in ParseOptions, this makes the last occurrence of
    // a repeated option on the command line win.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.get_formatter()->column_width(30);
    app.set_help_flag("-h,--help", "print this text and exit");
    app.footer(
        "Numbers take decimal or 0x hex. Text takes any byte as \\xHH; \\\\ is a backslash.\n"
        "Bad options or a bad --replay file exit with code 2.");
    // The flag rejects a value such as --version=1; Describe rewords that error.
    app.add_flag("--version", version, "print the version and exit")->disable_flag_override();

    const std::string id = "Identification";
    // Identification and motion options, plus --flood, go into replaced so that giving them
    // alongside --replay can be reported as ignored.
    replaced.push_back(AddChoice(app, "--layout", o.layout,
                                 {{"old", Layout::Old}, {"46", Layout::L46}, {"48", Layout::L48}},
                                 "reply layout: 17, 24 or 30 bytes (default 48)")
                           ->group(id));
    replaced.push_back(
        AddText(app, "--type", o.type, 7, "encoder type, 7 bytes, space padded\n(default TX48ABS)")->group(id));
    replaced.push_back(
        AddText(app, "--serial", o.serial, 6, "readhead serial number, 6 bytes (default 000123)")->group(id));
    replaced.push_back(app.add_option_function<std::string>(
                              "--firmware",
                              [&o](const std::string& v) {
                                // ParseFirmware writes its result directly into o.
                                if (!ParseFirmware(v, o)) {
                                  Reject("--firmware", v, "expected M[.m[.p[.svn]]], parts 0..255, svn 0..4294967295");
                                }
                              },
                              "firmware version, parts left out are 0\n(default 4.8.1.1234)")
                           ->type_name("M[.m[.p[.svn]]]")
                           ->group(id));
    replaced.push_back(AddNumber(app, "--asic", o.asic, 0, 255, "sensor version (default 3)")->group(id));
    replaced.push_back(
        AddNumber(app, "--resolution", o.resolution, 0, 255, "tenths of a micrometre per count (default 5)")
            ->group(id));
    replaced.push_back(AddText(app, "--shaft", o.shaft, 6, "shaft code, 6 bytes (default SH0500)")->group(id));

    const std::string motion = "Motion";
    replaced.push_back(AddChoice(app, "--motion", o.motion,
                                 {{"static", Motion::Static}, {"ramp", Motion::Ramp}, {"sine", Motion::Sine}},
                                 "how the position moves (default static)")
                           ->group(motion));
    replaced.push_back(AddNumber(app, "--speed", o.speed, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max(),
                                 "counts per second; sine: peak speed, 2 s period\n(default 1000)")
                           ->group(motion));
    // Either signed or the raw 32-bit pattern (0xFFFFFFFF is -1).
    replaced.push_back(AddNumber(app, "--start", o.start, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::uint32_t>::max(), "position at start, counts (default 0)")
                           ->group(motion));
    replaced.push_back(
        AddNumber(app, "--status", o.status, 0, 0xFFFF, "status word, e.g. 0x0100 (default 0)")->group(motion));
    // --jitter is not added to replaced, so giving it with --replay is not listed as ignored.
    AddNumber(app, "--jitter", o.jitter, 0, std::numeric_limits<std::int32_t>::max(),
              "random noise of up to ±COUNTS on each position\nreply (default 0: none)", "COUNTS")
        ->group(motion);

    const std::string link = "Link";
    AddNumber(app, "--port", o.port, 1, 999999, "link as COM<N> (default: lowest free number)")->group(link);
    app.add_flag("--echo", o.echo, "send every received byte back first (RS-485 echo)")
        ->disable_flag_override()
        ->group(link);
    AddNumber(app, "--delay", o.delayMs, 0, 3600000, "wait before each reply", "MS")->group(link);
    app.add_flag("--silent", o.silent, "answer no request (an --echo still echoes)")
        ->disable_flag_override()
        ->group(link);
    AddChoice(app, "--corrupt", o.corrupt, {{"header", Corrupt::Header}, {"footer", Corrupt::Footer}},
              "spoil the header or footer of position replies")
        ->group(link);
    AddNumber(app, "--every", o.every, 1, 1000000, "... every Nth one (default 1: all)")->group(link);
    app.add_flag("--chunked", o.chunked, "send each reply in 3 pieces, 2-5 ms apart")
        ->disable_flag_override()
        ->group(link);
    app.add_flag("--noise", o.noise, "a few stray bytes every ~20 ms while idle")->disable_flag_override()->group(link);
    replaced.push_back(app.add_flag("--flood", o.flood, "send position packets as fast as the link takes them")
                           ->disable_flag_override()
                           ->group(link));

    const std::string replay = "Replay";
    // A plain string option; its Option pointer is kept so CheckCombinations can tell whether it
    // was given at all.
    replayFile = app.add_option("--replay", o.replayFile,
                                "answer as a recording (CSV) did, in its timing,\n"
                                "identification included; after its end keep\n"
                                "answering with its last reading")
                     ->type_name("FILE")
                     ->group(replay);
    loop =
        app.add_flag("--loop", o.loop, "start the recording over at its end")->disable_flag_override()->group(replay);
  }

  // Checked here rather than with CLI11's needs, so the help stays plain.
  void CheckCombinations(Options& o) const {
    // --loop only makes sense with a recording.
    if (loop->count() > 0 && replayFile->count() == 0) throw CLI::ValidationError("--loop", "needs --replay");
    if (replayFile->count() == 0) return;
    // Catches an explicitly empty name, such as --replay "".
    if (o.replayFile.empty()) throw CLI::ValidationError("--replay", "needs a file name");
    // A recording says what to answer; a wrapper script's own motion
    // options must not stop it from being replayed.
    for (const CLI::Option* other : replaced) {
      // Only options actually given are listed; their values stay in o.
      if (other->count() > 0) o.ignoredByReplay.push_back(other->get_name());
    }
    // Flooding is always switched off while replaying.
    o.flood = false;
  }
};

// Matching depends on CLI11's exact wording; any other message is returned unchanged. For example,
// if what() were "echo was given a disallowed flag override", the result would be "--echo takes no
// value".
std::string Describe(const CLI::ParseError& e) {
  std::string text = e.what();
  // Two of CLI11's messages in plainer words.
  const std::string override = " was given a disallowed flag override";
  if (const auto at = text.find(override); at != std::string::npos)
    return "--" + text.substr(0, at) + " takes no value";
  const std::string missing = ": 1 required ";
  // For example, "--delay: 1 required MS missing" would become "--delay needs a value".
  if (const auto at = text.find(missing); at != std::string::npos && text.ends_with(" missing")) {
    return text.substr(0, at) + " needs a value";
  }
  return text;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  // The copy starts from the caller's values, so they act as defaults, and o stays untouched
  // unless the result is Run.
  Options parsed = o;
  Parser parser(parsed);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    parser.app.parse(reversed);
    // --version is checked only after this, so a bad combination given with --version still
    // returns Bad.
    parser.CheckCombinations(parsed);
  } catch (const CLI::CallForHelp&) {
    return ParseResult::Help;
  } catch (const CLI::ParseError& e) {
    error = Describe(e);
    return ParseResult::Bad;
  }
  if (parser.version) return ParseResult::Version;
  o = parsed;
  return ParseResult::Run;
}

ParseResult ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  // argv[0] is skipped; std::min makes argc of 0 give an empty list.
  return ParseOptions(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), o, error);
}

std::string UsageText() {
  Options unused;
  return Parser(unused).app.help();
}

// The program name, a space, then TARVEX_VERSION, which the #error above requires at build time.
std::string VersionText() { return std::string(kProgram) + " " + TARVEX_VERSION; }

}  // namespace tarvex::sim
