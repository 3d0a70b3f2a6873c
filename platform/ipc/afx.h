// The small application framework a dialog program is built on: objects
// with runtime-class records, one application object per program, and
// modal dialogs whose window is a hidden window of window.h that other
// processes find by caption. Messages reach a dialog through its message
// map; the modal loop answers one message at a time until EndDialog.
//
// A program defines one global object of a class derived from CWinApp and
// calls AfxWinMain from main(); AfxWinMain runs InitInstance and, when it
// returns TRUE, Run.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/ipc/window.h"

#define KRT_CLASS __attribute__((visibility("default")))

#define IDOK 1
#define IDCANCEL 2

class CObject;

struct KRT_CLASS CRuntimeClass {
  LPCSTR m_lpszClassName;
  INT m_nObjectSize;
  UINT m_wSchema;                    // 0xFFFF: no serialisation schema
  CObject* (*m_pfnCreateObject)();   // NULL: not creatable by name
  const CRuntimeClass* m_pBaseClass;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class KRT_CLASS CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(void* archive);
  virtual void AssertValid() const;
  virtual void Dump(void* context) const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)
#define DECLARE_DYNAMIC(cls)                   \
 public:                                       \
  static const CRuntimeClass class##cls;       \
  const CRuntimeClass* GetRuntimeClass() const override;
#define IMPLEMENT_DYNAMIC(cls, base)                                                            \
  const CRuntimeClass cls::class##cls = {#cls, static_cast<INT>(sizeof(cls)), 0xFFFF, nullptr, \
                                         RUNTIME_CLASS(base)};                                  \
  const CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

class KRT_CLASS CWnd : public CObject {
 public:
  static const CRuntimeClass classCWnd;
  const CRuntimeClass* GetRuntimeClass() const override;
  HWND m_hWnd = nullptr;
  BOOL SetWindowText(LPCSTR text);
  INT GetWindowText(LPSTR buffer, INT size) const;
};

class CDialog;
// One message-map entry; a map ends with an entry whose handler is NULL.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  LRESULT (*pfn)(CDialog* dialog, WPARAM wParam, LPARAM lParam);
};

class KRT_CLASS CDialog : public CWnd {
 public:
  static const CRuntimeClass classCDialog;
  const CRuntimeClass* GetRuntimeClass() const override;
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  ~CDialog() override;
  // Creates the hidden window, calls OnInitDialog and answers messages until
  // EndDialog; the window is gone when it returns. The EndDialog result, or
  // -1 when the window could not be made or lost its caption.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  // Ends the modal loop once the message being handled has been answered.
  void EndDialog(INT result);
  // Whether EndDialog has been called since DoModal began.
  BOOL IsEnding() const { return m_bEnded; }
  // The class's message map (NULL: none); messages not in it get 0.
  virtual const AFX_MSGMAP_ENTRY* GetMessageMap() const;
  // Looks the message up in the message map and calls its handler.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  BOOL m_bEnded = FALSE;
  INT m_nResult = 0;
};

class KRT_CLASS CWinApp : public CObject {
 public:
  static const CRuntimeClass classCWinApp;
  const CRuntimeClass* GetRuntimeClass() const override;
  CWinApp();
  ~CWinApp() override;
  virtual BOOL InitInstance();
  virtual INT Run();
  virtual INT ExitInstance();
  LPCSTR m_lpCmdLine = "";   // the command line after the program name
  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;
};

// The program's application object (NULL before it is constructed).
KRT_CLASS CWinApp* AfxGetApp();
// Runs the application object: the arguments after argv[0] joined by blanks
// become m_lpCmdLine. Returns the program's exit code.
KRT_CLASS INT AfxWinMain(int argc, char** argv);
