// The trend engine's costs: adding a reading, one redraw of each span at
// 1000 px, and the memory an hour at 50 FPS takes.
//
//   build/plain/bench/bench_trend_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "trend/trend_history.h"
#include "trend/trend_view.h"

namespace {

using namespace tarvex;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kPollMs = 20;  // 50 FPS

// An hour of readings near 1000 mm with 0.1 um noise, a slow drift, a comm
// error every 500 polls and a lost link every 20 minutes.
std::unique_ptr<TrendHistory> FilledHour() {
  auto h = std::make_unique<TrendHistory>();
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(-1, 1);
  std::int64_t t = 0;
  for (std::int64_t i = 0; t < kHourMs; ++i, t += kPollMs) {
    if (i % 500 == 499) {
      h->AddMark(t, TrendMarkKind::CommError);
    } else if (i % 60000 == 59999) {
      h->AddMark(t, TrendMarkKind::LinkLost);
    } else {
      h->AddPosition(t, 10'000'000 + static_cast<std::int32_t>(i / 1000) + noise(rng), 0, 1);
    }
  }
  return h;
}

void BM_AddReading(benchmark::State& state) {
  TrendHistory h;
  std::int64_t t = 0;
  std::int32_t p = 0;
  for (auto _ : state) {
    h.AddPosition(t, p, 0, 1);
    t += kPollMs;
    p += (p & 7) - 3;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddReading);

void BM_Redraw(benchmark::State& state) {
  static const std::unique_ptr<TrendHistory> h = FilledHour();
  TrendView view;
  view.SetSpan(static_cast<TrendSpan>(state.range(0)));
  const FormatSettings fs;
  TrendPicture picture;
  for (auto _ : state) {
    view.Compute(*h, kHourMs, 1000, 400, fs, picture);
    benchmark::DoNotOptimize(picture.columns.data());
  }
  state.SetLabel(std::to_string(picture.columns.size()) + " columns, " + std::to_string(picture.stats.readings) +
                 " readings in view");
}
BENCHMARK(BM_Redraw)
    ->Arg(static_cast<int>(TrendSpan::Seconds10))
    ->Arg(static_cast<int>(TrendSpan::Minute1))
    ->Arg(static_cast<int>(TrendSpan::Minutes10))
    ->Arg(static_cast<int>(TrendSpan::Hour1))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  {
    const auto h = FilledHour();
    std::printf("History of 1 h at 50 FPS: %llu entries kept, %zu bytes (%.2f MiB)\n",
                static_cast<unsigned long long>(h->End() - h->Begin()), h->MemoryBytes(),
                static_cast<double>(h->MemoryBytes()) / (1024.0 * 1024.0));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
