/*
 * Keeps one name for the whole process and puts it before each message sent to stderr; setting a
 * null or empty name brings back the one the C library took from the command line.
 */
#include "platform/base/say.h"

#include <errno.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string& SetName() {
  static std::string name;
  return name;
}

}  // namespace

// The pointer may go stale once a name is set again.
const char* KrtProgramName() {
  const std::string& set = SetName();
  if (!set.empty()) return set.c_str();
  return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name : "krt";
}

void KrtSetProgramName(const char* name) { SetName() = name ? name : ""; }

void KrtSetProgramNameOfStarter(const char* own) {
  std::string name;
  const pid_t parent = ::getppid();
  // A starter that is gone leaves the helper to init or a reaper, whose
  // name would tell the user nothing.
  if (parent > 1) {
    if (std::FILE* f = std::fopen(("/proc/" + std::to_string(parent) + "/comm").c_str(), "r")) {
      char buf[64] = {};
      if (std::fgets(buf, sizeof buf, f)) name = buf;
      std::fclose(f);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    // A parent that ended meanwhile may have had its number reused, so the name read could be
    // another process's.
    if (::getppid() != parent) name.clear();
  }
  KrtSetProgramName(name.empty() ? own : name.c_str());
}

void KrtSay(const char* format, ...) {
  std::string line = std::string(KrtProgramName()) + ": ";
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring uses up args; the writing pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const size_t at = line.size();
    // One byte more for the terminator, cut off afterwards: "krt: " with n = 3 goes from 5 to 9,
    // then 8.
    line.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data() + at, static_cast<size_t>(n) + 1, format, again);
    line.resize(at + static_cast<size_t>(n));
  }
  va_end(again);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
