#include "tools/krtprint/jobsettings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/lasterror.h"
#include "platform/spooler/spooler.h"
#include "tools/common/inputfile.h"

namespace krtprint {

const char* const kModelNames[2] = {"ZARVO KRT-4100 Advanced", "ZARVO KRT-T2200 Advanced"};

bool ParseInt(const std::string& s, long lo, long hi, long* v) {
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || !end || *end || x < lo || x > hi) return false;
  *v = x;
  return true;
}

int PaperIdByName(const std::string& name) {
  static const struct {
    const char* name;
    int id;
  } kPaperNames[] = {{"LT", 1}, {"LETTER", 1}, {"LG", 5}, {"LEGAL", 5}, {"EX", 7}, {"A3", 8},
                     {"A4", 9}, {"A5", 11}, {"B4", 12}, {"B5", 13}};
  for (const auto& p : kPaperNames)
    if (name == p.name) return p.id;
  return 0;
}

bool ReadRecordFile(const std::string& path, size_t size, std::string* bytes) {
  std::string error;
  if (!krttools::ReadInputFile(path, bytes, &error)) {
    std::fprintf(stderr, "krtprint: %s\n", error.c_str());
  } else if (bytes->size() != size) {
    RefuseRecord(path, ("is not a settings record of " + std::to_string(size) + " bytes").c_str());
  } else {
    return true;
  }
  bytes->clear();
  return false;
}

void RefuseRecord(const std::string& path, const char* why) {
  std::fprintf(stderr, "krtprint: --devmode %s %s\n", path.c_str(), why);
}

bool HoldsModelName(const char16_t* field, const char* model) {
  const std::u16string name(model, model + std::char_traits<char>::length(model));
  return std::u16string(field, field + 32).substr(0, name.size() + 1) == name + u'\0';
}

std::string SpoolerCause() {
  const DWORD err = GetLastError();
  const char* text = KrtSpoolerLastFailure();
  if (text && *text) return text;
  return "error " + std::to_string(err);
}

}  // namespace krtprint
