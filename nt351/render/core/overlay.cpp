// Overlay forms: state tests, form files, registration and execution.
#include "nt351/render/core/overlay.h"

#include <cctype>
#include <cstring>

#include "nt351/render/core/channel.h"
#include "nt351/render/core/gstate.h"
#include "nt351/render/core/jobctl.h"
#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/formfile.h"
#include "platform/base/globalmem.h"
#include "platform/base/handles.h"
#include "settings/formsinfo.h"
#include "settings/modelwalk.h"
#include "settings/qvres.h"

#define GS_C_FormStart GS "0bmM"
#define GS_C_FormEnd GS "emM"
#define GS_C_FormExec GS "0;0smM"

static_assert(sizeof(((QVOVLREC*)nullptr)->formPath) == QV_FORM_PATH_SIZE);

namespace {

constexpr DWORD kFormBuffer = 1024;

PQVMODELINFO ReadModel(LONG modelId) {
  auto* model = static_cast<PQVMODELINFO>(QVGetResource(modelId, QVRES_MODELINFO));
  if (model != nullptr && GlobalSize(model) < sizeof(QVMODELINFO)) {
    GlobalFree(model);
    return nullptr;
  }
  return model;
}

}  // namespace

INT QVOvlIsMacro(const QVOVLREC* ovl) { return ovl->ovlOn && ovl->macroId != -1 ? 1 : 0; }

BOOL QVOvlIsPrint(const QVOVLREC* ovl, WORD pageSelection) {
  return ovl->ovlOn && ovl->ovlKind == QV_OVL_KIND_PRINT && ovl->macroId == -1 &&
         (pageSelection == QV_OVL_ANY || static_cast<WORD>(ovl->pageSelection) == pageSelection);
}

BOOL QVOvlIsCreate(const QVOVLREC* ovl, WORD fileKind) {
  return ovl->ovlOn && ovl->ovlKind == QV_OVL_KIND_CREATE &&
         (fileKind == QV_OVL_ANY || static_cast<WORD>(ovl->fileKind) == fileKind);
}

BOOL QVOvlIsSameCommandLevel(const QVOVLREC* ovl, const WORD* levels, INT count) {
  LONG best = 0;
  for (INT i = 0; levels && i < count; ++i)
    if (levels[i] > best) best = levels[i];
  return ovl->functionLevel == best;
}

BOOL QVOvlIsSameCommandLevel(const QVOVLREC* ovl, LONG modelId) {
  PQVMODELINFO model = ReadModel(modelId);
  if (model == nullptr) return TRUE;
  WORD levels[16];
  const INT n = QVModelFormLevels(model, levels, 16);
  GlobalFree(model);
  return QVOvlIsSameCommandLevel(ovl, levels, n);
}

INT QVOvlChangeCapabilities(const QVOVLREC* ovl, QVMODELCAPS* caps) {
  if (ovl->functionLevel < 1 || ovl->functionLevel > 3) return 0;
  PQVMODELINFO model = ReadModel(1);
  if (model == nullptr) return 0;
  caps->greyCaps = model->sUnused66;
  caps->rasterCaps = model->sCompress;
  caps->caps1 = model->dwCapFlags;
  GlobalFree(model);
  return 1;
}

INT QVOvlGetFormFileName(QVDEV* dev, HANDLE hPrinter, LPCWSTR name) {
  PQVMODELINFO model = ReadModel(dev->caps->modelId);
  if (model == nullptr) return 0;
  QVOVLREC* ovl = dev->ovl;
  const QVPAGEGEOM* page = dev->page;
  const WORD zoom[2] = {static_cast<WORD>(page->zoomX), static_cast<WORD>(page->zoomY)};
  PQVFORMPINFO info = QVFormCreatePInfo(model, page->resShift, page->orientation, page->paperId, page->outPaperId,
                                        dev->job->layoutOn, dev->job->pagesPerSheet, zoom,
                                        static_cast<WORD>(ovl->functionLevel), dev->job->rasterMode);
  if (info == nullptr) {
    GlobalFree(model);
    return 0;
  }
  INT result = 0;
  CHAR path[QV_FORM_PATH_SIZE] = {};
  if (ovl->ovlKind == QV_OVL_KIND_PRINT) {
    WORD levels[16] = {};
    QVModelFormLevels(model, levels, 16);
    DWORD number = 0xFFFFFFFFu;
    const DWORD found = QVCallSearchForm(hPrinter, info, static_cast<WORD>(ovl->functionLevel), levels,
                                         ovl->ovlHandle, &number, path);
    // The search's answer stands; a form it did not name (not found, or no
    // service) leaves no form path, and the caller prints no form.
    ovl->formPath[0] = '\0';
    if (QVFormSearchNamed(found, number, path)) {
      ovl->pageSelection = static_cast<SHORT>(found & 3);
      ovl->searchByte = static_cast<SHORT>((found >> 8) & 0xFF);
      ovl->formResolution = static_cast<WORD>(found >> 16);
      ovl->macroId = number > QV_FORM_NUMBER_BY_NAME ? -1 : static_cast<SHORT>(number);
      std::memcpy(ovl->formPath, path, sizeof ovl->formPath);
      ovl->formPath[sizeof ovl->formPath - 1] = '\0';
    }
    result = 1;
  } else {
    CHAR caller[QV_FORM_PATH_SIZE] = {};
    const INT n = name ? WideCharToMultiByte(CP_ACP, 0, name, -1, caller, sizeof caller, nullptr, nullptr) : 1;
    if (n > 0 && QVCallGetOverlayForm(hPrinter, info, caller, ovl->ovlHandle, path)) {
      std::memcpy(ovl->formPath, path, sizeof ovl->formPath);
      ovl->formPath[sizeof ovl->formPath - 1] = '\0';
      result = 1;
    }
  }
  QVFormDeletePInfo(info);
  GlobalFree(model);
  return result;
}

INT CheckFormType(LPCSTR path) {
  if (path == nullptr) return QV_FORM_NONE;
  const size_t n = std::strlen(path);
  if (n < 4) return QV_FORM_NONE;
  char ext[5] = {};
  for (int i = 0; i < 4; ++i) ext[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[n - 4 + i])));
  if (std::strcmp(ext, ".GVX") == 0) return QV_FORM_GVX;
  if (std::strcmp(ext, ".GVY") == 0) return QV_FORM_GVY;
  return QV_FORM_NONE;
}

LONG GetHeaderSize(HANDLE hFile, INT type) {
  if (type != QV_FORM_GVY) return 0;
  // A size that does not cover its own four bytes or runs past the file
  // leaves no commands to find: the form is unreadable.
  DWORD high = 0;
  const DWORD low = GetFileSize(hFile, &high);
  unsigned long long header = 0;
  if (low == INVALID_FILE_SIZE ||
      !KrtFormHeaderFault(KrtFileDescriptor(hFile), (static_cast<ULONGLONG>(high) << 32) | low, true, &header).empty() ||
      header > 0x7FFFFFFF)
    return -1;
  return static_cast<LONG>(header);
}

INT MoveToCommand(HANDLE hFile, INT type) {
  const LONG h = GetHeaderSize(hFile, type);
  if (h < 0) return 0;
  return SetFilePointer(hFile, h, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ? 0 : 1;
}

namespace {

// The form file at path opened at its first command byte, with the number
// of its command bytes; INVALID_HANDLE_VALUE when it cannot be opened, its
// header is unreadable, or its bytes are no form's (more than a page holds,
// or no page-language commands), which then prints as a form that cannot
// be read: not at all, rather than copied into the job as it is.
HANDLE OpenFormCommands(LPCSTR path, INT type, DWORD flags, LONG* count) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags | KRT_FILE_FLAG_PLAIN_FILE,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DWORD high = 0;
  const DWORD low = GetFileSize(h, &high);
  const ULONGLONG size = (static_cast<ULONGLONG>(high) << 32) | low;
  unsigned long long header = 0;
  const bool ok = low != INVALID_FILE_SIZE &&
                  KrtFormContentFault(KrtFileDescriptor(h), size, type == QV_FORM_GVY, &header).empty() &&
                  header <= 0x7FFFFFFF &&
                  SetFilePointer(h, static_cast<LONG>(header), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  if (!ok) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  *count = static_cast<LONG>(size - header);
  return h;
}

}  // namespace

INT WriteFormFile(QVDEV* dev, LPCSTR path, BOOL asMacro) {
  LONG count = 0;
  HANDLE h = OpenFormCommands(path, CheckFormType(dev->ovl->formPath), FILE_FLAG_SEQUENTIAL_SCAN, &count);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BYTE* buf = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kFormBuffer));
  if (buf == nullptr) {
    CloseHandle(h);
    return 0;
  }
  if (asMacro) QVPrintChnl(dev->chnl, GS_C_FormStart);
  DWORD got = 0;
  while (ReadFile(h, buf, kFormBuffer, &got, nullptr) && got > 0) QVWriteBYTEChnl(dev->chnl, buf, got);
  if (asMacro) QVPrintChnl(dev->chnl, GS_C_FormEnd);
  GlobalFree(buf);
  CloseHandle(h);
  return 1;
}

LONG QVOvlGetFileSize(const QVOVLREC* ovl, LPCSTR path) {
  LONG count = 0;
  HANDLE h = OpenFormCommands(path, CheckFormType(ovl->formPath), 0, &count);
  if (h == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(h);
  return count;
}

INT QVOvlRegistOverlay(QVDEV* dev, LPCSTR path) {
  if (!dev->ovl->ovlTooLarge) dev->ovl->formDefined = WriteFormFile(dev, path, TRUE);
  return 1;
}

void QVOvlExecuteOverlay(QVDEV* dev, LPCSTR path) {
  if (dev->ovl->ovlTooLarge)
    WriteFormFile(dev, path, FALSE);
  else if (dev->ovl->formDefined)
    QVPrintChnl(dev->chnl, GS_C_FormExec);
  // The form leaves the printer's drawing state as it set it: put back
  // what the page relies on, the screen mode among it.
  QVResendDrawState(dev);
  // Anything else the form changed is sent again when the page next needs it.
  QVForgetGState(dev);
}

HANDLE QVOvlOpenFormFile(const QVOVLREC*, LPCSTR path) {
  const INT type = CheckFormType(path);
  if (type == QV_FORM_NONE) return nullptr;
  // A form file is made or rewritten only as itself: a link planted in its
  // place is refused, never written through.
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         type == QV_FORM_GVX ? CREATE_ALWAYS : OPEN_EXISTING, KRT_FILE_FLAG_PLAIN_FILE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (!MoveToCommand(h, type)) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

INT QVOvlWriteFormFile(HANDLE hFile, const BYTE* bytes, DWORD count, LPDWORD written) {
  DWORD n = 0;
  BOOL ok = WriteFile(hFile, bytes, count, &n, nullptr);
  if (written) *written = n;
  return ok && FlushFileBuffers(hFile) ? 1 : 0;
}

void QVOvlCloseFormFile(HANDLE hFile) {
  if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(hFile);
  SetFilePointer(hFile, 0, nullptr, FILE_END);
  CloseHandle(hFile);
}
