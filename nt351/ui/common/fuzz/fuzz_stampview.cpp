// Any bytes as the watermark's bitmap file, down the preview's whole road:
// the bounded loader, the reduction at both depths, the density, the mark
// ratio and the drawing on a frame; the same bytes also as a device font's
// metrics for the text mark's size; and the NT 3.51 dialog's thumbnail of
// the file and its bitmap mark.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nt351/ui/common/stampview.h"

namespace {

const std::string& FilePath() {
  static const std::string path = [] {
    const char* root = std::getenv("KRT_ROOT");
    std::string dir = root ? root : ".";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return dir + "/fuzz-stamp.bmp";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > QVSTAMP_MAX_FILE) return 0;
  const std::string& path = FilePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  // A small frame: the drawing's cost is per pixel.
  static HBITMAP frame = KrtCreateScreenBitmap(36, 45);
  static HDC dc = KrtCreateDCOnBitmap(frame);
  QVSTAMPREC rec;
  QVInitStampRec(&rec);
  rec.kind = QVSTAMP_KIND_BITMAP;
  std::memset(rec.source, 0, sizeof rec.source);
  std::memcpy(rec.source, path.c_str(), path.size() < sizeof rec.source - 1 ? path.size() : sizeof rec.source - 1);
  // Placement from the input's last bytes, so every location, size and
  // offset is met.
  if (size >= 4) {
    rec.position = data[size - 1] % 6;
    rec.size = static_cast<SHORT>(data[size - 2] % 120);
    rec.offsetX = static_cast<SHORT>(static_cast<int8_t>(data[size - 3]));
    rec.offsetY = static_cast<SHORT>(static_cast<int8_t>(data[size - 4]));
  }
  const QVSTAMPPAGE pages[] = {{1, 2970, 2100}, {2, 2970, 2100}, {1, 0, 1000}};
  const QVSTAMPPAGE& page = pages[size > 4 ? data[size - 5] % 3 : 0];
  for (BOOL shipped : {TRUE, FALSE}) {
    QVSTAMPDIB dib{};
    dib.shipped = shipped;
    if (QVStampReadDib(dc, &rec, &dib) == QVSTAMP_READ_OK) QVStampDensity(&rec, 32, &dib);
    QVStampShow(dc, 36, 45, &page, &rec, &dib, nullptr, nullptr);
    QVStampFreeDib(&dib);
  }
  QVStampFileRatio(path.c_str());
  // The NT 3.51 dialog's road: the thumbnail read back at 8 bpp and drawn
  // on the page of the frame, lightened as a shipped entry.
  QVSTAMPBASEDIB thumb;
  if (QVStampCreateBaseDIB(nullptr, path.c_str(), &thumb)) {
    RECT edge;
    if (QVStampPageEdge(36, 45, page.paperWidth, page.paperLength, &edge))
      QVStampDrawBmp(dc, &rec, TRUE, &edge, 0, 0, &thumb);
    QVStampDeleteBaseDIB(&thumb);
  }
  std::remove(path.c_str());

  char text[32] = {};
  std::memcpy(text, data, size < sizeof text - 1 ? size : sizeof text - 1);
  QVStampStringSize(data, static_cast<DWORD>(size), 162, text);
  return 0;
}
