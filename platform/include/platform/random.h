// The system's cryptographic random source, for secrets and identities.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills size bytes; false when the source cannot deliver (never partly
// filled bytes presented as random).
bool SystemRandomBytes(void* bytes, size_t size);

// A 64-bit value from the same source; ends the program when the source
// fails, since a guessable secret must never be handed out.
uint64_t SystemRandom64();

}  // namespace platform
