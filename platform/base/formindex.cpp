#include "platform/base/formindex.h"

#include <cerrno>
#include <cstdlib>

#include "platform/base/paths.h"
#include "platform/base/statefile.h"

namespace {

// The index is the service's own file: read only as a plain file of a
// sane size, never through a link.
constexpr size_t kIndexMax = 1u << 20;
constexpr size_t kLineMax = 1023;
constexpr size_t kFieldCount = 9;

// One line of the index as a form, or false when it is not a line of ours.
bool ParseLine(std::string line, KrtFormEntry* fm) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLineMax || line.find('\0') != std::string::npos) return false;
  std::vector<std::string> fields;
  std::string cur;
  for (const char* p = line.c_str();; ++p) {
    if (*p == '\t' || *p == 0) {
      fields.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur.push_back(*p);
    }
  }
  if (fields.size() != kFieldCount || fields[1].size() != 1) return false;
  fm->id = static_cast<LONG>(std::strtol(fields[0].c_str(), nullptr, 10));
  fm->kind = fields[1][0];
  fm->number = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
  fm->paper = static_cast<WORD>(std::strtoul(fields[3].c_str(), nullptr, 10));
  fm->orientation = static_cast<WORD>(std::strtoul(fields[4].c_str(), nullptr, 10));
  fm->dpi = static_cast<WORD>(std::strtoul(fields[5].c_str(), nullptr, 10));
  fm->level = static_cast<WORD>(std::strtoul(fields[6].c_str(), nullptr, 10));
  fm->name = fields[7];
  fm->file = fields[8];
  if (fm->id == 0 || (fm->kind != KRT_FORM_KIND_FILE && fm->kind != KRT_FORM_KIND_DEVICE)) return false;
  return fm->kind != KRT_FORM_KIND_FILE || (!fm->file.empty() && fm->file.find('/') == std::string::npos);
}

}  // namespace

std::string KrtFormIndexDir() { return KrtStateDir("formsvc"); }
std::string KrtFormIndexPath() { return KrtFormIndexDir() + "/forms.idx"; }

// An index that cannot be read is kept as it is for whoever mends it, and
// named, since a caller of the service sees only an empty list or a
// refused change.
bool KrtLoadFormIndex(std::vector<KrtFormEntry>* forms) {
  forms->clear();
  const std::string path = KrtFormIndexPath();
  std::vector<BYTE> bytes;
  int err = 0;
  std::string why;
  if (!KrtReadStateFile(path, kIndexMax, &bytes, &err)) {
    if (err == ENOENT) return true;
    why = KrtStateReadFailureText(path, err, kIndexMax);
  } else {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
      size_t end = at;
      while (end < bytes.size() && text[end] != '\n') ++end;
      KrtFormEntry fm;
      if (ParseLine(std::string(text + at, end - at), &fm)) forms->push_back(fm);
      at = end + 1;
    }
    if (!forms->empty() || bytes.empty()) return true;
    why = path + ": damaged (no line of it is a form of the index)";
  }
  KrtSayStateFault(path, why + "; the forms service leaves it as it is and holds no form");
  return false;
}
