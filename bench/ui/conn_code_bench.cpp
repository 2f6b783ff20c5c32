// The connection code's refresh, which runs every 3 s while the main window
// is on screen:   conn_code_bench [repetitions, default 200]
// - "refresh": the text from two addresses and an identity, the level-M
//   symbol, the bitmap file built and written, and read back as the view
//   draws it (GdkPixbuf); baseline: writing the same file's bytes alone.
// One JSON object per figure, medians in milliseconds.
#include <arpa/inet.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_stats.h"
#include "receiver/ui/conn_code/connection_code.h"

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  char folder[] = "/tmp/vp-conn-code-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/BarCode.bmp";
  const std::vector<uint32_t> addresses{inet_addr("192.168.1.5"), inet_addr("10.1.2.3")};
  const std::string id = "0f8a2b1c-3d4e-4f50-8a6b-7c8d9e0fab12";
  int side = 0;
  bool ok = true;
  const double refresh = MedianMs(repetitions, [&] {
    const QrSymbol symbol = EncodeConnectionCode(BuildConnectionText(addresses, std::nullopt, id));
    side = symbol.size;
    ok = WriteBarCodeFile(path, BarCodeBitmapFile(symbol)) && ok;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ok = picture != nullptr && ok;
    if (picture) g_object_unref(picture);
  });
  const std::vector<uint8_t> bytes =
      BarCodeBitmapFile(EncodeConnectionCode(BuildConnectionText(addresses, std::nullopt, id)));
  const double write_only =
      MedianMs(repetitions, [&] { ok = WriteBarCodeFile(path, bytes) && ok; });
  std::remove(path.c_str());
  rmdir(folder);
  std::printf(
      "{\"bench\":\"conn_code\",\"figure\":\"refresh\",\"ms\":%.3f,\"modules\":%d,"
      "\"file_bytes\":%zu,\"ok\":%s,\"baseline\":\"writing the same file alone\","
      "\"baseline_ms\":%.3f}\n",
      refresh, side, bytes.size(), ok ? "true" : "false", write_only);
  return ok ? 0 : 1;
}
