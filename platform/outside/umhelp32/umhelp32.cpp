// umhelp32: the user-mode driver module of the NT 4.0 driver, between the
// driver's stream and the printer's port.
//
// It reads the stream one spooler write at a time. A write that is one
// whole record and nothing else is a record (the driver flushes before and
// after each, so a record is a write of its own); every other write is
// printer bytes, passed on, whatever it starts with. Records never reach
// the output, and a record the module does not know fails the job.
//
// What it does with the records:
// - Sheets. The driver ejects a sheet only when it is full and tells each
//   page's end (30). A job whose last sheet is left partly filled, or a
//   reset (40) that starts a new sheet, gets the sheet's eject from here,
//   with the job's copy count (below): the bytes after a page end that
//   did not eject are held (in memory, they are the next page's short
//   set-up or the job end) until the next page set-up (20) says the sheet
//   goes on.
// - Booklets (10 at the document start). A sheet holds four pages, two to
//   a side; the driver places each page in its cell and ejects after the
//   third and the fourth. The first side is the sheet's first and fourth
//   page, the second side its second and third, as the NT 3.51 driver
//   prints them: the first page goes straight out, the second and third
//   are spooled to a book file in the spool folder, the fourth goes out
//   and the book file follows. A sheet the document (50) or a reset (40)
//   leaves unfinished gets its first side ejected here and its second side
//   replayed after it. Only one sheet is ever held.
// - Overlay forms printed (101 with the form's file name). At each full
//   page set-up (105) the form's commands are defined as the job's printer
//   macro, and the form goes on the page where the driver asks (106) by
//   executing it; when the printer has no room to keep the form (102) its
//   commands go inline at each 106 instead. Form files are ".GVX" (commands
//   from the first byte) or ".GVY" (a u32 header size first), sent only
//   when they are a form's (a plain file whose commands fit a page and
//   begin with GS; anything else fails the job, named with why, whoever
//   named the form: this job's choice or the settings it was saved with).
//   After the form the page's device-font state goes out again before its
//   next text (the driver sends it only when it changes).
// - Forms created into the printer (the job's settings say so). The job's
//   first page is the form: the job goes out up to that page's job end,
//   the pages after it do not.
// - Forms created into their file (101, then 103). The job's first page,
//   from its set-up to its end (104), becomes the form's commands; the form
//   file is written beside its place and renamed over it once whole, and
//   nothing of the job reaches the printer.
// - Copies. The eject the module adds carries the copy count of the job's
//   last eject, or before the first the job's settings' count.
// Memory stays bounded: a record, a buffer, the held bytes after a page
// end (at most kHeldMax), never a page.
#include "platform/outside/umhelp32/umhelp32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/formfile.h"
#include "platform/base/paths.h"
#include "platform/base/statefile.h"
#include "platform/spooler/devmoderecord.h"

namespace {

constexpr char kGS = 0x1D;
constexpr char kFF = 0x0C;
constexpr size_t kHeldMax = 1u << 20;   // bytes held after a page end, at most
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kTailMax = 24;         // the last bytes of a page, to see its eject

// Where printer bytes go: out; to the book file; to the form being created;
// out until the job's end and then nowhere (the page of a form created
// into the printer has ended); nowhere.
enum class To { Out, Book, Form, JobEnd, Drop };

// The job ends rendr40 writes: with job-control lines, and without.
constexpr char kVktJobEnd[] = "\x1b\x01@VKT \n\x1b\x01@VKT \n";
constexpr char kJobEnd[] = "\x1bS\x1b\x1bSK";
constexpr size_t kJobEndMax = sizeof kVktJobEnd - 1;

// The printer's device-font state: the driver sends a font's selection,
// its size, slant, turn, character offset and pitch only when they differ
// from what it sent last, so a form, whose own text selects its own font,
// leaves the page's next text in the form's font unless these go out again
// after it. The last of each the driver's own stream sent is kept; after a
// form, those the driver does not send again itself go out before its
// next text (a printable byte right after a command: text follows its
// position or pitch), so a page that selects its font afresh gets nothing
// more.
constexpr const char* kFontCommands[] = {"ssF", "spF", "tfF", "stF", "weF", "hmF", "wmF", "slF", "roF", "coP", "pP"};
constexpr size_t kFontCommandCount = sizeof kFontCommands / sizeof kFontCommands[0];
static_assert(kFontCommandCount <= 32);
constexpr size_t kCommandMax = 64;  // longer is no command the driver writes

// The driver's commands as its stream goes by, across its writes: GS, the
// parameters, the name (lower-case letters and "{", ending in a capital);
// a name with "{" carries as many data bytes as its first parameter says.
// Bytes outside commands are text.
struct CommandScan {
  bool inCommand = false;
  std::string command;  // parameters and name so far
  unsigned long long skip = 0;
  bool afterCommand = false;  // the last byte ended a command
  std::string font[kFontCommandCount];
  unsigned pending = 0;  // bit k: font[k] goes out again before the next text
};

// What the module reads of the job's settings: the copy count of the
// public part of the devmode, and of the NT 4.0 driver's own record
// (known by its size and private mark) the overlay request: overlay on,
// its kind (2: a form is created) and the kind of creation (1: into the
// printer).
constexpr size_t kCopiesAt = offsetof(DEVMODEW, dmCopies);
static_assert(kCopiesAt == 86);
constexpr size_t kDriverDevmodeSize = 1316;
constexpr size_t kMarkAt = 1188;
constexpr uint32_t kMark = 123456789;
constexpr size_t kOvlOnAt = 352, kOvlKindAt = 360, kOvlCreateKindAt = 362;
constexpr uint16_t kOvlCreate = 2, kOvlIntoPrinter = 1;

// Where a record's code and value lie.
constexpr size_t kCodeAt = offsetof(QVUMPDRECORD, code), kValueAt = offsetof(QVUMPDRECORD, value);

}  // namespace

struct UMPD_JOB {
  UMPD_SINK sink{};
  std::string workDir;
  unsigned long long offset = 0;  // bytes of the driver's stream taken
  bool failed = false;
  std::string why;

  unsigned long long recordAt = 0;  // where the record being taken starts

  To to = To::Out;
  // After a page end without an eject: the bytes that followed it.
  bool holding = false;
  std::string held;
  std::string tail;  // the last bytes of the page under way
  std::string copies = "1";  // of the job's settings, then of its last eject
  std::string jobEndSeen;    // the last bytes before the job's end is found

  // Booklet.
  bool booklet = false;
  int sheetPage = 0;  // the page under way on the sheet, 1 to 4 (0 before a sheet)
  int bookFd = -1;
  std::string bookPath;
  unsigned long long bookBytes = 0;

  // Overlay forms.
  std::string formName;
  bool formPrinted = false;
  bool noRoom = false;
  int formFd = -1;
  std::string formTemp, formTarget;
  bool creating = false;
  CommandScan scan;
  bool intoPrinter = false;  // the job's first page is a form created into the printer
  bool formPageEnded = false;
};

namespace {

bool Fail(UMPD_JOB* j, const std::string& why) {
  if (!j->failed) {
    j->failed = true;
    j->why = why;
  }
  return false;
}

std::string At(unsigned long long offset) { return " at byte " + std::to_string(offset) + " of the driver's stream"; }

bool ToSink(UMPD_JOB* j, const char* p, size_t n) {
  while (n > 0) {
    const DWORD part = static_cast<DWORD>(n > kChunk ? kChunk : n);
    if (!j->sink.write(j->sink.ctx, reinterpret_cast<const BYTE*>(p), part))
      return Fail(j, "the job's output cannot be written");
    p += part;
    n -= part;
  }
  return true;
}

// An exclusive work file in the work folder, to read back: an unnamed one
// where the file system makes them (gone with the job whatever happens),
// else a new name of its own, never through a link.
int WorkFile(UMPD_JOB* j, const char* stem, std::string* path) {
  if (!KrtMakeStateDirs(j->workDir)) return -1;
  path->clear();
  int fd = ::open(j->workDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    *path = j->workDir + " (unnamed " + stem + ")";
    return fd;
  }
  static unsigned counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = j->workDir + "/" + stem + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++counter) + "-" + std::to_string(tries) + ".tmp";
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool ToBook(UMPD_JOB* j, const char* p, size_t n) {
  if (j->bookFd < 0) {
    j->bookFd = WorkFile(j, "umhelp32-book", &j->bookPath);
    if (j->bookFd < 0) return Fail(j, KrtFailureText("booklet spool file in " + j->workDir, errno));
  }
  if (!KrtWriteAll(j->bookFd, p, n)) return Fail(j, KrtFailureText("booklet spool file " + j->bookPath, errno));
  j->bookBytes += n;
  return true;
}

// The bytes after the page of a form created into the printer go out up
// to the job's end; the pages after it are no part of the form and are
// not printed.
bool ToJobEnd(UMPD_JOB* j, const char* p, size_t n) {
  const size_t carried = j->jobEndSeen.size();
  const std::string seen = j->jobEndSeen + std::string(p, n);
  size_t end = std::string::npos;
  for (const char* t : {kVktJobEnd, kJobEnd}) {
    const size_t at = seen.find(t);
    if (at != std::string::npos && at + std::strlen(t) < end) end = at + std::strlen(t);
  }
  if (end == std::string::npos) {
    j->jobEndSeen = seen.substr(seen.size() > kJobEndMax ? seen.size() - kJobEndMax : 0);
    return ToSink(j, p, n);
  }
  j->to = To::Drop;
  return ToSink(j, p, end - carried);
}

bool ToForm(UMPD_JOB* j, const char* p, size_t n) {
  if (!KrtWriteAll(j->formFd, p, n)) return Fail(j, KrtFailureText("form file " + j->formTarget, errno));
  return true;
}

// Printer bytes, to where the job's output goes now.
bool Emit(UMPD_JOB* j, const char* p, size_t n) {
  if (n == 0 || j->failed) return !j->failed;
  if (j->holding) {
    if (j->held.size() + n <= kHeldMax) {
      j->held.append(p, n);
      return true;
    }
    // A page end followed by this much is no sheet's last: the sheet goes on.
    j->holding = false;
    std::string held;
    held.swap(j->held);
    if (!Emit(j, held.data(), held.size())) return false;
  }
  j->tail.append(p, n);
  if (j->tail.size() > kTailMax) j->tail.erase(0, j->tail.size() - kTailMax);
  switch (j->to) {
    case To::Out: return ToSink(j, p, n);
    case To::Book: return ToBook(j, p, n);
    case To::Form: return ToForm(j, p, n);
    case To::JobEnd: return ToJobEnd(j, p, n);
    case To::Drop: return true;
  }
  return true;
}

bool EmitText(UMPD_JOB* j, const std::string& s) { return Emit(j, s.data(), s.size()); }

void TakeCommand(CommandScan* s) {
  const std::string& c = s->command;
  size_t name = 0;
  while (name < c.size() && ((c[name] >= '0' && c[name] <= '9') || c[name] == ';' || c[name] == '.' || c[name] == '-'))
    ++name;
  const std::string nm = c.substr(name);
  if (nm.find('{') != std::string::npos) {
    s->skip = std::strtoull(c.c_str(), nullptr, 10);
    return;
  }
  s->afterCommand = true;
  for (size_t k = 0; k < kFontCommandCount; ++k)
    if (nm == kFontCommands[k]) {
      s->font[k] = std::string(1, kGS) + c;
      s->pending &= ~(1u << k);
    }
}

// Follows the driver's printer bytes (never the module's own, such as a
// form's commands) for the font state they leave. Returns where text
// begins that needs the page's font again first, else n.
size_t ScanDriverBytes(UMPD_JOB* j, const char* p, size_t n) {
  CommandScan& s = j->scan;
  for (size_t i = 0; i < n; ++i) {
    if (s.skip > 0) {
      const size_t take = s.skip < n - i ? static_cast<size_t>(s.skip) : n - i;
      s.skip -= take;
      i += take - 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == kGS) {
      s.inCommand = true;
      s.command.clear();
      continue;
    }
    if (!s.inCommand) {
      if (s.pending != 0 && s.afterCommand && c >= 0x20) return i;
      s.afterCommand = false;
      continue;
    }
    s.command += static_cast<char>(c);
    if (c >= 'A' && c <= 'Z') {
      s.inCommand = false;
      TakeCommand(&s);
      continue;
    }
    const bool part = (c >= '0' && c <= '9') || c == ';' || c == '.' || c == '-' || (c >= 'a' && c <= 'z') || c == '{';
    if (!part || s.command.size() > kCommandMax) s.inCommand = s.afterCommand = false;
  }
  return n;
}

// The page's font state, as the driver left it, again before its text.
bool RestoreFont(UMPD_JOB* j) {
  CommandScan& s = j->scan;
  std::string again;
  for (size_t k = 0; k < kFontCommandCount; ++k)
    if (s.pending & (1u << k)) again += s.font[k];
  s.pending = 0;
  return EmitText(j, again);
}

// A form has run: what the driver's stream has set of the font goes out
// again before the page's next text, unless the driver sends it itself.
void FontAfterForm(UMPD_JOB* j) {
  CommandScan& s = j->scan;
  for (size_t k = 0; k < kFontCommandCount; ++k)
    if (!s.font[k].empty()) s.pending |= 1u << k;
}

// Whether the page's last bytes are a sheet eject (GS "<n>coO" and a form
// feed); its copy count is kept for the ejects made here.
bool TailEjects(UMPD_JOB* j) {
  const std::string& t = j->tail;
  const size_t n = t.size();
  if (n < 6 || t[n - 1] != kFF || t.compare(n - 4, 3, "coO") != 0) return false;
  size_t d = n - 4;
  while (d > 0 && t[d - 1] >= '0' && t[d - 1] <= '9') --d;
  if (d == 0 || d == n - 4 || t[d - 1] != kGS) return false;
  j->copies = t.substr(d, n - 4 - d);
  return true;
}

bool Eject(UMPD_JOB* j) { return EmitText(j, std::string(1, kGS) + j->copies + "coO" + std::string(1, kFF)); }

// The held bytes go on as they are (the sheet goes on), or after the
// sheet's eject (it ends here).
bool ReleaseHeld(UMPD_JOB* j, bool eject) {
  if (!j->holding) return true;
  j->holding = false;
  std::string held;
  held.swap(j->held);
  if (eject && !Eject(j)) return false;
  return Emit(j, held.data(), held.size());
}

// The book file's pages follow on the output; the file is emptied.
bool ReplayBook(UMPD_JOB* j) {
  if (j->bookFd < 0 || j->bookBytes == 0) return true;
  if (::lseek(j->bookFd, 0, SEEK_SET) != 0) return Fail(j, KrtFailureText("booklet spool file " + j->bookPath, errno));
  std::string buf(kChunk, '\0');
  unsigned long long left = j->bookBytes;
  while (left > 0) {
    const ssize_t r = ::read(j->bookFd, buf.data(), left < kChunk ? static_cast<size_t>(left) : kChunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Fail(j, KrtFailureText("booklet spool file " + j->bookPath, r < 0 ? errno : EIO));
    if (!ToSink(j, buf.data(), static_cast<size_t>(r))) return false;
    left -= static_cast<unsigned long long>(r);
  }
  j->bookBytes = 0;
  if (::ftruncate(j->bookFd, 0) != 0 || ::lseek(j->bookFd, 0, SEEK_SET) != 0)
    return Fail(j, KrtFailureText("booklet spool file " + j->bookPath, errno));
  return true;
}

// A sheet left unfinished: its first side is ejected, its second follows.
bool FinishBookSheet(UMPD_JOB* j) {
  const int s = j->sheetPage;
  j->sheetPage = 0;
  j->to = To::Out;
  if (s == 0 || s == 4) return true;
  return Eject(j) && ReplayBook(j);
}

void CloseWork(UMPD_JOB* j) {
  if (j->bookFd >= 0) {
    ::close(j->bookFd);
    if (j->bookPath.rfind(j->workDir + "/", 0) == 0) ::unlink(j->bookPath.c_str());
  }
  j->bookFd = -1;
  if (j->formFd >= 0) {
    ::close(j->formFd);
    ::unlink(j->formTemp.c_str());
  }
  j->formFd = -1;
}

std::string FormPath(const std::string& name) { return KrtNativePath(name.c_str()); }

// A form file's name ends in ".GVX" (commands from its first byte) or
// ".GVY" (a u32 header size first); its ending in capitals.
std::string FormEnding(const std::string& path) {
  if (path.size() < 4) return "";
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext;
}
bool IsGvy(const std::string& path) { return FormEnding(path) == ".GVY"; }
bool IsForm(const std::string& path) { return IsGvy(path) || FormEnding(path) == ".GVX"; }

// The printed form's commands onto the output, framed as macro definition
// when asked. A file that is no form's (no plain file, a header outside
// it, bytes that are no page-language commands or more than a page holds)
// fails the job before anything of it goes out.
bool SendForm(UMPD_JOB* j, const char* before, const char* after) {
  const std::string path = FormPath(j->formName);
  unsigned long long header = 0, size = 0;
  std::string why;
  const int fd = KrtOpenFormFile(path, IsGvy(path), &header, &size, &why);
  if (fd < 0) return Fail(j, "overlay form " + path + ": " + why);
  bool ok = EmitText(j, before);
  std::string buf(kChunk, '\0');
  unsigned long long at = header;
  while (ok && at < size) {
    const ssize_t r = ::pread(fd, buf.data(), kChunk, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = Fail(j, KrtFailureText("overlay form " + path, r < 0 ? errno : EIO));
      break;
    }
    ok = Emit(j, buf.data(), static_cast<size_t>(r));
    at += static_cast<unsigned long long>(r);
  }
  ::close(fd);
  return ok && EmitText(j, after);
}

// Whether path's folder lies inside the state folder (the forms service
// keeps its files there), links resolved.
bool InStateFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  char* root = ::realpath(KrtStateRoot().c_str(), nullptr);
  char* folder = ::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
  const bool inside = root && folder && std::strncmp(folder, root, std::strlen(root)) == 0 &&
                      (folder[std::strlen(root)] == '/' || folder[std::strlen(root)] == '\0');
  std::free(root);
  std::free(folder);
  return inside;
}

// A form created into its file: written beside it, the header of a ".GVY"
// form kept. Only a file in the state folder is made.
bool StartCreation(UMPD_JOB* j, unsigned long long at) {
  const std::string path = FormPath(j->formName);
  if (!IsForm(path)) return Fail(j, "form \"" + j->formName + "\" to create" + At(at) + " is no form file (.GVX, .GVY)");
  if (!InStateFolder(path)) return Fail(j, "form file " + path + " to create" + At(at) + " lies outside the state folder");
  std::string header;
  if (IsGvy(path)) {
    struct stat st{};
    std::string why;
    const int in = KrtOpenPlainFile(path, &st, &why);
    if (in < 0) return Fail(j, "form file " + path + ": " + why);
    unsigned long long size = 0;
    why = KrtFormHeaderFault(in, static_cast<unsigned long long>(st.st_size), true, &size);
    if (why.empty()) {
      header.resize(static_cast<size_t>(size));
      const ssize_t r = ::pread(in, header.data(), header.size(), 0);
      if (r != static_cast<ssize_t>(header.size())) why = "cannot be read: " + KrtErrnoText(r < 0 ? errno : EIO);
    }
    ::close(in);
    if (!why.empty()) return Fail(j, "form file " + path + ": " + why);
  }
  j->formTarget = path;
  j->formFd = KrtCreateTempBeside(path, 0644, &j->formTemp);
  if (j->formFd < 0) return Fail(j, KrtFailureText("form file " + path, errno));
  j->creating = true;
  j->to = To::Form;
  return ToForm(j, header.data(), header.size());
}

bool EndCreation(UMPD_JOB* j) {
  const int fd = j->formFd;
  j->formFd = -1;
  j->to = To::Drop;  // the rest of the job is no part of the form
  int err = 0;
  if (::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(j->formTemp.c_str(), j->formTarget.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(j->formTemp.c_str());
    return Fail(j, KrtFailureText("form file " + j->formTarget, err));
  }
  return true;
}

// The little-endian word of `width` bytes (at most 4) at `at` of a record
// of `size` bytes; 0 when the record ends before the word does.
uint32_t Word(const void* record, size_t size, size_t at, size_t width) {
  if (width > sizeof(uint32_t) || at > size || size - at < width) return 0;
  const auto* b = static_cast<const unsigned char*>(record) + at;
  uint32_t v = 0;
  for (size_t k = width; k-- > 0;) v = (v << 8) | b[k];
  return v;
}

bool OnPageEnd(UMPD_JOB* j) {
  const bool ejected = TailEjects(j);
  j->tail.clear();
  if (j->creating) return true;
  if (j->intoPrinter) {
    // The form's page is the job: its sheet ends, then the job's end.
    if (j->formPageEnded) return true;
    j->formPageEnded = true;
    if (!ejected && !Eject(j)) return false;
    j->to = To::JobEnd;
    return true;
  }
  if (j->booklet) {
    switch (j->sheetPage) {
      case 1:
      case 2: j->to = To::Book; break;
      case 3: j->to = To::Out; break;
      case 4:
        j->to = To::Out;
        j->sheetPage = 0;
        return ReplayBook(j);
      default: break;
    }
    return true;
  }
  // Whether the sheet is full shows when the next page set-up comes, or
  // none does.
  if (!ejected) j->holding = true;
  return true;
}

bool OnRecord(UMPD_JOB* j, uint32_t code, uint32_t value, const std::string& data) {
  const unsigned long long at = j->recordAt;
  const std::string what = "record " + std::to_string(code) + "/" + std::to_string(value);
  auto unknown = [&]() { return Fail(j, "unknown " + what + At(at)); };
  switch (code) {
    case QV_UMPD_BOOKLET:
      if (value < 11 || value > 14) return unknown();
      j->booklet = true;
      return true;
    case QV_UMPD_PAGESETUP:
    case QV_UMPD_PAGEEND:
    case QV_UMPD_RESTART:
    case QV_UMPD_DOCEND:
      if (value != 0) return unknown();
      break;
    case QV_UMPD_OVERLAY:
      if (value < QV_UMPD_FORMNAME || value > QV_UMPD_PLACE) return unknown();
      break;
    default: return unknown();
  }
  if (code == QV_UMPD_PAGESETUP) {
    if (!ReleaseHeld(j, false)) return false;
    if (j->booklet && !j->creating) j->sheetPage = j->sheetPage % 4 + 1;
    return true;
  }
  if (code == QV_UMPD_PAGEEND) return OnPageEnd(j);
  if (code == QV_UMPD_RESTART) {
    if (j->booklet && !j->creating) return FinishBookSheet(j);
    return ReleaseHeld(j, true);
  }
  if (code == QV_UMPD_DOCEND) {
    // The driver ejects a booklet's half-filled sheet itself before the
    // end: its copy count is the job's.
    TailEjects(j);
    j->tail.clear();
    if (j->booklet && !j->creating) return FinishBookSheet(j);
    return true;
  }
  switch (value) {
    case QV_UMPD_FORMNAME:
      j->formName = data.substr(0, data.size() - 1);
      j->formPrinted = !j->formName.empty();
      j->noRoom = false;
      return true;
    case QV_UMPD_NOROOM:
      if (!j->formPrinted) return Fail(j, what + At(at) + " names no form");
      j->noRoom = true;
      return true;
    case QV_UMPD_CREATE:
      if (j->formName.empty()) return Fail(j, what + At(at) + " creates a form without a name");
      if (j->creating) return Fail(j, what + At(at) + ": a form is being created already");
      j->formPrinted = false;
      return StartCreation(j, at);
    case QV_UMPD_CREATE_END:
      // Once at the page end of the form's page, again at the document end.
      if (j->formFd >= 0) return EndCreation(j);
      return true;
    case QV_UMPD_INLINE:
      if (!j->formPrinted) return Fail(j, what + At(at) + " names no form");
      if (j->noRoom) return true;
      return SendForm(j, "\x1d" "0bmM", "\x1d" "emM");
    case QV_UMPD_PLACE:
      if (!j->formPrinted) return Fail(j, what + At(at) + " names no form");
      if (j->noRoom ? !SendForm(j, "", "") : !EmitText(j, "\x1d" "0;0smM")) return false;
      FontAfterForm(j);
      return true;
    default: return unknown();
  }
}

// Whether one spooler write is one whole record and nothing else: the tag,
// the code and the value, and for 100/101 the form name with its zero as
// the write's last byte. The driver flushes before and after each record,
// so a record is always a write of its own; a write of any other shape,
// even one that starts with the tag (printed text that reads "begin "), is
// the printer's data.
bool IsRecord(const char* p, size_t n) {
  if (n < QV_UMPD_HEADER_SIZE || std::memcmp(p, QV_UMPD_TAG, QV_UMPD_TAG_SIZE) != 0) return false;
  if (Word(p, n, kCodeAt, 4) == QV_UMPD_OVERLAY && Word(p, n, kValueAt, 4) == QV_UMPD_FORMNAME) {
    const size_t name = n - QV_UMPD_HEADER_SIZE;
    return name >= 1 && name <= QV_UMPD_NAME_MAX && std::memchr(p + QV_UMPD_HEADER_SIZE, '\0', name) == p + n - 1;
  }
  return n == QV_UMPD_HEADER_SIZE;
}

bool Take(UMPD_JOB* j, const char* p, size_t n) {
  const unsigned long long at = j->offset;
  j->offset += n;
  if (!IsRecord(p, n)) {
    while (n > 0) {
      const size_t text = ScanDriverBytes(j, p, n);
      if (!Emit(j, p, text)) return false;
      if (text == n) return true;
      if (!RestoreFont(j)) return false;
      p += text;
      n -= text;
    }
    return true;
  }
  j->recordAt = at;
  return OnRecord(j, Word(p, n, kCodeAt, 4), Word(p, n, kValueAt, 4),
                  std::string(p + QV_UMPD_HEADER_SIZE, n - QV_UMPD_HEADER_SIZE));
}

void CopyWhy(const UMPD_JOB* j, LPSTR why, DWORD cch) {
  if (why == nullptr || cch == 0) return;
  const std::string text = "umhelp32: " + j->why;
  const size_t n = text.size() < cch - 1 ? text.size() : cch - 1;
  std::memcpy(why, text.data(), n);
  why[n] = '\0';
}

// The job's copy count and whether it creates a form into the printer,
// from its settings.
void TakeSettings(UMPD_JOB* j, const BYTE* dm, DWORD size) {
  if (dm == nullptr) return;
  const int16_t copies = static_cast<int16_t>(Word(dm, size, kCopiesAt, 2));
  if (copies >= 1) j->copies = std::to_string(copies);
  if (size < kDriverDevmodeSize || Word(dm, size, kMarkAt, 4) != kMark) return;
  j->intoPrinter = Word(dm, size, kOvlOnAt, 4) == 1 && Word(dm, size, kOvlKindAt, 2) == kOvlCreate &&
                   Word(dm, size, kOvlCreateKindAt, 2) == kOvlIntoPrinter;
}

}  // namespace

KRT_EXPORT UMPD_JOB* UmpdStartDoc(const UMPD_SINK* sink, LPCSTR workDir, const BYTE* devmode, DWORD devmodeSize,
                                  LPSTR why, DWORD cchWhy) {
  if (sink == nullptr || sink->write == nullptr || workDir == nullptr || *workDir == '\0') {
    if (why && cchWhy) std::snprintf(why, cchWhy, "umhelp32: the job has no output or no work folder");
    return nullptr;
  }
  UMPD_JOB* j = new UMPD_JOB;
  j->sink = *sink;
  j->workDir = workDir;
  TakeSettings(j, devmode, devmodeSize);
  return j;
}

KRT_EXPORT BOOL UmpdWritePrinter(UMPD_JOB* j, const BYTE* bytes, DWORD count, LPSTR why, DWORD cchWhy) {
  if (j == nullptr) return FALSE;
  if (!j->failed && count > 0) Take(j, reinterpret_cast<const char*>(bytes), count);
  if (j->failed) CopyWhy(j, why, cchWhy);
  return j->failed ? FALSE : TRUE;
}

KRT_EXPORT BOOL UmpdEndDoc(UMPD_JOB* j, LPSTR why, DWORD cchWhy) {
  if (j == nullptr) return FALSE;
  if (!j->failed && j->formFd >= 0) Fail(j, "the form being created into " + j->formTarget + " has no end");
  if (!j->failed && j->to == To::JobEnd) Fail(j, "the page of the form created into the printer is followed by no job end");
  // The last sheet, when no page set-up followed its last page, ends here.
  if (!j->failed && j->booklet && !j->creating) FinishBookSheet(j);
  if (!j->failed) ReleaseHeld(j, true);
  const BOOL ok = j->failed ? FALSE : TRUE;
  if (!ok) CopyWhy(j, why, cchWhy);
  CloseWork(j);
  delete j;
  return ok;
}

KRT_EXPORT void UmpdAbortDoc(UMPD_JOB* j) {
  if (j == nullptr) return;
  CloseWork(j);
  delete j;
}
