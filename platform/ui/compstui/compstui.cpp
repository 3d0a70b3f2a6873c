// libcompstui.so: the common property-sheet service on the headless dialog
// layer (see platform/ui/compstui.h for the lifecycle it keeps). The frame
// is a modal dialog with the list of pages, OK, Cancel and Help; each page
// is a child dialog of the frame made from its descriptor's template.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/ui/compstui.h"
#include "platform/ui/dlgtemplate.h"

// Runs a property sheet for a caller's callback: the callback adds pages at INIT, a modal frame
// then shows them, and the outcome returns through the callback's info record. One Sheet in
// CommonPropertySheetUIW holds the state; its address is both the handle passed to ComPropSheet
// and the value FrameProc keeps in DWLP_USER. FrameProc turns commands into Pick, Ok and Cancel,
// which ask pages through Notify and close or stay by the answers. Pages may be added before the
// frame opens or while it is up.
struct KrtPropSheetPage {
  // Only the record is copied. Show reads pszTemplate from it later, so what that points to must
  // outlive the call that added the page.
  PROPSHEETPAGEW desc{};  // the caller's descriptor, copied
  HWND hwnd = nullptr;    // made when first shown
  std::u16string title;
};

namespace {

constexpr DWORD kSheetMagic = 0x54454853;  // recognises a live sheet handle
constexpr SHORT kFrameCx = 270, kFrameCy = 260;
// Show doubles these for SetWindowPos, so a page's corner lands at 8, 48.
constexpr SHORT kPageX = 4, kPageY = 24;

struct Sheet {
  DWORD magic = kSheetMagic;
  PFNPROPSHEETUI pfn = nullptr;
  LPARAM lParam = 0;
  // The same record goes to every callback call, so UserData and Result set at one reason are
  // still there at the next.
  PROPSHEETUI_INFO info{};
  // Held by pointer so that a page's address, which is its handle and the source of its
  // WM_INITDIALOG lParam, survives growth of the vector.
  std::vector<std::unique_ptr<KrtPropSheetPage>> pages;
  int current = -1;
  HWND frame = nullptr;
};

LONG g_failAddAfter = 0;

// The test reads through the handle, so it must point at readable memory.
Sheet* SheetOf(HANDLE h) {
  auto* s = static_cast<Sheet*>(h);
  return (s != nullptr && s->magic == kSheetMagic) ? s : nullptr;
}

// --- the frame's template ---------------------------------------------------------------


std::vector<BYTE> FrameTemplate(const std::u16string& caption) {
  std::vector<BYTE> b;
  KRT_DLGHEADER h{KRT_DLG_MAGIC, KRT_DLG_VERSION, 4, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME), 0,
                  0, 0, kFrameCx, kFrameCy, 9, 0};
  KrtDlgPutRecord(&b, h);
  KrtDlgPutWide(&b, caption);
  KrtDlgPutWide(&b, u"MS Shell Dlg");
  KrtDlgPutItem(&b, KRT_SHEET_PAGE_LIST, static_cast<DWORD>(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP), 4, 4, 160, 120, u"ComboBox", u"");
  // The three buttons end 4 units above the frame's lower edge (242 + 14 = 256 of 260) and stand 4
  // apart: 104 to 154, 158 to 208, 212 to 262.
  KrtDlgPutItem(&b, IDOK, static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_TABSTOP), 104, kFrameCy - 18, 50, 14, u"Button", u"OK");
  KrtDlgPutItem(&b, IDCANCEL, static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP), 158, kFrameCy - 18, 50, 14, u"Button", u"Cancel");
  KrtDlgPutItem(&b, IDHELP, static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP), 212, kFrameCy - 18, 50, 14, u"Button", u"Help");
  return b;
}

// The caption of a page's template, for the list of pages.
std::u16string TemplateCaption(HINSTANCE inst, LPCWSTR name) {
  HRSRC r = FindResourceW(inst, name, MAKEINTRESOURCEW(RT_DIALOG_ID));
  if (r == nullptr) return u"";
  const DWORD size = SizeofResource(inst, r);
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(inst, r)));
  std::u16string out;
  // The caption follows the header as two-byte characters, low byte first (41 00 is "A"). The
  // bound keeps both bytes inside the resource when no terminating zero comes.
  for (DWORD at = sizeof(KRT_DLGHEADER); p != nullptr && at + 1 < size; at += 2) {
    const char16_t c = static_cast<char16_t>(p[at] | (p[at + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// --- pages --------------------------------------------------------------------------------

LRESULT Notify(Sheet* s, KrtPropSheetPage* page, UINT code, LPARAM lParam) {
  // A page without a window answers 0, which the callers take as consent.
  if (page->hwnd == nullptr || !IsWindow(page->hwnd)) return 0;
  // Cleared first, so that a page which sets no answer is not credited with the one it gave to an
  // earlier notification.
  SetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT, 0);
  PSHNOTIFY n{{s->frame, 0, code}, lParam};
  SendMessageW(page->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return IsWindow(page->hwnd) ? GetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT) : 0;
}

// Shows page k, making it on first use, and tells it it is active.
bool Show(Sheet* s, int k) {
  KrtPropSheetPage* page = s->pages[static_cast<size_t>(k)].get();
  if (s->current >= 0 && s->current != k) {
    HWND old = s->pages[static_cast<size_t>(s->current)]->hwnd;
    if (old != nullptr) ShowWindow(old, SW_HIDE);
  }
  s->current = k;
  // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back into Pick.
  SendDlgItemMessageW(s->frame, KRT_SHEET_PAGE_LIST, CB_SETCURSEL, static_cast<WPARAM>(k), 0);
  if (page->hwnd == nullptr) {
    page->hwnd = CreateDialogParamW(page->desc.hInstance, page->desc.pszTemplate, s->frame, page->desc.pfnDlgProc,
                                    reinterpret_cast<LPARAM>(&page->desc));
    if (page->hwnd == nullptr) return false;
    SetWindowPos(page->hwnd, nullptr, kPageX * 2, kPageY * 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  ShowWindow(page->hwnd, SW_SHOW);
  Notify(s, page, PSN_SETACTIVE, 0);
  return true;
}

KrtPropSheetPage* Current(Sheet* s) { return s->current >= 0 ? s->pages[static_cast<size_t>(s->current)].get() : nullptr; }

// The user picks another page: the current one may keep the sheet on it.
void Pick(Sheet* s, int k) {
  // The list answers -1 when nothing is selected; that and a second pick of the current page
  // change nothing.
  if (k < 0 || k >= static_cast<int>(s->pages.size()) || k == s->current) return;
  if (KrtPropSheetPage* cur = Current(s); cur != nullptr && Notify(s, cur, PSN_KILLACTIVE, 0) != 0) {
    // The list already shows the user's choice, so a refusal has to put the old entry back.
    SendDlgItemMessageW(s->frame, KRT_SHEET_PAGE_LIST, CB_SETCURSEL, static_cast<WPARAM>(s->current), 0);
    return;
  }
  Show(s, k);
}

void Ok(Sheet* s) {
  if (KrtPropSheetPage* cur = Current(s); cur != nullptr && Notify(s, cur, PSN_KILLACTIVE, 0) != 0) return;
  // Pages are asked in the order they were added and the first refusal stops the round. With pages
  // 0 and 2 made and 2 current, a PSNRET_INVALID from page 0 brings page 0 forward and page 2 is
  // not asked.
  for (size_t k = 0; k < s->pages.size(); ++k) {
    KrtPropSheetPage* page = s->pages[k].get();
    if (page->hwnd == nullptr) continue;
    const LRESULT r = Notify(s, page, PSN_APPLY, TRUE);
    if (r == PSNRET_INVALID) {
      if (static_cast<int>(k) != s->current) Show(s, static_cast<int>(k));
      return;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return;
  }
  EndDialog(s->frame, IDOK);
}

void Cancel(Sheet* s) {
  if (KrtPropSheetPage* cur = Current(s); cur != nullptr && Notify(s, cur, PSN_QUERYCANCEL, 0) != 0) return;
  EndDialog(s->frame, IDCANCEL);
}

INT_PTR CALLBACK FrameProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Sheet* s = reinterpret_cast<Sheet*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<Sheet*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      // Show and Notify address the frame through this field, so it is set before the first page
      // is made.
      s->frame = dlg;
      for (const auto& p : s->pages)
        SendDlgItemMessageW(dlg, KRT_SHEET_PAGE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->title.c_str()));
      // The -1 is not IDOK, so the caller of the service sees CPSUI_CANCEL.
      if (!s->pages.empty() && !Show(s, 0)) EndDialog(dlg, -1);
      return FALSE;
    }
    case WM_COMMAND:
      if (s == nullptr) return FALSE;
      switch (LOWORD(wp)) {
        case IDOK: Ok(s); return TRUE;
        case IDCANCEL: Cancel(s); return TRUE;
        case IDHELP:
          if (KrtPropSheetPage* cur = Current(s)) Notify(s, cur, PSN_HELP, 0);
          return TRUE;
        case KRT_SHEET_PAGE_LIST:
          if (HIWORD(wp) == CBN_SELCHANGE)
            Pick(s, static_cast<int>(SendDlgItemMessageW(dlg, KRT_SHEET_PAGE_LIST, CB_GETCURSEL, 0, 0)));
          return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE:
      if (s != nullptr) Cancel(s);
      return TRUE;
    default: return FALSE;
  }
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  Sheet* s = SheetOf(hComPropSheet);
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      auto* desc = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1);
      if (desc == nullptr || desc->dwSize != sizeof(PROPSHEETPAGEW) || desc->pfnDlgProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // Counted only for valid descriptors. Armed with 2, the next add takes it to 1 and succeeds,
      // the one after takes it to 0 and fails, and later adds succeed.
      if (g_failAddAfter > 0 && --g_failAddAfter == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
      }
      auto page = std::make_unique<KrtPropSheetPage>();
      page->desc = *desc;
      page->title = (desc->dwFlags & PSP_USETITLE) && desc->pszTitle ? std::u16string(desc->pszTitle)
                                                                     : TemplateCaption(desc->hInstance, desc->pszTemplate);
      s->pages.push_back(std::move(page));
      // Before the frame exists the title waits in pages, and WM_INITDIALOG fills the list from
      // there.
      if (s->frame != nullptr)
        SendDlgItemMessageW(s->frame, KRT_SHEET_PAGE_LIST, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(s->pages.back()->title.c_str()));
      return reinterpret_cast<LONG_PTR>(s->pages.back().get());
    }
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO r{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(lParam1), static_cast<LRESULT>(lParam2)};
      s->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
      return s->pfn(&s->info, reinterpret_cast<LPARAM>(&r));
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

}  // namespace

KRT_API LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI pfn, LPARAM lParam, LPDWORD pResult) {
  if (pfn == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  Sheet s;
  s.pfn = pfn;
  s.lParam = lParam;
  s.info.cbSize = sizeof(PROPSHEETUI_INFO);
  s.info.Version = PROPSHEETUI_INFO_VERSION;
  s.info.hComPropSheet = &s;
  s.info.pfnComPropSheet = &ComPropSheet;
  s.info.lParamInit = lParam;
  s.info.Reason = PROPSHEETUI_REASON_INIT;
  if (pfn(&s.info, lParam) < 1) return ERR_CPSUI_GETLASTERROR;
  PROPSHEETUI_INFO_HEADER header{sizeof(PROPSHEETUI_INFO_HEADER), 0, nullptr, owner, nullptr, 0};
  s.info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  pfn(&s.info, reinterpret_cast<LPARAM>(&header));
  const std::u16string caption = header.pTitle ? std::u16string(header.pTitle) : std::u16string();
  const std::vector<BYTE> frame = FrameTemplate(caption);
  // The modal loop destroys the frame and its pages when it ends.
  const INT_PTR r = KrtDialogBoxBytes(frame.data(), static_cast<DWORD>(frame.size()), owner, &FrameProc,
                                      reinterpret_cast<LPARAM>(&s));
  // DESTROY comes after the modal loop but before Result is read, so the callback can still set
  // the result here.
  s.info.Reason = PROPSHEETUI_REASON_DESTROY;
  pfn(&s.info, 0);
  // Cleared only after DESTROY, during which the callback may still use the handle.
  s.magic = 0;
  if (pResult != nullptr) *pResult = static_cast<DWORD>(s.info.Result);
  return r == IDOK ? CPSUI_OK : CPSUI_CANCEL;
}

KRT_API void KrtCompstuiFailAddAfter(LONG n) { g_failAddAfter = n > 0 ? n : 0; }
