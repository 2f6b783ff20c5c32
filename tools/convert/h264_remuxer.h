// Wraps an H.264 elementary stream (Annex B, as a device records it) into an
// MP4 file without re-encoding. Timestamps are given in decoding order at the
// stream's own picture rate (its timing information, else 25 per second), so
// players see a steady rate and the right duration even though the raw
// stream carries no timestamps of its own.
#pragma once

#include <string>

// Writes output_path from input_path; the file appears only complete (it is
// written beside under another name and renamed). 0 on success; -1 with a
// reason in *error otherwise.
int RemuxH264ToMp4(const std::string& input_path, const std::string& output_path,
                   std::string* error);
