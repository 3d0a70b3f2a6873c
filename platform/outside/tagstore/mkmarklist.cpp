// Writes the tag store's shipped definitions (marklist.DAT) and the shipped
// bitmap they name into a folder: the build runs it on the driver directory.
#include <cstdio>
#include <string>

#include "platform/base/statefile.h"
#include "platform/outside/tagstore/tagfile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkmarklist FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<BYTE> bmp = krttag::ShippedBitmap();
  if (!krttag::Write(dir + "/marklist.DAT", krttag::ShippedDefinitions()) ||
      !KrtWriteStateFile(dir + "/" + krttag::kShippedBitmap, bmp.data(), bmp.size(), 0644)) {
    std::fprintf(stderr, "mkmarklist: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
