// Role: where the encoder hands every NAL unit, the moment it has it. Called
// from the encoder thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class NalUnitSink {
 public:
  virtual ~NalUnitSink() = default;
  // One NAL unit with its Annex B start code; the bytes are borrowed for the call.
  virtual void SendNal(const uint8_t* nal, size_t size) = 0;
};
