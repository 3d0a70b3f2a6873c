/*
 * Takes the place of the page engine in tests: a PGE function here draws nothing but turns its
 * arguments into one text line and passes that to Log. Log adds the line to a shared list and
 * gives back the result a test has forced for that function name, or 0. Calls that bring image
 * bytes also copy them aside, since the caller's memory may be gone when the test looks. All this
 * state is global, so tests in one process share it and RecorderReset has to run between them, as
 * the fixture's constructor does.
 */
#include "win95/replay/tests/recorder/recorder.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/base/globalmem.h"
#include "win95/engine/pge.h"

namespace {

std::vector<std::string> g_calls;
// Keyed by the exact function name given to Log. An entry stays in force for all later calls until
// RecorderReset, and forcing the same name again replaces it.
std::map<std::string, DWORD> g_forced;
std::vector<BYTE> g_bits;
bool g_fail_init = false;
// Only the address matters: it serves as a handle that is not null and that H can recognise.
int g_engine_object;
// Starting at 7 keeps engine ids apart from low slot numbers: a test that fills slot 1 sees 7 in
// the calls, which shows that the slot was translated.
WORD g_next_cache_id = 7;
// Pointers, not copies, so that a test can check that the caller's strings are still there after
// the record is gone.
const char* g_job_names[3];

DWORD Log(const char* fn, const std::string& args) {
  g_calls.push_back(std::string(fn) + "(" + args + ")");
  auto it = g_forced.find(fn);
  return it == g_forced.end() ? 0 : it->second;
}

std::string N(long long v) { return std::to_string(v); }
// N never returns an empty string, so s is empty only before the first value: {1, -2} gives
// "1,-2".
std::string Join(std::initializer_list<long long> vs) {
  std::string s;
  for (long long v : vs) s += (s.empty() ? "" : ",") + N(v);
  return s;
}
// Callers pass the address of a struct's first field and the number of LONGs to read, so those
// fields must follow one another without gaps.
std::string Longs(const LONG* p, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    LONG v;
    // Copied byte by byte because p may point into a packed record, where a LONG need not be
    // aligned.
    std::memcpy(&v, reinterpret_cast<const BYTE*>(p) + 4 * i, 4);
    s += (i ? " " : "") + N(v);
  }
  return s + "]";
}
// Shows the header fields alone; the pixels go to KeepBits. A 16 x 2 image with 2 bytes per row
// reads "{16,2,2,1,0}".
std::string Bitmap(const PGEBitmap* b) {
  if (!b) return "null";
  return "{" + Join({b->width, b->height, b->bytesPerRow, b->bitsPerPixel, b->reserved}) + "}";
}
// Clears first, so a null bitmap leaves no bytes of an earlier call behind. The size is rows times
// bytes per row: 12 rows of 12 bytes keep 144.
void KeepBits(const PGEBitmap* b) {
  g_bits.clear();
  if (b && b->bits && b->height > 0) g_bits.assign(b->bits, b->bits + static_cast<size_t>(b->height) * b->bytesPerRow);
}
// Gives the handle a fixed name, so expected lines do not depend on an address: "h" is the
// recorder's own, "0" is null, "?" is anything else.
std::string H(PGEHANDLE h) { return h == RecorderEngine() ? "h" : (h ? "?" : "0"); }

}  // namespace

std::vector<std::string>& RecorderCalls() { return g_calls; }
void RecorderReset() {
  g_calls.clear();
  g_forced.clear();
  g_bits.clear();
  g_fail_init = false;
  // Tests expect literal ids such as "->7", so the count must start again for each of them.
  g_next_cache_id = 7;
}
void RecorderForce(const char* function, DWORD result) { g_forced[function] = result; }
void RecorderFailInit(bool fail) { g_fail_init = fail; }
void* RecorderEngine() { return &g_engine_object; }
std::vector<BYTE>& RecorderLastBits() { return g_bits; }
const char* const* RecorderJobNames() { return g_job_names; }

// The handle is left out of the line here and in PGEEndDoc and PGEStartDoc, so expected lines for
// these calls carry no "h".
DWORD PGEAbortDoc(PGEHANDLE) { return Log("PGEAbortDoc", ""); }
DWORD PGEArcTo(const PGEArcBox* b, PGEHANDLE h) { return Log("PGEArcTo", Longs(&b->left, 8) + "," + H(h)); }
DWORD PGEBezier3To(const PGEPoint* p, PGEHANDLE h) { return Log("PGEBezier3To", Longs(&p->x, 6) + "," + H(h)); }
DWORD PGEBowPath(const PGEArcBox* b, PGEHANDLE h) { return Log("PGEBowPath", Longs(&b->left, 8) + "," + H(h)); }
DWORD PGEClearClip(PGEHANDLE h) { return Log("PGEClearClip", H(h)); }
DWORD PGEClearImageCache(WORD id, PGEHANDLE h) { return Log("PGEClearImageCache", N(id) + "," + H(h)); }
DWORD PGEClip(WORD rule, PGEHANDLE h) { return Log("PGEClip", N(rule) + "," + H(h)); }
DWORD PGEClosePage(PGEHANDLE h) { return Log("PGEClosePage", H(h)); }
DWORD PGEClosePath(PGEHANDLE h) { return Log("PGEClosePath", H(h)); }
DWORD PGEDisposePage(PGEHANDLE h) { return Log("PGEDisposePage", H(h)); }
DWORD PGEDotPaint(LONG x, LONG y, PGEHANDLE h) { return Log("PGEDotPaint", Join({x, y}) + "," + H(h)); }
DWORD PGEEllipsePath(const PGEBox* b, PGEHANDLE h) { return Log("PGEEllipsePath", Longs(&b->left, 4) + "," + H(h)); }
DWORD PGEEnd(PGEHANDLE h) { return Log("PGEEnd", H(h)); }
DWORD PGEEndDoc(PGEHANDLE) { return Log("PGEEndDoc", ""); }
DWORD PGEFanPath(const PGEArcBox* b, PGEHANDLE h) { return Log("PGEFanPath", Longs(&b->left, 8) + "," + H(h)); }
DWORD PGEFill(WORD rule, PGEHANDLE h) { return Log("PGEFill", N(rule) + "," + H(h)); }
PGEHANDLE PGEInit(LONG w, LONG ht, SHORT band, SHORT dpi, SHORT lpi, WORD mode) {
  // The call is logged even when it is going to fail. Log's result is dropped, so a result forced
  // for "PGEInit" has no effect; RecorderFailInit is the switch for that.
  Log("PGEInit", Join({w, ht, band, dpi, lpi, mode}));
  return g_fail_init ? nullptr : static_cast<PGEHANDLE>(RecorderEngine());
}
DWORD PGELinesTo(const PGEPoint* p, WORD n, PGEHANDLE h) {
  // A point is two LONGs, so n points read 2 * n values: two points give "2:[1 2 3 4]".
  return Log("PGELinesTo", N(n) + ":" + Longs(&p->x, 2 * n) + "," + H(h));
}
DWORD PGEMoveTo(LONG x, LONG y, PGEHANDLE h) { return Log("PGEMoveTo", Join({x, y}) + "," + H(h)); }
DWORD PGENewPage(WORD mode, PGEHANDLE h) { return Log("PGENewPage", N(mode) + "," + H(h)); }
DWORD PGENewPath(PGEHANDLE h) { return Log("PGENewPath", H(h)); }
DWORD PGENextBand(SHORT adv, PGEHANDLE h) { return Log("PGENextBand", N(adv) + "," + H(h)); }
DWORD PGEPassThrough(WORD n, const BYTE* b, PGEHANDLE h) {
  // The count sets the length, so the data needs no closing zero.
  return Log("PGEPassThrough", N(n) + ":" + std::string(reinterpret_cast<const char*>(b), n) + "," + H(h));
}
DWORD PGEPopGState(PGEHANDLE h) { return Log("PGEPopGState", H(h)); }
DWORD PGEPushGState(PGEHANDLE h) { return Log("PGEPushGState", H(h)); }
DWORD PGEPutImage(const PGEBitmap* b, LONG x, LONG y, LONG dw, LONG dh, PGEHANDLE h) {
  KeepBits(b);
  return Log("PGEPutImage", Bitmap(b) + "," + Join({x, y, dw, dh}) + "," + H(h));
}
DWORD PGEPutImageCache(LONG x, LONG y, WORD id, PGEHANDLE h) {
  return Log("PGEPutImageCache", Join({x, y, id}) + "," + H(h));
}
DWORD PGEPutImageMask(const PGEBitmap* b, LONG x, LONG y, LONG dw, LONG dh, WORD own, PGEHANDLE h) {
  // Has to come before the block is freed below, or the copy would read released memory.
  KeepBits(b);
  DWORD r = Log("PGEPutImageMask", Bitmap(b) + "," + Join({x, y, dw, dh, own}) + "," + H(h));
  // Ownership 1: the block is ours now, whatever we answer.
  if (own && b && b->bits) {
    // The bitmap carries only the locked address, so the handle is looked up from it, then
    // unlocked and freed. With own set, bits must therefore point to a locked global block, and
    // the caller must not free it again.
    HGLOBAL mem = GlobalHandle(b->bits);
    GlobalUnlock(mem);
    GlobalFree(mem);
  }
  return r;
}
DWORD PGEPutPDLBlock(WORD n, const BYTE* b, const void*, PGEHANDLE h) {
  return Log("PGEPutPDLBlock", N(n) + ":" + std::string(reinterpret_cast<const char*>(b), n) + "," + H(h));
}
DWORD PGERectPath(LONG x, LONG y, LONG w, LONG ht, PGEHANDLE h) { return Log("PGERectPath", Join({x, y, w, ht}) + "," + H(h)); }
DWORD PGERoundRectPath(LONG x, LONG y, LONG w, LONG ht, LONG rx, LONG ry, PGEHANDLE h) {
  return Log("PGERoundRectPath", Join({x, y, w, ht, rx, ry}) + "," + H(h));
}
DWORD PGEScanLines(const PGESpan* s, LONG y, WORD n, PGEHANDLE h) {
  return Log("PGEScanLines", N(y) + "," + N(n) + ":" + Longs(&s->x0, 2 * n) + "," + H(h));
}
DWORD PGESealedPath(PGEHANDLE h) { return Log("PGESealedPath", H(h)); }
DWORD PGESetColor(const PGERGB* c, PGEHANDLE h) { return Log("PGESetColor", Join({c->red, c->green, c->blue}) + "," + H(h)); }
DWORD PGESetColorCorrection(const PGEColorCurve* c, PGEHANDLE h) {
  return Log("PGESetColorCorrection", (c ? Longs(&c->x0, 8) : std::string("null")) + "," + H(h));
}
DWORD PGESetImageCache(WORD kind, SHORT w, SHORT ht, WORD len, const BYTE* bits, WORD* id, PGEHANDLE h) {
  // Only len sets how much is copied; w and ht are just logged.
  g_bits.assign(bits, bits + len);
  *id = g_next_cache_id++;
  // Reads *id back, so it must be set first. Tests cut the id out of the text after "->".
  return Log("PGESetImageCache", Join({kind, w, ht, len}) + "->" + N(*id) + "," + H(h));
}
DWORD PGESetImageCacheInfo(WORD n, PGEHANDLE h) { return Log("PGESetImageCacheInfo", N(n) + "," + H(h)); }
DWORD PGESetLineCap(WORD v, PGEHANDLE h) { return Log("PGESetLineCap", N(v) + "," + H(h)); }
DWORD PGESetLineDash(const LONG* l, WORD n, LONG off, PGEHANDLE h) {
  // Read through the pointer as a LONG array: it must be aligned.
  std::string s = "[";
  // With n = 0 the pointer is not touched and the list reads "[]".
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + N(l[i]);
  return Log("PGESetLineDash", s + "]," + N(off) + "," + H(h));
}
DWORD PGESetLineJoin(WORD v, PGEHANDLE h) { return Log("PGESetLineJoin", N(v) + "," + H(h)); }
DWORD PGESetLineWidth(LONG v, PGEHANDLE h) { return Log("PGESetLineWidth", N(v) + "," + H(h)); }
DWORD PGESetLogicalFunc(WORD v, PGEHANDLE h) { return Log("PGESetLogicalFunc", N(v) + "," + H(h)); }
DWORD PGESetLogicalFuncStroke(WORD v, PGEHANDLE h) { return Log("PGESetLogicalFuncStroke", N(v) + "," + H(h)); }
DWORD PGESetMatrix(const PGEMatrix* m, PGEHANDLE h) { return Log("PGESetMatrix", Longs(&m->a, 6) + "," + H(h)); }
DWORD PGESetMiterLimit(LONG v, PGEHANDLE h) { return Log("PGESetMiterLimit", N(v) + "," + H(h)); }
DWORD PGESetScreen(const PGEBitmap* b, PGEHANDLE h) {
  KeepBits(b);
  return Log("PGESetScreen", Bitmap(b) + "," + H(h));
}
DWORD PGEStartDoc(DWORD mode, const char* p, const char* d, const char* o, PGEHANDLE) {
  g_job_names[0] = p;
  g_job_names[1] = d;
  g_job_names[2] = o;
  // A null pointer cannot be made into a std::string, and "null" also keeps a missing name apart
  // from an empty one.
  auto S = [](const char* s) { return s ? std::string(s) : std::string("null"); };
  return Log("PGEStartDoc", N(mode) + "," + S(p) + "," + S(d) + "," + S(o));
}
DWORD PGEStroke(PGEHANDLE h) { return Log("PGEStroke", H(h)); }
