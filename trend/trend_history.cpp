/*
 * Stores poll outcomes as a time and a value or marker in a ring of 2^capacityLog2 entries,
 * indexed by ever-growing sequence numbers masked into it. Push appends an entry and records its
 * interval since the previous reading. Every 16 entries, BuildEnvelopes writes a level-1 summary
 * node, and as 16 nodes of a level complete it writes one node at the level above. Decompose
 * splits a range into raw entries and whole nodes, which Summarize merges. Running interval
 * histograms are saved every 2048 entries, so CollectIntervals subtracts two checkpoints and scans
 * only the ragged ends.
 */
#include "trend/trend_history.h"

#include <algorithm>

namespace tarvex {

// Welford's update: the mean moves by delta / n, and m2 gains delta times the distance to the new
// mean.
void TrendSummary::AddValue(double shifted) {
  ++valued;
  const double delta = shifted - mean;
  mean += delta / valued;
  m2 += delta * (shifted - mean);
}

// Counts always add. Min, max and the moments change only when the other side has values.
void TrendSummary::Merge(const TrendSummary& o) {
  readings += o.readings;
  commErrors += o.commErrors;
  linkLosts += o.linkLosts;
  if (o.valued == 0) return;
  min = std::min(min, o.min);
  max = std::max(max, o.max);
  if (valued == 0) {
    valued = o.valued;
    mean = o.mean;
    m2 = o.m2;
    return;
  }
  const double na = valued;
  const double nb = o.valued;
  const double n = na + nb;
  const double delta = o.mean - mean;
  mean += delta * (nb / n);
  // Chan's combination. For example, one value 0 and one value 2 give mean 1 and m2 = 0 + 0 + 4 x
  // 1 x 1 / 2 = 2.
  m2 += o.m2 + delta * delta * (na * nb / n);
  valued += o.valued;
}

namespace {

// The markers are the three lowest int64 values, so equality tests separate marks from readings.
// Only real values feed min, max and the moments, shifted by the reference.
void AddEntry(TrendSummary& s, const TrendHistory::Entry& e, std::int64_t reference) {
  if (e.value == TrendHistory::kCommErrorMark) {
    ++s.commErrors;
  } else if (e.value == TrendHistory::kLinkLostMark) {
    ++s.linkLosts;
  } else {
    ++s.readings;
    if (e.value != TrendHistory::kNoValue) {
      s.min = std::min(s.min, e.value);
      s.max = std::max(s.max, e.value);
      s.AddValue(static_cast<double>(e.value - reference));
    }
  }
}

}  // namespace

// The log2 is clamped to [kFanLog2, 24], so there is at least one envelope level and the mask is a
// power of two minus one.
TrendHistory::TrendHistory(int capacityLog2)
    : capacityLog2_(std::clamp(capacityLog2, kFanLog2, 24)),
      capacity_(std::uint64_t{1} << capacityLog2_),
      mask_(capacity_ - 1) {
  Clear();
}

void TrendHistory::Clear() {
  entries_.assign(capacity_, Entry{0, kNoValue});
  intervals_.assign(capacity_, kNoInterval);
  levels_.clear();
  // One level per factor of 16: capacityLog2 18 gives levels of 2^14, 2^10, 2^6 and 2^4 nodes.
  for (int shift = kFanLog2; shift <= capacityLog2_; shift += kFanLog2) {
    levels_.emplace_back(std::size_t{1} << (capacityLog2_ - shift));
  }
  // Checkpoint k holds the running histogram once k * step entries are in;
  // one more than fit in the ring so the oldest kept entry still has one.
  checkpoints_.assign(capacity_ / kCheckpointStep + 1, Checkpoint{});
  running_ = Checkpoint{};
  head_ = 0;
  lastTime_ = std::numeric_limits<std::int64_t>::min();
  lastReadingTime_.reset();
  reference_ = 0;
  haveReference_ = false;
  decimals_ = 4;
}

void TrendHistory::AddReading(std::int64_t timeMs, std::optional<std::int64_t> valueNm) {
  std::int64_t value = kNoValue;
  if (valueNm) {
    // The first value seen after Clear becomes the reference.
    value = std::clamp(*valueNm, -kMaxValueNm, kMaxValueNm);
    if (!haveReference_) {
      reference_ = value;
      haveReference_ = true;
    }
  }
  Push(timeMs, value);
}

void TrendHistory::AddPosition(std::int64_t timeMs, std::int32_t position, std::int32_t zero,
                               std::uint8_t resolution) {
  if (resolution == 0) {
    AddReading(timeMs, std::nullopt);
    return;
  }
  // The readout's decimals: 4 below 1 um per count, else 3.
  decimals_ = resolution < 10 ? 4 : 3;
  // At most 2^32 counts x 255 x 100 nm: far inside 64 bits.
  AddReading(timeMs, (std::int64_t{position} - zero) * resolution * 100);
}

void TrendHistory::AddMark(std::int64_t timeMs, TrendMarkKind kind) {
  Push(timeMs, kind == TrendMarkKind::CommError ? kCommErrorMark : kLinkLostMark);
}

void TrendHistory::Push(std::int64_t timeMs, std::int64_t value) {
  // Times never go backward in the ring; UpperBound's binary search depends on this.
  const std::int64_t t = std::max(timeMs, lastTime_);
  lastTime_ = t;
  const std::uint64_t slot = head_ & mask_;
  entries_[slot] = Entry{t, value};
  std::uint32_t interval = kNoInterval;
  // Readings with or without a value get an interval to the previous reading, while marks store
  // kNoInterval. The first reading after Clear has no interval.
  if (value >= kNoValue) {
    if (lastReadingTime_) {
      // Both are int64 and t >= the last reading, so the difference cannot
      // overflow unless the times span 2^63 ms; clamp it anyway.
      const std::uint64_t d = static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(*lastReadingTime_);
      interval = static_cast<std::uint32_t>(std::min<std::uint64_t>(d, kNoInterval - 1));
      ++running_.bins[std::min<std::uint32_t>(interval, kIntervalBins - 1)];
      running_.sumMs += interval;
    }
    lastReadingTime_ = t;
  }
  intervals_[slot] = interval;
  ++head_;
  BuildEnvelopes();
  // Checkpoint k holds the histogram of every interval stored before entry k x 2048.
  if (head_ % kCheckpointStep == 0) {
    checkpoints_[(head_ / kCheckpointStep) % checkpoints_.size()] = running_;
  }
}

void TrendHistory::BuildEnvelopes() {
  constexpr std::uint64_t kFan = std::uint64_t{1} << kFanLog2;
  // Runs only when head_ lands on a multiple of 16, and then handles the block just completed.
  if (head_ % kFan != 0) return;
  // Level 1 from the raw entries, two-pass over the 16 values.
  {
    const std::uint64_t first = head_ - kFan;
    TrendSummary s;
    std::int64_t sum = 0;
    for (std::uint64_t i = first; i < head_; ++i) {
      const Entry& e = EntryAt(i);
      AddEntry(s, e, reference_);
      // Level 1 takes an exact integer sum, then a second pass over deviations from that mean,
      // replacing the running mean and m2 that AddEntry produced.
      if (e.value > kNoValue) sum += e.value - reference_;
    }
    if (s.valued > 0) {
      s.mean = static_cast<double>(sum) / s.valued;
      s.m2 = 0;
      for (std::uint64_t i = first; i < head_; ++i) {
        const Entry& e = EntryAt(i);
        if (e.value <= kNoValue) continue;
        const double d = static_cast<double>(e.value - reference_) - s.mean;
        s.m2 += d * d;
      }
    }
    auto& l1 = levels_[0];
    // Node i covers entries [16i, 16i + 16); its slot wraps within the level's ring.
    l1[(head_ / kFan - 1) & (l1.size() - 1)] = s;
  }
  // Higher levels from the 16 entries below, as each completes.
  std::uint64_t span = kFan;
  for (std::size_t level = 1; level < levels_.size(); ++level) {
    span <<= kFanLog2;
    // Level L completes every 16^L entries. If a level is not complete yet, no level above it is,
    // so the method returns.
    if (head_ % span != 0) return;
    const std::uint64_t index = head_ / span - 1;
    TrendSummary s;
    for (std::uint64_t j = index * kFan; j < (index + 1) * kFan; ++j) s.Merge(NodeAt(static_cast<int>(level), j));
    auto& l = levels_[level];
    l[index & (l.size() - 1)] = s;
  }
}

std::optional<std::int64_t> TrendHistory::ValueAt(std::uint64_t seq) const {
  const std::int64_t v = EntryAt(seq).value;
  if (v <= kNoValue) return std::nullopt;
  return v;
}

// Returns the first seq whose time is later than timeMs, so [UpperBound(s), UpperBound(e)) holds
// the times in (s, e].
std::uint64_t TrendHistory::UpperBound(std::int64_t timeMs) const {
  std::uint64_t lo = Begin();
  std::uint64_t hi = End();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (TimeAt(mid) <= timeMs) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

TrendSummary TrendHistory::Summarize(std::uint64_t a, std::uint64_t b) const {
  TrendSummary s;
  Decompose(
      a, b, [&](std::uint64_t seq) { AddEntry(s, EntryAt(seq), reference_); },
      [&](const TrendSummary& node) { s.Merge(node); });
  return s;
}

void TrendHistory::AddIntervals(std::uint64_t a, std::uint64_t b, Intervals& out) const {
  for (std::uint64_t i = a; i < b; ++i) {
    const std::uint32_t d = intervals_[i & mask_];
    if (d == kNoInterval) continue;
    ++out.bins[std::min<std::uint32_t>(d, kIntervalBins - 1)];
    out.sumMs += d;
    ++out.count;
  }
}

void TrendHistory::CollectIntervals(std::uint64_t a, std::uint64_t b, Intervals& out) const {
  out = Intervals{};
  a = std::max(a, Begin());
  b = std::min(b, End());
  if (a >= b) return;
  // Example: a = 100 and b = 5000 give ka = 1 and kb = 2. The checkpoint difference covers [2048,
  // 4096), and AddIntervals scans [100, 2048) and [4096, 5000).
  const std::uint64_t ka = (a + kCheckpointStep - 1) / kCheckpointStep;
  const std::uint64_t kb = b / kCheckpointStep;
  if (ka >= kb) {
    AddIntervals(a, b, out);
    return;
  }
  // Running totals at both checkpoints differ by the intervals between them;
  // unsigned arithmetic takes the difference modulo 2^32 and 2^64 exactly.
  const Checkpoint& ca = checkpoints_[ka % checkpoints_.size()];
  const Checkpoint& cb = checkpoints_[kb % checkpoints_.size()];
  for (int i = 0; i < kIntervalBins; ++i) {
    const auto n = static_cast<std::uint32_t>(cb.bins[static_cast<std::size_t>(i)] - ca.bins[static_cast<std::size_t>(i)]);
    out.bins[static_cast<std::size_t>(i)] = n;
    out.count += n;
  }
  out.sumMs = cb.sumMs - ca.sumMs;
  AddIntervals(a, ka * kCheckpointStep, out);
  AddIntervals(kb * kCheckpointStep, b, out);
}

std::size_t TrendHistory::MemoryBytes() const {
  std::size_t bytes = sizeof(*this) + entries_.capacity() * sizeof(Entry) +
                      intervals_.capacity() * sizeof(std::uint32_t) +
                      checkpoints_.capacity() * sizeof(Checkpoint) +
                      levels_.capacity() * sizeof(levels_[0]);
  for (const auto& l : levels_) bytes += l.capacity() * sizeof(TrendSummary);
  return bytes;
}

}  // namespace tarvex
