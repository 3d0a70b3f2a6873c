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
