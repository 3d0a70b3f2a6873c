// libFuzzer target: engine paths and clip regions of any shape through the
// path writers, the size estimate, the clip handling and the three path
// entry points, on a device record whose capability bits, screen mode and
// high-speed setting come from the input. Nothing may read or write out of
// bounds, and every engine object is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/lineattr.h"
#include "nt351/render/tests/testpdev.h"
#include "nt351/render/vpath.h"
#include "platform/base/globalmem.h"

namespace {

// Claims that all n bytes were written, so output ends here and the writer sees success without a
// printer.
BOOL Swallow(HANDLE, LPVOID, DWORD n, LPDWORD written) {
  *written = n;
  return TRUE;
}

struct Reader {
  const uint8_t* p;
  size_t n;
  // Reads big-endian, and bytes past the end count as zero: with only 0x12 left, Take(2) gives
  // 0x1200. Short input therefore still yields a value for each parameter.
  uint32_t Take(unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      v = (v << 8) | (n ? *p : 0);
      if (n) ++p, --n;
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  PQVPDEV351 pdev = QVNewTestPDev();
  if (pdev == nullptr) return 0;
  g_pfnQVWritePrinter = Swallow;
  pdev->page.xRes = 600;
  pdev->page.printWidth = 4000;
  pdev->page.printHeight = 5000;
  pdev->caps.greyCaps = static_cast<LONG>(in.Take(1));
  pdev->caps.caps1 = in.Take(2);
  pdev->ps.textScreenMode = static_cast<LONG>(in.Take(1) & 1);
  pdev->job.highSpeed = static_cast<LONG>(in.Take(1) % 3);
  // The cached state is forgotten once the capability fields are set, so the drawing calls start
  // with nothing marked as sent.
  QVForgetGState(QVDevice(pdev));

  PATHOBJ* ppo = KrtPathCreate();
  const unsigned records = in.Take(1) % 40;
  // Stopping when the input runs out keeps a large record count from adding a tail of records made
  // of zeros.
  for (unsigned r = 0; r < records && in.n; ++r) {
    const FLONG flags = in.Take(1) & 0x1F;
    const ULONG count = in.Take(2) % 700;
    std::vector<POINTFIX> pts(count);
    for (POINTFIX& p : pts) {
      // The range is -16384 to 49151 in 28.4 fixed point, about -1024 to 3071 pixels, so points
      // also fall left of and above the page.
      p.x = static_cast<FIX>(in.Take(2)) - 0x4000;
      p.y = static_cast<FIX>(in.Take(2)) - 0x4000;
    }
    KrtPathAddRecord(ppo, flags, pts.data(), count);
  }
  if (in.Take(1) & 1) KrtPathSetFlags(ppo, ppo->fl | PO_ELLIPSE);
  std::vector<RECTL> rects(in.Take(1) % 6);
  for (RECTL& r : rects) {
    // Corners can lie up to 100 pixels off the page, and a zero width or height gives an empty
    // rectangle.
    r.left = static_cast<LONG>(in.Take(2)) - 100;
    r.top = static_cast<LONG>(in.Take(2)) - 100;
    r.right = r.left + static_cast<LONG>(in.Take(1));
    r.bottom = r.top + static_cast<LONG>(in.Take(1));
  }
  const RECTL page{0, 0, 4000, 5000};
  CLIPOBJ* pco = KrtClipCreate(rects.data(), static_cast<ULONG>(rects.size()), &page);
  BRUSHOBJ* pbo = KrtBrushCreateSolid(in.Take(3));
  LINEATTRS la{};
  FLOAT_LONG style[4] = {{.l = 3}, {.l = 1}, {.l = 0}, {.l = 2}};
  la.fl = in.Take(1) & 0x07;
  la.elWidth.l = static_cast<LONG>(in.Take(1));
  // Geometric lines carry their width as a float and cosmetic ones as an integer in the same
  // union, so the integer is converted in place.
  if (la.fl & LA_GEOMETRIC) la.elWidth.e = static_cast<FLOAT>(la.elWidth.l);
  // At most 4, the length of the style array, so the pattern is not read past its end.
  la.cstyle = in.Take(1) % 5;
  la.pstyle = style;
  la.elStyleState.l = static_cast<LONG>(in.Take(1));
  XFORMOBJ xo = KrtXformMake(1, 0, 0, 1);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  so.iType = STYPE_DEVICE;
  POINTL org{0, 0};
  // Gives 1 or 2, the alternate and winding fill modes of the engine.
  const FLONG opts = (in.Take(1) & 1) + 1;

  QVGetPathInfo(ppo);
  for (INT mode = 0; mode <= 5; ++mode) QVCommonPath(QVDevice(pdev), ppo, mode, opts);
  QVbDoClipObj(QVDevice(pdev), pco, nullptr, 0);
  QVbDoClipObj(QVDevice(pdev), pco, nullptr, 1);
  DrvStrokePath(&so, ppo, pco, &xo, pbo, &org, &la, 0x0D0D);
  DrvFillPath(&so, ppo, pco, pbo, &org, 0x0D0D, opts);
  DrvStrokeAndFillPath(&so, ppo, pco, &xo, pbo, &la, pbo, &org, 0x0D0D, opts);
  // The channel lives in the device record, so it is flushed before that record is freed.
  QVFlushChnl(&pdev->chnl);

  EngDeletePath(ppo);
  KrtClipDelete(pco);
  KrtBrushDelete(pbo);
  // The dash cache is reached through the device record and has to go before it.
  QVFreeDashCache(QVDevice(pdev));
  QVFreeTestPDev(pdev);
  return 0;
}
