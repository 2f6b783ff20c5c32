/*
 * Fills buffers from the kernel random source with getrandom, retrying short reads and interrupted
 * calls.
 */
#include "platform/random.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace platform {

bool SystemRandomBytes(void* bytes, size_t size) {
  auto* out = static_cast<unsigned char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte result counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint64_t SystemRandom64() {
  uint64_t value = 0;
  // There is no fallback source, so a failure ends the process instead of returning a weak value.
  if (!SystemRandomBytes(&value, sizeof value)) std::abort();
  return value;
}

}  // namespace platform
