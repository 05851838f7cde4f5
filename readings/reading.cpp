/*
 * Builds Reading records from the encoder state and spreads them to listeners. ReadingFromState
 * copies the position fields, ConnectedReading adds the connection and, only when identified, the
 * identification, and StoppedReading carries just a reason. ReadingFanOut keeps distinct non-null
 * listeners and passes each record to them in the order they were added.
 */
#include "readings/reading.h"

#include <algorithm>

#include "core/protocol.h"
#include "core/text.h"

namespace tarvex {

std::string_view ReadingKindName(ReadingKind kind) {
  switch (kind) {
    case ReadingKind::Connected: return "connected";
    case ReadingKind::Reading: return "reading";
    case ReadingKind::CommError: return "comm_error";
    case ReadingKind::LinkLost: return "link_lost";
    case ReadingKind::ZeroSet: return "zero_set";
    case ReadingKind::ZeroCleared: return "zero_cleared";
    case ReadingKind::Stopped: return "stopped";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

void ReadingFanOut::Add(ReadingListener* listener) {
  // Null and already-present listeners are ignored, so each listener is called at most once per
  // record.
  if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void ReadingFanOut::Remove(ReadingListener* listener) {
  // Removes every occurrence; an unknown listener leaves the list unchanged.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ReadingFanOut::OnReading(const Reading& reading) {
  for (ReadingListener* l : listeners_) l->OnReading(reading);
}

Reading ReadingFromState(ReadingKind kind, const EncoderState& s, ReadingTime time) {
  Reading r;
  r.time = time;
  r.kind = kind;
  r.position = s.Abs_Pozicija_Glavna;
  // Only the low 16 bits of the status word are kept.
  r.status = static_cast<std::uint16_t>(s.Enkoder_Status & 0xFFFFu);
  r.zero = s.Nicla;
  r.resolution = s.resolucija_prebrana;
  r.decimals = s.decimalk;
  return r;
}

Reading ConnectedReading(const EncoderState& s, std::uint8_t port, std::uint32_t baud, int firmwareLayout,
                         bool identified, ReadingTime time) {
  Reading r = ReadingFromState(ReadingKind::Connected, s, time);
  r.connection.port = port;
  r.connection.baud = baud;
  r.connection.firmwareLayout = firmwareLayout;
  Identification& id = r.connection.identification;
  id.identified = identified;
  // Without identification the fields keep their defaults: empty byte strings and zeros.
  if (identified) {
    id.type = s.tip_enkoderja;
    id.serial = TextToAnsi(s.serijska_st_glave);
    id.shaft = s.oznaka_PN_kode;
    id.firmwareMajor = s.FirmwareVerzijaMajor;
    id.firmwareMinor = s.FirmwareVerzijaMinor;
    id.firmwareProtocol = s.FirmwareVerzijaProtokol;
    id.firmwareSvn = s.FirmwareVerzijaSVN;
    id.asic = s.oznaka_asica;
    id.resolution = s.resolucija_prebrana;
  }
  return r;
}

Reading StoppedReading(std::string reason, ReadingTime time) {
  // Position, status, zero, resolution and decimals stay at their defaults.
  Reading r;
  r.time = time;
  r.kind = ReadingKind::Stopped;
  r.reason = std::move(reason);
  return r;
}


}  // namespace tarvex
