/*
 * Builds the bytes a simulated encoder sends: an identification reply laid out per the chosen
 * layout, and 8-byte position packets framed by a header byte and a footer byte. PositionAt gives
 * the position as a function of elapsed milliseconds under static, ramp or sine motion, and
 * Jittered can shift it; all position arithmetic wraps modulo 2^32.
 */
#include "encoder_model.h"

#include <cmath>
#include <numbers>

namespace tarvex::sim {

namespace {

// Appends the low `bytes` bytes of value, most significant first: 0x01020304 with 4 gives 01 02 03
// 04, and with 2 gives 03 04.
void PutBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

constexpr double kSinePeriodS = 2.0;

}  // namespace

// All three layouts end with the firmware major, ASIC, resolution and shaft fields. L46 and L48
// put the type before the serial, and L48 also adds minor, protocol and a 4-byte SVN after the
// major.
std::string IdentificationReply(const Options& o) {
  std::string r;
  const std::string spare(2, '\0');  // two bytes no decoder reads
  switch (o.layout) {
    case Layout::Old:
      r = o.serial + spare;
      r += static_cast<char>(o.fwMajor);
      r += static_cast<char>(o.asic);
      r += static_cast<char>(o.resolution);
      r += o.shaft;
      break;
    case Layout::L46:
      r = o.type + o.serial + spare;
      r += static_cast<char>(o.fwMajor);
      r += static_cast<char>(o.asic);
      r += static_cast<char>(o.resolution);
      r += o.shaft;
      break;
    case Layout::L48:
      r = o.type + o.serial + spare;
      r += static_cast<char>(o.fwMajor);
      r += static_cast<char>(o.fwMinor);
      r += static_cast<char>(o.fwProtocol);
      PutBigEndian(r, o.fwSvn, 4);
      r += static_cast<char>(o.asic);
      r += static_cast<char>(o.resolution);
      r += o.shaft;
      break;
  }
  return r;
}

std::uint32_t PositionAt(const Options& o, std::uint64_t elapsedMs) {
  switch (o.motion) {
    case Motion::Static:
      return o.start;
    case Motion::Ramp: {
      // Whole seconds and the rest apart, so nothing overflows however long
      // it runs; unsigned arithmetic wraps, which is the intent.
      const std::uint64_t seconds = elapsedMs / 1000;
      // Example: speed 100 at 2500 ms gives 2 s × 100 plus 100 × 500 / 1000, so the position is
      // 250 counts past start.
      const auto restMs = static_cast<std::int64_t>(elapsedMs % 1000);
      const std::uint64_t moved = static_cast<std::uint64_t>(o.speed) * seconds +
                                  static_cast<std::uint64_t>(o.speed * restMs / 1000);
      return static_cast<std::uint32_t>(o.start + moved);
    }
    case Motion::Sine: {
      const double t = std::fmod(static_cast<double>(elapsedMs) / 1000.0, kSinePeriodS);
      // With amplitude speed·T/2π, the sine's peak velocity equals speed counts per second.
      const double amplitude = static_cast<double>(o.speed) * kSinePeriodS / (2 * std::numbers::pi);
      const auto offset = static_cast<std::int64_t>(std::llround(amplitude * std::sin(2 * std::numbers::pi * t / kSinePeriodS)));
      // A negative offset wraps through uint64 and then uint32, so the position lands below start
      // modulo 2^32.
      return static_cast<std::uint32_t>(o.start + static_cast<std::uint64_t>(offset));
    }
  }
  return o.start;
}

std::uint32_t Jittered(std::uint32_t position, std::uint32_t counts, std::mt19937& rng) {
  if (counts == 0) return position;
  const auto span = static_cast<std::int64_t>(counts);
  const std::int64_t offset = std::uniform_int_distribution<std::int64_t>(-span, span)(rng);
  // The same wrap applies here: position 5 with offset -7 gives 4294967294.
  return position + static_cast<std::uint32_t>(offset);
}

std::string PositionPacket(std::uint32_t position, std::uint16_t status, Corrupt spoil) {
  std::string p;
  p += static_cast<char>(spoil == Corrupt::Header ? 0xEB : 0xEA);
  PutBigEndian(p, position, 4);
  PutBigEndian(p, status, 2);
  p += static_cast<char>(spoil == Corrupt::Footer ? 0xEE : 0xEF);
  return p;
}

}  // namespace tarvex::sim
