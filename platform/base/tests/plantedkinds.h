// What the state-file tests plant where a lock or a state file belongs:
// a named pipe, a folder and a link to a file elsewhere, each with the
// words a refusal names it with.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <string>

struct PlantedKind {
  const char* is;  // "is a named pipe", as a refusal says it
  // Puts the kind at `at` (a link points to victim); false when it cannot.
  bool (*plant)(const std::string& at, const std::string& victim);
};

inline const PlantedKind kPlantedKinds[] = {
    {"is a named pipe", [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0600) == 0; }},
    {"is a folder", [](const std::string& at, const std::string&) { return ::mkdir(at.c_str(), 0700) == 0; }},
    {"is a symbolic link",
     [](const std::string& at, const std::string& v) { return ::symlink(v.c_str(), at.c_str()) == 0; }},
};

// Takes away what was planted at `at`, whichever kind it was.
inline void ClearPlanted(const std::string& at) {
  ::unlink(at.c_str());
  ::rmdir(at.c_str());
}
