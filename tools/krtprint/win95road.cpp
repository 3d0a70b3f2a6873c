// krtprint through the Windows 95 road: this program plays the 16-bit
// driver's part of a job.
#include "tools/krtprint/win95road.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <deque>
#include <initializer_list>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/quote.h"
#include "platform/base/statefile.h"
#include "platform/ipc/ipcfailure.h"
#include "platform/ipc/ipcname.h"
#include "platform/ipc/process.h"
#include "platform/ipc/thunk.h"
#include "platform/ipc/window.h"
#include "platform/gdi/engdraw.h"
#include "platform/gdi/engsurf.h"
#include "platform/spooler/spooler.h"
#include "tools/common/toolcli.h"
#include "tools/krtprint/imagefile.h"
#include "tools/krtprint/jobframe.h"
#include "win95/bridge/brthunk.h"
#include "win95/bridge/ringwriter.h"

namespace krtprint {
namespace {

constexpr UINT kReplayRecords = WM_USER + 1;  // wParam records; result: the last one's
constexpr WORD kBandRows = 64;
constexpr WORD kScreenFrequency = 60;
constexpr WORD kHostRaster = 0xFFFF;  // every band rendered here, sent as raster

// Lengths of the page description in device pixels of the job's resolution.
struct Scale {
  LONG dpiX, dpiY;
  LONG X(double tenthsMm) const { return Pixels(tenthsMm, dpiX); }
  LONG Y(double tenthsMm) const { return Pixels(tenthsMm, dpiY); }
};
BYTE GrayOf(int percentBlack) { return static_cast<BYTE>(255 - (percentBlack * 255 + 50) / 100); }
Rec SetGray(int percentBlack) {
  BYTE g = GrayOf(percentBlack);
  return Rec(0x506).c(g).c(g).c(g).c(0);
}

// Bytes for the printer through the engine's pass-through, in records the
// ring holds. A single byte would be written ahead of the bytes queued
// before it, so no record carries one alone.
std::vector<Rec> PassThrough(const std::string& bytes) {
  constexpr size_t kMax = kRingRecordMax - 4;
  std::vector<Rec> out;
  for (size_t at = 0; at < bytes.size();) {
    size_t n = std::min(kMax, bytes.size() - at);
    if (bytes.size() - at - n == 1) --n;
    Rec r(0xF01);
    r.w(static_cast<WORD>(n));
    // Appended byte by byte into room taken once: an optimised build takes
    // a range insert right after the length word for an overflow.
    r.b.reserve(r.b.size() + n);
    for (size_t i = 0; i < n; ++i) r.b.push_back(static_cast<BYTE>(bytes[at + i]));
    out.push_back(std::move(r));
    at += n;
  }
  return out;
}

// Logical functions: fills and strokes paint the colour's halftone pattern
// (P); pictures are copied (S), their white covering what lies under them,
// as a picture's bit-block copy does on the other roads.
constexpr WORD kRopPattern = 240;
constexpr WORD kRopPicture = 204;
// Masks paint the colour's pattern on their set bits and keep the page on
// the others; a set source bit is white to the logical functions, so this
// is PSDPxax (S ? D : P).
constexpr WORD kRopMask = 184;
Rec SetFillRop(WORD rop3) { return Rec(0xC01).w(rop3); }
Rec SetStrokeRop(WORD rop3) { return Rec(0xC02).w(rop3); }

// ": <why>" after a failure's words; "" when the reason is not known.
std::string Because(const std::string& why) { return why.empty() ? "" : ": " + why; }

// The replay program's note of why the spooler failed the job, or why the
// program itself could not serve it (the file or port and the system's
// reason): a private spool file of this process, named to the replay
// program in KRT_REPLAY_NOTE, so that the reason is told once, by
// krtprint, and not by a program the user never started. Room for a
// reason is kept in it from the start: on a full disk, the reason is most
// often that the disk is full.
struct ReplayNote {
  static constexpr off_t kRoom = 4096;
  std::string path;
  std::string fault;  // why the note or its room could not be had: the reason then, most likely
  ReplayNote() {
    // An inherited KRT_REPLAY_NOTE never reaches the replay program.
    if (krttools::MakeProcessSpoolFile("replaynote", &path, &fault)) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      const int err = fd < 0 ? errno : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kRoom) == 0 ? 0 : errno;
      if (fd >= 0) ::close(fd);
      if (err != 0 && err != EOPNOTSUPP) fault = path + ": " + KrtErrnoText(err);
      ::setenv("KRT_REPLAY_NOTE", path.c_str(), 1);
    } else {
      ::unsetenv("KRT_REPLAY_NOTE");
    }
  }
  ~ReplayNote() {
    ::unsetenv("KRT_REPLAY_NOTE");
    krttools::RemoveProcessSpoolFile(&path);
  }
  // What the replay program noted; "" when it noted nothing.
  std::string Reason() const {
    std::vector<BYTE> text;
    int err = 0;
    if (path.empty() || !KrtReadStateFile(path, kRoom, &text, &err)) return "";
    return std::string(text.begin(), text.end());
  }
  // ": <the reason>" after a failure's words: what was noted, else why
  // there was no note to note it in; "" when neither is known.
  std::string Told() const {
    const std::string why = Reason();
    return Because(!why.empty() ? why : fault);
  }
};

// The 16-bit driver's side of one job: the bridge loaded, the replay
// program's window and the ring mapped.
struct Driver {
  void* module = nullptr;
  HWND wnd = nullptr;
  DWORD pid = 0;
  DWORD section = 0, view = 0;
  Producer ring{nullptr, 4};

  DWORD Call(WORD index, DWORD arg, bool* ok) {
    DWORD r = 0;
    *ok = ThunkCall16(kBridgeModule32, index, arg, &r) != FALSE;
    return r;
  }
  // What the replay program could not do is told with its reason, as it
  // noted it.
  bool Open(DWORD id, const ReplayNote& note, std::string* error) {
    std::string lib = KrtDriverDir() + "/libbridge32.so";
    module = dlopen(lib.c_str(), RTLD_NOW);
    if (!module) {
      *error = "the bridge cannot be loaded: " + std::string(dlerror());
      return false;
    }
    THUNKDATA16 mine{kBrthunkSignature, kBrthunkChecksum};
    if (!ThunkConnect16(kBridgeModule32, &mine)) {
      *error = "the bridge's thunk does not connect";
      return false;
    }
    bool ok = false;
    DWORD w = Call(BRTHUNK_START_REPLAY, id, &ok);
    if (!ok || w == 0 || w >= 0x10000) {
      *error = "the replay program cannot be started" + note.Told();
      return false;
    }
    wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(w));
    pid = IpcGetWindowProcessId(wnd);
    section = Call(BRTHUNK_OPEN_PAGE_MAPPING, id, &ok);
    if (!ok || section == 0 || section >= 0x10000) {
      section = 0;
      *error = "the replay program's ring cannot be opened" + Because(IpcLastFailure());
      return false;
    }
    view = Call(BRTHUNK_MAP_PAGE_VIEW, section, &ok);
    ring.ring = ok && view ? static_cast<BYTE*>(ThunkViewAddress(view)) : nullptr;
    if (!ring.ring) {
      *error = "the replay program's ring cannot be mapped" + Because(IpcLastFailure());
      return false;
    }
    ring.write = ring.Read();
    return true;
  }
  // Records replayed in order, as many at a time as the ring holds, one
  // message for each batch: true when the last record of every batch
  // succeeded. A record larger than the ring is left out (false).
  bool Send(const std::vector<Rec>& recs) {
    lost = 0;
    bool all = true;
    for (size_t i = 0; i < recs.size();) {
      size_t bytes = 0, n = 0;
      while (i + n < recs.size() && bytes + recs[i + n].b.size() <= kRingRecordMax) bytes += recs[i + n++].b.size();
      if (n == 0) {
        all = false;
        ++i;
        continue;
      }
      for (size_t k = 0; k < n; ++k) ring.Put(recs[i + k]);
      i += n;
      SetLastError(ERROR_SUCCESS);
      if (IpcSendMessage(wnd, kReplayRecords, static_cast<WPARAM>(n), 0) == 1) continue;
      all = false;
      lost = GetLastError();
      if (lost != ERROR_SUCCESS) return false;  // the replay program is gone or hung
    }
    return all;
  }

  bool Send(const Rec& r) { return Send(std::vector<Rec>{r}); }
  // Why the last send failed, when the replay program itself failed it.
  std::string Why() const {
    if (lost == ERROR_TIMEOUT) return " (the replay program does not answer: stopped or hung)";
    if (lost == ERROR_INVALID_WINDOW_HANDLE) return " (the replay program has ended)";
    return "";
  }
  DWORD lost = 0;
  // started: a job was open in the replay program, which then ends by
  // itself; without one there is nothing to wait for and it is ended at once.
  void Close(bool started = true) {
    bool ok = false;
    if (view) Call(BRTHUNK_UNMAP_PAGE_VIEW, view, &ok);
    if (section) Call(BRTHUNK_CLOSE_PAGE_MAPPING, section, &ok);
    view = section = 0;
    // The replay program ends after EndDoc (or AbortDoc); one that does
    // not (a job it never started) is ended here.
    if (wnd && IpcReapChildren(started ? 20000 : 0) != 0 && pid && kill(static_cast<pid_t>(pid), 0) == 0) {
      kill(static_cast<pid_t>(pid), SIGKILL);
      IpcReapChildren(5000);
    }
    wnd = nullptr;
    if (module) dlclose(module);
    module = nullptr;
  }
};

// A picture as 8-bit gray rows (0 black); false, with *error set for a
// file that cannot be read as a picture.
bool Gray8(const std::string& name, Picture* p, std::string* error) {
  if (!BuiltinPicture(name, p) && !LoadPictureFile(name, p, error)) return false;
  if (p->bpp == 8) return true;
  if (p->bpp != 1) return false;
  std::vector<BYTE> g(static_cast<size_t>(p->width) * p->height);
  for (LONG y = 0; y < p->height; ++y)
    for (LONG x = 0; x < p->width; ++x)
      g[static_cast<size_t>(y) * p->width + x] =
          (p->bits[static_cast<size_t>(y) * p->stride + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  p->bits.swap(g);
  p->stride = p->width;
  p->bpp = 8;
  return true;
}

// The engine's cap and join codes for the description's (0: the default
// square cap and mitre join).
WORD PgeCap(int cap) { return cap == 1 ? 1 : cap == 3 ? 0 : 2; }     // round, flat (butt), square
WORD PgeJoin(int join) { return join == 1 ? 0 : join == 2 ? 1 : 2; }  // round, bevel, mitre

// Mask records of at most a ring record each: rows of the 1-bit mask
// (stride bytes a row), each strip placed on its rows of the destination.
void MaskRecords(const std::vector<BYTE>& bits, LONG width, LONG height, LONG stride, LONG x, LONG y,
                 std::vector<Rec>* out) {
  const LONG rowsPer = static_cast<LONG>((kRingRecordMax - 32) / static_cast<size_t>(stride));
  for (LONG row = 0; row < height; row += rowsPer) {
    const LONG rows = std::min(rowsPer, height - row);
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(rows);
    Rec m(0x902);
    m.d(x).d(y + row).d(width).d(rows).d(width).d(rows).w(static_cast<WORD>(stride)).w(static_cast<WORD>(bytes));
    const auto first = bits.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * stride);
    m.b.insert(m.b.end(), first, first + static_cast<std::ptrdiff_t>(bytes));
    out->push_back(std::move(m));
  }
}

// What became of a text request: masks made, nothing to print (an empty or
// blank string has no ink, and nothing of it is lost), or not drawn.
enum class TextMaskResult { kDrawn, kBlank, kFailed };

// A text request as the glyph masks the engine renders for it (drawn as
// the engine draws text, its underline and strike-out included), in the
// text's gray; kFailed when the engine takes no such text or its masks do
// not fit the road's records.

TextMaskResult TextMask(const Request& r, Scale Px, std::vector<Rec>* out) {
  const LOGFONTW lf = TextFont(r, Px.dpiY);
  const std::u16string text = KrtUtf8ToWide(r.text);
  if (text.empty()) return TextMaskResult::kBlank;
  KrtDrawOp op;
  if (!KrtEngTextOp(Px.X(r.numbers[0]), Px.Y(r.numbers[1]), reinterpret_cast<LPCWSTR>(text.c_str()),
                    static_cast<ULONG>(text.size()), &lf, 0, &op))
    return TextMaskResult::kFailed;
  const RECTL box = op.rect;
  const LONG w = box.right - box.left, h = box.bottom - box.top;
  if (w == 0 || h == 0) return TextMaskResult::kBlank;
  if (w < 0 || h < 0 || w > 0xFFFF * 8 || h > 0xFFFF) return TextMaskResult::kFailed;
  // The engine draws the text straight into the mask's bytes as a 1-bit
  // surface, where paper is 1 and the text's black 0; inverted, they are the
  // mask (the bits past the text's width stay paper and come out 0). Rows
  // of whole 32-bit words, as bitmaps' rows are: the page engine holds a
  // mask row's length in 16 bits of its unit, so a long line of text in
  // rows of single bytes would not fit.
  const LONG stride = (w + 31) / 32 * 4;
  std::vector<BYTE> mask(static_cast<size_t>(stride) * static_cast<size_t>(h), 0xFF);
  HBITMAP hbm = EngCreateBitmap(SIZEL{w, h}, stride, BMF_1BPP, BMF_TOPDOWN, mask.data());
  SURFOBJ* so = hbm ? EngLockSurface(reinterpret_cast<HSURF>(hbm)) : nullptr;
  bool ok = so != nullptr && so->pvScan0 == mask.data() && so->lDelta == stride &&
            KrtEngDrawOp(so, op, POINTL{box.left, box.top}, nullptr) != FALSE;
  if (so) EngUnlockSurface(so);
  if (hbm) EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  BYTE any = 0;
  for (BYTE& b : mask) {
    b = static_cast<BYTE>(~b);
    any |= b;
  }
  if (ok && !any) return TextMaskResult::kBlank;
  if (!ok || stride > static_cast<LONG>(kRingRecordMax - 32)) return TextMaskResult::kFailed;
  out->push_back(SetGray(r.gray));
  out->push_back(SetFillRop(kRopMask));
  MaskRecords(mask, w, h, stride, box.left, box.top, out);
  return TextMaskResult::kDrawn;
}

// The records that draw one request; none when the engine cannot take it,
// or, with *blank set, when it has nothing to print, or, with *unreadable
// set, when its picture file cannot be read.
std::vector<Rec> RecordsOf(const Request& r, Scale Px, bool* whole, bool* blank, std::string* unreadable) {
  std::vector<Rec> out;
  *whole = true;
  *blank = false;
  const auto& n = r.numbers;
  auto box = [&](size_t i) {
    LONG l = Px.X(std::min(n[i], n[i + 2])), t = Px.Y(std::min(n[i + 1], n[i + 3]));
    LONG rr = Px.X(std::max(n[i], n[i + 2])), b = Px.Y(std::max(n[i + 1], n[i + 3]));
    return Rec(0x307).d(l).d(t).d(std::max<LONG>(1, rr - l)).d(std::max<LONG>(1, b - t));
  };
  bool open = false;  // the path is an open curve that a fill closes
  // Fill and Stroke each use up the current path: a request with both
  // gives the path twice. A Bézier is closed for its fill only.
  auto paint = [&](const std::vector<Rec>& path, bool closed) {
    if (closed && r.fill >= 0) {
      out.insert(out.end(), path.begin(), path.end());
      if (open) out.push_back(Rec(0x306));
      if (r.hatch) {
        // A hatch's lines are whole, in the nearest of black and white,
        // on white: the replay program's hatch tile as the screen.
        out.push_back(SetGray(GrayOf(r.fill) < 128 ? 100 : 0));
        out.push_back(Rec(0x507).w(2).w(static_cast<WORD>(r.hatch - 1)).w(0));
      } else {
        out.push_back(SetGray(r.fill));
      }
      out.push_back(SetFillRop(kRopPattern));
      out.push_back(Rec(0x402).w(r.winding ? 1 : 0));
      if (r.hatch) out.push_back(Rec(0x507).w(0).w(0).w(0));
    }
    if (r.pen > 0) {
      out.insert(out.end(), path.begin(), path.end());
      out.push_back(SetGray(r.gray));
      out.push_back(SetStrokeRop(kRopPattern));
      out.push_back(Rec(0x501).d(std::max<LONG>(1, Px.X(r.pen))));
      // Dashes in pixels, as the other roads take them: at least one
      // length above 0. An odd count of lengths takes turns at dash and
      // gap, as the drawing calls' styles do, where the engine starts each
      // round of the lengths with a dash: it gets them twice over.
      std::vector<LONG> dashes;
      for (double d : r.dash) dashes.push_back(std::max<LONG>(0, Px.X(d)));
      if (!dashes.empty() && *std::max_element(dashes.begin(), dashes.end()) == 0) dashes[0] = 1;
      if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
      Rec dash(0x502);
      dash.w(static_cast<WORD>(dashes.size()));
      for (LONG d : dashes) dash.d(d);
      out.push_back(dash);
      out.push_back(Rec(0x503).w(PgeCap(r.cap)));
      out.push_back(Rec(0x504).w(PgeJoin(r.join)));
      out.push_back(Rec(0x401));
    }
  };
  std::vector<Rec> path{Rec(0x301)};
  if (r.verb == "rect") {
    path.push_back(box(0));
    paint(path, true);
  } else if (r.verb == "line" || r.verb == "polyline" || r.verb == "polygon") {
    path.push_back(Rec(0x302).d(Px.X(n[0])).d(Px.Y(n[1])));
    // The lines in records of at most a ring each: a line of many points
    // goes on over several.
    constexpr size_t kPointsPerRecord = (kRingRecordMax - 4) / 8;
    for (size_t i = 2; i + 1 < n.size();) {
      const size_t count = std::min(kPointsPerRecord, (n.size() - i) / 2);
      Rec lines(0x303);
      lines.w(static_cast<WORD>(count));
      for (size_t k = 0; k < count; ++k, i += 2) lines.d(Px.X(n[i])).d(Px.Y(n[i + 1]));
      path.push_back(lines);
    }
    const bool closed = r.verb == "polygon";
    if (closed) path.push_back(Rec(0x306));
    paint(path, closed);
  } else if (r.verb == "bezier") {
    path.push_back(Rec(0x302).d(Px.X(n[0])).d(Px.Y(n[1])));
    for (size_t i = 2; i + 5 < n.size(); i += 6) {
      Rec c(0x305);
      for (size_t k = 0; k < 6; ++k) c.d(k % 2 ? Px.Y(n[i + k]) : Px.X(n[i + k]));
      path.push_back(c);
    }
    open = true;
    paint(path, true);
  } else if (r.verb == "text") {
    const TextMaskResult t = TextMask(r, Px, &out);
    *blank = t == TextMaskResult::kBlank;
    if (t != TextMaskResult::kDrawn) return {};
  } else if (r.verb == "clip") {
    out.push_back(Rec(0x802));
    if (!n.empty()) {
      out.push_back(Rec(0x301));
      for (size_t i = 0; i + 3 < n.size(); i += 4) out.push_back(box(i));
      out.push_back(Rec(0x801).w(1));
    }
  } else if (r.verb == "image") {
    Picture p;
    if (!Gray8(r.text, &p, unreadable) || p.stride <= 0 || p.stride > 0xFFFF || p.height <= 0) return {};
    LONG l = Px.X(std::min(n[0], n[2])), t = Px.Y(std::min(n[1], n[3]));
    LONG w = std::max<LONG>(1, Px.X(std::max(n[0], n[2])) - l), h = std::max<LONG>(1, Px.Y(std::max(n[1], n[3])) - t);
    // A picture larger than a ring record goes in strips of whole rows, each
    // placed on its share of the destination.
    const LONG rowsPer = static_cast<LONG>((kRingRecordMax - 32) / static_cast<size_t>(p.stride));
    if (rowsPer < 1) return {};
    out.push_back(SetFillRop(kRopPicture));
    for (LONG row = 0; row < p.height; row += rowsPer) {
      const LONG rows = std::min(rowsPer, p.height - row);
      const LONG y0 = t + static_cast<LONG>(static_cast<long long>(h) * row / p.height);
      const LONG y1 = t + static_cast<LONG>(static_cast<long long>(h) * (row + rows) / p.height);
      if (y1 <= y0) continue;
      const size_t bytes = static_cast<size_t>(p.stride) * rows;
      Rec img(0x901);
      img.d(l).d(y0).d(w).d(y1 - y0).d(p.width).d(rows).w(static_cast<WORD>(p.stride)).c(8).c(0);
      img.w(static_cast<WORD>(bytes));
      const auto first = p.bits.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * p.stride);
      img.b.insert(img.b.end(), first, first + static_cast<std::ptrdiff_t>(bytes));
      out.push_back(img);
    }
  }
  return out;
}

// The drawing requests of a page from one on, as one stream of replay
// messages: each request is one message of its own, as Send would send it,
// so that each hears the result of its own last record, but its records go
// into the ring as soon as the ring has room for them beside the records
// still unanswered, and its message out, without a wait for the answers of
// the requests before it; the next request's records are made while the
// replay program replays those. A request that fails goes to *undrawn in
// the requests' order.
struct DrawStream {
  Driver* drv;
  const std::vector<Request>* reqs;
  size_t at;  // the next request to make
  Scale px;
  std::vector<int>* undrawn;
  // The request made and not yet sent: it waits for room in the ring, or,
  // larger than the ring, for Send once the stream is done (big).
  std::vector<Rec> next;
  size_t nextBytes = 0;
  int nextLine = 0;
  bool nextOk = false, haveNext = false, big = false;
  std::string unreadable;  // why a picture named at reqs[at] cannot be read
  // The requests sent and not yet answered, and those after them that went
  // nowhere (no records), to be reported in their turn.
  struct Sent {
    size_t bytes;
    int line;
    bool ok, message;
  };
  std::deque<Sent> unanswered;
  size_t held = 0;  // bytes of the unanswered requests' records in the ring
  bool ended = false;  // the stream was told there is no more
  // The replay program could not be reached: the rest of the page is made
  // as before, for the pictures that cannot be read, but reported as not
  // drawn instead of sent.
  bool unreachable = false;

  // A request that went nowhere: reported now, or after the answers of
  // those before it.
  void Unsent(int line) {
    if (unanswered.empty()) undrawn->push_back(line);
    else unanswered.push_back(Sent{0, line, false, false});
  }
  // No more to send in this stream.
  BOOL End(BOOL* last) {
    ended = true;
    *last = TRUE;
    return FALSE;
  }
  // The requests at the front that need no answer, reported.
  void ReportNoMessage() {
    while (!unanswered.empty() && !unanswered.front().message) {
      undrawn->push_back(unanswered.front().line);
      unanswered.pop_front();
    }
  }
};

BOOL NextDraw(void* ctx, WPARAM* wParam, BOOL* last) {
  auto* d = static_cast<DrawStream*>(ctx);
  const std::vector<Request>& reqs = *d->reqs;
  for (;;) {
    while (!d->haveNext) {
      if (d->at >= reqs.size() || reqs[d->at].verb == "page") return d->End(last);
      bool whole = true, blank = false;
      std::vector<Rec> recs = RecordsOf(reqs[d->at], d->px, &whole, &blank, &d->unreadable);
      if (!d->unreadable.empty()) return d->End(last);  // the job fails there, once those before are answered
      const int line = reqs[d->at].line;
      if (blank) {
        ++d->at;
        continue;
      }
      if (recs.empty()) {
        ++d->at;
        d->Unsent(line);
        continue;
      }
      size_t bytes = 0;
      for (const Rec& r : recs) bytes += r.b.size();
      d->next = std::move(recs);
      d->nextBytes = bytes;
      d->nextLine = line;
      d->nextOk = whole;
      d->haveNext = true;
      ++d->at;
      if (bytes > kRingRecordMax) {
        d->big = true;
        return d->End(last);
      }
    }
    if (d->big) return d->End(last);
    if (!d->unreachable) break;
    d->Unsent(d->nextLine);
    d->next.clear();
    d->haveNext = false;
  }
  if (d->held + d->nextBytes > kRingRecordMax) return FALSE;  // room comes with the answers
  for (const Rec& r : d->next) d->drv->ring.Put(r);
  d->held += d->nextBytes;
  d->unanswered.push_back(DrawStream::Sent{d->nextBytes, d->nextLine, d->nextOk, true});
  *wParam = static_cast<WPARAM>(d->next.size());
  d->next.clear();
  d->haveNext = false;
  return TRUE;
}

void AnswerDraw(void* ctx, LRESULT result) {
  auto* d = static_cast<DrawStream*>(ctx);
  if (d->unanswered.empty()) return;
  const DrawStream::Sent s = d->unanswered.front();
  d->unanswered.pop_front();
  d->held -= s.bytes;
  if (result != 1 || !s.ok) d->undrawn->push_back(s.line);
  d->ReportNoMessage();
}

// Draws the requests from reqs[from] up to the next page break (or the
// end), where it returns; or up to a picture that cannot be read, where it
// returns with *unreadable saying why.
size_t DrawRequests(Driver* drv, const std::vector<Request>& reqs, size_t from, Scale px, std::vector<int>* undrawn,
                    std::string* unreadable) {
  DrawStream d{drv, &reqs, from, px, undrawn};
  for (;;) {
    if (d.unreachable) {
      // Nothing goes to the replay program any more: the source alone runs
      // on to the page's end.
      WPARAM wParam = 0;
      BOOL last = FALSE;
      NextDraw(&d, &wParam, &last);
    } else {
      d.ended = false;
      SetLastError(ERROR_SUCCESS);
      IpcSendMessageStream(drv->wnd, kReplayRecords, 0, &NextDraw, &AnswerDraw, &d);
      drv->lost = ERROR_SUCCESS;
      if (!d.ended || !d.unanswered.empty() || (d.haveNext && !d.big)) {
        // The replay program stopped answering, or could not be reached
        // at all (then no request was taken): what it did not answer is
        // not drawn, nor what was never sent, nor the rest of the page.
        drv->lost = GetLastError();
        if (d.haveNext && !d.big) d.Unsent(d.nextLine);
        d.haveNext = false;
        for (const DrawStream::Sent& s : d.unanswered) undrawn->push_back(s.line);
        d.unanswered.clear();
        d.held = 0;
        d.unreachable = true;
        if (d.unreadable.empty() && !d.big) continue;
      }
    }
    if (!d.unreadable.empty()) {
      *unreadable = d.unreadable;
      return d.at;
    }
    if (!d.big) return d.at;
    // Larger than the ring: in batches of its own, one after the other.
    if (!(drv->Send(d.next) && d.nextOk)) undrawn->push_back(d.nextLine);
    d.next.clear();
    d.haveNext = d.big = false;
    if (d.at >= reqs.size() || reqs[d.at].verb == "page") return d.at;
  }
}

}  // namespace

bool PrintWin95(const Win95Job& job, const std::vector<Request>& reqs, std::string* error, std::vector<int>* undrawn,
                const ProgressFn& onStep) {
  // Every request builds its records, masks and pictures afresh, many of
  // them past the size the allocator would map and unmap for each: the
  // heap keeps what is freed for the next request instead, rather than
  // having the system fault all of it in again, zeroed, every time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  const FrameGeometry geo = JobFrameGeometry(job.frame);
  const Scale px{geo.logX > 0 ? geo.logX : 600, geo.logY > 0 ? geo.logY : 600};
  // The replay program writes the output file: a relative name is made
  // whole here, so that it means what it meant to the user. A port is no
  // file name.
  std::string out = job.output;
  if (!out.empty() && out[0] != '/' && !KrtNamesPort(out.c_str())) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) out = std::string(cwd) + "/" + out;
  }
  // The replay program and the engine take the ANSI text of the 16-bit
  // driver: the names go in its code page. A printer or a file whose name
  // has no place there would be another one to them, and is refused; the
  // document's name is only shown, and keeps what the code page holds.
  const std::string printer = KrtUtf8ToAnsi(job.printer), document = KrtUtf8ToAnsi(job.document);
  for (const std::string& name : {job.printer, out}) {
    if (KrtAnsiToUtf8(KrtUtf8ToAnsi(name)) != name) {
      *error = KrtQuoted(name) + " has characters the Windows 95 road cannot send (it takes the Western European code page)";
      return false;
    }
  }
  out = KrtUtf8ToAnsi(out);
  if (printer.size() + document.size() + out.size() + 16 > kRingRecordMax) {
    *error = "the printer, document or output name is too long";
    return false;
  }

  // The replay program's window and ring are made in this user's names
  // folder: one that is not this user's own is named before the job starts.
  std::string why;
  if (IpcNameFolder(&why).empty()) {
    *error = why;
    return false;
  }
  const ReplayNote note;
  Driver drv;
  if (!drv.Open(static_cast<DWORD>(getpid()), note, error)) {
    drv.Close();
    return false;
  }
  auto fail = [&](const std::string& m) {
    // A replay program that is gone may have noted why.
    *error = m + drv.Why() + (drv.lost == ERROR_INVALID_WINDOW_HANDLE ? note.Told() : "");
    // AbortDoc: the replay program ends; one that cannot take it any more
    // (stopped, gone) is not waited for.
    const bool aborted = drv.Send(Rec(0xD03));
    drv.Close(aborted);
    return false;
  };
  Rec start(0xD01);
  start.d(0).w(static_cast<WORD>(printer.size() + 1)).w(static_cast<WORD>(document.size() + 1));
  start.w(out.empty() ? 0 : static_cast<WORD>(out.size() + 1)).z(printer).z(document);
  if (!out.empty()) start.z(out);
  if (!drv.Send(start)) {
    const std::string told = note.Told();
    *error = told.empty() ? "the job cannot be started" + drv.Why() : "the job cannot be started" + told;
    drv.Close(false);
    return false;
  }
  // The engine's page is the printable area: the job's page set-up puts
  // the origin at the area's corner, where rendr351 places its pages.
  if (!drv.Send(Rec(0x101).d(geo.printWidth).d(geo.printHeight).w(kBandRows).w(static_cast<WORD>(geo.dpi))
                    .w(kScreenFrequency).w(kHostRaster)))
    return fail("the engine refuses the page geometry");

  // The job's framing goes through the engine around its bands: each page's
  // set-up (after the job's start, or the end of the page before) is queued
  // at the page's start, so it precedes the page's first band.
  std::string pending = FrameJobStart(job.frame);
  bool inPage = false;
  size_t pages = 0;
  // Where in the document a page or a request failed, as its parse errors
  // name it.
  const auto at = [&](int line) { return job.document + ": line " + std::to_string(line) + ": "; };
  auto startPage = [&](int line) {
    std::string setUp;
    if (!FramePageStart(job.frame, &setUp)) {
      why = at(line) + "the page set-up cannot be written (the model's data is damaged)";
      return false;
    }
    if (!drv.Send(Rec(0x201).w(0)) || !drv.Send(PassThrough(pending + setUp))) {
      why = at(line) + "the page could not be started";
      return false;
    }
    pending.clear();
    inPage = true;
    if (onStep) onStep(++pages, line);
    return true;
  };
  auto endPage = [&]() {
    inPage = false;
    pending = FramePageEnd(job.frame);
    return drv.Send(Rec(0x202));
  };
  for (size_t i = 0; i < reqs.size();) {
    const Request& r = reqs[i];
    if (r.verb == "page" && inPage && !endPage())
      return fail(at(r.line) + "the page could not be sent");
    if (!inPage && !startPage(r.line)) return fail(why);
    if (r.verb == "page") {
      ++i;
      continue;
    }
    if (onStep) onStep(pages, r.line);
    std::string unreadable;
    i = DrawRequests(&drv, reqs, i, px, undrawn, &unreadable);
    // A picture the user named that cannot be read fails the job, as on the
    // other roads: it is no drawing the engine refused.
    if (!unreadable.empty()) return fail(at(reqs[i].line) + unreadable);
  }
  if (inPage && !endPage()) return fail("the last page could not be sent");
  // The last page's end and the job's end follow the page's last band: they
  // wait in the engine's queue on a page that sends no band, and are written
  // when the engine ends.
  pending += FrameJobEnd(job.frame);
  if (!drv.Send(Rec(0x201).w(0)) || !drv.Send(PassThrough(pending)) || !drv.Send(Rec(0x203)))
    return fail("the job's end could not be sent");
  if (!drv.Send(Rec(0x102))) return fail("the engine could not be ended");
  if (!drv.Send(Rec(0xD02))) {
    const std::string told = note.Told();
    *error = told.empty() ? "the job could not be finished" + drv.Why()
                          : "the job failed and was not delivered whole" + told;
    drv.Close(drv.lost == ERROR_SUCCESS);
    return false;
  }
  drv.Close();
  return true;
}

}  // namespace krtprint
