// The tag-store wrappers: one DLL load, one store open and one call each.
#include "nt351/ui/common/tagcall.h"

#include <string>

#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/outside/tagstore/tagstore.h"
#include "platform/spooler/spooler.h"
#include "settings/qvcommon.h"

namespace {

// What came of one trip to the store. kTagNoDll also stands for a library without the wanted
// export. kTagCalled says that the export ran, not that it succeeded; its own result tells that.
enum TagState { kTagCalled, kTagNoDll, kTagNoStore };

// A null module gives null without asking GetProcAddress, so a whole table can be filled for a
// library that did not load.
template <class PFN>
PFN Proc(HMODULE module, LPCSTR name) {
  return module != nullptr ? reinterpret_cast<PFN>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

void QVTagGetProcs(HMODULE module, QVTAGPROCS* out) {
  // GetProcAddress compares names exactly, case included, so each string must match its export. An
  // absent export leaves null in its field, and users of the table must test a field before they
  // call it.
  out->pfnOpenTag = Proc<PFN_QVTAGOpenTag>(module, "QVTAGOpenTag");
  out->pfnCloseTag = Proc<PFN_QVTAGCloseTag>(module, "QVTAGCloseTag");
  out->pfnGetSubID = Proc<PFN_QVTAGGetSubID>(module, "QVTAGGetSubID");
  out->pfnGetIDFromName = Proc<PFN_QVTAGGetIDFromName>(module, "QVTAGGetIDFromName");
  out->pfnGetSubName = Proc<PFN_QVTAGGetSubName>(module, "QVTAGGetSubName");
  out->pfnGetSubstance = Proc<PFN_QVTAGGetSubstance>(module, "QVTAGGetSubstance");
  out->pfnSubChange = Proc<PFN_QVTAGSubChange>(module, "QVTAGSubChange");
  out->pfnSubDelete = Proc<PFN_QVTAGSubDelete>(module, "QVTAGSubDelete");
  out->pfnSubInsert = Proc<PFN_QVTAGSubInsert>(module, "QVTAGSubInsert");
  out->pfnMergeDat = Proc<PFN_QVTAGMergeDat>(module, "QVTAGMergeDat");
  out->pfnGetVersion = Proc<PFN_QVTAGGetVersion>(module, "QVTAGGetVersion");
  out->pfnSetVersion = Proc<PFN_QVTAGSetVersion>(module, "QVTAGSetVersion");
}

// Opens the printer's store on the files of the driver directory of the
// printer's server. 1 and *store, or 0.
static INT TAGOpenTag(HANDLE hPrinter, const QVTAGPROCS& procs, HANDLE* store) {
  auto open = procs.pfnOpenTag;
  if (open == nullptr) return 0;
  DWORD needed = 0;
  // The first call is meant to fail: with no buffer it reports the bytes needed. Success, another
  // error or a size of 0 leaves nothing to allocate by, so the store counts as not opened.
  if (GetPrinterA(hPrinter, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return 0;
  // The size covers the structure and the strings behind it. pServerName points into this block,
  // which must therefore outlive the directory query.
  auto* info = static_cast<PRINTER_INFO_2A*>(GlobalAlloc(GPTR, needed));
  if (info == nullptr) return 0;
  INT ok = 0;
  CHAR dir[MAX_PATH] = {};
  // The order matters: pServerName is valid once the second GetPrinterA has filled the block. A
  // null server name means the local machine.
  if (GetPrinterA(hPrinter, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) &&
      GetPrinterDriverDirectoryA(info->pServerName, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) {
    dir[MAX_PATH - 1] = 0;
    const std::string base(dir);
    // The %d is not filled in here; the store's open routine receives the path as a pattern.
    const std::string marks = base + "\\marklist.DAT", users = base + "\\uprset%d.STM";
    *store = nullptr;
    // Just the answer 1 counts as open; any other value becomes 0.
    ok = open(marks.c_str(), users.c_str(), store) == 1 ? 1 : 0;
  }
  GlobalFree(info);
  return ok;
}

// Loads the DLL, finds the export, opens the store and runs call(export,
// store); the store is closed and the DLL freed on every path.
template <class PFN, class CALL>
static TagState WithTag(HANDLE hPrinter, PFN QVTAGPROCS::*entry, CALL call) {
  HMODULE module = QVLoadDLL(hPrinter, QV_TAGSTORE_DLL);
  // Values up to 32 are taken as load errors, as in the old LoadLibrary convention, and null falls
  // under the same check.
  if (reinterpret_cast<UINT_PTR>(module) < 33) return kTagNoDll;
  QVTAGPROCS procs;
  QVTagGetProcs(module, &procs);
  // The member pointer selects the one export wanted. It is checked before the store is opened, so
  // a missing export leaves just the DLL to free.
  PFN fn = procs.*entry;
  if (fn == nullptr) {
    QVFreeDLL(module);
    return kTagNoDll;
  }
  HANDLE store = nullptr;
  if (!TAGOpenTag(hPrinter, procs, &store)) {
    QVFreeDLL(module);
    return kTagNoStore;
  }
  // The call and the close both run code inside the DLL, so freeing it has to come last.
  call(fn, store);
  if (procs.pfnCloseTag != nullptr) procs.pfnCloseTag(store);
  QVFreeDLL(module);
  return kTagCalled;
}

// One export called on the printer's store with args: its result, or noDll
// when the DLL or export is missing, noStore when the store does not open.
template <class PFN, class R, class... A>
static R CallTag(HANDLE hPrinter, PFN QVTAGPROCS::*entry, R noDll, R noStore, A... args) {
  R r = noDll;
  // The lambda holds r and args by reference, which works because WithTag runs it before
  // returning. r is overwritten just when the export was really called.
  switch (WithTag(hPrinter, entry, [&](PFN f, HANDLE s) { r = f(s, args...); })) {
    case kTagNoDll: return noDll;
    case kTagNoStore: return noStore;
    default: return r;
  }
}

WORD QVCallTAGGetSubID(HANDLE hPrinter, WORD* ids, WORD kind) {
  // Both failure values carry the cast because R is deduced from each of them and must come out
  // the same; a bare 0 would make it INT.
  return CallTag(hPrinter, &QVTAGPROCS::pfnGetSubID, WORD(0), WORD(0), ids, kind);
}

WORD QVCallTAGGetIDFromName(HANDLE hPrinter, LPCSTR name, WORD kind) {
  // The two failure values differ, so a caller that compares with QV_TAG_NO_ID alone does not
  // notice a store that failed to open.
  return CallTag(hPrinter, &QVTAGPROCS::pfnGetIDFromName, WORD(QV_TAG_NO_ID), WORD(0), name, kind);
}

INT QVCallTAGGetSubName(HANDLE hPrinter, WORD id, LPSTR name, WORD kind) {
  return CallTag(hPrinter, &QVTAGPROCS::pfnGetSubName, INT(-1), INT(0), id, name, kind);
}

WORD QVCallTAGGetSubstance(HANDLE hPrinter, WORD id, LPVOID buffer, WORD size, WORD kind) {
  return CallTag(hPrinter, &QVTAGPROCS::pfnGetSubstance, WORD(0), WORD(0), id, buffer, size, kind);
}

WORD QVCallTAGSubChange(HANDLE hPrinter, WORD id, LPCVOID record, WORD size, WORD kind) {
  return CallTag(hPrinter, &QVTAGPROCS::pfnSubChange, WORD(0), WORD(0), id, record, size, kind);
}

WORD QVCallTAGSubDelete(HANDLE hPrinter, WORD id, WORD kind) {
  return CallTag(hPrinter, &QVTAGPROCS::pfnSubDelete, WORD(0), WORD(0), id, kind);
}

WORD QVCallTAGSubInsert(HANDLE hPrinter, LPCVOID record, LPCSTR name, WORD size, WORD kind) {
  return CallTag(hPrinter, &QVTAGPROCS::pfnSubInsert, WORD(0), WORD(0), record, name, size, kind);
}

WORD QVCallTAGMergeDat(HANDLE hPrinter, WORD mode) {
  return CallTag(hPrinter, &QVTAGPROCS::pfnMergeDat, WORD(0), WORD(0), mode);
}
