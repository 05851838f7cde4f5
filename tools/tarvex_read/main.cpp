// tarvex-read: the encoder's readings on the command line, one row per poll
// outcome, from the same connection and formatting code as the monitor.

#include <memory>
#include <optional>
#include <string>

#include "connection/port_list.h"
#include "connection/registry.h"
#include "connection/serial_port.h"
#include "console.h"
#include "read_options.h"
#include "read_session.h"
#include "readings/record_file.h"
#include "readings/recorder.h"
#include "readings/row_format.h"

using namespace tarvex;
using namespace tarvex::read;

namespace {

// The port the monitor remembered at its last exit, as it reads it.
std::optional<int> RememberedPort() {
  // The registry is opened read-only under the current user; a missing key, a missing value or a
  // failed read all count as nothing remembered.
  std::unique_ptr<Registry> reg = MakeSystemRegistry(RootKey::CurrentUser, kKeyRead);
  std::int32_t value = 0;
  bool found = false;
  if (reg->OpenKey(kRegistryKeyPath, false)) {
    found = reg->ValueExists(kRegistryValueName) && reg->ReadInteger(kRegistryValueName, value);
    reg->CloseKey();
  }
  // Only 1 to kHighestPortNumber counts as a port; 0 or a negative stored value is treated as
  // none.
  if (!found || value < 1 || value > kHighestPortNumber) return std::nullopt;
  return value;
}

// Hands every record to the recording, if there is one.
struct Forward final : ReadingListener {
  Recorder* recorder = nullptr;
  // With --once and no --output there is no recorder, and the session still gets a listener to
  // call.
  void OnReading(const Reading& r) override {
    if (recorder != nullptr) recorder->OnReading(r);
  }
};

}  // namespace

int main(int argc, char** argv) {
  SystemConsole& console = SystemConsole::Install();
  Options options;
  const ParseOutcome parsed = ParseOptions(console.Arguments(argc, argv), options, TARVEX_READ_VERSION);
  if (!parsed.run) {
    if (!parsed.out.empty()) console.Out(parsed.out);
    // CLI11's text ends in a newline and Line adds its own, so the trailing newline is removed
    // first.
    if (!parsed.err.empty()) console.Line(parsed.err.back() == '\n' ? parsed.err.substr(0, parsed.err.size() - 1) : parsed.err);
    console.Done();
    return parsed.exitCode;
  }

  // An explicit --port takes precedence over the remembered port.
  const std::optional<int> port = options.port ? options.port : RememberedPort();
  if (!port) {
    console.Line("tarvex-read: no port given and none remembered; use --port N (see --help)");
    console.Done();
    return kExitUsage;
  }

  ReadingClock& clock = SystemReadingClock();
  std::unique_ptr<Recorder> recorder;
  // A recorder is made unless --once is given without --output; --once alone writes no rows, only
  // the plain line at the end.
  if (!options.output.empty() || !options.once) {
    std::string reason;
    std::unique_ptr<RecordFile> file;
    std::string name = options.output;
    if (options.output.empty()) {
      file = StandardOutputRecordFile();
      name = "standard output";
    } else {
      file = OpenRecordFile(options.output, reason);
    }
    if (!file) {
      console.Line("tarvex-read: cannot open " + name + ": " + reason);
      console.Done();
      return kExitOutputFailed;
    }
    recorder = std::make_unique<Recorder>(std::move(file), name, RowFormat{options.format, ","}, clock);
    if (recorder->failed()) {
      console.Line("tarvex-read: " + recorder->failure());
      console.Done();
      return kExitOutputFailed;
    }
  }

  Forward forward;
  forward.recorder = recorder.get();
  int status = kExitDone;
  std::optional<Reading> last;
  {
    std::unique_ptr<SerialPorts> ports = MakeSystemSerialPorts();
    ReaderSession session(*ports, clock, console, console, options, static_cast<std::uint8_t>(*port), forward,
                          recorder.get());
    status = session.Run();
    last = session.lastReading();
    // The stopped row is written only to a recording that has not already failed.
    if (recorder && !recorder->failed()) recorder->Stop(session.stopReason());
  }
  if (recorder && recorder->failed()) {
    console.Line("tarvex-read: " + recorder->failure());
    // An output failure replaces only a done status; a port or link-lost status is kept.
    if (status == kExitDone) status = kExitOutputFailed;
  }
  // The plain readout is printed only after a clean finish that produced at least one good
  // reading.
  if (options.once && status == kExitDone && last) console.Out(PlainReadoutText(*last) + "\n");
  // Done comes last, so on Windows the close handler stops waiting only after everything is
  // written.
  console.Done();
  return status;
}
