/*
 * Runs a dialog program from its arguments to its exit code. The CWinApp constructor registers the
 * object in g_app, so one must exist before AfxWinMain, which otherwise returns 1. DoModal makes
 * the window and hands the serving loop DialogProc with the dialog as context, so that a message
 * reaches WindowProc and then its handler in the map. EndDialog sets the flag the loop was given
 * and the result DoModal returns.
 */
#include "platform/ipc/afx.h"

#include <cstdio>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/say.h"

namespace {
CWinApp* g_app = nullptr;
std::string g_cmdline;

LRESULT DialogProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam, void* context) {
  return static_cast<CDialog*>(context)->WindowProc(msg, wParam, lParam);
}
}  // namespace

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The walk starts at the class itself, so a class counts as derived from itself; a null base
  // matches nothing and gives FALSE.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<INT>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
CObject::~CObject() = default;
void CObject::Serialize(void*) {}
void CObject::AssertValid() const {}
void CObject::Dump(void*) const {}
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

IMPLEMENT_DYNAMIC(CWnd, CObject)

// A caption another process holds leaves the window unreachable, and the
// program that wanted it cannot serve anybody: that is said, naming the
// caption, so that whoever waits for the window learns why it never came.
BOOL CWnd::SetWindowText(LPCSTR text) {
  if (!m_hWnd) return FALSE;
  if (IpcSetWindowText(m_hWnd, text)) return TRUE;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS && text)
    KrtSay("no window \"%s\" can be made: another process holds that name\n", text);
  // Puts back the code read before KrtSay, so that the output cannot change what the caller sees.
  SetLastError(err);
  return FALSE;
}
INT CWnd::GetWindowText(LPSTR buffer, INT size) const {
  if (!m_hWnd) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return IpcGetWindowText(m_hWnd, buffer, size);
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDTemplate(template_id), m_pParentWnd(parent) {}
CDialog::~CDialog() {
  if (m_hWnd) IpcDestroyWindow(m_hWnd);
}

INT_PTR CDialog::DoModal() {
  m_bEnded = FALSE;
  m_nResult = -1;
  m_hWnd = IpcCreateWindow();
  if (!m_hWnd) return -1;
  OnInitDialog();
  // Without a caption nobody can reach us: the loop ends unended.
  IpcServeUntil(m_hWnd, DialogProc, this, &m_bEnded);
  const INT_PTR result = m_bEnded ? m_nResult : -1;
  IpcDestroyWindow(m_hWnd);
  // Without this the destructor would destroy the same window a second time.
  m_hWnd = nullptr;
  return result;
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::EndDialog(INT result) {
  m_bEnded = TRUE;
  m_nResult = result;
}

const AFX_MSGMAP_ENTRY* CDialog::GetMessageMap() const { return nullptr; }

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The first entry for a message wins, and the null handler must close the map or the walk runs
  // past its end.
  for (const AFX_MSGMAP_ENTRY* e = GetMessageMap(); e && e->pfn; ++e)
    if (e->nMessage == msg) return e->pfn(this, wParam, lParam);
  return 0;
}

IMPLEMENT_DYNAMIC(CWinApp, CObject)

CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  // A later application object may have taken the slot; it stays registered.
  if (g_app == this) g_app = nullptr;
}
BOOL CWinApp::InitInstance() { return FALSE; }
INT CWinApp::Run() { return ExitInstance(); }
INT CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() { return g_app; }

INT AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  g_cmdline.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) g_cmdline += ' ';
    g_cmdline += argv[i];
  }
  // Points into g_cmdline, which therefore has to outlive the run unchanged. Arguments "a" and "b
  // c" arrive as "a b c", their boundaries lost.
  app->m_lpCmdLine = g_cmdline.c_str();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
