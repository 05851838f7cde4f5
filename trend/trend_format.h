#pragma once
// Exact decimal texts of integer quantities for the trend's labels and
// statistics: no floating point between the integer and the text.

#include <cstdint>

#include "core/number_format.h"
#include "core/types.h"

namespace tarvex {

// num / den rounded half away from zero; den > 0.
std::int64_t RoundDiv(std::int64_t num, std::int64_t den);

// units / 10^decimals in the number style: a leading "-" when negative (never
// "-0"), thousands separators between groups of three integer digits, and
// exactly `decimals` digits after the decimal separator.
Text FormatScaled(std::int64_t units, int decimals, const FormatSettings& fs);

// A length in nanometres shown in a unit of 10^unitExp nm (6: millimetres,
// 3: micrometres) with `decimals` decimals, rounded half away from zero.
inline constexpr int kMillimetreExp = 6;
inline constexpr int kMicrometreExp = 3;
Text FormatNanometres(std::int64_t nm, int unitExp, int decimals, const FormatSettings& fs);

}  // namespace tarvex
