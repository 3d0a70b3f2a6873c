// Printer-panel and counter-clear jobs: their text and their sending.
#include "nt351/ui/common/paneljob.h"

#include <cstdio>
#include <cstring>

#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode.h"

namespace {

// The pieces of the job text, as the printer's job-control language spells them.
const char VKT_Term[] = "\x1b\x01@VKT \n";
const char VKT_SET_LA[] = "@VKT SE LA=VX/SHEET\n";
const char VKT_Head[] = "@VKT DE";
const char VKT_Tail[] = "\n@VKT PR EXEC\n";
const char VKT_SET_TLC[] = "@VKT PR CLEARTONERCOUNTER\n";
const char VKT_SET_OLC[] = "@VKT PR CLEAROPCCOUNTER\n";
const char16_t gszDocName[] = u"ZARVO Panel";

// The number sent is in seconds: 300 is the 5 minutes of kind 1's list index 1, and 3600 the 60
// minutes of index 4.
const char VKT_SET_ST_OFF[] = " ST=DI";
const char VKT_SET_ST_50[] = " ST=300";
const char VKT_SET_ST_150[] = " ST=900";
const char VKT_SET_ST_300[] = " ST=1800";
const char VKT_SET_ST_600[] = " ST=3600";
const char VKT_SET_ST_EN[] = " ST=EN";
const char VKT_SET_MS[] = " MS=";
const char VKT_SET_CM[] = " CM=";
const char VKT_SET_AK_SH[] = " AK=SH";
const char VKT_SET_AK_NM[] = " AK=NM";
const char VKT_SET_BI_OFF[] = " BI=OFF";
const char VKT_SET_BI_NI[] = " BI=NI";
const char VKT_SET_BI_ECP[] = " BI=ECP";
const char VKT_SET_PF_SD[] = " PF=SD";
const char VKT_SET_PF_MAX[] = " PF=MAX";
const char VKT_SET_PF_MIN[] = " PF=MIN";
const char VKT_SET_TE_OFF[] = " TE=OFF";
const char VKT_SET_TE_ON[] = " TE=ON";
const char VKT_SET_AC_OFF[] = " AC=OFF";
const char VKT_SET_AC_ON[] = " AC=ON";
const char VKT_SET_SG_OFF[] = " SG=OFF";
const char VKT_SET_SG_ON[] = " SG=ON";
const char VKT_SET_SG_AUTO[] = " SG=AUTO";
const char VKT_SET_EC_OFF[] = " EC=OFF";
const char VKT_SET_EC_ON[] = " EC=ON";
const char VKT_SET_AE_OFF[] = " AE=OFF";
const char VKT_SET_AE_ON[] = " AE=ON";

// One item: the field it reads and its texts by value (NULL ends the list).
// The two items with a value of their own (MS, CM) are marked.
enum ItemKind { kChoice, kPaper, kTimeOut };
// The stored value is the index into texts, so the order of the texts in a table must not change.
// Six slots hold at most five texts and the closing NULL.
struct Item {
  ItemKind kind;
  // A member pointer, applied to the caller's record when the line is built; NULL for the paper
  // item, whose text comes from the keyword argument.
  LONG QVPANELVALUES::*field;
  const char* texts[6];
};

const Item kKind1Items[] = {
    {kChoice, &QVPANELVALUES::standby,
     {VKT_SET_ST_OFF, VKT_SET_ST_50, VKT_SET_ST_150, VKT_SET_ST_300, VKT_SET_ST_600, nullptr}},
    {kPaper, nullptr, {nullptr}},
    {kTimeOut, &QVPANELVALUES::timeOut, {nullptr}},
    {kChoice, &QVPANELVALUES::speed, {VKT_SET_AK_SH, VKT_SET_AK_NM, nullptr}},
    {kChoice, &QVPANELVALUES::bidi, {VKT_SET_BI_OFF, VKT_SET_BI_NI, VKT_SET_BI_ECP, nullptr}},
    {kChoice, &QVPANELVALUES::buffer, {VKT_SET_PF_SD, VKT_SET_PF_MAX, VKT_SET_PF_MIN, nullptr}},
    {kChoice, &QVPANELVALUES::tonerError, {VKT_SET_TE_OFF, VKT_SET_TE_ON, nullptr}},
    {kChoice, &QVPANELVALUES::autoContinue, {VKT_SET_AC_OFF, VKT_SET_AC_ON, nullptr}},
    {kChoice, &QVPANELVALUES::pageProtect, {VKT_SET_SG_OFF, VKT_SET_SG_ON, nullptr}},
};

// Kind 2's items, switches first; the other order by index below.
const Item kKind2Items[] = {
    {kChoice, &QVPANELVALUES::standby, {VKT_SET_ST_EN, VKT_SET_ST_OFF, nullptr}},
    {kPaper, nullptr, {nullptr}},
    {kTimeOut, &QVPANELVALUES::timeOut, {nullptr}},
    {kChoice, &QVPANELVALUES::speed, {VKT_SET_AK_SH, VKT_SET_AK_NM, nullptr}},
    {kChoice, &QVPANELVALUES::bidi, {VKT_SET_BI_OFF, VKT_SET_BI_NI, VKT_SET_BI_ECP, nullptr}},
    {kChoice, &QVPANELVALUES::buffer, {VKT_SET_PF_SD, VKT_SET_PF_MAX, VKT_SET_PF_MIN, nullptr}},
    {kChoice, &QVPANELVALUES::tonerError, {VKT_SET_TE_OFF, VKT_SET_TE_ON, nullptr}},
    {kChoice, &QVPANELVALUES::autoContinue, {VKT_SET_AC_OFF, VKT_SET_AC_ON, nullptr}},
    {kChoice, &QVPANELVALUES::pageProtect, {VKT_SET_SG_AUTO, VKT_SET_SG_ON, nullptr}},
    {kChoice, &QVPANELVALUES::errorCode, {VKT_SET_EC_OFF, VKT_SET_EC_ON, nullptr}},
    {kChoice, &QVPANELVALUES::avoidError, {VKT_SET_AE_OFF, VKT_SET_AE_ON, nullptr}},
};
constexpr size_t kKind2Count = sizeof kKind2Items / sizeof kKind2Items[0];
// Both orders hold indexes into kKind2Items, each index once. A new item needs an entry in both:
// an array with too few entries would be filled up with 0 and send the ST item a second time.
const BYTE kSwitchesFirst[kKind2Count] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The error code before page protect, then the switches.
const BYTE kErrorsFirst[kKind2Count] = {0, 1, 2, 3, 4, 5, 9, 8, 6, 7, 10};
const BYTE kKind1Order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Entries are single bytes, so the size of the order is its count, and PutPanelLine uses it as
// such.
static_assert(sizeof kKind1Order == sizeof kKind1Items / sizeof kKind1Items[0]);

// Appends to a fixed buffer; a text that does not fit spoils the whole.
struct Text {
  // The caller must terminate the empty buffer itself, because Put writes a terminator just after
  // a text that fitted.
  LPSTR out;
  INT cap, n = 0;
  bool ok = true;
  void Put(const char* s) {
    const INT len = static_cast<INT>(std::strlen(s));
    // One byte stays free for the terminator, so a cap of 256 takes 255 characters. Once ok is
    // false it stays so; otherwise a shorter text could follow the one left out and form a broken
    // command.
    if (!ok || n + len >= cap) {
      ok = false;
      return;
    }
    std::memcpy(out + n, s, static_cast<size_t>(len));
    n += len;
    out[n] = 0;
  }
  INT Result() const { return ok ? n : -1; }
};

// Appends the settings line of the kind in the order to t; FALSE for
// another kind.
bool PutPanelLine(Text* t, INT kind, INT itemOrder, const QVPANELVALUES* values, LPCSTR keyword) {
  const Item* items = nullptr;
  const BYTE* order = nullptr;
  size_t count = 0;
  if (kind == QV_PANEL_KIND1) {
    items = kKind1Items;
    order = kKind1Order;
    count = sizeof kKind1Order;
  } else if (kind == QV_PANEL_KIND2) {
    items = kKind2Items;
    // Any value other than QV_PANEL_ORDER_SWITCHES_FIRST gives the errors-first order. Kind 1 does
    // not look at itemOrder.
    order = itemOrder == QV_PANEL_ORDER_SWITCHES_FIRST ? kSwitchesFirst : kErrorsFirst;
    count = kKind2Count;
  } else {
    return false;
  }
  t->Put(VKT_Head);
  for (size_t i = 0; i < count; ++i) {
    const Item& it = items[order[i]];
    if (it.kind == kPaper) {
      t->Put(VKT_SET_MS);
      t->Put(keyword);
    } else if (it.kind == kTimeOut) {
      char number[16];
      // The time-out goes out as stored, with no range check. The longest 32-bit value,
      // -2147483648, needs 12 bytes with its terminator.
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(values->*it.field));
      t->Put(VKT_SET_CM);
      t->Put(number);
    } else {
      const LONG v = values->*it.field;
      // Counts the texts to learn the valid range. With the three BI texts n is 3: a bidi of 2
      // adds " BI=ECP", while 3 or -1 adds nothing and the printer gets no BI item.
      INT n = 0;
      while (it.texts[n] != nullptr) ++n;
      if (v >= 0 && v < n) t->Put(it.texts[v]);
    }
  }
  t->Put(VKT_Tail);
  return true;
}

}  // namespace

INT QVBuildPanelJob(INT kind, const QVPANELVALUES* values, LPCSTR keyword, LPSTR out, INT cap) {
  if (values == nullptr || keyword == nullptr || out == nullptr || cap < 1) return -1;
  // Tested before anything is written to out, and the reason the result of PutPanelLine can be
  // ignored below.
  if (kind != QV_PANEL_KIND1 && kind != QV_PANEL_KIND2) return -1;
  out[0] = 0;
  Text t{out, cap};
  // Kind 1 gets no head lines here, although QVPanelJobHead hands out the reset line for it; a
  // sender that joins the two must allow for that.
  if (kind == QV_PANEL_KIND2) {
    t.Put(VKT_Term);
    t.Put(VKT_SET_LA);
  }
  PutPanelLine(&t, kind, QV_PANEL_ORDER_ERRORS_FIRST, values, keyword);
  return t.Result();
}

INT QVBuildPanelLine(INT kind, INT order, const QVPANELVALUES* values, LPCSTR keyword, LPSTR out, INT cap) {
  if (values == nullptr || keyword == nullptr || out == nullptr || cap < 1) return -1;
  // The buffer is emptied before the kind is tested, so an unknown kind returns -1 with an empty
  // text.
  out[0] = 0;
  Text t{out, cap};
  if (!PutPanelLine(&t, kind, order, values, keyword)) return -1;
  return t.Result();
}

INT QVBuildCounterClearJob(INT kind, INT counter, LPSTR out, INT cap) {
  if (out == nullptr || cap < 1 || (counter != QV_COUNTER_TONER && counter != QV_COUNTER_OPC)) return -1;
  out[0] = 0;
  Text t{out, cap};
  t.Put(VKT_Term);
  // The kind is not checked: all but kind 2 get the reset line and the clear line alone.
  if (kind == QV_PANEL_KIND2) t.Put(VKT_SET_LA);
  t.Put(counter == QV_COUNTER_TONER ? VKT_SET_TLC : VKT_SET_OLC);
  return t.Result();
}

// The pointers lead to static text that the caller must not free. For a kind other than 2,
// parts[1] is not written, so use no more entries than the returned count.
INT QVPanelJobHead(INT kind, LPCSTR parts[2]) {
  if (parts == nullptr) return 0;
  parts[0] = VKT_Term;
  if (kind != QV_PANEL_KIND2) return 1;
  parts[1] = VKT_SET_LA;
  return 2;
}

LPCSTR QVCounterClearLine(INT counter) {
  if (counter == QV_COUNTER_TONER) return VKT_SET_TLC;
  if (counter == QV_COUNTER_OPC) return VKT_SET_OLC;
  return nullptr;
}

void QVPanelPaperKeyword(HINSTANCE module, UINT firstId, INT paperId, LPSTR keyword) {
  if (keyword == nullptr) return;
  char text[QV_PANEL_KEYWORD_CHARS] = {};
  // LoadStringA cuts the string to 19 characters, so both copies below fit the caller's buffer.
  // The limit counts the part before the ';' too.
  if (paperId < 0 || LoadStringA(module, firstId + static_cast<UINT>(paperId), text, sizeof text) <= 0) {
    std::strcpy(keyword, "e");
    return;
  }
  // A string "X;abc" gives the keyword "abc"; "abc" alone is taken whole.
  const char* semi = std::strchr(text, ';');
  std::strcpy(keyword, semi != nullptr ? semi + 1 : text);
}

BOOL QVSendPanelJob(HANDLE hPrinter, LPCSTR text, DWORD length) {
  // The addresses of the two parameters serve as arrays of one element.
  return QVSendPanelJobParts(hPrinter, &text, &length, 1);
}

BOOL QVSendPanelJobParts(HANDLE hPrinter, const LPCSTR* parts, const DWORD* lengths, INT count) {
  if (parts == nullptr || lengths == nullptr || count < 1) return FALSE;
  // All parts are checked before the printer is opened, so a bad argument leaves no started job
  // behind.
  for (INT i = 0; i < count; ++i)
    if (parts[i] == nullptr) return FALSE;
  // The printer behind the handle: the settings' device name may be stale
  // or cut short.
  WCHAR name[CCHDEVICENAME + 1] = {};
  if (!QVGetPrinterName(hPrinter, name)) return FALSE;
  // A handle of its own, closed on each way out below; hPrinter stays the caller's.
  HANDLE job = nullptr;
  if (!OpenPrinterW(name, &job, nullptr)) return FALSE;
  // DOC_INFO_1W takes a writable name, so the constant is copied, terminator included.
  WCHAR doc[sizeof gszDocName / sizeof gszDocName[0]];
  std::memcpy(doc, gszDocName, sizeof doc);
  DOC_INFO_1W info{doc, nullptr, nullptr};
  if (StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&info)) == 0) {
    ClosePrinter(job);
    return FALSE;
  }
  for (INT i = 0; i < count; ++i) {
    DWORD written = 0;
    if (!WritePrinter(job, const_cast<LPSTR>(parts[i]), lengths[i], &written) || written != lengths[i]) {
      // Part of a panel job would set the printer half-way: none of it goes.
      AbortPrinter(job);
      ClosePrinter(job);
      return FALSE;
    }
  }
  // The result is kept because a job that could not be ended is still aborted and its handle
  // closed before FALSE is returned.
  const BOOL ended = EndDocPrinter(job);
  if (!ended) AbortPrinter(job);
  ClosePrinter(job);
  return ended;
}
