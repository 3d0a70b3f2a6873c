// Test support for the pages: probes on the page that holds a control, the
// lines of a list, the texts of the message boxes shown, and the document
// sheet run as the spooler opens it, from a caller's devmode to the one it
// hands back.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "nt40/ui/entry40.h"
#include "nt40/ui/form40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/outside/formsvc/formsvc.h"
#include "platform/spooler/drvui.h"
#include "settings/qvcommon.h"

// A probe on the page of the sheet that holds control id.
inline KrtStep OnPage(int id, std::function<void(HWND)> fn) {
  return krtui::Probe([id, fn](HWND frame) {
    for (HWND w = GetWindow(frame, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetDlgItem(w, id) != nullptr) return fn(w);
    ADD_FAILURE() << "no page with control " << id;
  });
}

// The lines of a list box (LB) or of a combo box (CB).
inline std::vector<std::u16string> ListLines(HWND h, int id, bool combo = false) {
  std::vector<std::u16string> v;
  const LRESULT n = SendDlgItemMessageW(h, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR t[96] = {};
    SendDlgItemMessageW(h, id, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    v.push_back(t);
  }
  return v;
}

inline std::u16string ItemText(HWND h, int id) {
  WCHAR t[96] = {};
  GetDlgItemTextW(h, id, t, 96);
  return t;
}

inline std::vector<std::u16string> MessageTexts() {
  std::vector<std::u16string> out;
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::MessageBox)) out.push_back(e.text);
  return out;
}

// The printer's document settings, changed by patch, as the caller's devmode.
inline void DocStart(HANDLE printer, const std::string& name, QVDEVMODE40* in,
                     const std::function<void(QVDEVMODE40*)>& patch) {
  std::u16string wide = Wide(name);
  ASSERT_EQ(DrvDocumentProperties(nullptr, printer, wide.data(), reinterpret_cast<PDEVMODEW>(in), nullptr, DM_COPY),
            IDOK);
  patch(in);
}

// The document sheet on that devmode run by the steps (OK last); the
// devmode it hands back.
inline QVDEVMODE40 DocRun(HANDLE printer, const std::string& name, QVDEVMODE40* in, const std::vector<KrtStep>& steps) {
  std::u16string wide = Wide(name);
  QVDEVMODE40 out{};
  KrtUiReset();
  KrtSetScript(steps);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer, wide.data(), reinterpret_cast<PDEVMODEW>(&out),
                                  reinterpret_cast<PDEVMODEW>(in), DM_PROMPT | DM_COPY | DM_MODIFY),
            IDOK);
  EXPECT_EQ(KrtScriptLeft(), 0u);
  return out;
}

// A form registered with the forms service for the page a devmode of the
// printer describes; its number (0 when it could not be made).
inline LONG AddOverlayForm(HANDLE printer, const QVDEVMODE40* page) {
  PQVUIDATA r = FillUiData(printer, nullptr, QV_UI_DOCUMENT);
  EXPECT_NE(r, nullptr);
  if (r == nullptr) return 0;
  PQVFORMPINFO40 info = QVFormPageRecord(QVModule40(), r->pModel, page != nullptr ? page : r->pDevmode);
  HMODULE svc = QVLoadDLL40(printer, QV40_FORMSVC_DLL);
  auto create = svc != nullptr ? reinterpret_cast<PFN_QVCreateFormDlg>(
                                     reinterpret_cast<void*>(GetProcAddress(svc, "QVCreateFormDlg")))
                               : nullptr;
  LONG form = 0;
  WORD kind = 0, level = 3;
  EXPECT_NE(create, nullptr);
  if (create != nullptr && info != nullptr) {
    EXPECT_EQ(create(nullptr, reinterpret_cast<PQVFORMPINFO>(info), 0, "", &form, &kind, &level), 1);
  }
  if (svc != nullptr) FreeLibrary(svc);
  QVFormDeletePInfo(info);
  FreeUiData(r);
  return form;
}
