// rendr40's watermark printing: the shared watermark output (core/stamp.h)
// with the bitmap file mapped as an engine module, the device fonts'
// resources of this driver, no lightening of the colour table, and the
// commands of rendr40's colour model around the image and the text. Every
// command the watermark sends directly is forgotten by the printer-state
// mirror, so the page's own drawing sends its state again.
#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "nt351/render/core/stamp.h"
#include "nt40/render/doc40.h"
#include "nt40/render/layout40.h"
#include "nt40/render/rop40.h"
#include "platform/gdi/eng40.h"
#include "settings/nt40/qvmodel40.h"
#include "settings/nt40/qvsvc40.h"

namespace {

constexpr ULONG kPathChars = 260;

// The ANSI path as the engine's module mapping takes it.
BOOL MapFile(void*, LPCSTR path, QVFILEVIEW* view) {
  const size_t n = std::strlen(path);
  if (n == 0 || n >= kPathChars) return FALSE;
  WCHAR wide[kPathChars] = {};
  ULONG bytes = 0;
  EngMultiByteToUnicodeN(wide, sizeof wide - sizeof(WCHAR), &bytes, const_cast<PCHAR>(path), static_cast<ULONG>(n));
  HANDLE module = nullptr;
  PVOID base = nullptr;
  ULONG size = 0;
  if (!MAPFILE(wide, &module, &base, &size)) return FALSE;
  *view = QVFILEVIEW{module, nullptr, base, size};
  return TRUE;
}
void UnmapFile(void*, QVFILEVIEW* view) {
  if (view->hFile) EngFreeModule(view->hFile);
  *view = QVFILEVIEW{};
}

const BYTE* FontMetrics(void* ctx, WORD fontId, DWORD* size) {
  auto* res = static_cast<const BYTE*>(QVGetResource(static_cast<PQVPDEV40>(ctx)->hModule, fontId, QV40RES_FONTMETRICS));
  *size = res ? QV40Size(const_cast<BYTE*>(res)) : 0;
  return res;
}
BOOL CodeTable(void* ctx, WORD id) {
  PVOID table = QVGetResource(static_cast<PQVPDEV40>(ctx)->hModule, id, QV40RES_CODETABLE);
  if (table == nullptr) return FALSE;
  QV40Free(table);
  return TRUE;
}
void Release(void*, const void* block) { QV40Free(const_cast<void*>(block)); }


void ImageSetUp(QVDEV* dev, void* ctx) {
  auto* p = static_cast<PQVPDEV40>(ctx);
  QVChangeColorSpace(&p->ps, &p->chnl, 1, FALSE);
  QVSetScreenMode(&p->ps, &p->chnl, 2);
  QVPrintChnl(&p->chnl, GS "%d;%dwfE", 3, 136);
  QVOutputPGIAdjust(dev);
}

void TextSetUp(QVDEV* dev, void* ctx, INT density) {
  auto* p = static_cast<PQVPDEV40>(ctx);
  const BYTE level = static_cast<BYTE>(255 - density * 255 / 100);
  const BYTE gray[3] = {level, level, level};
  const bool rop3 = (p->flags1 & QV40P1_ROP3) != 0;
  if (!rop3) QVSetBkMode(&p->ps, &p->chnl, 1);  // the page shows through the text
  QVSelectPenOrBrush(&p->geom, &p->ps, &p->chnl, &p->ovl, TRUE, (p->flags1 & QV40P1_FINESHADE) ? 1 : 0, 1, FALSE,
                     gray, 0);
  QVOutputPGIAdjust(dev);
  QVPrintChnl(&p->chnl, GS "%d;%dwfE", 4, 168);
}

// What the watermark sent behind the mirror's back.
void Done(QVDEV*, void* ctx) { QVPrnStateForget(&static_cast<PQVPDEV40>(ctx)->ps); }

}  // namespace

INT QVStampPrint(PQVPDEV40 p) {
  const QVSTAMPDRV drv{FALSE, MapFile, UnmapFile, FontMetrics, CodeTable, Release, ImageSetUp, Done, TextSetUp,
                       Done,  p};
  QVStampPrintRecord(QVDevice40(p), &p->watermark, p->watermarkBitmapPath, &drv);
  return 1;
}
