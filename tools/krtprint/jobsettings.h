// What krtprint's roads share of a job's settings: the model a printer is
// made for, and the numbers and short paper names of --set.
#pragma once
#include <string>

#include "platform/base/wintypes.h"
#include "settings/stamp.h"

namespace krtprint {

// A --set FIELD=VALUE split at its first '='; false with the message for
// one without.
bool SplitSetting(const std::string& setting, std::string* field, std::string* value, std::string* error);
// The message for a value the field cannot take, and for a field there is
// not; each quotes what the user gave as KrtQuoted does.
std::string BadValueText(const std::string& field, const std::string& value);
std::string UnknownSettingText(const std::string& field);

// A decimal number within lo..hi, the whole string; false otherwise.
bool ParseInt(const std::string& s, long lo, long hi, long* v);
// copies=V for a model that prints 1 to max copies: true with the count;
// false with a message, naming the range for a count outside it (the driver
// would print one copy of it, unsaid).
bool ParseCopies(const std::string& v, const std::string& modelName, long max, long* n, std::string* error);
// The paper id of a short name --set paper= takes (A4, LT, ...), in any
// case; 0 for none.
int PaperIdByName(const std::string& name);
// The settings record the file --devmode names ("-": standard input), for a printer of the model
// on one driver generation's road (nt40: the NT 4.0 driver's): 0 with its
// bytes, a whole current record of that generation holding the model's
// name; else, with none, the exit status once said on stderr why the file
// gives none: 1 for a file that cannot be read, as any input, 2 for one
// that is no such record (another size, the other generation's record,
// another version, another model's).
int ReadJobRecord(const std::string& path, bool nt40, const char* model, std::string* bytes);
// A watermark field of --set (watermark, watermark-first, -text, -bitmap,
// -font, -size, -angle, -density, -position, -offset, -layer) on the
// record: *on and *first get 1 or 0 when the field sets them (a text or a
// bitmap turns the watermark on), *source is set when the field names a new
// text or bitmap (a bitmap by its absolute path). False with a message for
// a bad field or value.
bool ApplyWatermarkField(QVSTAMPREC* st, const std::string& f, const std::string& v, int* on, int* first,
                         bool* source, std::string* error);
// The exit status of a --set the job's settings refused: 1 for a
// watermark-bitmap whose file cannot be read, as any input that cannot be
// read, else 2 (a value in error).
int SettingFailureStatus(const std::string& setting);
// Why a watermark bitmap file cannot print, tried as the settings' BMP
// reader takes it; "" when it can. The drivers leave out, unsaid, a bitmap
// they cannot read.
std::string WatermarkBitmapFault(const std::string& path);
// Says on stderr that the job's watermark bitmap (the record's path) cannot
// be read and the job prints without it; false when it can be read.
bool ReportUnreadableWatermark(const char* path, size_t size);
// An overlay= value: off, print:N (a form printed on every page),
// create-file:N (the page created into form N's file), create-file (the
// page created into a new form) or create-printer.
struct OverlayChoice {
  bool on = false;
  int kind = 0;      // 1 print, 2 create
  int fileKind = 0;  // creation: 0 into the form's file, 1 into the printer
  long form = 0;     // the forms service's number (0 for create-printer and a new form)
};
// False for any other value.
bool ParseOverlay(const std::string& v, OverlayChoice* out);
// What is said of a service that cannot be loaded, and the start of what
// is said of a form it does not hold ("... 9", NoFormText).
extern const char* const kNoFormServiceText;
extern const char* const kNoFormLead;
std::string NoFormText(long form);
// Why the printer's forms service cannot give form `form`: it cannot be
// loaded, or it does not list the form; "" when it lists it. The NT 4.0
// driver's service is found where that driver finds it.
std::string FormListFault(HANDLE printer, long form, bool nt40);
// Why the file the service gave for form `form` cannot be printed
// (KrtFormFileFault: it cannot be read, is no regular file, or its bytes
// are no form's); "" when it can (or no file was given: the printer holds
// the form).
std::string FormFileFault(long form, const char* path);
// Why a form cannot be created into the file the service gave for form
// `form` by a driver that creates it only as a regular file: something
// else (a link, a pipe, a folder) lies there; "" when it can.
std::string FormTargetFault(long form, const char* path);

}  // namespace krtprint
