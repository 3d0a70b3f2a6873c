// formsvc: the overlay-forms service the drivers load by name.
//
// It keeps a registry of forms in <state root>/formsvc/forms.idx, one line
// per form (platform/base/formindex.h), replaced whole (an exclusive
// temporary, then renamed over it) on every change, read and replaced
// under formsvc/forms.lock.
// Two kinds of form:
//   'F'  a form file kept in <state root>/formsvc/ (FORMnnnn.GVX, named by
//        the service, never by a caller), listed by QVGetFormList; its
//        handle (the id) is positive.
//   'D'  a form kept in the printer, known by name or by macro number
//        (QVSetDevOverlay selectors 1 and 2, or an unnamed form created
//        into the printer); its handle is negative.
// The dialogs show a window of their own when the caller gives an owner
// (their papers and levels come from the caller's user-interface DLL);
// without one each acts on the arguments it is given, as if the user had
// accepted them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bufhandle.h"
#include "platform/base/codepage.h"
#include "platform/base/formindex.h"
#include "platform/base/handles.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/base/wintypes.h"
#include "platform/outside/formsvc/formsvc.h"
#include "platform/ui/dlgtemplate.h"
#include "platform/ui/winuser.h"

namespace {

constexpr DWORD kByName = 0xFFFFFFFFu;  // QVSearchForm: the form is known by name
constexpr size_t kNameMax = 63;         // longest form name kept

using Form = KrtFormEntry;

// The NT 4.0 drivers hand in their own 56-byte record: 32-bit fields, the
// papers at 4 and 28 with their names as handles of the handle table, the
// resolution at 44 followed by the words 2 and 2. In the 80-byte record the
// same bytes 46 to 49 are the printed paper's printable length and id,
// which are never 2 and 2, so those words tell the layouts apart.
constexpr size_t kRecord40 = 56;
bool IsRecord40(const void* info) {
  const BYTE* b = static_cast<const BYTE*>(info);
  return b[46] == 2 && b[47] == 0 && b[48] == 2 && b[49] == 0;
}
WORD Word(const BYTE* b, size_t at) { return static_cast<WORD>(b[at] | (b[at + 1] << 8)); }
QVFORMPAPER Paper40(const BYTE* b) {
  QVFORMPAPER p{};
  p.wWidth = Word(b, 0);
  p.wLength = Word(b, 2);
  p.wPrintWidth = Word(b, 4);
  p.wPrintLength = Word(b, 6);
  p.wPaperID = Word(b, 8);
  const DWORD name = static_cast<DWORD>(Word(b, 12)) | (static_cast<DWORD>(Word(b, 14)) << 16);
  p.pszName = name ? static_cast<LPSTR>(KrtHandleFind(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(name)), nullptr))
                   : nullptr;
  return p;
}
// The caller's record in the 80-byte layout: itself, or a copy of the NT
// 4.0 record's fields in *local; NULL stays NULL.
const QVFORMPINFO* Page(const QVFORMPINFO* info, QVFORMPINFO* local) {
  if (info == nullptr || !IsRecord40(info)) return info;
  const BYTE* b = reinterpret_cast<const BYTE*>(info);
  *local = QVFORMPINFO{};
  local->wOrientation = Word(b, 0);
  local->Paper = Paper40(b + 4);
  local->wPagesPerSheet = Word(b, 20);
  local->wZoom = Word(b, 24);
  local->PhysPaper = Paper40(b + 28);
  local->wResolution = Word(b, 44);
  local->wReserved1 = local->wReserved2 = 2;
  local->wFuncLevel = Word(b, 50);
  local->wModelID = Word(b, 52);
  local->wGraphics = Word(b, 54);
  return local;
}
static_assert(kRecord40 < sizeof(QVFORMPINFO));

std::string Dir() { return KrtFormIndexDir(); }

// Names come from callers: kept to one line of printable text.
std::string CleanName(const char* s) {
  std::string out;
  for (; s && *s && out.size() < kNameMax; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return out;
}

// The log is the service's own file: written only as a plain file of a
// sane size, never through a link.
constexpr off_t kLogMax = 1 << 20;

std::vector<Form> Load() {
  std::vector<Form> forms;
  KrtLoadFormIndex(&forms);
  return forms;
}

// Held over a change of the index, from its read to its replacement, so
// that the changes of other processes are neither lost nor given the same
// id. The dialogs take it only once the user has chosen. A lock that
// cannot be had refuses the change, and stderr names it once a process
// with why, as it names an index it cannot read.
std::string LockPath() { return Dir() + "/forms.lock"; }

// The index read for a change under lock; false when the lock is not held
// or the index cannot be read.
bool LoadForChange(const KrtFileLock& lock, std::vector<Form>* forms) {
  if (!lock.held()) {
    KrtSayStateFault(LockPath(), lock.why() + "; the forms service leaves it as it is and adds or changes no form");
    return false;
  }
  return KrtLoadFormIndex(forms);
}

bool Save(const std::vector<Form>& forms) {
  std::string text;
  char line[64];
  for (const Form& fm : forms) {
    std::snprintf(line, sizeof line, "%ld\t%c\t%lu\t%u\t%u\t%u\t%u\t", static_cast<long>(fm.id), fm.kind,
                  static_cast<unsigned long>(fm.number), fm.paper, fm.orientation, fm.dpi, fm.level);
    text += line;
    text += fm.name + "\t" + fm.file + "\n";
  }
  return KrtWriteStateFile(KrtFormIndexPath(), text.data(), text.size(), 0600);
}

const Form* Find(const std::vector<Form>& forms, LONG id) {
  if (id == 0) return nullptr;
  for (const Form& fm : forms)
    if (fm.id == id) return &fm;
  return nullptr;
}

// The page the form is made for, taken from the caller's record.
void Describe(Form* fm, const QVFORMPINFO* info, WORD level) {
  if (!info) return;
  fm->paper = info->Paper.wPaperID;
  fm->orientation = info->wOrientation;
  fm->dpi = info->wResolution;
  fm->level = level ? level : info->wFuncLevel;
}

LONG NextId(const std::vector<Form>& forms, bool device) {
  LONG id = 0;
  for (const Form& fm : forms) {
    if (device && fm.id < id) id = fm.id;
    if (!device && fm.id > id) id = fm.id;
  }
  return device ? id - 1 : id + 1;
}

// A new form file entry; its file name is the service's own.
Form* AddFileForm(std::vector<Form>* forms, const std::string& name, const QVFORMPINFO* info, WORD level) {
  Form fm;
  fm.id = NextId(*forms, false);
  if (fm.id <= 0 || fm.id > 9999) return nullptr;
  char file[32];
  std::snprintf(file, sizeof file, "FORM%04ld.GVX", static_cast<long>(fm.id));
  fm.file = file;
  fm.name = name.empty() ? "Form " + std::to_string(fm.id) : name;
  Describe(&fm, info, level);
  forms->push_back(fm);
  return &forms->back();
}

// Copies a text into a caller's buffer of QV_FORM_PATH_SIZE bytes.
bool PutText(LPSTR out, const std::string& s) {
  if (!out) return true;
  if (s.size() >= MAX_PATH) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

// What a handle names: a form file's full path, or a printer form's name.
std::string Target(const Form& fm) { return fm.kind == KRT_FORM_KIND_FILE ? Dir() + "/" + fm.file : fm.name; }

// --- the dialogs ------------------------------------------------------------------
// With an owner window the four dialog exports show a dialog of their own,
// laid out in memory and played like any other dialog of the layer. They
// learn about the printer model from the user-interface DLL the caller
// names (its configuration-file path) through its QVForm* exports: the
// model's papers with their names, the function levels, the fit ratio, the
// help file and the model's form-service word. Without an owner (a caller
// with no user, as the settings library's own checks) a dialog acts on its
// arguments as if the user had accepted them.

constexpr WORD kNoId = 0xFFFF;
constexpr WORD kIdHelp = 9;
constexpr SHORT kDlgWidth = 230;
constexpr size_t kMaxTable = 64;      // models, levels or papers a driver may report
constexpr size_t kMaxNameBytes = 64;  // a paper name's buffer, at most

// The driver's callbacks, loaded from its path for one dialog.
struct Driver {
  HMODULE module = nullptr;
  PFN_QVFormDrvSupportCapabilities caps = nullptr;
  PFN_QVFormPrinterSpec spec = nullptr;
  PFN_QVFormFitMagnification fit = nullptr;
  PFN_QVFormHelpFile help = nullptr;
  PFN_QVFormService service = nullptr;
  // An NT 4.0 driver (it has the property-sheet entry points) answers in
  // its own layouts.
  bool nt40 = false;
  PFN_QVFormFitMagnification40 fit40 = nullptr;
  PFN_QVFormHelpFile40 help40 = nullptr;
  ~Driver() {
    if (module) FreeLibrary(module);
  }
  template <typename Fn>
  Fn Get(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  bool Open(LPCSTR config) {
    if (config == nullptr || *config == 0 || std::memchr(config, 0, MAX_PATH) == nullptr) return false;
    module = LoadLibraryA(config);
    if (module == nullptr) return false;
    caps = Get<PFN_QVFormDrvSupportCapabilities>("QVFormDrvSupportCapabilities");
    spec = Get<PFN_QVFormPrinterSpec>("QVFormPrinterSpec");
    fit = Get<PFN_QVFormFitMagnification>("QVFormFitMagnification");
    help = Get<PFN_QVFormHelpFile>("QVFormHelpFile");
    service = Get<PFN_QVFormService>("QVFormService");
    nt40 = GetProcAddress(module, "DrvDevicePropertySheets") != nullptr;
    if (nt40) {
      fit40 = Get<PFN_QVFormFitMagnification40>("QVFormFitMagnification");
      help40 = Get<PFN_QVFormHelpFile40>("QVFormHelpFile");
    }
    return caps && spec && fit && help && service;
  }
};

// One paper of the model as the driver describes it.
struct ModelPaper {
  QVFORMPAPER block{};
  std::string name;
};

// What the driver says about one model.
struct Model {
  std::vector<ModelPaper> papers;
  std::vector<WORD> levels;  // function levels the drivers support
  std::string name;          // the model's name
  WORD service = 0;          // its form-service word (0: none)
};

// The NT 4.0 driver's entries: each name into a buffer of the service
// named by a buffer handle with its size.
struct Papers16 {
  std::vector<QVFORMPAPER16> entries;
  std::vector<CHAR> names;
  std::vector<HANDLE> handles;
  size_t nameSize = 0;
  Papers16(size_t n, size_t size) : entries(n ? n : 1), names((n ? n : 1) * size), nameSize(size) {
    for (size_t i = 0; i < n; ++i) {
      HANDLE h = KrtBufferHandle(names.data() + i * size, static_cast<DWORD>(size));
      handles.push_back(h);
      entries[i].dwName = static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
    }
  }
  ~Papers16() {
    for (HANDLE h : handles)
      if (h) CloseHandle(h);
  }
};

bool DescribeModel(Driver* d, WORD modelId, Model* out) {
  WORD counts[QV_FORM_SPEC_WORDS] = {};
  if (d->spec(nullptr, 0, modelId, counts) != 1) return false;
  // The NT 4.0 summary counts a name's characters, without its end.
  if (d->nt40) counts[2] = static_cast<WORD>(counts[2] + 1), counts[4] = static_cast<WORD>(counts[4] + 1);
  const size_t all = counts[1], nameSize = counts[2], standard = counts[3], standardName = counts[4];
  const size_t resolutions = counts[6], levels = counts[9];
  if (all == 0 || all > kMaxTable || standard > all || nameSize == 0 || nameSize > kMaxNameBytes ||
      standardName > nameSize || resolutions > kMaxTable || levels > kMaxTable)
    return false;
  std::vector<QVFORMPAPER> blocks(all), standardBlocks(standard ? standard : 1);
  std::vector<CHAR> names(all * nameSize), standardNames((standard ? standard : 1) * nameSize);
  for (size_t i = 0; i < all; ++i) blocks[i].pszName = names.data() + i * nameSize;
  for (size_t i = 0; i < standard; ++i) standardBlocks[i].pszName = standardNames.data() + i * nameSize;
  WORD ids[2], pageCount[1], pages[3], zoomMax[1], zoomMin[1], placements[1];
  std::vector<WORD> dpi(resolutions ? resolutions : 1), levelList(levels ? levels : 1);
  CHAR modelName[QV_FORM_MODEL_NAME] = {};
  LPVOID p[QV_FORM_SPEC_POINTERS] = {ids,       blocks.data(), pageCount, pages,           zoomMax,
                                     zoomMin,   standardBlocks.data(),   dpi.data(), placements,
                                     modelName, levelList.data()};
  Papers16 all16(d->nt40 ? all : 0, nameSize), standard16(d->nt40 ? standard : 0, nameSize);
  if (d->nt40) {
    p[1] = all16.entries.data();
    p[6] = standard16.entries.data();
  }
  if (d->spec(nullptr, 1, modelId, p) != 1) return false;
  for (size_t i = 0; d->nt40 && i < all; ++i) {
    const QVFORMPAPER16& e = all16.entries[i];
    blocks[i].wWidth = e.wWidth;
    blocks[i].wLength = e.wLength;
    blocks[i].wPrintWidth = e.wPrintWidth;
    blocks[i].wPrintLength = e.wPrintLength;
    blocks[i].wPaperID = e.wPaperID;
    std::memcpy(blocks[i].pszName, all16.names.data() + i * nameSize, nameSize);
  }
  out->papers.clear();
  for (const QVFORMPAPER& b : blocks) {
    ModelPaper mp;
    mp.block = b;
    mp.name.assign(b.pszName, strnlen(b.pszName, nameSize));
    mp.block.pszName = nullptr;
    out->papers.push_back(mp);
  }
  modelName[QV_FORM_MODEL_NAME - 1] = 0;
  out->name = modelName;
  out->service = static_cast<WORD>(d->service(0, modelName, nullptr));
  WORD models = 0, levelCount = 0;
  if (d->caps(nullptr, 0, &models, &levelCount) != 1 || models > kMaxTable || levelCount > kMaxTable) return false;
  std::vector<WORD> modelTable(models ? models : 1), levelTable(levelCount ? levelCount : 1);
  if (d->caps(nullptr, 1, modelTable.data(), levelTable.data()) != 1) return false;
  out->levels.assign(levelTable.begin(), levelTable.begin() + levelCount);
  return true;
}

const ModelPaper* PaperOf(const Model& m, WORD id) {
  for (const ModelPaper& p : m.papers)
    if (p.block.wPaperID == id) return &p;
  return nullptr;
}

// "A4 210 x 297 mm, portrait" for a form's page.
std::string PageText(const Model* m, WORD paper, WORD orientation) {
  if (paper == 0) return "any paper";
  const ModelPaper* p = m ? PaperOf(*m, paper) : nullptr;
  std::string s = p ? p->name : "paper " + std::to_string(paper);
  return s + (orientation == 1 ? ", portrait" : ", landscape");
}

std::vector<BYTE> Layout(const char16_t* caption, SHORT cy) {
  std::vector<BYTE> b;
  KRT_DLGHEADER h{KRT_DLG_MAGIC, KRT_DLG_VERSION, 0,
                  static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME), 0, 0, 0, kDlgWidth, cy, 9, 0};
  KrtDlgPutRecord(&b, h);
  KrtDlgPutWide(&b, caption);
  KrtDlgPutWide(&b, u"MS Shell Dlg");
  return b;
}
void Add(std::vector<BYTE>* b, WORD id, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy, const char16_t* cls,
         const char16_t* text) {
  KrtDlgPutItem(b, id, style, x, y, cx, cy, cls, text);
  auto* h = reinterpret_cast<KRT_DLGHEADER*>(b->data());
  ++h->controlCount;
}
void AddButtons(std::vector<BYTE>* b, SHORT y, bool help) {
  Add(b, IDOK, static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP), 58, y, 50, 14, u"Button", u"OK");
  Add(b, IDCANCEL, static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP), 114, y, 50, 14, u"Button", u"Cancel");
  if (help) Add(b, kIdHelp, static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP), 170, y, 50, 14, u"Button", u"&Help");
}

struct Session;

// What tells the three dialogs apart: how each fills itself, follows a
// change of one of its lists, and takes what the user chose on OK (false:
// the dialog stays open).
struct DialogKind {
  void (*init)(HWND dlg, Session* s);
  void (*change)(HWND dlg, Session* s);
  WORD list;  // the control whose selection change() follows
  WORD code;  // ... and its notification
  bool (*ok)(HWND dlg, Session* s);
};

// The state of one dialog, kept with its window.
struct Session {
  Driver* driver = nullptr;
  const DialogKind* kind = nullptr;
  Model model;
  const QVFORMPINFO* page = nullptr;
  std::vector<Form> forms;  // the registry as the dialog opened
  LONG chosen = 0;          // the form the user ends with
  std::string name;         // create and edit: the name typed
  WORD paper = 0, orientation = 1, level = 0;
};

LRESULT Send(HWND dlg, INT id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return SendDlgItemMessageW(dlg, id, msg, wp, lp);
}
void AddText(HWND dlg, INT id, UINT msg, const std::string& text, LPARAM data, UINT setData) {
  const std::u16string w = KrtAnsiToWide(text);
  const LRESULT at = Send(dlg, id, msg, 0, reinterpret_cast<LPARAM>(w.c_str()));
  if (at >= 0) Send(dlg, id, setData, static_cast<WPARAM>(at), data);
}
std::string ItemText(HWND dlg, INT id) {
  CHAR buf[kNameMax + 2] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}
// The item data of a list's selection, or -1 without one.
LRESULT Chosen(HWND dlg, INT id, UINT getSel, UINT getData) {
  const LRESULT at = Send(dlg, id, getSel);
  return at < 0 ? -1 : Send(dlg, id, getData, static_cast<WPARAM>(at));
}

void ShowHelp(HWND dlg, Session* s) {
  CHAR file[MAX_PATH] = {};
  const BOOL got = s->driver->nt40 && s->driver->help40 != nullptr ? s->driver->help40(nullptr, 1, file)
                                                                  : s->driver->help(nullptr, nullptr, file);
  if (got == 1 && std::memchr(file, 0, sizeof file) != nullptr)
    WinHelpA(dlg, file, HELP_CONTENTS, 0);
}

// The registered form files in a list box, each with its id; the one of
// `select` selected, else the first.
void FillFormList(HWND dlg, INT id, const std::vector<Form>& forms, LONG select) {
  LRESULT pick = 0;
  for (const Form& fm : forms) {
    if (fm.kind != KRT_FORM_KIND_FILE) continue;
    AddText(dlg, id, LB_ADDSTRING, fm.name, fm.id, LB_SETITEMDATA);
    if (fm.id == select) pick = Send(dlg, id, LB_GETCOUNT) - 1;
  }
  if (Send(dlg, id, LB_GETCOUNT) > 0) Send(dlg, id, LB_SETCURSEL, static_cast<WPARAM>(pick));
}
LONG SelectedForm(HWND dlg, INT id) {
  const LRESULT data = Chosen(dlg, id, LB_GETCURSEL, LB_GETITEMDATA);
  return data < 0 ? 0 : static_cast<LONG>(data);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<Session*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      s = reinterpret_cast<Session*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      s->kind->init(dlg, s);
      return TRUE;
    case WM_COMMAND:
      if (s == nullptr) return FALSE;
      if (LOWORD(wp) == s->kind->list) {
        if (HIWORD(wp) == s->kind->code) s->kind->change(dlg, s);
        return TRUE;
      }
      switch (LOWORD(wp)) {
        case IDOK:
          if (s->kind->ok(dlg, s)) EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kIdHelp: ShowHelp(dlg, s); return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE: EndDialog(dlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

// Runs a dialog of its kind; 1 when it ends with OK, 0 otherwise.
INT Run(HWND owner, const std::vector<BYTE>& t, const DialogKind* kind, Session* s) {
  s->kind = kind;
  const INT_PTR r =
      KrtDialogBoxBytes(t.data(), static_cast<DWORD>(t.size()), owner, DialogProc, reinterpret_cast<LPARAM>(s));
  return r == IDOK ? 1 : 0;
}

// -- form creation: a name, the paper and orientation it is made for and
// its function level; the fit ratio of that paper on the caller's page.
enum : WORD { kCreateName = 101, kCreatePaper = 103, kCreatePortrait = 104, kCreateLandscape = 105,
              kCreateLevel = 107, kCreateFit = 108 };

void ShowFit(HWND dlg, Session* s) {
  const LRESULT at = Send(dlg, kCreatePaper, CB_GETCURSEL);
  std::string text;
  if (at >= 0 && static_cast<size_t>(at) < s->model.papers.size() && s->page != nullptr) {
    const QVFORMPAPER& a = s->page->Paper;
    const QVFORMPAPER& b = s->model.papers[static_cast<size_t>(at)].block;
    SHORT ratio = 0;
    if (s->driver->nt40 && s->driver->fit40 != nullptr) {
      const SHORT ra[4] = {static_cast<SHORT>(a.wWidth), static_cast<SHORT>(a.wLength),
                           static_cast<SHORT>(a.wPrintWidth), static_cast<SHORT>(a.wPrintLength)};
      const SHORT rb[4] = {static_cast<SHORT>(b.wWidth), static_cast<SHORT>(b.wLength),
                           static_cast<SHORT>(b.wPrintWidth), static_cast<SHORT>(b.wPrintLength)};
      ratio = static_cast<SHORT>(s->driver->fit40(ra, rb, 0) & 0xFFFF);
    } else {
      ratio = s->driver->fit(&a, &b, 0);
    }
    if (ratio > 0) text = "Fit ratio to the document's paper: " + std::to_string(ratio) + " %";
  }
  SetDlgItemTextA(dlg, kCreateFit, text.c_str());
}

void InitCreate(HWND dlg, Session* s) {
  Send(dlg, kCreateName, EM_LIMITTEXT, QV_FORM_LIST_NAME - 1);
  LRESULT pick = 0;
  for (const ModelPaper& p : s->model.papers) {
    AddText(dlg, kCreatePaper, CB_ADDSTRING, p.name, p.block.wPaperID, CB_SETITEMDATA);
    if (s->page && p.block.wPaperID == s->page->Paper.wPaperID) pick = Send(dlg, kCreatePaper, CB_GETCOUNT) - 1;
  }
  Send(dlg, kCreatePaper, CB_SETCURSEL, static_cast<WPARAM>(pick));
  CheckRadioButton(dlg, kCreatePortrait, kCreateLandscape,
                   s->page && s->page->wOrientation != 1 ? kCreateLandscape : kCreatePortrait);
  pick = 0;
  for (WORD lv : s->model.levels) {
    AddText(dlg, kCreateLevel, CB_ADDSTRING, std::to_string(lv), lv, CB_SETITEMDATA);
    if (lv == s->level) pick = Send(dlg, kCreateLevel, CB_GETCOUNT) - 1;
  }
  Send(dlg, kCreateLevel, CB_SETCURSEL, static_cast<WPARAM>(pick));
  ShowFit(dlg, s);
}

bool TakeCreated(HWND dlg, Session* s) {
  const LRESULT paper = Chosen(dlg, kCreatePaper, CB_GETCURSEL, CB_GETITEMDATA);
  const LRESULT level = Chosen(dlg, kCreateLevel, CB_GETCURSEL, CB_GETITEMDATA);
  if (paper < 0 || level < 0) return false;
  s->name = CleanName(ItemText(dlg, kCreateName).c_str());
  s->paper = static_cast<WORD>(paper);
  s->level = static_cast<WORD>(level);
  s->orientation = IsDlgButtonChecked(dlg, kCreateLandscape) == BST_CHECKED ? 2 : 1;
  return true;
}

const DialogKind kCreate = {InitCreate, ShowFit, kCreatePaper, CBN_SELCHANGE, TakeCreated};

std::vector<BYTE> CreateLayout() {
  std::vector<BYTE> b = Layout(u"Create Form", 112);
  const DWORD label = static_cast<DWORD>(SS_LEFT);
  Add(&b, kNoId, label, 6, 8, 50, 8, u"Static", u"Form &name:");
  Add(&b, kCreateName, static_cast<DWORD>(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP), 60, 6, 160, 12, u"Edit",
      u"");
  Add(&b, kNoId, label, 6, 26, 50, 8, u"Static", u"&Paper:");
  Add(&b, kCreatePaper, static_cast<DWORD>(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP), 60, 24, 160, 100, u"ComboBox",
      u"");
  Add(&b, kCreatePortrait, static_cast<DWORD>(BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP), 60, 42, 60, 10, u"Button",
      u"P&ortrait");
  Add(&b, kCreateLandscape, static_cast<DWORD>(BS_AUTORADIOBUTTON), 124, 42, 60, 10, u"Button", u"&Landscape");
  Add(&b, kNoId, label, 6, 60, 50, 8, u"Static", u"Le&vel:");
  Add(&b, kCreateLevel, static_cast<DWORD>(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP), 60, 58, 40, 60, u"ComboBox",
      u"");
  Add(&b, kCreateFit, label, 6, 78, 214, 8, u"Static", u"");
  AddButtons(&b, 92, true);
  return b;
}

// -- form details: the registered forms, what the selected one was made
// for, and whether the model keeps forms of its own.
enum : WORD { kDetailsList = 201, kDetailsPage = 202, kDetailsService = 203 };

void ShowDetails(HWND dlg, Session* s) {
  const Form* fm = Find(s->forms, SelectedForm(dlg, kDetailsList));
  std::string text;
  if (fm != nullptr)
    text = PageText(&s->model, fm->paper, fm->orientation) + ", " + std::to_string(fm->dpi) + " dpi, level " +
           std::to_string(fm->level);
  SetDlgItemTextA(dlg, kDetailsPage, text.c_str());
}

void InitDetails(HWND dlg, Session* s) {
  FillFormList(dlg, kDetailsList, s->forms, s->chosen);
  ShowDetails(dlg, s);
  const std::string service =
      s->model.name + (s->model.service ? ": forms kept in the printer too" : ": form files only");
  SetDlgItemTextA(dlg, kDetailsService, service.c_str());
}

// A form must be chosen (an empty list leaves only Cancel).
bool TakeDetails(HWND dlg, Session* s) {
  s->chosen = SelectedForm(dlg, kDetailsList);
  return s->chosen != 0;
}

const DialogKind kDetails = {InitDetails, ShowDetails, kDetailsList, LBN_SELCHANGE, TakeDetails};

std::vector<BYTE> DetailsLayout() {
  std::vector<BYTE> b = Layout(u"Form Details", 122);
  Add(&b, kDetailsList, static_cast<DWORD>(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP), 6, 6, 214, 62,
      u"ListBox", u"");
  Add(&b, kDetailsPage, static_cast<DWORD>(SS_LEFT), 6, 74, 214, 8, u"Static", u"");
  Add(&b, kDetailsService, static_cast<DWORD>(SS_LEFT), 6, 86, 214, 8, u"Static", u"");
  AddButtons(&b, 102, true);
  return b;
}

// -- form editing: a registered form chosen and its name changed.
enum : WORD { kEditList = 301, kEditName = 303, kEditPage = 304 };

void ShowEdited(HWND dlg, Session* s) {
  const Form* fm = Find(s->forms, SelectedForm(dlg, kEditList));
  SetDlgItemTextA(dlg, kEditName, fm ? fm->name.c_str() : "");
  SetDlgItemTextA(dlg, kEditPage, fm ? PageText(&s->model, fm->paper, fm->orientation).c_str() : "");
}

void InitEdit(HWND dlg, Session* s) {
  Send(dlg, kEditName, EM_LIMITTEXT, QV_FORM_LIST_NAME - 1);
  FillFormList(dlg, kEditList, s->forms, s->chosen);
  ShowEdited(dlg, s);
}

bool TakeEdited(HWND dlg, Session* s) {
  s->chosen = SelectedForm(dlg, kEditList);
  s->name = CleanName(ItemText(dlg, kEditName).c_str());
  return s->chosen != 0;
}

const DialogKind kEdit = {InitEdit, ShowEdited, kEditList, LBN_SELCHANGE, TakeEdited};

std::vector<BYTE> EditLayout() {
  std::vector<BYTE> b = Layout(u"Edit Form", 122);
  Add(&b, kEditList, static_cast<DWORD>(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP), 6, 6, 214, 56, u"ListBox",
      u"");
  Add(&b, kNoId, static_cast<DWORD>(SS_LEFT), 6, 70, 50, 8, u"Static", u"Form &name:");
  Add(&b, kEditName, static_cast<DWORD>(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP), 60, 68, 160, 12, u"Edit",
      u"");
  Add(&b, kEditPage, static_cast<DWORD>(SS_LEFT), 6, 86, 214, 8, u"Static", u"");
  AddButtons(&b, 102, true);
  return b;
}

// A session on the caller's driver: false when its DLL or its answers
// about the page's model are missing.
bool Start(Session* s, Driver* d, LPCSTR config, const QVFORMPINFO* page) {
  if (page == nullptr || !d->Open(config) || !DescribeModel(d, page->wModelID, &s->model)) return false;
  s->driver = d;
  s->page = page;
  s->forms = Load();
  return true;
}

}  // namespace

KRT_EXPORT DWORD QVSearchForm(PQVFORMPINFO info, WORD level, const WORD* levels, LONG handle, DWORD* number,
                              LPSTR fileName) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  const std::vector<Form> forms = Load();
  const Form* fm = Find(forms, handle);
  if (!fm) return 0;
  if (!PutText(fileName, fm->kind == KRT_FORM_KIND_DEVICE && fm->number ? std::string() : Target(*fm))) return 0;
  const DWORD macro = fm->kind == KRT_FORM_KIND_DEVICE && fm->number ? fm->number : kByName;
  // The NT 4.0 record's caller keeps the macro number in a word.
  if (number && info && IsRecord40(info)) {
    const WORD w = macro > 0xFFFF ? 0xFFFF : static_cast<WORD>(macro);
    std::memcpy(number, &w, sizeof w);
  } else if (number) {
    *number = macro;
  }
  DWORD dpi = fm->dpi ? fm->dpi : page ? page->wResolution : 0;
  // Page selection 2: the form goes down before the page content.
  return (dpi << 16) | 2;
}

KRT_EXPORT INT QVGetOverlayForm(PQVFORMPINFO info, LPCSTR caller, LONG handle, LPSTR fileName) {
  const std::vector<Form> forms = Load();
  const Form* fm = Find(forms, handle);
  if (!fm || !fileName) return 0;
  return PutText(fileName, Target(*fm)) ? 1 : 0;
}

// Without a window the report goes to the service's log.
// The log is started over once it passes its bound.
KRT_EXPORT INT QVErrorForm(LONG handle, LPCSTR fileName) {
  const std::string path = Dir() + "/errors.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                        0600);
  if (fd < 0) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size > kLogMax && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return 0;
  }
  const std::string line = std::to_string(static_cast<long>(handle)) + "\t" + CleanName(fileName) + "\n";
  const bool ok = KrtWriteAll(fd, line.data(), line.size());
  return ::close(fd) == 0 && ok ? 1 : 0;
}

KRT_EXPORT INT QVGetFormListNum(void) {
  INT n = 0;
  for (const Form& fm : Load())
    if (fm.kind == KRT_FORM_KIND_FILE) ++n;
  return n;
}

KRT_EXPORT INT QVGetFormList(HWND owner, INT first, INT last, INT reserved, DWORD* filled, LONG* ids,
                             LPSTR names) {
  if (!ids || !names || first < 0 || last < first) return 0;
  INT index = 0;
  DWORD k = 0;
  for (const Form& fm : Load()) {
    if (fm.kind != KRT_FORM_KIND_FILE) continue;
    if (index >= first && index <= last) {
      ids[k] = fm.id;
      char* slot = names + k * QV_FORM_LIST_NAME;
      std::memset(slot, 0, QV_FORM_LIST_NAME);
      std::memcpy(slot, fm.name.c_str(), fm.name.size() < QV_FORM_LIST_NAME ? fm.name.size() : QV_FORM_LIST_NAME - 1);
      ++k;
    }
    ++index;
  }
  if (filled) *filled = k;
  return 1;
}

KRT_EXPORT INT QVFormDetailsDlg(HWND owner, PQVFORMPINFO info, WORD formService, INT reserved, LPCSTR config,
                                LPCSTR port, LONG* handle) {
  if (!handle) return 0;
  if (owner == nullptr) {
    const std::vector<Form> forms = Load();
    return Find(forms, *handle) ? 1 : 0;
  }
  QVFORMPINFO local;
  Driver driver;
  Session s;
  if (!Start(&s, &driver, config, Page(info, &local))) return 0;
  s.chosen = *handle;
  if (Run(owner, DetailsLayout(), &kDetails, &s) != 1) return 0;
  *handle = s.chosen;
  return 1;
}

// Registers a new form file for the page described (or, with a user, the
// paper, orientation and level chosen) and hands back its handle; the
// driver writes the form into it (file kind 0).
KRT_EXPORT INT QVCreateFormDlg(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle,
                               WORD* fileKind, WORD* level) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  if (!handle) return 0;
  Driver driver;
  Session s;
  if (owner != nullptr) {
    if (!Start(&s, &driver, config, page)) return 0;
    s.level = level && *level ? *level : page->wFuncLevel;
    if (Run(owner, CreateLayout(), &kCreate, &s) != 1) return 0;
  }
  KrtFileLock lock(LockPath());
  std::vector<Form> forms;
  if (!LoadForChange(lock, &forms)) return 0;
  Form* fm = AddFileForm(&forms, owner ? s.name : std::string(), page, owner ? s.level : level ? *level : 0);
  if (!fm) return 0;
  if (owner != nullptr) {
    fm->paper = s.paper;
    fm->orientation = s.orientation;
  }
  const LONG id = fm->id;
  const WORD lv = fm->level;
  if (!Save(forms)) return 0;
  *handle = id;
  if (fileKind) *fileKind = 0;
  if (level) *level = lv;
  return 1;
}

// With a user: a registered form chosen (the handle's first) and renamed.
KRT_EXPORT INT QVEntryFormEditDlg(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG* handle) {
  if (!handle) return 0;
  if (owner == nullptr) return 1;
  QVFORMPINFO local;
  Driver driver;
  Session s;
  if (!Start(&s, &driver, config, Page(info, &local))) return 0;
  s.chosen = *handle;
  if (Run(owner, EditLayout(), &kEdit, &s) != 1) return 0;
  KrtFileLock lock(LockPath());
  std::vector<Form> forms;
  if (!LoadForChange(lock, &forms)) return 0;
  for (Form& fm : forms)
    if (fm.id == s.chosen && !s.name.empty()) fm.name = s.name;
  if (!Find(forms, s.chosen) || !Save(forms)) return 0;
  *handle = s.chosen;
  return 1;
}

namespace {

// Printing needs a form made for the same paper and orientation (a form
// made for no particular page fits any); creating needs a form to write.
// Why a form does not fit, or "" when it does.
std::string Refusal(const QVFORMPINFO* page, const Form* fm, WORD kind, const Model* model) {
  if (!fm) return "The form chosen is not registered.";
  if (kind == 2 || kind == 3) return "";
  if (kind != 1) return "The form cannot be used that way.";
  if (fm->kind == KRT_FORM_KIND_DEVICE || fm->paper == 0) return "";
  if (fm->paper == page->Paper.wPaperID && fm->orientation == page->wOrientation) return "";
  return "The form \"" + fm->name + "\" was made for " + PageText(model, fm->paper, fm->orientation) +
         "; the document is set up for " + PageText(model, page->Paper.wPaperID, page->wOrientation) + ".";
}

}  // namespace

// With a user, a form that does not fit is said in a message box.
KRT_EXPORT INT QVSetFormConfirm(HWND owner, PQVFORMPINFO info, INT reserved, LPCSTR config, LONG handle,
                                WORD kind) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  if (!page) return 0;
  const std::vector<Form> forms = Load();
  const Form* fm = Find(forms, handle);
  if (Refusal(page, fm, kind, nullptr).empty()) return 1;
  if (owner != nullptr) {
    Driver driver;
    Model model;
    const bool named = driver.Open(config) && DescribeModel(&driver, page->wModelID, &model);
    MessageBoxA(owner, Refusal(page, fm, kind, named ? &model : nullptr).c_str(), "Overlay Form",
                MB_OK | MB_ICONEXCLAMATION);
  }
  return 0;
}

KRT_EXPORT INT QVDriverFormService(void) { return 1; }

KRT_EXPORT INT QVSetDevOverlay(PQVFORMPINFO info, WORD levelCount, const WORD* levels, WORD mode, WORD selector,
                               LPCSTR name, WORD number, WORD modeWord, LPCSTR text1, LPCSTR text2, LONG* handle) {
  QVFORMPINFO local;
  const QVFORMPINFO* page = Page(info, &local);
  if (!handle || (mode != 1 && mode != 2)) return 0;
  KrtFileLock lock(LockPath());
  std::vector<Form> forms;
  if (!LoadForChange(lock, &forms)) return 0;
  const std::string nm = CleanName(name);
  LONG id = 0;
  if (selector == 0 && !nm.empty()) {
    // A registered form by name; creating under a new name registers it.
    for (const Form& fm : forms)
      if (fm.kind == KRT_FORM_KIND_FILE && fm.name == nm) id = fm.id;
    if (!id && mode == 2) {
      const Form* fm = AddFileForm(&forms, nm, page, 0);
      if (!fm) return 0;
      id = fm->id;
    }
  } else if (selector == 1 || selector == 2 || (selector == 0 && mode == 2)) {
    // A form kept in the printer: by name, by macro number, or (creating)
    // under no name at all.
    if (selector == 1 && nm.empty()) return 0;
    if (selector == 2 && (number < 1 || number > 512)) return 0;
    const DWORD num = selector == 2 ? number : 0;
    const std::string key = selector == 2 ? std::string() : nm;
    for (const Form& fm : forms)
      if (fm.kind == KRT_FORM_KIND_DEVICE && fm.number == num && fm.name == key) id = fm.id;
    if (!id) {
      Form fm;
      fm.id = NextId(forms, true);
      fm.kind = KRT_FORM_KIND_DEVICE;
      fm.number = num;
      fm.name = key;
      Describe(&fm, page, 0);
      forms.push_back(fm);
      id = fm.id;
    }
  }
  if (!id || !Save(forms)) return 0;
  *handle = id;
  return 1;
}
