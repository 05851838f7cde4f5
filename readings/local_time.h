#pragma once
// Local wall time for names people read, such as a proposed file name.
// POSIX in local_time_posix.cpp, Win32 in local_time_win32.cpp.

#include <cstdint>
#include <string>

namespace tarvex {

// YYYYMMDD-HHMMSS in the user's time zone; UTC when the zone is unknown.
std::string LocalFileStamp(std::int64_t wallMs);

}  // namespace tarvex
