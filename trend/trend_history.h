#pragma once
// The trend's memory of readings: a fixed ring of the latest poll outcomes
// with min/max and moment envelopes in levels of 16, and running histograms
// of packet intervals, so any stretch of it is summarised in a few dozen
// steps instead of a pass over its readings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tarvex {

enum class TrendMarkKind : std::uint8_t { CommError, LinkLost };

// Summary of a run of entries. Values are nanometres; the moments are kept
// relative to the history's reference value so that readings far from zero
// keep their small differences exact.
struct TrendSummary {
  std::uint32_t readings = 0;  // with or without a value
  std::uint32_t valued = 0;    // readings with a value
  std::uint32_t commErrors = 0;
  std::uint32_t linkLosts = 0;
  std::int64_t min = std::numeric_limits<std::int64_t>::max();
  std::int64_t max = std::numeric_limits<std::int64_t>::min();
  double mean = 0;  // of value - reference, over the valued readings
  double m2 = 0;    // sum of squared deviations from the mean

  void AddValue(double shifted);            // Welford
  void Merge(const TrendSummary& other);    // Chan et al.
};

class TrendHistory {
 public:
  // 2^18 outcomes: over 80 minutes at the fastest poll (19 ms).
  static constexpr int kDefaultCapacityLog2 = 18;
  static constexpr int kFanLog2 = 4;  // each envelope entry covers 16 below it
  // Packet intervals are exact to the millisecond below this; longer ones
  // share the last bin.
  static constexpr int kIntervalBins = 2001;
  using IntervalHistogram = std::array<std::uint32_t, kIntervalBins>;
  // Values are clamped to this magnitude (9,007 km): their differences stay
  // exact in a double.
  static constexpr std::int64_t kMaxValueNm = std::int64_t{1} << 53;

  // capacityLog2 in [4, 24]; memory grows with it, not with the readings.
  explicit TrendHistory(int capacityLog2 = kDefaultCapacityLog2);

  // Times are monotonic milliseconds; one earlier than the last entry is
  // taken as the last entry's time. A reading without a value (no resolution
  // known yet, or data unavailable) is counted but not drawn.
  void AddReading(std::int64_t timeMs, std::optional<std::int64_t> valueNm);
  // The readout's value: (position - zero) counts of resolution x 0.1 um.
  // Resolution 0 (not identified yet) gives a reading without a value.
  void AddPosition(std::int64_t timeMs, std::int32_t position, std::int32_t zero, std::uint8_t resolution);
  void AddMark(std::int64_t timeMs, TrendMarkKind kind);
  void Clear();

  // Entries are numbered in arrival order from 0; [Begin(), End()) are kept.
  std::uint64_t Begin() const { return head_ > capacity_ ? head_ - capacity_ : 0; }
  std::uint64_t End() const { return head_; }
  std::int64_t TimeAt(std::uint64_t seq) const { return entries_[seq & mask_].time; }
  // The value of a reading, or nullopt for a reading without one or a mark.
  std::optional<std::int64_t> ValueAt(std::uint64_t seq) const;
  // First kept entry later than timeMs (End() if none).
  std::uint64_t UpperBound(std::int64_t timeMs) const;

  // Entries [a, b) clipped to what is kept.
  TrendSummary Summarize(std::uint64_t a, std::uint64_t b) const;
  // Intervals to the preceding reading of the readings in [a, b): their
  // histogram, their sum in ms and their count.
  struct Intervals {
    IntervalHistogram bins{};
    std::uint64_t sumMs = 0;
    std::uint32_t count = 0;
  };
  void CollectIntervals(std::uint64_t a, std::uint64_t b, Intervals& out) const;

  // Calls raw(seq) for single entries and node(summary) for whole envelope
  // entries, together covering [a, b) exactly once.
  template <typename Raw, typename Node>
  void Decompose(std::uint64_t a, std::uint64_t b, Raw&& raw, Node&& node) const;

  std::int64_t Reference() const { return reference_; }
  // Decimals the readout shows for the latest reading's resolution.
  int Decimals() const { return decimals_; }
  std::size_t MemoryBytes() const;

  // Stored value of an entry: a length, or one of these markers.
  static constexpr std::int64_t kCommErrorMark = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kLinkLostMark = kCommErrorMark + 1;
  static constexpr std::int64_t kNoValue = kCommErrorMark + 2;
  struct Entry {
    std::int64_t time;
    std::int64_t value;
  };
  const Entry& EntryAt(std::uint64_t seq) const { return entries_[seq & mask_]; }

 private:
  static constexpr std::uint32_t kNoInterval = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint64_t kCheckpointStep = 2048;
  struct Checkpoint {
    IntervalHistogram bins{};  // cumulative counts since the start, modulo 2^32
    std::uint64_t sumMs = 0;   // cumulative, modulo 2^64
  };

  void Push(std::int64_t timeMs, std::int64_t value);
  void BuildEnvelopes();
  void AddIntervals(std::uint64_t a, std::uint64_t b, Intervals& out) const;
  const TrendSummary& NodeAt(int level, std::uint64_t index) const {
    const auto& l = levels_[static_cast<std::size_t>(level - 1)];
    return l[index & (l.size() - 1)];
  }

  int capacityLog2_;
  std::uint64_t capacity_;
  std::uint64_t mask_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> intervals_;
  std::vector<std::vector<TrendSummary>> levels_;  // level L at index L - 1
  std::vector<Checkpoint> checkpoints_;
  Checkpoint running_;
  std::uint64_t head_ = 0;
  std::int64_t lastTime_ = std::numeric_limits<std::int64_t>::min();
  std::optional<std::int64_t> lastReadingTime_;
  std::int64_t reference_ = 0;
  bool haveReference_ = false;
  int decimals_ = 4;
};

template <typename Raw, typename Node>
void TrendHistory::Decompose(std::uint64_t a, std::uint64_t b, Raw&& raw, Node&& node) const {
  a = a < Begin() ? Begin() : a;
  b = b > End() ? End() : b;
  if (a >= b) return;
  constexpr std::uint64_t kFan = std::uint64_t{1} << kFanLog2;
  const int top = static_cast<int>(levels_.size());
  for (; a < b && a % kFan != 0; ++a) raw(a);
  for (; a < b && b % kFan != 0; --b) raw(b - 1);
  a /= kFan;
  b /= kFan;
  for (int level = 1; a < b; ++level) {
    if (level == top) {
      for (; a < b; ++a) node(NodeAt(level, a));
      return;
    }
    for (; a < b && a % kFan != 0; ++a) node(NodeAt(level, a));
    for (; a < b && b % kFan != 0; --b) node(NodeAt(level, b - 1));
    a /= kFan;
    b /= kFan;
  }
}

}  // namespace tarvex
