// The forms database: one file under the state root shared by every printer,
// seeded with the standard paper forms on first use. Sizes are in
// thousandths of a millimetre.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/say.h"
#include "platform/base/statefile.h"
#include "platform/spooler/spool_internal.h"

namespace krtspl {
namespace {

// Keeps the paper forms as lines of tab-separated text and lists, adds to and deletes from them.
// The exported A and W calls turn names into UTF-8 and meet in shared helpers, which take Lock()
// and, around the file work, the file lock. No copy is held between calls: each listing or change
// loads the file again. A change goes through EditForms, which loads, edits in memory and writes
// the whole list back under one hold of the file lock.
struct Form {
  DWORD flags;
  LONG cx, cy;
  RECTL area;
  std::string name;  // UTF-8
};

struct Std {
  const char* name;
  LONG cx, cy;
};

// The built-in forms in the order the system lists them.
const Std kStandardForms[] = {
    {"Letter", 215900, 279400},          {"Letter Small", 215900, 279400},
    {"Tabloid", 279400, 431800},         {"Ledger", 431800, 279400},
    {"Legal", 215900, 355600},           {"Statement", 139700, 215900},
    {"Executive", 184150, 266700},       {"A3", 297000, 420000},
    {"A4", 210000, 297000},              {"A4 Small", 210000, 297000},
    {"A5", 148000, 210000},              {"B4 (JIS)", 257000, 364000},
    {"B5 (JIS)", 182000, 257000},        {"Folio", 215900, 330200},
    {"Quarto", 215000, 275000},          {"10x14", 254000, 355600},
    {"11x17", 279400, 431800},           {"Note", 215900, 279400},
    {"Envelope #9", 98425, 225425},      {"Envelope #10", 104775, 241300},
    {"Envelope #11", 114300, 263525},    {"Envelope #12", 120650, 279400},
    {"Envelope #14", 127000, 292100},    {"C size sheet", 431800, 558800},
    {"D size sheet", 558800, 863600},    {"E size sheet", 863600, 1117600},
    {"Envelope DL", 110000, 220000},     {"Envelope C5", 162000, 229000},
    {"Envelope C3", 324000, 458000},     {"Envelope C4", 229000, 324000},
    {"Envelope C6", 114000, 162000},     {"Envelope C65", 114000, 229000},
    {"Envelope B4", 250000, 353000},     {"Envelope B5", 176000, 250000},
    {"Envelope B6", 176000, 125000},     {"Envelope", 110000, 230000},
    {"Envelope Monarch", 98425, 190500}, {"6 3/4 Envelope", 92075, 165100},
    {"US Std Fanfold", 377825, 279400},  {"German Std Fanfold", 215900, 304800},
    {"German Legal Fanfold", 215900, 330200},
};

std::string FormsPath() { return KrtStateRoot() + "/forms"; }

// Another process may change the database too: a change reads, edits and
// replaces the file under an exclusive lock so no change is lost.
// A change without the lock is refused; a reader reads without it.
class DatabaseLock {
 public:
  // The lock sits on a file of its own beside the database, since a save replaces the database and
  // a lock on the old file would not hold off those who open the new one.
  DatabaseLock() : lock_(FormsPath() + ".lock") {}
  bool held() const { return lock_.held(); }
  const std::string& why() const { return lock_.why(); }

 private:
  KrtFileLock lock_;
};

// Nothing is escaped, so a name must hold no tab or line break; ValidName sees to that for added
// forms. The A4 line reads, after its flags, 210000, 297000, 0, 0, 210000, 297000, A4.
bool SaveForms(const std::vector<Form>& forms) {
  std::ostringstream out;
  for (const Form& f : forms)
    out << f.flags << '\t' << f.cx << '\t' << f.cy << '\t' << f.area.left << '\t' << f.area.top << '\t'
        << f.area.right << '\t' << f.area.bottom << '\t' << f.name << '\n';
  std::string s = out.str();
  return WriteFileAtomic(FormsPath(), s.data(), s.size());
}

// Line: flags, cx, cy, left, top, right, bottom, then the name (tabs apart).
std::vector<Form> StandardForms() {
  std::vector<Form> seed;
  // A standard form's imageable area is the whole sheet: A4 gets 0, 0, 210000, 297000.
  for (const Std& s : kStandardForms) seed.push_back({FORM_BUILTIN, s.cx, s.cy, {0, 0, s.cx, s.cy}, s.name});
  return seed;
}

// A database that cannot be used is said once per process; printing goes on
// with the standard forms, and the file is kept for whoever mends it.
void ReportUnusable(const std::string& why) {
  // The failure is noted on every call; only the message is held to one. The exchange hands back
  // the old value, so of several threads arriving together just one sees false and speaks.
  NoteFailure(why);
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) KrtSay("%s; the standard forms are used\n", why.c_str());
}

// Fails only when the file is missing and the seed cannot be written. Other trouble with the file
// is answered with the standard forms and TRUE, so after success the list is never empty.
bool LoadForms(std::vector<Form>* forms) {
  std::vector<BYTE> bytes;
  int err = 0;
  if (!ReadWholeFile(FormsPath(), kMaxFormsBytes, &bytes, &err)) {
    std::vector<Form> seed = StandardForms();
    // Only a missing file is seeded. After any other read failure this load writes nothing and
    // answers from memory.
    if (err != ENOENT) {
      ReportUnusable(KrtStateReadFailureText(FormsPath(), err, kMaxFormsBytes));
      *forms = seed;
      return true;
    }
    if (!SaveForms(seed)) return false;
    *forms = seed;
    return true;
  }
  forms->clear();
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(in, line)) {
    Form f{};
    const char* p = line.c_str();
    char* end = nullptr;
    long v[7];
    bool ok = true;
    // Each of the seven numbers must have digits and end at a tab. When the loop is done, p stands
    // just past the seventh tab, so the name is all the rest of the line, spaces included, as in
    // "Envelope #10".
    for (long& x : v) {
      x = std::strtol(p, &end, 10);
      if (end == p || *end != '\t') {
        ok = false;
        break;
      }
      p = end + 1;
    }
    // A damaged line is passed over by itself, so the good forms around it still load.
    if (!ok) continue;
    f.flags = static_cast<DWORD>(v[0]);
    f.cx = static_cast<LONG>(v[1]);
    f.cy = static_cast<LONG>(v[2]);
    f.area = {static_cast<LONG>(v[3]), static_cast<LONG>(v[4]), static_cast<LONG>(v[5]), static_cast<LONG>(v[6])};
    f.name = p;
    forms->push_back(f);
  }
  if (forms->empty()) {
    ReportUnusable(FormsPath() + ": damaged forms database (no valid form line)");
    *forms = StandardForms();
  }
  return true;
}

// Tab and line feed are the file's own separators: a name with a line feed would come back as two
// lines. The limit of 255 counts UTF-8 bytes, not characters, so an accented letter may use two or
// more.
bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > 255) return false;
  for (char c : n)
    if (c == '\t' || c == '\n' || c == '\r') return false;
  return true;
}

// g_grow_forms counts the enumerations still to be followed by a new form. g_grown numbers those
// forms and is never set back, so a later request in the same process goes on with fresh names.
std::atomic<LONG> g_grow_forms{0};
std::atomic<LONG> g_grown{0};

BOOL EditFormsKeepingError(const Form& add);

// The growth KrtSpoolerGrowFormsAfterEnum asks for, once per call.
void GrowIfAsked() {
  LONG left = g_grow_forms.load();
  // Takes one from the count without letting it fall below zero. A failed exchange reloads left,
  // so with 2 remaining and three threads here, two add a form and the third leaves.
  while (left > 0 && !g_grow_forms.compare_exchange_weak(left, left - 1)) {
  }
  if (left <= 0) return;
  const LONG n = ++g_grown;
  EditFormsKeepingError({FORM_USER, 150000, 200000, {0, 0, 150000, 200000}, "Grown form " + std::to_string(n)});
}

// Serves both widths: INFO gives the record layout and place converts and stores a name. The
// handle is checked before the pointers, and the count is zeroed before the level is looked at, so
// later failures report no forms.
template <class INFO, class STR>
BOOL EnumAnswer(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned, STR place) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!FromHandle(h)) return FALSE;
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<Form> forms;
  bool loaded;
  {
    // The lock is held only while loading; the answer is packed from the private list after it is
    // released.
    DatabaseLock db;  // the first reader seeds the file
    loaded = LoadForms(&forms);
  }
  if (!loaded) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  std::vector<INFO> out(forms.size());
  // Run twice over the same list, first to measure and then to store. The second run replaces
  // every pName, so the pointers from the measuring run never reach the caller.
  auto pack = [&](Packer& pk) {
    for (size_t i = 0; i < forms.size(); ++i) {
      out[i].Flags = forms[i].flags;
      out[i].pName = place(pk, forms[i].name);
      out[i].Size = {forms[i].cx, forms[i].cy};
      out[i].ImageableArea = forms[i].area;
    }
  };
  Packer sizing(nullptr, 0, sizeof(INFO) * forms.size());
  pack(sizing);
  if (!SizeFits(buf, cb, sizing.Needed(), needed)) return FALSE;
  Packer pk(buf, cb, sizeof(INFO) * forms.size());
  pack(pk);
  // The records go in last, into the space at the front of the buffer that the Packer was told to
  // leave for them.
  if (!out.empty()) std::memcpy(buf, out.data(), sizeof(INFO) * out.size());
  *returned = static_cast<DWORD>(forms.size());
  return TRUE;
}

template <class INFO, class STR>
BOOL EnumCommon(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned, STR place) {
  const BOOL ok = EnumAnswer<INFO>(h, level, buf, cb, needed, returned, place);
  // Growth follows failed calls too, a size query among them. With one growth asked and 41 forms,
  // the query gives the size for 41, the list becomes 42, and a fetch with that size meets a
  // longer list.
  GrowIfAsked();
  return ok;
}

// Changes the database under its lock: edit changes the forms, or returns
// false with the last error set to leave the file as it was.
template <class EDIT>
BOOL EditForms(EDIT edit) {
  DatabaseLock db;
  if (!db.held()) {
    NoteFailure(db.why());
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  std::vector<Form> forms;
  if (!LoadForms(&forms)) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  // The edit has already set the last error, so it is passed on as it is and nothing is saved.
  if (!edit(&forms)) return FALSE;
  if (!SaveForms(forms)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL EditFormsKeepingError(const Form& add) {
  // The caller must see the enumeration's own error, such as a buffer too small, whatever the edit
  // does to the last error.
  const DWORD err = GetLastError();
  const BOOL ok = EditForms([&](std::vector<Form>* forms) {
    forms->push_back(add);
    return true;
  });
  SetLastError(err);
  return ok;
}

// has_form is false for a null form pointer, so that the handle and level are still judged first
// and their errors win over ERROR_INVALID_PARAMETER.
BOOL AddCommon(HANDLE h, DWORD level, const std::string& name, const SIZEL& size, const RECTL& area,
               bool has_form) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandleAtLevel(h, level, 1);
  if (!p) return FALSE;
  if (!has_form) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsAdmin(p)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
  }
  // Requires 0 <= left <= right <= cx, and the same downwards. On a sheet 210000 wide a right edge
  // of 210000 passes and 210001 is refused; an area of no width passes, a sheet of no width does
  // not.
  if (size.cx <= 0 || size.cy <= 0 || area.left < 0 || area.top < 0 || area.right > size.cx ||
      area.bottom > size.cy || area.left > area.right || area.top > area.bottom) {
    SetLastError(ERROR_INVALID_FORM_SIZE);
    return FALSE;
  }
  return EditForms([&](std::vector<Form>* forms) {
    for (const Form& f : *forms)
      if (LowerAscii(f.name) == LowerAscii(name)) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
      }
    // A form added here is a user form whatever Flags the caller filled in, since they are not
    // passed down.
    forms->push_back({FORM_USER, size.cx, size.cy, area, name});
    return true;
  });
}

BOOL DeleteCommon(HANDLE h, const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Printer* p = FromHandle(h);
  if (!p) return FALSE;
  if (!IsAdmin(p)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return EditForms([&](std::vector<Form>* forms) {
    for (size_t i = 0; i < forms->size(); ++i) {
      if (LowerAscii((*forms)[i].name) != LowerAscii(name)) continue;
      // The flag comes from the loaded line, so forms marked built-in stay and only others can be
      // deleted.
      if ((*forms)[i].flags & FORM_BUILTIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      // Erasing shifts the later entries, so the loop is left at once.
      forms->erase(forms->begin() + static_cast<long>(i));
      return true;
    }
    SetLastError(ERROR_INVALID_FORM_NAME);
    return false;
  });
}

LPWSTR PlaceW(Packer& pk, const std::string& utf8) { return pk.PlaceW(KrtUtf8ToWide(utf8)); }
LPSTR PlaceA(Packer& pk, const std::string& utf8) { return pk.PlaceA(KrtUtf8ToAnsi(utf8)); }

}  // namespace
}  // namespace krtspl

using namespace krtspl;

BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumCommon<FORM_INFO_1A>(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned, PlaceA);
}

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return EnumCommon<FORM_INFO_1W>(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned, PlaceW);
}

BOOL AddFormA(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  const FORM_INFO_1A* f = reinterpret_cast<const FORM_INFO_1A*>(pForm);
  if (!f) return AddCommon(hPrinter, Level, std::string(), {}, {}, false);
  // A null name becomes an empty one, which ValidName refuses with ERROR_INVALID_FORM_NAME.
  return AddCommon(hPrinter, Level, f->pName ? KrtAnsiToUtf8(f->pName) : std::string(), f->Size, f->ImageableArea,
                   true);
}

BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  const FORM_INFO_1W* f = reinterpret_cast<const FORM_INFO_1W*>(pForm);
  if (!f) return AddCommon(hPrinter, Level, std::string(), {}, {}, false);
  return AddCommon(hPrinter, Level, KrtWideToUtf8(f->pName), f->Size, f->ImageableArea, true);
}

BOOL DeleteFormA(HANDLE hPrinter, LPSTR pFormName) {
  return DeleteCommon(hPrinter, pFormName ? KrtAnsiToUtf8(pFormName) : std::string());
}

BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) { return DeleteCommon(hPrinter, KrtWideToUtf8(pFormName)); }

// Replaces what was left of an earlier request rather than adding to it; zero or a negative number
// stops the growth.
void KrtSpoolerGrowFormsAfterEnum(LONG n) { g_grow_forms = n > 0 ? n : 0; }
