// What every tool's command line shares: the version, a wrong command line's
// message, standard output as a destination that can fail, the same-file
// check of an output against the tool's inputs, and progress on a terminal.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/cleanup.h"
#include "platform/base/lang.h"
#include "platform/base/paths.h"
#include "platform/base/quote.h"
#include "platform/base/statefile.h"
#include "tools/common/brokenpipe.h"
#include "tools/common/fileargument.h"

#ifndef KRT_VERSION
#error "KRT_VERSION comes from the build (the krt_version target)"
#endif

namespace krttools {

// A wrong command line: what was wrong, and where the options are listed;
// the exit status of a wrong command line.
inline int UsageError(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", tool, what.c_str(), tool);
  return 2;
}

// An option of the command line with its value, for one that takes a
// value: given in the word ("--set=copies=2", "-ox.prn") or as the next
// word ("--set copies=2", "-o x.prn").
struct OptionWord {
  std::string name;   // "--set", "-o"; the whole word for an option without a value, or an unknown one
  std::string value;  // the value of an option that takes one
  bool valued = false;
};

// Takes the option at argv[*i], and its value from the next word when it
// takes one (valued: the names of the options that do) and the word does
// not carry it: *i then moves past it. False with the message for a value
// left out, or an option where the value should be ("--printer -o x.prn"
// names the value left out, not a printer named "-o"; "--printer=-o" is
// one), or an empty value. A word that carries a value for no option that
// takes one stays whole, for the caller to name as unknown.
inline bool TakeOption(int argc, char** argv, int* i, std::initializer_list<const char*> valued, OptionWord* out,
                       std::string* error) {
  const std::string word = argv[*i];
  const auto takes = [&](const std::string& name) {
    for (const char* v : valued)
      if (name == v) return true;
    return false;
  };
  *out = OptionWord{word, "", false};
  const size_t eq = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
  if (eq != std::string::npos && takes(word.substr(0, eq))) {
    *out = OptionWord{word.substr(0, eq), word.substr(eq + 1), true};
  } else if (word.size() > 2 && word[0] == '-' && word[1] != '-' && takes(word.substr(0, 2))) {
    *out = OptionWord{word.substr(0, 2), word.substr(2), true};
  } else if (takes(word)) {
    if (*i + 1 >= argc || IsOptionWord(argv[*i + 1])) {
      *error = word + " needs a value" + (*i + 1 < argc ? ", not the option " + KrtQuoted(argv[*i + 1]) : std::string());
      return false;
    }
    *out = OptionWord{word, argv[++*i], true};
  }
  // An empty value ("--devmode=", "-o ''": most likely a variable that was
  // not set) names nothing; taken as the option left out it would print
  // with other settings than asked.
  if (out->valued && out->value.empty()) {
    *error = out->name + " needs a value";
    return false;
  }
  return true;
}

// The languages the dialogs speak, Spanish and English, by a language or
// locale name of either in any case ("es", "en_GB", "es_MX.UTF-8"), or the
// portable locale ("C", "POSIX"), English, as KRT_LANG or --lang gives it:
// "" when it is one, else the message that names where it came from.
// Another language would show English unsaid.
inline std::string LanguageFault(const char* from, const std::string& name) {
  if (KrtIsPortableLocale(name.c_str())) return "";
  std::string lang;
  for (char c : name.substr(0, name.find_first_of("_-.@"))) lang += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lang == "es" || lang == "en") return "";
  return std::string(from) + " is es or en (or a locale of either, such as es_MX), not " + KrtQuoted(name);
}

// What --help says of how the tools end and what they read from the
// environment, the same for each.
inline const char* ExitStatusHelp() {
  return "Exit status: 0 done (the job printed, the stream read whole), 1 a failed job or an input\n"
         "that cannot be read, 2 a wrong command line or a document in error.\n";
}
inline const char* EnvironmentHelp() {
  return "Environment: KRT_ROOT the state folder (printers, settings, registry, spool files;\n"
         "default $XDG_STATE_HOME/krt, else ~/.local/state/krt), KRT_LANG the language (es or en,\n"
         "or a locale of either, C or POSIX English; else from LANG), KRT_DRIVER_DIR the folder\n"
         "the drivers are loaded from (default the folder of the package's libraries:\n"
         "PREFIX/lib/krt, or a build's lib folder).\n";
}

// A write onto a closed pipe fails with EPIPE, which the tool reports, in
// place of the signal that would end it unsaid.
inline void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

// Flushes stdout, which holds a listing, report or help; false with the
// message given when it cannot take what was written (a full disk). One
// whose reader went away ends the program quietly (EndForGoneReader).
inline bool FinishStdout(const char* tool) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int err = errno;
  if (StdoutReaderGone()) EndForGoneReader();
  std::fprintf(stderr, "%s: standard output: %s\n", tool, std::strerror(err ? err : EIO));
  return false;
}

// "<tool> <version>" on stdout, for --version; 1, naming the failure, when
// stdout does not take it.
inline int PrintVersion(const char* tool) {
  std::printf("%s %s\n", tool, KRT_VERSION);
  return FinishStdout(tool) ? 0 : 1;
}

// True when both names lead to one existing file (through links too).
inline bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Why no file is made at path, a folder: "PATH is a folder: ...", else "".
inline std::string FolderInPlaceFault(const std::string& path) {
  struct stat at{};
  if (::stat(path.c_str(), &at) == 0 && S_ISDIR(at.st_mode)) return path + " is a folder: name a file in it";
  return "";
}

// Why a file cannot be made at path: it is a folder (FolderInPlaceFault),
// or its folder is missing: "" when the folder is there (or cannot be
// looked at: the write then names why), else "the folder F does not
// exist" or "F is not a folder".
inline std::string OutputFolderFault(const std::string& path) {
  if (std::string fault = FolderInPlaceFault(path); !fault.empty()) return fault;
  const size_t slash = path.find_last_not_of('/') == std::string::npos ? std::string::npos
                                                                          : path.rfind('/', path.find_last_not_of('/'));
  if (slash == std::string::npos) return "";
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return errno == ENOENT ? "the folder " + folder + " does not exist" : "";
  return S_ISDIR(st.st_mode) ? "" : folder + " is not a folder";
}

// Why a job cannot go to a file: or dir: port for lack of its folder, as
// OutputFolderFault says it: "" when it is there, for a socket port, and
// for the state folder's output folder, which the spooler makes.
inline std::string PortFolderFault(const std::string& port) {
  const size_t colon = port.find(':');
  if (port.rfind("socket:", 0) == 0 || colon == std::string::npos) return "";
  const std::string path = port.substr(colon + 1);
  const bool file = port.rfind("file:", 0) == 0;
  // The output folder is known as the spooler knows it: with a trailing
  // slash, or reached through a link or "..".
  const std::string output = KrtResolvedAsFar(KrtStateRoot() + "/output");
  if (KrtResolvedAsFar(file ? path.substr(0, path.find_last_of('/')) : path) == output)
    return file ? FolderInPlaceFault(path) : "";
  if (file) return OutputFolderFault(path);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "the folder " + path + " does not exist" : "";
  return S_ISDIR(st.st_mode) ? "" : path + " is not a folder";
}

// The files MakeProcessSpoolFile made, each with the descriptor that holds
// its lock (KrtHoldFile).
inline std::vector<std::pair<std::string, int>>& HeldSpoolFiles() {
  static std::vector<std::pair<std::string, int>> held;
  return held;
}

// A private file of this process, made exclusively (mode 0600, never
// through a link) in the state folder's spool folder and named as a spool
// file of the process, "<pid>-<kind>-XXXXXX.spl": one that a killed program
// left is removed by the next job, as the spooler removes dead jobs' spool
// files, and the sweep leaves a live process's alone, by the lock the
// file holds while it is there, whatever process namespace or host the
// sweep runs in. Gone too when a signal ends the program. False with the
// file or folder and the reason.
inline bool MakeProcessSpoolFile(const char* kind, std::string* path, std::string* error) {
  const std::string dir = KrtStateDir("spool");
  if (!KrtMakeStateDirs(dir)) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  // A sweep elsewhere may remove the file before its lock is had: it is
  // made anew then.
  std::string name = dir + "/" + std::to_string(::getpid()) + "-" + kind + "-XXXXXX.spl";
  int hold = -1;
  bool made = false;
  const int fd = KrtMakeHeldFile(&name, true, &hold, &made);
  if (fd < 0) {
    const int err = errno;
    *error = (made ? name : dir) + ": " + std::strerror(err);
    return false;
  }
  ::close(fd);
  HeldSpoolFiles().emplace_back(name, hold);
  *path = name;
  KrtCleanupName(path->c_str(), FALSE, TRUE);
  return true;
}

// Removes a file MakeProcessSpoolFile made, if any, and forgets it.
inline void RemoveProcessSpoolFile(std::string* path) {
  if (path->empty()) return;
  ::unlink(path->c_str());
  KrtCleanupName(path->c_str(), FALSE, FALSE);
  auto& held = HeldSpoolFiles();
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i].first != *path) continue;
    ::close(held[i].second);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  path->clear();
}

// A job whose output is standard output ("-o -"): the spooler delivers it
// into a private spool file of the process ("<pid>-stdout-XXXXXX.spl"),
// which is then copied to fd 1 and removed whatever happens, so a closed
// pipe fails the job and leaves no file behind.
struct StdoutJob {
  std::string path;
};

// Makes the private file; false with the reason.
inline bool StartStdoutJob(StdoutJob* job, std::string* error) {
  if (MakeProcessSpoolFile("stdout", &job->path, error)) return true;
  *error = "cannot make a file for standard output's job in " + *error;
  return false;
}

// Copies the delivered job to stdout when printed is true; removes the file
// in any case. False with the reason when stdout does not take it whole.
inline bool FinishStdoutJob(StdoutJob* job, bool printed, std::string* error) {
  if (job->path.empty()) return printed;
  bool ok = printed;
  if (printed) {
    const int in = ::open(job->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    int err = in < 0 ? errno : 0;
    char buf[65536];
    while (err == 0) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        *error = "the job's file " + job->path + ": " + std::strerror(err);
        break;
      }
      if (n == 0) break;
      if (!KrtWriteAll(STDOUT_FILENO, buf, static_cast<size_t>(n))) {
        err = errno;
        *error = std::string("standard output: ") + std::strerror(err) + ": the job was not delivered whole";
      }
    }
    if (in < 0) *error = "the job's file " + job->path + ": " + std::strerror(err);
    if (in >= 0) ::close(in);
    ok = err == 0;
  }
  RemoveProcessSpoolFile(&job->path);
  return ok;
}

// Progress of long work on a terminal: nothing for work that ends within
// two seconds, nothing when stderr is no terminal or with --quiet; else
// "<tool>: page N of M" (or "page N"), or what the work is at within a
// page, rewritten in place.
struct Progress {
  const char* tool = "";
  bool on = false;
  bool shown = false;
  size_t width = 0;  // of the text shown last, which the next one covers
  std::chrono::steady_clock::time_point start, last;
};

inline Progress StartProgress(const char* tool, bool quiet) {
  Progress p;
  p.tool = tool;
  p.on = !quiet && ::isatty(STDERR_FILENO);
  p.start = std::chrono::steady_clock::now();
  return p;
}

// Whether progress shown now would be seen: on a terminal, two seconds
// into the work, and (unless `now`, a new page, which is always shown) a
// fifth of a second after the last; work that goes on line by line asks
// before it makes its text.
inline bool ProgressDue(const Progress* p, bool now = false) {
  if (!p->on) return false;
  const auto t = std::chrono::steady_clock::now();
  if (!p->shown) return t - p->start >= std::chrono::seconds(2);
  return now || t - p->last >= std::chrono::milliseconds(200);
}

// Shows "<tool>: <what>" in place of the text before, when it is due.
inline void ShowProgressText(Progress* p, const std::string& what, bool now = false) {
  if (!ProgressDue(p, now)) return;
  p->shown = true;
  p->last = std::chrono::steady_clock::now();
  std::string text = std::string(p->tool) + ": " + what;
  const size_t width = text.size();
  if (width < p->width) text.append(p->width - width, ' ');
  p->width = width;
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
}

// The page the work is on, and the count when it is known (0 when not).
inline void ShowProgress(Progress* p, size_t page, size_t total) {
  if (!ProgressDue(p, true)) return;
  ShowProgressText(p, "page " + std::to_string(page) + (total ? " of " + std::to_string(total) : std::string()), true);
}

// Ends the progress line, so that the next message starts on its own.
inline void EndProgress(Progress* p) {
  if (p->shown) std::fprintf(stderr, "\n");
  p->shown = false;
  p->width = 0;
}

}  // namespace krttools
