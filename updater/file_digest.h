// MD5 digests as the release manifest writes them: 32 upper-case
// hexadecimal characters without separators.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A digest fed piece by piece, so that a download is checked as it arrives.
class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  void Update(const void* data, size_t size);
  // The digest of everything fed so far; the object is reset afterwards.
  std::string HexUpper();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of the file's whole content; empty when it cannot be read.
std::string FileMd5Hex(const std::string& path);

// True when nothing (neither file nor folder) exists at path, or the file's
// digest differs from md5 in any byte or in length. The comparison is exact:
// a digest written in lower case never matches.
bool FileNeedsUpdate(const std::string& path, const std::string& md5);

// Copies source (a regular file, never followed through a final symbolic
// link, never a pipe or device) to destination when its bytes have the digest
// md5: the copy goes to "<destination>.vpdownload", is checked on the way and
// renamed only when it matches. Creates destination's folder. False, with
// nothing left at destination's temporary name, otherwise. The digest covers
// the bytes copied, so a source changed meanwhile cannot slip through.
bool CopyIfDigestMatches(const std::string& source, const std::string& destination,
                         const std::string& md5);
