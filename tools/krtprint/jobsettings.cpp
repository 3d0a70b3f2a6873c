/*
 * Checks what the user gave krtprint as settings, a settings record or a form number, and words
 * the reason when one cannot be used. The parsers return false for a refusal, while the functions
 * named for a fault return the reason itself, so there an empty string means success. A watermark
 * bitmap passes from ApplyWatermarkField through WatermarkSource, which makes its path absolute,
 * to WatermarkBitmapFault, which loads it. After a refusal, SettingFailureStatus repeats the split
 * and source steps to choose the exit status. No variable state is kept here between calls;
 * results go out through the pointers the caller passes.
 */
#include "tools/krtprint/jobsettings.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nt351/render/core/overlay.h"
#include "platform/base/codepage.h"
#include "platform/base/formfile.h"
#include "platform/base/globalmem.h"
#include "platform/base/lasterror.h"
#include "platform/base/quote.h"
#include "platform/spooler/spooler.h"
#include "settings/bmpfile.h"
#include "settings/devmode.h"
#include "settings/formsinfo.h"
#include "settings/nt40/qvforms40.h"
#include "tools/common/inputfile.h"

namespace krtprint {

// Later equals signs stay in the value, so watermark-text=a=b gives the field watermark-text and
// the value a=b. An empty field name passes here and is left for the caller to refuse as unknown.
// Without an equals sign, field and value are left untouched.
bool SplitSetting(const std::string& setting, std::string* field, std::string* value, std::string* error) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    *error = "--set wants FIELD=VALUE, not " + KrtQuoted(setting);
    return false;
  }
  *field = setting.substr(0, eq);
  *value = setting.substr(eq + 1);
  return true;
}

std::string BadValueText(const std::string& field, const std::string& value) {
  return "bad value " + KrtQuoted(value) + " for " + field + " (krtprint --help lists the values)";
}

std::string UnknownSettingText(const std::string& field) {
  return "unknown setting " + KrtQuoted(field) + " (krtprint --help lists the settings)";
}

bool ParseInt(const std::string& s, long lo, long hi, long* v) {
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  // An empty string is tested by itself because strtol stops at once on its terminator, which
  // would look like a whole number read. For 12x the end pointer rests on x, so it is refused. The
  // result is written only on success.
  if (s.empty() || !end || *end || x < lo || x > hi) return false;
  *v = x;
  return true;
}

bool ParseCopies(const std::string& v, const std::string& modelName, long max, long* n, std::string* error) {
  long asked = 0;
  // The wide range lets any ordinary number through, so that copies=0 or copies=-3 reaches the
  // test below and gets the message naming the model's range, while copies=two is a bad value.
  if (!ParseInt(v, -0x7FFFFFFFL, 0x7FFFFFFFL, &asked)) {
    *error = BadValueText("copies", v);
    return false;
  }
  if (asked < 1 || asked > max) {
    *error = "copies=" + std::to_string(asked) + ": the " + modelName + " prints 1 to " + std::to_string(max) + " copies";
    return false;
  }
  *n = asked;
  return true;
}

// Several names may share an id, as LT and LETTER do. No paper in the table has id 0, so the
// caller can take 0 as the sign to try the text as a numeric id.
int PaperIdByName(const std::string& name) {
  static const struct {
    const char* name;
    int id;
  } kPaperNames[] = {{"LT", 1}, {"LETTER", 1}, {"LG", 5}, {"LEGAL", 5}, {"EX", 7}, {"A3", 8},
                     {"A4", 9}, {"A5", 11}, {"B4", 12}, {"B5", 13}};
  // The names are the papers' own whichever case they are typed in.
  for (const auto& p : kPaperNames)
    if (::strcasecmp(name.c_str(), p.name) == 0) return p.id;
  return 0;
}

namespace {

// Names on stderr why the record of that file is refused.
void RefuseRecord(const std::string& path, const char* why) {
  std::fprintf(stderr, "krtprint: --devmode %s %s\n", path == "-" ? "- (standard input)" : path.c_str(), why);
}

// Whether the bytes of a settings record file are a current record of the
// NT 3.51 driver, or of the NT 4.0 driver (the two share a size).
bool IsRecord351(const std::string& bytes) {
  // The bytes are copied into a real record because a string's buffer need not be aligned for the
  // structure. The size test must come before the copy, which reads the full size of the record.
  QVDEVMODE351 dm;
  if (bytes.size() != sizeof dm) return false;
  std::memcpy(&dm, bytes.data(), sizeof dm);
  return QVIsCurrentDevmode(&dm.dm) != FALSE;
}

bool IsRecord40(const std::string& bytes) {
  QVDEVMODE40 dm;
  if (bytes.size() != sizeof dm) return false;
  std::memcpy(&dm, bytes.data(), sizeof dm);
  return QVIsCurrentDevmode40(&dm.dm) != FALSE;
}

// Whether a record's 32-character model-name field holds the model's name.
bool HoldsModelName(const char16_t* field, const char* model) {
  const std::u16string name = KrtUtf8ToWide(model);
  return std::u16string(field, field + 32).substr(0, name.size() + 1) == name + u'\0';
}

}  // namespace

int ReadJobRecord(const std::string& path, bool nt40, const char* model, std::string* bytes) {
  // One size test serves both roads only while this holds; were the sizes to differ, a record of
  // the other generation would be refused for its size and never reach the message naming its
  // road.
  static_assert(sizeof(QVDEVMODE351) == sizeof(QVDEVMODE40), "both generations' records share a size");
  std::string error, wrong;
  if (!krttools::ReadInputArgument(path, bytes, &error)) {
    std::fprintf(stderr, "krtprint: --devmode %s\n", error.c_str());
    bytes->clear();
    return 1;
  }
  // The order decides the message: size first, then the other generation, then this one's version,
  // and the model name last, since its offset means something only in a record of the right
  // generation.
  if (bytes->size() != sizeof(QVDEVMODE351)) {
    wrong = "is not a settings record of " + std::to_string(sizeof(QVDEVMODE351)) + " bytes";
  } else if (nt40 ? IsRecord351(*bytes) : IsRecord40(*bytes)) {
    wrong = nt40 ? "is a settings record of the NT 3.51 driver, which the rendr351 and win95 roads print with"
                 : "is a settings record of the NT 4.0 driver, which --road nt40 prints with";
  } else if (!(nt40 ? IsRecord40(*bytes) : IsRecord351(*bytes))) {
    wrong = nt40 ? "is not a settings record of the NT 4.0 driver's version"
                 : "is not a settings record of this driver's version";
  } else {
    char16_t name[32];
    const size_t at = nt40 ? offsetof(QVDEVMODE40, modelName) : offsetof(QVDEVMODE351, szModelName);
    std::memcpy(name, bytes->data() + at, sizeof name);
    if (!HoldsModelName(name, model)) wrong = "holds the settings of another model";
  }
  if (wrong.empty()) return 0;
  RefuseRecord(path, wrong.c_str());
  // The caller's buffer is emptied so that a refused record cannot be taken for a good one.
  bytes->clear();
  return 2;
}

namespace {

// Why the watermark bitmap's file cannot be read at all, the system's
// reason; "" when it opens as a file.
std::string WatermarkBitmapUnreadable(const std::string& path) {
  // Not blocking: a pipe named here has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st{};
  // The error number is kept before close, which may change it.
  const int statError = ::fstat(fd, &st) != 0 ? errno : 0;
  ::close(fd);
  if (statError != 0) return std::strerror(statError);
  // A folder opens for reading without an error, so it has to be caught here, with the reason the
  // system gives for reading one.
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a file";
  return "";
}

// The record's text of watermark-text or watermark-bitmap: a bitmap by its
// absolute path, which names the file wherever the job is printed from.
// False with a message for one the record cannot hold.
bool WatermarkSource(const std::string& f, const std::string& v, std::string* text, std::string* error) {
  const bool bitmap = f == "watermark-bitmap";
  *text = bitmap && !v.empty() ? std::filesystem::absolute(v).string() : v;
  // The limit leaves one byte of the record's field for the terminating zero. A zero inside the
  // text is refused because the record's text would end there. An empty bitmap value is not made
  // absolute, so it arrives here still empty.
  if (text->empty() || text->size() >= QV_STAMP_SOURCE_SIZE || text->find('\0') != std::string::npos) {
    *error = f + " wants 1 to " + std::to_string(QV_STAMP_SOURCE_SIZE - 1) + " bytes" + (bitmap ? " of path" : "");
    return false;
  }
  return true;
}

}  // namespace

// Works out the cause again from the setting's text, since the refusal itself gave only a message.
// A bitmap that cannot be opened or is no regular file gives 1; one that opens but is no printable
// BMP gives 2, like any other bad value.
int SettingFailureStatus(const std::string& setting) {
  std::string f, v, text, error;
  if (!SplitSetting(setting, &f, &v, &error) || f != "watermark-bitmap" || !WatermarkSource(f, v, &text, &error))
    return 2;
  return WatermarkBitmapUnreadable(text).empty() ? 2 : 1;
}

// A job asking for a watermark bitmap must not print without it unsaid,
// as the drivers leave out one they cannot read.
std::string WatermarkBitmapFault(const std::string& path) {
  // Tried first so that a missing or forbidden file is reported with the system's reason rather
  // than as a bad BMP.
  if (std::string why = WatermarkBitmapUnreadable(path); !why.empty()) return why;
  QVFILEVIEW view{};
  LPVOID info = nullptr, pixels = nullptr;
  const char* why = nullptr;
  const bool loaded = QVBitmapLoad(path.c_str(), &view);
  const bool ok = loaded && QVBitmapConvertWhy(&view, &info, &pixels, &why);
  // Both blocks are released whether or not the conversion succeeded, as only the verdict is
  // wanted here. The null starting values show which were made.
  if (info != nullptr) GlobalFree(info);
  if (pixels != nullptr) GlobalFree(pixels);
  QVBitmapFree(&view);
  if (ok) return "";
  return std::string("not a BMP file a watermark can print") + (why != nullptr ? ": " + std::string(why) : "");
}

bool ReportUnreadableWatermark(const char* path, size_t size) {
  // The record's path is a fixed-size field that may fill it without a terminator, so the length
  // is bounded by the field.
  const std::string file(path, strnlen(path, size));
  const std::string fault = file.empty() ? "no file named" : WatermarkBitmapFault(file);
  if (fault.empty()) return false;
  std::fprintf(stderr, "krtprint: the watermark bitmap \"%s\" cannot be read (%s); printing without the watermark\n",
               file.c_str(), fault.c_str());
  return true;
}

// Each value is checked in full before the record is changed, so a refused setting leaves it as it
// was. The on, first and source outputs are written only by the fields that concern them; the
// caller must give them starting values that mean unset.
bool ApplyWatermarkField(QVSTAMPREC* st, const std::string& f, const std::string& v, int* on, int* first,
                         bool* source, std::string* error) {
  long n = 0, m = 0;
  auto bad = [&]() {
    *error = BadValueText(f, v);
    return false;
  };
  auto onOff = [&](int* field) {
    if (v != "on" && v != "off") return bad();
    *field = v == "on" ? 1 : 0;
    return true;
  };
  if (f == "watermark") return onOff(on);
  if (f == "watermark-first") return onOff(first);
  if (f == "watermark-text" || f == "watermark-bitmap") {
    const bool bitmap = f == "watermark-bitmap";
    std::string text;
    if (!WatermarkSource(f, v, &text, error)) return false;
    if (bitmap) {
      const std::string fault = WatermarkBitmapFault(text);
      if (!fault.empty()) {
        *error = f + ": " + v + ": " + fault;
        return false;
      }
    }
    // The copy below brings no terminator, so clearing the field supplies it and also removes the
    // tail of a longer earlier text.
    std::memset(st->source, 0, sizeof st->source);
    std::memcpy(st->source, text.data(), text.size());
    st->kind = bitmap ? QVSTAMP_KIND_BITMAP : QVSTAMP_KIND_TEXT;
    *on = 1;
    *source = true;
    return true;
  }
  if (f == "watermark-font") {
    if (!ParseInt(v, 1, 0xFFFF, &n)) return bad();
    st->fontId = static_cast<WORD>(n);
  } else if (f == "watermark-size") {
    if (!ParseInt(v, 0, 100, &n)) return bad();
    st->size = static_cast<SHORT>(n);
  } else if (f == "watermark-angle") {
    if (!ParseInt(v, -180, 180, &n)) return bad();
    st->angle = static_cast<SHORT>(n);
  } else if (f == "watermark-density") {
    if (!ParseInt(v, 0, 100, &n)) return bad();
    st->density = static_cast<WORD>(n);
  } else if (f == "watermark-position") {
    // The index is the value stored in the record, so the order of the names matters: top-right is
    // stored as 2. An index of 5 means no name matched.
    static const char* const kPositions[] = {"centre", "top-left", "top-right", "bottom-left", "bottom-right"};
    WORD p = 0;
    while (p < 5 && v != kPositions[p]) ++p;
    if (p == 5) return bad();
    st->position = p;
  } else if (f == "watermark-offset") {
    // For 10,-5 the comma is at 2, giving 10 across and -5 down the pair. With a second comma, as
    // in 1,2,3, the rest is 2,3 and ParseInt refuses it. Both numbers are read before either is
    // stored.
    const size_t comma = v.find(',');
    if (comma == std::string::npos || !ParseInt(v.substr(0, comma), -50, 50, &n) ||
        !ParseInt(v.substr(comma + 1), -50, 50, &m))
      return bad();
    st->offsetX = static_cast<SHORT>(n);
    st->offsetY = static_cast<SHORT>(m);
  } else if (f == "watermark-layer") {
    if (v != "behind" && v != "front") return bad();
    st->layer = v == "behind" ? QVSTAMP_LAYER_BACK : 0;
  } else {
    *error = UnknownSettingText(f);
    return false;
  }
  return true;
}

bool ParseOverlay(const std::string& v, OverlayChoice* out) {
  const size_t colon = v.find(':');
  // Without a colon the whole value becomes the word and the number stays empty. The test for a
  // missing colon is needed because adding 1 to npos wraps to 0 and would take the whole value as
  // the number.
  const std::string what = v.substr(0, colon), number = colon == std::string::npos ? "" : v.substr(colon + 1);
  long n = 0;
  *out = OverlayChoice{};
  if (v == "off") return true;
  if (v == "create-printer") {
    *out = OverlayChoice{true, 2, 1, 0};
    return true;
  }
  if (v == "create-file") {
    *out = OverlayChoice{true, 2, 0, 0};
    return true;
  }
  // Bare create-file was accepted above, but print alone has an empty number and is refused here.
  // print:9 gives kind 1 with form 9, and create-file:9 gives kind 2 with form 9. On refusal the
  // choice is left as off.
  if ((what != "print" && what != "create-file") || !ParseInt(number, 1, 0x7FFFFFFF, &n)) return false;
  *out = OverlayChoice{true, what == "print" ? 1 : 2, 0, n};
  return true;
}

const char* const kNoFormServiceText = "the forms service cannot be loaded from the driver directory";
const char* const kNoFormLead = "the forms service holds no form ";

std::string NoFormText(long form) { return kNoFormLead + std::to_string(form); }

std::string FormListFault(HANDLE h, long form, bool nt40) {
  if (!QVCallDriverFormService(h)) return kNoFormServiceText;
  // A count of zero or less skips the listing and ends in the same answer as a form that is not
  // listed. The count also sizes both buffers, so no negative number may reach the vectors.
  const INT count = nt40 ? QVCallGetFormListNum40(h) : QVCallGetFormListNum(h);
  if (count > 0) {
    std::vector<LONG> ids(static_cast<size_t>(count));
    std::vector<char> names(static_cast<size_t>(count) * QV_FORM_LIST_NAME);
    DWORD filled = 0;
    if (nt40 ? QVCallGetFormList40(h, nullptr, 0, count - 1, &filled, ids.data(), names.data())
             : QVCallGetFormList(h, nullptr, 0, count - 1, 0, &filled, ids.data(), names.data()))
      for (DWORD k = 0; k < filled && k < ids.size(); ++k)
        if (ids[k] == form) return "";
  }
  return NoFormText(form);
}

std::string FormFileFault(long form, const char* path) {
  if (path == nullptr || path[0] == '\0') return "";
  // The file's type is found first because the check of its contents is told whether it is a
  // QV_FORM_GVY form.
  const std::string why = KrtFormFileFault(path, CheckFormType(path) == QV_FORM_GVY);
  return why.empty() ? "" : "the file of form " + std::to_string(form) + ", " + path + ", " + why;
}

std::string FormTargetFault(long form, const char* path) {
  // The helper's answer is the kind of thing found at the path, worded to follow "is" in the
  // message. A null or empty path skips the check and counts as no fault.
  const std::string kind = path != nullptr && path[0] != '\0' ? KrtFormTargetFault(path) : "";
  if (kind.empty()) return "";
  return "the file to create form " + std::to_string(form) + " into, " + path + ", is " + kind;
}

}  // namespace krtprint
