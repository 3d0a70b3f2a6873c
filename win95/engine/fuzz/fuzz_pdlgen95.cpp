// A page geometry and a sequence of page calls and band items, all from the
// input: whatever the values, the engine draws inside its bands, frees what
// it allocated and reports errors by status.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/globalmem.h"
#include "win95/engine/engine.h"

namespace {
// Turns the input into bounded choices for the driver below. Once the bytes run out, B() returns 0
// and leaves p alone, so a step cut short in the middle still gets defined values, and the loop
// then ends because n is 0.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t B() { return n ? (--n, *p++) : 0; }
  uint16_t W() { return static_cast<uint16_t>(B() | (B() << 8)); }
};
// Item data lives as long as the process: bands may point at it until output.
alignas(8) BYTE g_pool[1 << 16];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  // Built on the first run and kept, so each input writes to the same path and a later change of
  // KRT_ROOT has no effect.
  static std::string out = std::string(std::getenv("KRT_ROOT") ? std::getenv("KRT_ROOT") : "/tmp") + "/fuzz.prn";
  // Refilled on each run, so that item bytes start from the same pattern whatever inputs came
  // before.
  for (size_t i = 0; i < sizeof g_pool; ++i) g_pool[i] = static_cast<BYTE>(i * 131 + (i >> 7));
  const LONG width = 1 + r.W() % 1024, height = 1 + r.W() % 512;
  const SHORT rows = static_cast<SHORT>(1 + r.B() % 64);
  const uint8_t m = r.B();
  // Remainders 0 to 4 are used as the mode itself and 5 selects host raster, so m = 11 gives host
  // raster and m = 8 gives mode 2.
  const WORD mode = m % 6 == 5 ? PGE_MODE_HOSTRASTER : static_cast<WORD>(m % 6);
  if (PGEStartDoc(0, "ZARVO KRT-4100 Advanced", "fuzz", out.c_str(), nullptr) != PGE_OK) return 0;
  // Engine blocks stay reachable from the allocator's table, so a leak is
  // counted here rather than left to the leak checker.
  const LONG liveBefore = KrtGlobalLiveBlocks();
  PGEHANDLE inst = PGEInit(width, height, rows, 600, 106, mode);
  if (!inst) {
    PGEAbortDoc(nullptr);
    return 0;
  }
  int steps = 0;
  // Each step takes at least its op byte, so the loop ends with the input; the cap bounds the time
  // spent on long ones.
  while (r.n && steps++ < 400) {
    const uint8_t op = r.B();
    // Looked up again on every step, because the calls below can start, close or dispose of a
    // page.
    PageObject* page = inst->current ? inst->current->page : nullptr;
    switch (op % 12) {
      case 0: PGENewPage(r.B() % 3, inst); break;
      case 1: PGENextBand(static_cast<SHORT>(r.W()), inst); break;
      case 2: {
        WORD len = r.B();
        PGEPassThrough(len, g_pool, inst);
        break;
      }
      case 3: PGEPutPDLBlock(r.B(), g_pool, nullptr, inst); break;
      case 4: PGEClosePage(inst); break;
      case 5: PGEDisposePage(inst); break;
      default: {
        if (!page) break;
        // The remainder keeps the index inside page->bands, whatever the input holds.
        const LONG band = r.W() % page->bandCount;
        BandEntry* e = &page->bands[band];
        // The span, image and pattern cases pass e->context on, so a band that can't get one is
        // left out.
        if (EnsureBandContext(e, band, page) != 0) break;
        page->rop = r.B();
        ItemPosition pos{r.B(), static_cast<WORD>(r.B()), r.B()};
        const WORD n = static_cast<WORD>(r.B() % 80);
        switch (op % 12) {
          case 6: PutRow(e, 1 + r.B() % 2, band * page->bandRows, g_pool, r.B(), r.B(), pos, n, n * 4, page); break;
          case 7:
            PutBlock(e, 1 + r.B() % 2, band * page->bandRows, g_pool, r.B(), r.B(), pos, n, r.B() % 8, n * 4, page);
            break;
          case 8: PutRect(e, band * page->bandRows, RectSpec{r.B(), r.B(), pos.column, pos.row, n}, r.B(), page); break;
          case 9: {
            static BandSpan spans[16];
            const WORD count = static_cast<WORD>(r.B() % 16);
            // count is at most 15, so the 16 entries suffice; 0 is passed on as an empty list.
            for (WORD i = 0; i < count; ++i)
              spans[i] = BandSpan{r.B(), 0, static_cast<WORD>(r.B()), r.B(), r.B(), static_cast<WORD>(r.B() % 70)};
            // AddSpansItem gets the context but not the page, so the operation just stored in
            // page->rop is handed over here first, with the band's first row.
            SyncRopAndPattern(e, band * page->bandRows, page);
            AddSpansItem(e->context, spans, count, inst);
            break;
          }
          case 10: {
            WORD id = r.B() % 4;
            // The download comes before the placement that uses the same id. With four ids, later
            // steps soon reuse one that was already downloaded.
            AddImageDownload(static_cast<BYTE>(1 + r.B() % 248), static_cast<BYTE>(1 + r.B() % 248), 0, g_pool, id,
                             0, inst);
            PlacementBytes pl{r.B(), r.B(), r.B(), r.B(), r.B()};
            AddImagePlaceItem(e->context, pos, id, pl, r.B(), r.B(), inst);
            break;
          }
          default:
            AddPatternDownload(static_cast<BYTE>(1 + r.B() % 8), r.B() % 8, g_pool, 1 + r.B() % 2, r.B() % 4, inst);
            AddPatternSelectItem(e->context, 1 + r.B() % 2, r.B() % 4, r.B(), inst);
            break;
        }
      }
    }
  }
  PGEEnd(inst);
  // Counted after PGEEnd but before PGEAbortDoc. The first count was taken after PGEStartDoc, so
  // blocks the open document still holds weigh equally on both sides.
  if (KrtGlobalLiveBlocks() != liveBefore) std::abort();
  PGEAbortDoc(nullptr);
  return 0;
}
