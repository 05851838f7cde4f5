#pragma once
// Readings as text lines: CSV (RFC 4180), CSV for spreadsheets that use a
// decimal comma, and JSON lines. Columns, in order:
//   time_utc, elapsed_ms, event, position_counts, position_mm, readout_mm,
//   status, detail
// Millimetres go through the readout's own formatter, never through a double.

#include <cstdint>
#include <string>

#include "readings/reading.h"

namespace tarvex {

enum class RowFormatKind { Csv, CsvRegional, JsonLines };

struct RowFormat {
  RowFormatKind kind = RowFormatKind::Csv;
  // Decimal separator of the regional flavour (UTF-8).
  std::string regionalDecimalSeparator = ",";
};

// 2026-12-13T09:30:05.123Z
std::string FormatTimeUtc(std::int64_t wallMs);

// (position - zero) in millimetres with `decimals` decimals, computed in
// extended precision exactly as the readout does, '.' as decimal point, no
// grouping, '-' when negative.
std::string MillimetreText(std::int32_t position, std::int32_t zero, std::uint8_t resolution,
                           std::uint8_t decimals);

// What the readout shows for a good packet, without grouping and with '.':
// "12.3456 mm", or the placeholder while the encoder reports no valid data.
std::string PlainReadoutText(const Reading& reading);

// port=COM3;baud=115200;firmware=48;type=...;serial=...;firmware_version=4.8.1.1234;
// asic=3;shaft=...;resolution=5, or ...;identification=failed. Bytes outside
// printable ASCII, and ';', '=' and '\', are written \xHH.
std::string ConnectionDetail(const ConnectionInfo& connection);

// One format's lines. `originMonotonicMs` is the monotonic time the
// recording started at; elapsed_ms counts from there.
class RowWriter {
 public:
  RowWriter(RowFormat format, std::int64_t originMonotonicMs);

  // The header line with its line end; empty for JSON lines.
  std::string Header() const;
  // One line with its line end (CRLF for CSV, LF for JSON lines).
  std::string Row(const Reading& reading) const;

  const RowFormat& format() const { return format_; }

 private:
  RowFormat format_;
  std::int64_t origin_;
};

}  // namespace tarvex
