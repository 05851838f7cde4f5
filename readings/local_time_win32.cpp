/*
 * Formats a millisecond wall time as YYYYMMDD-HHMMSS with localtime_s, falling back to gmtime_s
 * only when that fails, and to an all-zero stamp when both fail.
 */
#include "readings/local_time.h"

#include <ctime>

namespace tarvex {

std::string LocalFileStamp(std::int64_t wallMs) {
  const std::time_t t = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  if (localtime_s(&tm, &t) != 0 && gmtime_s(&tm, &t) != 0) return "00000000-000000";
  char out[32];
  std::strftime(out, sizeof out, "%Y%m%d-%H%M%S", &tm);
  return out;
}

}  // namespace tarvex
