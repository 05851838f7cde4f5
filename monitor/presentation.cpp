/*
 * Turns an EncoderState into display state: indicator colours per status bit, the condition flags
 * and LED colour, the readout and packet-rate texts, and the zero and packet counters those read.
 * UpdateConditionFlags has to run before ReadoutText and UpdateMovementReference, which both read
 * data_unavailable.
 */
#include "monitor/presentation.h"

#include <limits>

#include "core/protocol.h"
#include "core/text.h"

namespace tarvex {

namespace {

// Warning-class bits: temperature, signal low, warning. The rest are errors.
constexpr std::uint32_t kWarningClassBits = 0x010 | 0x040 | 0x100;

}  // namespace

TColor StatusPanelColor(int bit, std::uint32_t status) {
  const std::uint32_t mask = 1u << bit;
  // A clear bit is gray; a set bit is orange for bits 4, 6 and 8, red for any other.
  if ((status & mask) == 0) return clGray;
  return (kWarningClassBits & mask) != 0 ? clStatusOrange : clStatusRed;
}

void UpdateConditionFlags(EncoderState& s) {
  s.data_unavailable = (s.Enkoder_Status & kStatusErrorBit) != 0;
  s.degraded_performance = (s.Enkoder_Status & kStatusWarningBit) != 0;
  // LED: black when both flags are set, the OK colour when neither, the degraded colour with only
  // the warning, red with only the error.
  s.barva_LED = clBlack;
  if (!s.data_unavailable && !s.degraded_performance) s.barva_LED = clLedOk;
  if (s.degraded_performance && !s.data_unavailable) s.barva_LED = clLedDegraded;
  if (s.data_unavailable && !s.degraded_performance) s.barva_LED = clRed;
}

Text ReadoutText(const EncoderState& s, const FormatSettings& fs) {
  if (s.data_unavailable) return kTextDataUnavailable;
  const long double mm = PositionMillimetres(s.Abs_Pozicija_Glavna, s.Nicla, s.resolucija_prebrana);
  return FormatFloat(mm, FloatStyle::Number, 8, s.decimalk, fs) + u" mm";
}

void UpdateMovementReference(EncoderState& s) {
  if (!s.data_unavailable) s.Abs_Pozicija_Glavna_old = s.Abs_Pozicija_Glavna;
}

void ToggleZero(EncoderState& s) {
  if (s.Nicla != 0) {
    s.Nicla = 0;
  } else {
    s.Nicla = s.Abs_Pozicija_Glavna;
  }
}

Text ZeroingHint(const EncoderState& s) {
  return s.Nicla != 0 ? u"Currently in INCREMENTAL mode." : u"Currently in ABSOLUTE mode.";
}

void CountGoodPacket(EncoderState& s, std::uint32_t now) {
  // The counter saturates rather than overflowing after years of polling.
  if (s.StevecPaketov < std::numeric_limits<std::int32_t>::max()) ++s.StevecPaketov;
  // A tick of 0, or one equal to the start, is skipped, so the division never sees zero elapsed
  // time.
  if (now != s.TimestampPrvegaPaketka && now != 0) {
    // The unsigned difference survives a tick wrap: start 0xFFFFFF00, now 0x100 gives 512 ms.
    const std::uint32_t elapsed = now - s.TimestampPrvegaPaketka;  // modulo 2^32
    // Example: 500 packets over 2000 ms gives 500 / 2000 * 1000 = 250 FPS.
    const long double rate = static_cast<long double>(s.StevecPaketov) / static_cast<long double>(elapsed) * 1000.0L;
    s.FPS = static_cast<float>(rate);
  }
}

Text PacketRateText(const EncoderState& s, const FormatSettings& fs) {
  return IntToText(s.StevecPaketov) + u"\r\n" +
         FormatFloat(static_cast<long double>(s.FPS), FloatStyle::Number, 8, 1, fs) + u" FPS";
}

void RestartPacketCount(EncoderState& s, std::uint32_t now) {
  s.StevecPaketov = 0;
  s.TimestampPrvegaPaketka = now;
}

}  // namespace tarvex
