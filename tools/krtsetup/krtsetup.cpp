// krtsetup: runs setup351's settings dialogs (or setup40's property
// sheets) on a printer as the spooler would, with a script of the user's
// steps (one step a line, as the headless dialog layer reads them), prints
// the message boxes and help calls the user met, and writes the resulting
// settings record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nt351/ui/setup351.h"
#include "platform/base/cleanup.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/quote.h"
#include "platform/base/say.h"
#include "platform/base/statefile.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/uiscript.h"
#include "settings/devmode.h"
#include "settings/nt40/qvdevmode40.h"
#include "settings/nt40/qvprop40.h"
#include "tools/common/driverload.h"
#include "tools/common/fileargument.h"
#include "tools/common/inputfile.h"
#include "tools/common/outputname.h"
#include "tools/common/printernames.h"
#include "tools/common/toolcli.h"

namespace {

const char* const* const kModels = krttools::kModelNames;

// Where the report of what the user met goes: standard output, or standard
// error when the record goes there (-o -).
FILE* g_report = stdout;

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: krtsetup [options] [--] [SCRIPT]\n"
               "Opens a settings dialog of setup351 (or setup40) on a printer and plays SCRIPT, the user's steps\n"
               "(one a line: click ID, pick ID INDEX|\"TEXT\", type ID \"TEXT\", answer yes|no|ok, ...;\n"
               "probe controls prints the dialog's controls); - is standard input, read too without SCRIPT\n"
               "when it is no terminal. The script plays the dialog to its end: one that runs out before\n"
               "the dialog ends (which is then cancelled) fails the run.\n"
               "  --document          DrvDocumentProperties with a prompt (the default)\n"
               "  --advanced          DrvAdvancedDocumentProperties (the option dialog)\n"
               "  --printer-dialog    PrinterProperties (the printer's own settings)\n"
               "  --printer NAME      printer (default \"%s\"); a model name (\"%s\" or\n"
               "                      \"%s\") is created on first use\n"
               "  --nt40              setup40's property sheets, on a printer with the NT 4.0 driver (a model\n"
               "                      name stands for its printer \"MODEL (NT4)\", made on first use); -o then\n"
               "                      writes an NT 4.0 record, with --printer-dialog the device settings (848 bytes)\n"
               "  --in FILE           the caller's settings record (1316 bytes, of the dialog's driver) to start from\n"
               "  -o FILE             write the resulting settings record (1316 bytes) to FILE; -o - to\n"
               "                      standard output, the report then going to standard error\n"
               "  --lang es|en        the user's language, or a locale of either; C or POSIX is English (default: the environment's)\n"
               "  --version           the package's version\n"
               "  --help              this text\n"
               "  --                  ends the options: a SCRIPT after it may start with -\n"
               "What the user met goes to standard output: dialogs, message boxes with the answer\n"
               "given, help opened, steps that could not be played, where the script ran out, and the\n"
               "result (OK, Cancel, done or failed). A step that cannot be played (no such control or\n"
               "item, a hidden or disabled one, an answer the box lacks) makes the exit status 2; a\n"
               "dialog cancelled is no failure. Standard error names where each job the dialogs sent\n"
               "(\"Execute\", counter clears) went. docs/krtsetup.md has the script's steps.\n"
               "Exit status: 0 done (OK, or the dialog cancelled), 1 a dialog that failed, a script that\n"
               "ran out before the dialog ended, a job the dialogs sent that failed (its port and the\n"
               "reason are named), a printer or settings DLL that cannot be had, a script or record that\n"
               "cannot be read, or a record or the report that cannot be written, 2 a wrong command line\n"
               "(no SCRIPT on a terminal too), an unknown printer, a script line or record in error, or\n"
               "a step that cannot be played. A report whose reader went away ends quietly, by SIGPIPE.\n",
               kModels[0], kModels[0], kModels[1]);
}

int UsageError(const std::string& what) { return krttools::UsageError("krtsetup", what); }

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

const char* AnswerName(INT_PTR r) {
  switch (r) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return "?";
  }
}

// "probe controls": the dialog's controls as the user sees them at that
// step, one a line: id, class, what is hidden or disabled, the text, a
// button's check, a list's items with the selected one marked; a
// property sheet's pages with their controls below them.
void ShowChildren(HWND parent, const std::string& indent) {
  std::vector<WCHAR> buf(1024);
  auto text = [&](HWND h) {
    buf[0] = 0;
    GetWindowTextW(h, buf.data(), static_cast<int>(buf.size()));
    return Escape(KrtWideToUtf8(buf.data()));
  };
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    const std::string cls = KrtWideToUtf8(KrtWindowClass(h));
    std::fprintf(g_report, "%s%d %s%s%s \"%s\"", indent.c_str(), GetDlgCtrlID(h), cls.c_str(),
                 IsWindowVisible(h) ? "" : " hidden", IsWindowEnabled(h) ? "" : " disabled", text(h).c_str());
    if (cls == "Button") {
      const LRESULT check = SendMessageW(h, BM_GETCHECK, 0, 0);
      if (check == BST_CHECKED) std::fprintf(g_report, " checked");
    } else if (cls == "ComboBox" || cls == "ListBox") {
      const bool combo = cls == "ComboBox";
      const LRESULT n = SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
      const LRESULT sel = SendMessageW(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
      for (LRESULT i = 0; i < n && i < 200; ++i) {
        buf[0] = 0;
        SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
        // A list box marks each selected item (several in a multiple-selection list).
        const bool selected = combo ? i == sel : SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
        std::fprintf(g_report, "%s%s\"%s\"", i ? ", " : " [", selected ? "*" : "",
                     Escape(KrtWideToUtf8(buf.data())).c_str());
      }
      if (n > 200) std::fprintf(g_report, ", ... %ld items", static_cast<long>(n));
      std::fprintf(g_report, n > 0 ? "]" : " []");
    } else if (const bool bar = cls == KrtWideToUtf8(TRACKBAR_CLASSW); bar || cls == KrtWideToUtf8(UPDOWN_CLASSW)) {
      std::fprintf(g_report, " at %ld", static_cast<long>(SendMessageW(h, bar ? TBM_GETPOS : UDM_GETPOS, 0, 0)));
    }
    std::fprintf(g_report, "\n");
    // A page of a sheet shows its controls while it is the page shown.
    if (cls != "ComboBox" && IsWindowVisible(h) && GetWindow(h, GW_CHILD) != nullptr) ShowChildren(h, indent + "  ");
  }
}

void ShowControls(HWND dlg) {
  std::vector<WCHAR> buf(1024);
  GetWindowTextW(dlg, buf.data(), static_cast<int>(buf.size()));
  std::fprintf(g_report, "controls of \"%s\":\n", Escape(KrtWideToUtf8(buf.data())).c_str());
  ShowChildren(dlg, "  ");
}

// What the run met, told in the report; and how it went for the exit
// status: the steps that could not be played, how the first dialog shown
// (the dialog or sheet asked for) ended, and where the script ran out
// before the dialogs ended ("" when it did not).
struct RunReport {
  size_t unplayed = 0;
  bool cancelled = false;
  std::string ranOut;
};

// The last step the script played, for where it ran out: all of them
// were played by then.
std::string AfterLastStep(const std::vector<KrtStep>& steps) {
  if (steps.empty()) return "before its first step";
  return "after step " + std::to_string(steps.size()) + " (line " + std::to_string(steps.back().line) + ")";
}

// jobFailed: a job the dialogs sent failed, and the dialog told the user
// with a message box the script could not foresee: a script error at a box
// is then the job's failure, told as such, not a step the script got wrong.
RunReport Report(const std::vector<KrtStep>& steps, bool jobFailed) {
  RunReport run;
  HWND first = nullptr;
  const KrtEvent* last = nullptr;  // the event before this one
  std::vector<std::pair<HWND, std::u16string>> shown;
  for (const KrtEvent& e : KrtUiEvents()) {
    if (e.kind == KrtEventKind::DialogShown && first == nullptr) first = e.hwnd;
    if (e.kind == KrtEventKind::DialogShown) shown.emplace_back(e.hwnd, e.text);
    if (e.kind == KrtEventKind::DialogEnded && e.hwnd == first && first != nullptr) run.cancelled = e.result == IDCANCEL;
    const bool atFailureBox = jobFailed && e.kind == KrtEventKind::ScriptError && last != nullptr &&
                              last->kind == KrtEventKind::MessageBox;
    if ((e.kind == KrtEventKind::StepIgnored || e.kind == KrtEventKind::ScriptError) && !atFailureBox) ++run.unplayed;
    switch (e.kind) {
      case KrtEventKind::DialogShown: std::fprintf(g_report, "dialog: %s\n", KrtWideToUtf8(e.text).c_str()); break;
      case KrtEventKind::MessageBox:
        std::fprintf(g_report, "message: %s: %s -> %s\n", KrtWideToUtf8(e.caption).c_str(),
                     Escape(KrtWideToUtf8(e.text)).c_str(), AnswerName(e.result));
        break;
      case KrtEventKind::Help:
        // A dialog that ends closes its help, opened or not: no help shown.
        if (e.flags == HELP_QUIT) break;
        std::fprintf(g_report, "help: %s command %u context %lld\n", KrtWideToUtf8(e.text).c_str(), e.flags,
                     static_cast<long long>(e.result));
        break;
      case KrtEventKind::StepIgnored: std::fprintf(g_report, "step ignored: %s\n", e.note.c_str()); break;
      case KrtEventKind::ScriptError: std::fprintf(g_report, "script error: %s\n", e.note.c_str()); break;
      case KrtEventKind::ScriptRanOut: {
        // Told once, where it happened: each dialog left open is then
        // cancelled in turn, which the result tells. A message box's
        // comes right after the box; a file dialog's names no window.
        if (!run.ranOut.empty()) break;
        std::string where = "at the " + e.note;
        if (last != nullptr && last->kind == KrtEventKind::MessageBox)
          where += " \"" + KrtWideToUtf8(last->caption) + "\"";
        for (const auto& [hwnd, caption] : shown)
          if (e.hwnd != nullptr && hwnd == e.hwnd) where = "in \"" + KrtWideToUtf8(caption) + "\"";
        run.ranOut = AfterLastStep(steps) + ", " + where;
        std::fprintf(g_report, "script ran out %s\n", run.ranOut.c_str());
        break;
      }
      default: break;
    }
    last = &e;
  }
  return run;
}

// The record into the file; "" when it was written whole, else the
// system's reason. A write-protected file is refused for every user, the
// administrator too, as krtprint refuses it for a job.
std::string WriteFile(const std::string& path, const void* data, size_t n) {
  struct stat st{};
  const bool there = ::stat(path.c_str(), &st) == 0;
  if (there && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return std::strerror(EACCES);
  if (!there) {
    if (const std::string fault = KrtPackagePartFault(path, nullptr); !fault.empty()) return fault;
  }
  // What is opened is looked at before anything of it is cut: a file the
  // package keeps, by whatever name, is left whole.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return std::strerror(errno);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::strerror(err);
  }
  if (const std::string fault = KrtPackagePartFault(path, &st); !fault.empty()) {
    ::close(fd);
    return fault;
  }
  if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    return std::strerror(err);
  }
  if (!KrtWriteAll(fd, data, n)) {
    const int err = errno;
    ::close(fd);
    return std::strerror(err);
  }
  return ::close(fd) == 0 ? "" : std::strerror(errno);
}

// The record to -o's file, or to standard output for "-"; "" when it was
// written whole, else what went wrong, named.
std::string WriteRecord(const std::string& output, const void* data, size_t n) {
  if (output != "-") {
    const std::string why = WriteFile(output, data, n);
    return why.empty() ? why : "cannot write \"" + output + "\": " + why;
  }
  if (KrtWriteAll(STDOUT_FILENO, data, n)) return "";
  return std::string("standard output: ") + std::strerror(errno) + ": the record was not delivered whole";
}

// The port of a printer the dialogs sent a job to.
std::string PortOf(const char* printer) {
  std::u16string name = KrtUtf8ToWide(printer);
  HANDLE p = nullptr;
  std::string port;
  if (OpenPrinterW(name.data(), &p, nullptr)) {
    port = krttools::PrinterPort(p);
    ClosePrinter(p);
  }
  return port;
}

// Where each job the dialogs sent went: the port of its printer, and the
// job's own file when the port gave it one; and each that failed, with the
// system's reason (the dialog itself says only "Printer setup error!").
void ReportSentJobs() {
  for (DWORD i = 0, n = KrtSpoolerFinishedJobs(); i < n; ++i) {
    KRT_FINISHED_JOB f{};
    if (!KrtSpoolerFinishedJob(i, &f)) continue;
    std::fprintf(stderr, "krtsetup: the job \"%s\" went to port %s of \"%s\"%s%s\n", f.docName,
                 PortOf(f.printer).c_str(), f.printer, f.outputFile[0] ? ": " : "", f.outputFile);
  }
  for (DWORD i = 0, n = KrtSpoolerFailedJobs(); i < n; ++i) {
    KRT_FAILED_JOB f{};
    if (!KrtSpoolerFailedJob(i, &f)) continue;
    std::fprintf(stderr, "krtsetup: the job \"%s\" to port %s of \"%s\" failed and was not delivered whole: %s\n",
                 f.docName, PortOf(f.printer).c_str(), f.printer, f.why);
  }
}

}  // namespace

int main(int argc, char** argv) {
  KrtSetProgramName("krtsetup");
  krttools::IgnoreBrokenPipe();
  // The printer dialog's panel jobs are spooled and sent while the script
  // plays: a signal that ends krtsetup then takes their spool files too.
  KrtInstallSignalCleanup();
  enum { Document, Advanced, PrinterDialog } what = Document;
  std::string printer = kModels[0], output, input;
  krttools::FileArgument scriptArg{"SCRIPT"};
  bool nt40 = false;
  for (int i = 1; i < argc; ++i) {
    std::string why;
    const krttools::ArgumentWord word = krttools::TakeFileArgument(&scriptArg, argv[i], &why);
    if (word == krttools::ArgumentWord::Wrong) return UsageError(why);
    if (word == krttools::ArgumentWord::Taken) continue;
    krttools::OptionWord o;
    if (!krttools::TakeOption(argc, argv, &i, {"--printer", "-o", "--lang", "--in"}, &o, &why)) return UsageError(why);
    const std::string& a = o.name;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::printf("%s", krttools::EnvironmentHelp());
      return krttools::FinishStdout("krtsetup") ? 0 : 1;
    } else if (a == "--version") {
      return krttools::PrintVersion("krtsetup");
    } else if (a == "--document") {
      what = Document;
    } else if (a == "--advanced") {
      what = Advanced;
    } else if (a == "--printer-dialog") {
      what = PrinterDialog;
    } else if (a == "--nt40") {
      nt40 = true;
    } else if (a == "--printer") {
      printer = o.value;
    } else if (a == "-o") {
      // -o media=A4 would write the record into a file of that name: the
      // dialog's steps choose the settings, and krtprint's --set changes them.
      if (const std::string set = krttools::SettingOfOutputName(o.value); !set.empty())
        return UsageError("-o " + KrtQuoted(o.value, "") + " is the settings record's file name; settings are chosen by "
                          "SCRIPT's steps, or given to krtprint with --set, e.g. " + set + "; -o ./" +
                          KrtQuoted(o.value, "") + " writes a file so named");
      output = o.value;
    } else if (a == "--in") {
      input = o.value;
    } else if (a == "--lang") {
      const std::string& lang = o.value;
      if (const std::string fault = krttools::LanguageFault("--lang", lang); !fault.empty()) return UsageError(fault);
      setenv("KRT_LANG", lang.c_str(), 1);
    } else {
      return UsageError("unknown option " + KrtQuoted(a));
    }
  }
  // The language from the environment is held to the rule --lang is.
  if (const char* lang = std::getenv("KRT_LANG"); lang != nullptr && *lang)
    if (const std::string fault = krttools::LanguageFault("KRT_LANG", lang); !fault.empty()) return UsageError(fault);

  // Steps piped in without SCRIPT are the script, as "-" names them; on a
  // terminal the user is asked for one, as krtprint asks for its document.
  if (!krttools::TakeStandardInputUnlessTerminal(&scriptArg))
    return UsageError("no SCRIPT: name a script of the user's steps, or - for standard input");
  const std::string script = scriptArg.name;
  // The record is never written over the script being played, nor through
  // a link onto it: the user's steps would be lost for a settings record.
  if (!output.empty() && krttools::SameFile(output, script))
    return UsageError("-o " + output + " is the script being played; give another output file");
  // "-o -" writes the record to standard output, and the report goes to
  // standard error; a terminal would get the record's bytes.
  if (output == "-" && ::isatty(STDOUT_FILENO))
    return UsageError("-o - would write the record's bytes to the terminal; redirect standard output to a file or a "
                      "pipe");
  if (output == "-") g_report = stderr;

  // Both files are read whole first: one that cannot be read (missing, a
  // folder) is named with the system's reason, never taken as empty, and
  // ends the run as any input that cannot be read (exit status 1).
  std::vector<KrtStep> steps;
  {
    std::string text, error;
    if (!krttools::ReadInputArgument(script, &text, &error)) {
      std::fprintf(stderr, "krtsetup: %s\n", error.c_str());
      return 1;
    }
    if (!KrtParseScript(text, &steps, &error)) {
      std::fprintf(stderr, "krtsetup: %s: %s\n", krttools::InputName(script).c_str(), error.c_str());
      return 2;
    }
  }
  QVDEVMODE351 in{};
  if (!input.empty()) {
    std::string bytes, error;
    if (!krttools::ReadInputFile(input, &bytes, &error)) {
      std::fprintf(stderr, "krtsetup: %s\n", error.c_str());
      return 1;
    }
    if (bytes.size() != sizeof in) {
      std::fprintf(stderr, "krtsetup: %s: a settings record has %zu bytes, not %zu\n", input.c_str(), sizeof in,
                   bytes.size());
      return 2;
    }
    std::memcpy(&in, bytes.data(), sizeof in);
    // The entry points drop a caller's record they cannot take (another
    // generation's, or none of the driver's version) unsaid, and the dialog
    // would open on the printer's own settings: it is refused here, named.
    const bool is351 = QVIsCurrentDevmode(&in.dm) != FALSE, is40 = QVIsCurrentDevmode40(&in.dm) != FALSE;
    if (nt40 ? !is40 : !is351) {
      const char* why = nt40 ? (is351 ? "is a settings record of the NT 3.51 driver, which krtsetup opens without --nt40"
                                      : "is not a settings record of the NT 4.0 driver's version")
                             : (is40 ? "is a settings record of the NT 4.0 driver, which krtsetup --nt40 opens"
                                     : "is not a settings record of the NT 3.51 driver's version");
      std::fprintf(stderr, "krtsetup: --in %s %s\n", input.c_str(), why);
      return 2;
    }
  }

  if (nt40) printer = krttools::Nt40PrinterName(printer);
  HANDLE h = nullptr;
  if (const int rc = krttools::OpenModelPrinter("krtsetup", printer, nt40, &h); rc != 0) return rc;
  // Each settings DLL opens only on a printer of its own driver: setup351
  // on an NT 4.0 printer would store NT 3.51 settings into it, and setup40
  // the other way round.
  const DWORD version = nt40 ? KRT_DRIVER_VERSION_NT40 : KRT_DRIVER_VERSION_NT351;
  if (krttools::PrinterModel(h, version) == 0) {
    const int rc = krttools::RefuseOtherPrinter("krtsetup", printer, h, version,
                                                nt40 ? "whose dialogs krtsetup opens without --nt40"
                                                     : "whose sheets krtsetup --nt40 opens");
    ClosePrinter(h);
    return rc;
  }
  std::u16string device = KrtUtf8ToWide(printer);
  const char* const dllName = nt40 ? "setup40.dll" : "setup351.dll";
  HMODULE dll = LoadLibraryA(dllName);
  auto sym = [&](const char* n) { return dll ? reinterpret_cast<void*>(GetProcAddress(dll, n)) : nullptr; };
  auto init = reinterpret_cast<decltype(&DllInitialize)>(sym("DllInitialize"));
  auto docProps = reinterpret_cast<decltype(&DrvDocumentProperties)>(sym("DrvDocumentProperties"));
  auto advProps = reinterpret_cast<decltype(&DrvAdvancedDocumentProperties)>(sym("DrvAdvancedDocumentProperties"));
  auto printerProps = reinterpret_cast<decltype(&PrinterProperties)>(sym("PrinterProperties"));
  if (!init || !docProps || !advProps || !printerProps) {
    std::fprintf(stderr, "krtsetup: %s\n", krttools::DriverLoadFailure(dllName, GetLastError()).c_str());
    ClosePrinter(h);
    return 1;
  }
  init(dll, QV_DLL_PROCESS_ATTACH, nullptr);

  KrtRegisterProbe("controls", ShowControls);
  KrtSetScript(steps);
  // The jobs the dialogs send (the printer-setting dialog's panel job,
  // counter clears) are told when the run ends, as krtprint tells its own.
  KrtSpoolerForgetFinishedJobs();
  QVDEVMODE351 out{};
  std::vector<BYTE> property;  // setup40's device settings after its printer dialog
  LONG result = 0;
  switch (what) {
    case Document:
      result = docProps(nullptr, h, device.data(), &out.dm, input.empty() ? nullptr : &in.dm,
                        QV_DM_PROMPT | QV_DM_COPY);
      break;
    case Advanced: {
      if (input.empty() && docProps(nullptr, h, device.data(), &in.dm, nullptr, QV_DM_COPY) != IDOK) {
        std::fprintf(stderr, "krtsetup: the printer's settings cannot be read\n");
        result = -1;
        break;
      }
      result = advProps(nullptr, h, device.data(), &out.dm, &in.dm);
      break;
    }
    case PrinterDialog: {
      result = printerProps(nullptr, h) ? 1 : 0;
      if (nt40) {
        std::u16string name(QV40_REG_PROPERTY);
        DWORD type = 0, needed = 0;
        if (GetPrinterDataW(h, name.data(), &type, nullptr, 0, &needed) == ERROR_MORE_DATA) {
          property.resize(needed);
          if (GetPrinterDataW(h, name.data(), &type, property.data(), needed, &needed) != ERROR_SUCCESS)
            property.clear();
        }
        break;
      }
      std::u16string name(QV_REG_DEVMODE);
      DWORD type = 0, needed = 0;
      if (GetPrinterDataW(h, name.data(), &type, reinterpret_cast<LPBYTE>(&out), sizeof out, &needed) !=
              ERROR_SUCCESS ||
          needed != sizeof out)
        std::memset(&out, 0, sizeof out);
      break;
    }
  }
  const bool jobFailed = KrtSpoolerFailedJobs() != 0;
  const RunReport run = Report(steps, jobFailed);
  // The entry points answer FALSE both for a sheet the user cancelled and
  // for one that failed, and setup351's printer properties TRUE for a dialog
  // cancelled too: the dialog's own end tells them apart.
  const bool succeeded = what == PrinterDialog ? result != 0 && !run.cancelled
                         : what == Advanced && nt40 ? result > 0
                                                    : result == IDOK;
  const bool cancelled = !succeeded && result >= 0 && (result == IDCANCEL || run.cancelled);
  const char* meaning = succeeded ? (what == PrinterDialog ? "done" : "OK") : cancelled ? "Cancel" : "failed";
  std::fprintf(g_report, "result: %ld (%s)\n", static_cast<long>(result), meaning);
  ReportSentJobs();
  // A job the dialogs sent that failed is lost work: the run fails.
  int rc = (succeeded || cancelled) && !jobFailed ? 0 : 1;
  const char* const reported = g_report == stdout ? "on standard output" : "above";
  if (run.unplayed) {
    std::fprintf(stderr, "krtsetup: %zu step(s) of %s could not be played (named %s)\n", run.unplayed,
                 krttools::InputName(script).c_str(), reported);
    rc = 2;
  }
  // A script that ends before the dialogs do leaves them to be cancelled
  // for the user, which is not what the user asked: the run fails, and
  // nothing is written.
  if (!run.ranOut.empty()) {
    std::fprintf(stderr, "krtsetup: the steps of %s ran out %s, before the dialog ended\n",
                 krttools::InputName(script).c_str(), run.ranOut.c_str());
    if (rc == 0) rc = 1;
  }
  const std::string to = output == "-" ? std::string("standard output") : "\"" + output + "\"";
  const bool handedBack = nt40 && what == PrinterDialog ? !property.empty() : out.dm.dmSize != 0;
  if (rc == 0 && output.empty() && succeeded && what != PrinterDialog) {
    // The printer dialog stores what it set; a document dialog's choice
    // lives only in the record it hands back.
    std::fprintf(stderr, "krtsetup: the settings chosen are not kept: -o FILE writes their record\n");
  } else if (rc == 0 && !output.empty() && cancelled && !handedBack) {
    // A sheet cancelled hands back no record: nothing to write, and no failure.
    std::fprintf(stderr, "krtsetup: cancelled: no settings record written to %s\n", to.c_str());
  } else if (rc == 0 && !output.empty() && !handedBack) {
    std::fprintf(stderr, "krtsetup: no %s to write\n",
                 nt40 && what == PrinterDialog ? "device settings" : "settings record");
    rc = 1;
  } else if (rc == 0 && !output.empty()) {
    const bool device = nt40 && what == PrinterDialog;
    const std::string why = WriteRecord(output, device ? static_cast<const void*>(property.data()) : &out,
                                        device ? property.size() : sizeof out);
    if (!why.empty()) {
      std::fprintf(stderr, "krtsetup: %s\n", why.c_str());
      rc = 1;
    }
  }
  // The report is what the run tells: one that cannot be written whole
  // (a full disk) fails the run; one whose reader went away ends it.
  if (!krttools::FinishStdout("krtsetup") && rc == 0) rc = 1;
  KrtUiReset();
  FreeLibrary(dll);
  ClosePrinter(h);
  return rc;
}
