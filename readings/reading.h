#pragma once
// One record per outcome of the poll cycle, and the interface that receives
// them. Recording, the command-line reader and the windows all consume the
// same records, so they all see the same numbers.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/encoder_state.h"
#include "core/types.h"

namespace tarvex {

enum class ReadingKind : std::uint8_t {
  Connected,    // a port was opened and the identification asked for
  Reading,      // a good packet
  CommError,    // a reply that failed its framing check
  LinkLost,     // no usable reply; the port was closed
  ZeroSet,      // INC/ABS took the current position as zero
  ZeroCleared,  // INC/ABS went back to absolute
  Stopped,      // the recording or the program ended
};

// "connected", "reading", "comm_error", ...
std::string_view ReadingKindName(ReadingKind kind);

// The identification as it was read, bytes unchanged.
struct Identification {
  bool identified = false;  // false: no complete reply came
  ByteString type;          // tip_enkoderja; layout "old" has none
  ByteString serial;        // serijska_st_glave as the encoder sent it
  ByteString shaft;         // oznaka_PN_kode
  std::uint8_t firmwareMajor = 0;
  std::uint8_t firmwareMinor = 0;
  std::uint8_t firmwareProtocol = 0;
  std::uint32_t firmwareSvn = 0;
  std::uint8_t asic = 0;
  std::uint8_t resolution = 0;  // tenths of a micrometre per count
};

struct ConnectionInfo {
  std::uint8_t port = 0;       // COM<n>
  std::uint32_t baud = 0;      // bits per second
  int firmwareLayout = 2;      // FirmwareLayout index
  Identification identification;
};

struct ReadingTime {
  std::int64_t wallMs = 0;       // UTC, milliseconds since the Unix epoch
  std::int64_t monotonicMs = 0;  // never wraps, never steps
};

struct Reading {
  ReadingTime time;
  ReadingKind kind = ReadingKind::Reading;
  std::int32_t position = 0;   // counts, as decoded
  std::uint16_t status = 0;    // status word
  std::int32_t zero = 0;       // Nicla: 0 in absolute mode
  std::uint8_t resolution = 0; // tenths of a micrometre per count; 0 = not known
  std::uint8_t decimals = 0;   // decimalk in force
  ConnectionInfo connection;   // Connected only
  std::string reason;          // Stopped only, UTF-8
};

class ReadingListener {
 public:
  virtual ~ReadingListener() = default;
  virtual void OnReading(const Reading& reading) = 0;
};

// The poll cycle holds a ReadingListener* that is null while nobody listens;
// `make` runs only when someone does, so an idle stream costs one test.
template <typename Make>
inline void NotifyReading(ReadingListener* listener, Make&& make) {
  if (listener != nullptr) listener->OnReading(std::forward<Make>(make)());
}

// Several listeners behind one pointer, called in the order added.
class ReadingFanOut final : public ReadingListener {
 public:
  void Add(ReadingListener* listener);
  void Remove(ReadingListener* listener);
  bool empty() const { return listeners_.empty(); }
  void OnReading(const Reading& reading) override;

 private:
  std::vector<ReadingListener*> listeners_;
};

// A record from the encoder's state: position, status word, zero,
// resolution and decimals as they stand. For a packet that failed its check
// and for a lost link the caller still passes the state; the row formats
// leave the position out for those kinds.
Reading ReadingFromState(ReadingKind kind, const EncoderState& state, ReadingTime time);

// The record of a connection: port, rate, layout and, when the
// identification answered, its fields from the state.
Reading ConnectedReading(const EncoderState& state, std::uint8_t port, std::uint32_t baud, int firmwareLayout,
                         bool identified, ReadingTime time);

Reading StoppedReading(std::string reason, ReadingTime time);


}  // namespace tarvex
