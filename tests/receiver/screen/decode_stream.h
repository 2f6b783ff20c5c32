// The screen stream decoded again as a device would: one access unit per
// packet, through the receiver's own FFmpeg decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "mirror_source.h"
#include "receiver/media/mirror_decoder.h"

// Every picture the stream decodes to; empty when no decoder opens. With
// rejected, also how many access units gave no picture.
inline std::vector<PicturePtr> DecodeAll(const std::vector<uint8_t>& stream,
                                         int* rejected = nullptr) {
  MirrorDecoder decoder;
  std::vector<PicturePtr> pictures;
  if (!decoder.Open()) return pictures;
  if (rejected) *rejected = 0;
  for (const device::Chunk& unit : device::SplitAccessUnits(stream)) {
    EncodedChunk chunk;
    chunk.length = static_cast<uint32_t>(unit.size());
    chunk.data = std::make_unique<uint8_t[]>(unit.size());
    std::copy(unit.begin(), unit.end(), chunk.data.get());
    const size_t before = pictures.size();
    decoder.Decode(chunk, &pictures);
    if (rejected && pictures.size() == before) ++*rejected;
  }
  return pictures;
}
