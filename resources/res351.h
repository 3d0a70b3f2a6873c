// The resource set of the NT 3.51 drivers: model-data resources and string
// tables that rendr351 and setup351 carry with identical bytes, built from
// one source.
//
// Each file resources/nt351/<name>.cpp contributes one part of the set. It
// defines its builder with
//     KRT_RES351_PART(<name>) {
//       KrtResWriter w;
//       KrtResPutU16(&w, ...);
//       KrtRes351Add(set, 513, 1, w);
//       KrtRes351AddString(set, 10400, u"Sin Papel");
//     }
// where <name> is the file's base name (a C identifier). The build finds the
// files by themselves and calls every part, in file-name order, the first
// time a library registers the set; nothing else needs editing.
//
// A library that carries the set registers it once, with its own module,
// when it loads: KRT_RES351_CARRY() at file scope in one of its sources does
// that (see the macro below). It then gives the same module to whatever reads
// resources for it (for the settings library: QVSetModule).
// The byte images are built once per library and stay for its lifetime.
// The writer and the checks are those of every resource set (resset.h).
#pragma once
#include "resources/resset.h"

typedef KrtResSet KrtRes351Set;
// Adds resource (type, id) with the writer's bytes.
inline void KrtRes351Add(KrtRes351Set* set, WORD type, WORD id, const KrtResWriter& w) { KrtResAdd(set, type, id, w); }
inline void KrtRes351AddBytes(KrtRes351Set* set, WORD type, WORD id, const void* data, size_t n) {
  KrtResAddBytes(set, type, id, data, n);
}
// Adds string id of the set's string table (UTF-16 text).
inline void KrtRes351AddString(KrtRes351Set* set, WORD id, const char16_t* text) { KrtResAddString(set, id, text); }

// Stops the process with a message: for a part that finds its own image
// inconsistent (a record of the wrong size, a value out of range).
[[noreturn]] void KrtRes351Broken(const char* what, WORD type, WORD id);

#define KRT_RES351_PART(name) void KrtRes351Part_##name(KrtRes351Set* set)

// Builds the set (first call only) and registers its resources and string
// table with the module; asking again for the same module does nothing and
// succeeds. FALSE for a NULL module or when the platform refuses a table.
BOOL KrtRegisterRes351(HMODULE module);

// A set of one's own, outside the registered one (tests of the checks).
inline KrtRes351Set* KrtRes351NewSet() { return KrtResNewSet("NT 3.51"); }
inline void KrtRes351FreeSet(KrtRes351Set* set) { KrtResFreeSet(set); }

// Registers the set with the module of the library that expands it, from a
// static constructor (so before any entry point of the library can run).
#define KRT_RES351_CARRY() KRT_RES_CARRY(Res351)

// The built images, for tests and tools: the bytes of (type, id), or NULL.
const std::vector<BYTE>* KrtRes351Image(WORD type, WORD id);
// The built string of id, or NULL.
const char16_t* KrtRes351String(WORD id);
