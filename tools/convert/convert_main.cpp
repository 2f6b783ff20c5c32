// convert -add IN OUT: the receiver's converter for recordings. Exit status 0
// when OUT was written, 1 on a conversion failure, 2 on a bad command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "h264_remuxer.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "-add") != 0) {
    std::fprintf(stderr, "usage: convert -add INPUT.h264 OUTPUT.mp4\n");
    return 2;
  }
  std::string error;
  if (RemuxH264ToMp4(argv[2], argv[3], &error) != 0) {
    std::fprintf(stderr, "convert: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
