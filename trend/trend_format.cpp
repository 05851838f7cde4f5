/*
 * Writes integer quantities as display text without floating point: FormatNanometres rescales with
 * Pow10 and RoundDiv, then FormatScaled writes the digits using the separators from the settings.
 */
#include "trend/trend_format.h"

namespace tarvex {

namespace {

std::int64_t Pow10(int n) {
  std::int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

// Truncating division, then a correction from the remainder. For -7 / 2, q is -3 and r is -1;
// since 1 >= 2 - 1, the result is -4.
std::int64_t RoundDiv(std::int64_t num, std::int64_t den) {
  const std::int64_t q = num / den;
  const std::int64_t r = num % den;  // same sign as num
  // |r| >= den - |r| compares 2|r| >= den without overflowing.
  if (r > 0 && r >= den - r) return q + 1;
  if (r < 0 && -r >= den + r) return q - 1;
  return q;
}

Text FormatScaled(std::int64_t units, int decimals, const FormatSettings& fs) {
  const bool negative = units < 0;
  // Magnitude in unsigned arithmetic, so the most negative value is safe.
  std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  Text frac(static_cast<std::size_t>(decimals > 0 ? decimals : 0), u'0');
  // Fraction digits are taken from the low end first. For units -1234567 with 3 decimals, frac
  // becomes "567" and 1234 is left, so the text reads -1,234.567 with ',' and '.' as separators.
  for (int i = decimals - 1; i >= 0; --i) {
    frac[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + mag % 10);
    mag /= 10;
  }
  Text integer;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) integer.insert(0, fs.thousandSeparator);
    integer.insert(integer.begin(), static_cast<char16_t>(u'0' + mag % 10));
    mag /= 10;
    ++digits;
  } while (mag != 0);
  Text out;
  if (negative && units != 0) out = u"-";
  out += integer;
  if (decimals > 0) out += fs.decimalSeparator + frac;
  return out;
}

Text FormatNanometres(std::int64_t nm, int unitExp, int decimals, const FormatSettings& fs) {
  // For 1234567 nm in millimetres with 4 decimals, RoundDiv(1234567, 100) gives 12346, written as
  // 1.2346. Asking for more decimals than the unit exponent multiplies instead of dividing.
  if (decimals <= unitExp) return FormatScaled(RoundDiv(nm, Pow10(unitExp - decimals)), decimals, fs);
  return FormatScaled(nm * Pow10(decimals - unitExp), decimals, fs);
}

}  // namespace tarvex
