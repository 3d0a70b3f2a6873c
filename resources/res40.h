// The resource set of the NT 4.0 drivers: model-data resources and string
// tables that rendr40 and setup40 carry with identical bytes, built from one
// source. It works exactly like the NT 3.51 set (res351.h), over the same
// writer and checks (resset.h):
//
// Each file resources/nt40/<name>.cpp contributes one part of the set with
//     KRT_RES40_PART(<name>) { ... KrtResAdd(set, 514, 1, w); ... }
// and a library that carries the set expands KRT_RES40_CARRY() at file scope
// in one of its sources; it registers the set with that library's module
// before any of its entry points can run.
#pragma once
#include "resources/resset.h"

#define KRT_RES40_PART(name) void KrtRes40Part_##name(KrtResSet* set)

// A part that finds its own image inconsistent stops the process.
[[noreturn]] void KrtRes40Broken(const char* what, WORD type, WORD id);

// Builds the set (first call only) and registers it with the module; again
// for the same module: nothing, TRUE. FALSE for a NULL module or a refused
// table.
BOOL KrtRegisterRes40(HMODULE module);

#define KRT_RES40_CARRY() KRT_RES_CARRY(Res40)

// The built images, for tests and tools: the bytes of (type, id), or NULL.
const std::vector<BYTE>* KrtRes40Image(WORD type, WORD id);
// The built string of id, or NULL.
const char16_t* KrtRes40String(WORD id);

// A carrier that takes only some resource types of the set (the settings
// DLL has no use for the glyph tables of the graphics DLL): the types listed
// and every string, registered like KRT_RES40_CARRY from a static
// constructor.
BOOL KrtRegisterRes40Types(HMODULE module, const WORD* types, size_t count);
#define KRT_RES40_CARRY_TYPES(...)                                                                     \
  static const int krt_Res40Types_anchor = 0;                                                          \
  __attribute__((constructor)) static void krt_Res40Types_carry() {                                    \
    static const WORD types[] = {__VA_ARGS__};                                                         \
    if (!KrtRegisterRes40Types(KrtModuleOf(&krt_Res40Types_anchor), types, sizeof types / sizeof *types)) \
      KrtRes40Broken("registration refused", 0, 0);                                                    \
  }
