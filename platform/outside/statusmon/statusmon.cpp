// The status-monitor stand-in: records its arguments, writes the printer's
// information block from the report file, and exits.
#include "platform/outside/statusmon/statusmon.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "platform/base/say.h"
#include "platform/base/statefile.h"

namespace {

// The run is one sequence in main. The arguments are recorded before they are checked, so a
// malformed command line leaves a record too; then old records are pruned, the switches are
// checked, and the report is read whole, turned into bytes in memory and stored in the registry.
// BuildBlock finishes before WriteBlock touches the registry, so a report that fails to parse
// leaves an earlier block as it was. The helpers hand a failure back as false with a text or a
// line number, and main turns that into a message and an exit status.
constexpr size_t kReportMax = 64 * 1024;
// The runs whose arguments are kept; older records are removed.
constexpr size_t kKeptRuns = 16;

// KRT_PRINTERINFO_VALUE is pasted into the format string itself, so a percent sign in it would be
// taken as a conversion; the one argument, kKeptRuns, fills the %zu.
void Usage(FILE* f) {
  std::fprintf(f,
               "usage: statusmon /P \"PRINTER\" /D \"DRIVER\" /O \"PORT\" /M \"MODEL\"\n"
               "The status monitor's stand-in: records its arguments (the last %zu runs, in\n"
               "$KRT_ROOT/statusmon/runs/), writes the printer's information block under\n"
               "HKEY_CURRENT_USER\\Software\\ZARVO\\Printers\\PRINTER\\PrinterDriverData (\"" KRT_PRINTERINFO_VALUE "\")\n"
               "from the report file $KRT_ROOT/statusmon/report, and exits. The report is text lines of \"KEY VALUES\":\n"
               "  sources P0 P1 ...   the paper id loaded in each source\n"
               "  cards SLOTS         the font-card slots\n"
               "  card STATE NAME     one font card (STATE in hexadecimal, 80010000 detected)\n"
               "  memory KILOBYTES    the printer's memory\n"
               "  duplex 0|1          a duplex unit installed\n"
               "A key left out leaves its part out; without a report no block is written.\n"
               "Exit status: 0 done, 2 another command line or a report it cannot read, 3 the\n"
               "block or the record cannot be written.\n",
               kKeptRuns);
}
// These bound the block as well as the report: at most 48 + 64 * 4 + 64 * 36 = 2608 bytes.
constexpr size_t kMaxPapers = 64, kMaxCards = 64;

// A new file of its own for this run, never through a link; false with
// the file or folder and the reason.
bool RecordArguments(int argc, char** argv, std::string* error) {
  const std::string dir = KrtStateRoot() + "/statusmon/runs";
  if (!KrtMakeStateDirs(dir)) {
    *error = KrtFailureText(dir, errno);
    return false;
  }
  const std::string path = dir + "/" + std::to_string(::getpid());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = KrtFailureText(path, errno);
    return false;
  }
  std::string text;
  for (int i = 0; i < argc; ++i) {
    text += argv[i];
    // The NUL ends each argument instead of separating them, so an empty one still shows: /M "" is
    // stored as "/M", NUL, NUL.
    text += '\0';
  }
  // errno is saved before close can overwrite it, and a close error counts only when the write
  // itself succeeded, so the first failure is the one reported.
  int err = KrtWriteAll(fd, text.data(), text.size()) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) *error = KrtFailureText(path, err);
  return err == 0;
}

// Removes the records of all but the last kKeptRuns runs, oldest first.
void DropOldRuns() {
  const std::string dir = KrtStateRoot() + "/statusmon/runs";
  DIR* d = ::opendir(dir.c_str());
  // Pruning is best effort: a failure here neither stops the run nor changes its exit status.
  if (d == nullptr) return;
  std::vector<std::pair<struct timespec, std::string>> runs;
  while (const dirent* e = ::readdir(d)) {
    struct stat st{};
    // The leading-dot test also drops "." and "..". Links are not followed, so a link is not a
    // regular file here and is neither counted nor removed.
    if (e->d_name[0] == '.' || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    runs.emplace_back(st.st_mtim, e->d_name);
  }
  if (runs.size() > kKeptRuns) {
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
      if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec < b.first.tv_nsec;
      // Records of the same time are ordered by name as text, so "10" comes before "9"; this only
      // makes the choice repeatable.
      return a.second < b.second;
    });
    // The sum on the left avoids an unsigned subtraction. With 18 runs, k takes 0 and 1, and the
    // two oldest go.
    for (size_t k = 0; k + kKeptRuns < runs.size(); ++k) ::unlinkat(::dirfd(d), runs[k].second.c_str(), 0);
  }
  ::closedir(d);
}

// Stores the low byte first whatever the host's order: 0x80010000 becomes 00 00 01 80. The vector
// must already reach at + 4, so callers resize before they call.
void Put32(std::vector<BYTE>* b, size_t at, DWORD v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<BYTE>(v >> (8 * k));
}

// A whole unsigned number of 32 bits in the base, no sign.
bool Number(const std::string& text, int base, DWORD* v) {
  // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value; testing
  // the first character shuts both out. A letter passes this test in base 10 too, but then
  // strtoull stops at it and the end check below refuses it.
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text.c_str(), &end, base);
  // 4294967296 fits the 64-bit result without an error, and the cast would make it 0, hence the
  // explicit limit.
  if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull) return false;
  *v = static_cast<DWORD>(n);
  return true;
}

// The line's one decimal value, nothing after it.
bool NumberOnly(std::istringstream& in, DWORD* v) {
  std::string text, rest;
  // The second extraction has to fail: "8192 KB" is refused for its extra word, and a key with no
  // value fails at the first.
  return in >> text && !(in >> rest) && Number(text, 10, v);
}

// The block the report asks for; false for a report it cannot read, with
// the number of the line at fault.
bool BuildBlock(const std::string& report, std::vector<BYTE>* out, size_t* badLine) {
  KRT_PRINTERINFO h{};
  h.headerSize = sizeof h;
  h.version = 1;
  std::vector<DWORD> papers;
  std::vector<KRT_PRINTERINFO_CARD> cards;
  bool havePapers = false, haveSlots = false;
  std::istringstream lines(report);
  std::string line;
  *badLine = 0;
  while (std::getline(lines, line)) {
    // Counted before the line is parsed, blank lines included, so on any early return the number
    // is that of the line at fault.
    ++*badLine;
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    DWORD n = 0;
    if (key == "sources") {
      // Set before any value is read, so a bare "sources" line is valid and gives a count of 0.
      // Further "sources" lines append to the same list, while a repeated "cards", "memory" or
      // "duplex" replaces the earlier value.
      havePapers = true;
      std::string p;
      while (in >> p) {
        if (papers.size() >= kMaxPapers || !Number(p, 10, &n)) return false;
        papers.push_back(n);
      }
    } else if (key == "cards") {
      if (!NumberOnly(in, &n)) return false;
      haveSlots = true;
      h.cardSlots = n;
    } else if (key == "card") {
      std::string state, name;
      if (!(in >> state) || !Number(state, 16, &n) || cards.size() >= kMaxCards) return false;
      // Takes the rest of the line, so a name keeps its inner blanks, as in "Bar Code Card". A
      // card without a name gets an empty one.
      std::getline(in >> std::ws, name);
      KRT_PRINTERINFO_CARD c{};
      c.state = n;
      // At most 31 characters are copied into the zeroed record, so a longer name is cut and the
      // last byte stays NUL.
      std::strncpy(c.name, name.c_str(), sizeof c.name - 1);
      cards.push_back(c);
    } else if (key == "memory") {
      if (!NumberOnly(in, &n)) return false;
      h.memory = n;
    } else if (key == "duplex") {
      if (!NumberOnly(in, &n)) return false;
      h.duplex = n;
    } else {
      return false;
    }
  }
  // Room for the header comes first, so that out->size() is always the offset of the next part;
  // the header is copied in last, when its offsets are known. Three papers start at 48 and take 12
  // bytes, which puts the cards at 60.
  out->assign(sizeof h, 0);
  if (havePapers) {
    h.sourceCount = static_cast<DWORD>(papers.size());
    h.paperOffset = papers.empty() ? 0 : static_cast<DWORD>(out->size());
    for (DWORD p : papers) {
      out->resize(out->size() + 4);
      Put32(out, out->size() - 4, p);
    }
  }
  // Card entries are written only if a "cards" line was seen; slots without entries keep their
  // count and a cardOffset of 0.
  if (haveSlots && !cards.empty()) {
    h.cardOffset = static_cast<DWORD>(out->size());
    for (const KRT_PRINTERINFO_CARD& c : cards) {
      const size_t at = out->size();
      out->resize(at + sizeof c);
      Put32(out, at, c.state);
      std::memcpy(out->data() + at + 4, c.name, sizeof c.name);
    }
  }
  std::memcpy(out->data(), &h, sizeof h);
  return true;
}

// False with the key and the reason when the block cannot be stored.
bool WriteBlock(const std::string& printer, const std::vector<BYTE>& block, std::string* error) {
  // A backslash separates key levels in a registry path, so "Office\KRT" would become two nested
  // keys; as "Office,KRT" it stays one.
  std::string name = printer;
  for (char& c : name)
    if (c == '\\') c = ',';
  char key[512];
  // snprintf returns the length the whole text needs, so a result of 512 or more means the key was
  // cut and would name another printer's place.
  if (std::snprintf(key, sizeof key, KRT_PRINTERINFO_KEY, name.c_str()) >= static_cast<int>(sizeof key)) {
    *error = "the printer's name \"" + printer + "\" is too long for its registry key";
    return false;
  }
  const std::string where = std::string("HKEY_CURRENT_USER\\") + key;
  HKEY k = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
  if (rc != ERROR_SUCCESS) {
    *error = where + ": " + KrtErrorText(static_cast<DWORD>(rc));
    return false;
  }
  // The block before its size: a reader that sees the new size finds a
  // block at least that long.
  const DWORD size = static_cast<DWORD>(block.size());
  rc = RegSetValueExA(k, KRT_PRINTERINFO_VALUE, 0, REG_BINARY, block.data(), size);
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExA(k, KRT_PRINTERINFO_SIZE_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) *error = where + ": " + KrtErrorText(static_cast<DWORD>(rc));
  return rc == ERROR_SUCCESS;
}

// Flushes what --help or --version wrote; 3, naming the failure, when
// stdout does not take it.
int FinishStdout() {
  // The flush brings out a write error, such as a full disk, while the exit status can still tell
  // of it; ferror catches one from an earlier write.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "statusmon: standard output: %s\n", KrtErrnoText(errno ? errno : EIO).c_str());
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  KrtSetProgramName("statusmon");
  // Help and version are answered before RecordArguments, so they leave no record.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return FinishStdout();
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("statusmon %s\n", KRT_VERSION);
    return FinishStdout();
  }
  std::string error;
  if (!RecordArguments(argc, argv, &error)) {
    std::fprintf(stderr, "statusmon: the run's record cannot be written: %s\n", error.c_str());
    return 3;
  }
  DropOldRuns();
  static const char* const kSwitches[] = {"/P", "/D", "/O", "/M"};
  bool wellFormed = argc == 9;
  // The length test comes first and stops the loop, so argv is not read past its end. The switches
  // sit at 1, 3, 5 and 7, their values at 2, 4, 6 and 8; the order is fixed.
  for (int i = 0; i < 4 && wellFormed; ++i) wellFormed = std::strcmp(argv[1 + 2 * i], kSwitches[i]) == 0;
  if (!wellFormed) {
    std::fprintf(stderr,
                 "usage: statusmon /P \"PRINTER\" /D \"DRIVER\" /O \"PORT\" /M \"MODEL\" (statusmon --help tells more)\n");
    return 2;
  }
  const std::string reportPath = KrtStateRoot() + "/statusmon/report";
  std::vector<BYTE> report;
  int err = 0;
  if (!KrtReadStateFile(reportPath, kReportMax, &report, &err)) {
    // Having no report is a normal outcome: the run succeeds and a block stored earlier stays.
    if (err == ENOENT) return 0;
    std::fprintf(stderr, "statusmon: %s\n", KrtStateReadFailureText(reportPath, err, kReportMax).c_str());
    return 2;
  }
  std::vector<BYTE> block;
  size_t badLine = 0;
  if (!BuildBlock(std::string(report.begin(), report.end()), &block, &badLine)) {
    std::fprintf(stderr, "statusmon: %s: line %zu cannot be read (statusmon --help has the format)\n",
                 reportPath.c_str(), badLine);
    return 2;
  }
  if (!WriteBlock(argv[2], block, &error)) {
    std::fprintf(stderr, "statusmon: the printer's information block cannot be written: %s\n", error.c_str());
    return 3;
  }
  return 0;
}
