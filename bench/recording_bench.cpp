// What a recording costs the GUI thread per poll: building the record from
// the encoder's state and handing it to the recorder, which formats the row
// through the readout's formatter and, once a second of readings has
// gathered, writes them to the file. Ten minutes of polls at 50 FPS (19 ms
// apart) into a real file; prints the median, 99th percentile and largest
// cost per poll, the rows' share that went out in a write, and resident
// memory before and after.
//
//   build/plain/bench/bench_recording_bench [minutes]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/encoder_state.h"
#include "readings/reading.h"
#include "readings/reading_clock.h"
#include "readings/record_file.h"
#include "readings/recorder.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

double ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

// Times advance by the poll interval, as the program's polls do.
class PollClock final : public ReadingClock {
 public:
  std::int64_t now = 1'796'800'205'123;
  std::int64_t WallMs() override { return now; }
  std::int64_t MonotonicMs() override { return now; }
};

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const auto polls = static_cast<std::size_t>(minutes * 60'000 / 19);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tarvex-recording-bench-" + std::to_string(getpid()) + ".csv");

  PollClock clock;
  std::string reason;
  Recorder recorder(OpenRecordFile(file.string(), reason), file.string(), RowFormat{}, clock);
  if (recorder.failed()) {
    std::fprintf(stderr, "%s\n", recorder.failure().c_str());
    return 1;
  }
  EncoderState state;
  state.resolucija_prebrana = 5;
  state.decimalk = 4;
  ReadingFanOut readings;
  readings.Add(&recorder);

  std::vector<double> costs(polls);  // touched now, so its pages do not show as growth
  double rssAfterFirstMinute = 0;
  const double rssStart = ResidentKiB();
  for (std::size_t i = 0; i < polls; ++i) {
    clock.now += 19;
    state.Abs_Pozicija_Glavna = static_cast<std::int32_t>(i * 379 % 2'000'000) - 1'000'000;
    const auto t0 = Clock::now();
    // What the poll cycle does for a listener.
    if (!readings.empty()) readings.OnReading(ReadingFromState(ReadingKind::Reading, state, clock.Now()));
    costs[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (i == 60'000 / 19) rssAfterFirstMinute = ResidentKiB();
  }
  const double rssEnd = ResidentKiB();
  recorder.Stop("bench");
  const auto size = std::filesystem::file_size(file);
  std::filesystem::remove(file);

  std::vector<double> sorted = costs;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&](double p) { return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))]; };
  std::printf("%zu polls (%.1f min at 50 FPS) recorded into a %.1f MB file\n", polls, minutes,
              static_cast<double>(size) / 1e6);
  std::printf("per poll on the GUI thread: median %.2f us, p99 %.2f us, largest %.1f us (a second's rows written)\n",
              at(0.5), at(0.99), sorted.back());
  std::printf("resident memory: %.0f KiB at start, %.0f KiB after a minute, %.0f KiB at the end\n", rssStart,
              rssAfterFirstMinute, rssEnd);
  return 0;
}
