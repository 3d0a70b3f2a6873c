// The machinery behind every carried resource set (the NT 3.51 set, the
// NT 4.0 set): the little-endian image writer, the set of images and
// strings that a set's parts fill, and the build-once, register-per-module
// step. Each set (res351.h, res40.h) is a thin front over it.
//
// A resource of 64 KB or more, an empty one, a (type, id) given twice or a
// string id given twice stops the process with a message: the set is broken
// and nothing should run with it (readers take resource lengths modulo
// 65536, so a larger image would be read short).
#pragma once
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/wintypes.h"

// Little-endian byte image writer.
struct KrtResWriter {
  std::vector<BYTE> bytes;
};
void KrtResPutU8(KrtResWriter* w, BYTE v);
void KrtResPutU16(KrtResWriter* w, WORD v);
void KrtResPutI16(KrtResWriter* w, SHORT v);
void KrtResPutU32(KrtResWriter* w, DWORD v);
void KrtResPutI32(KrtResWriter* w, LONG v);
void KrtResPutBytes(KrtResWriter* w, const void* data, size_t n);
// Text with its NUL terminator (ANSI bytes as given).
void KrtResPutStr(KrtResWriter* w, const char* s);
// Text NUL-padded (or cut) to exactly n bytes.
void KrtResPutFixedStr(KrtResWriter* w, const char* s, size_t n);
// Overwrites a word already written (e.g. a count known only at the end).
void KrtResSetU16(KrtResWriter* w, size_t offset, WORD v);
// Appends a plain record (the host is little-endian, the records packed).
template <typename T>
void KrtResPutRecord(KrtResWriter* w, const T& rec) {
  KrtResPutBytes(w, &rec, sizeof rec);
}

// The images and strings one set's parts add. `label` names the set in the
// messages of a broken set.
struct KrtResSet;
KrtResSet* KrtResNewSet(const char* label);
void KrtResFreeSet(KrtResSet* set);
void KrtResAddBytes(KrtResSet* set, WORD type, WORD id, const void* data, size_t n);
void KrtResAdd(KrtResSet* set, WORD type, WORD id, const KrtResWriter& w);
void KrtResAddString(KrtResSet* set, WORD id, const char16_t* text);
[[noreturn]] void KrtResBroken(const KrtResSet* set, const char* what, WORD type, WORD id);

// A set built once from its parts and kept for the carrying library's
// lifetime (the platform stops reading a library's resources before it
// unmaps it). Define one per set as a function-local static:
//     static KrtResBuilt built("NT 4.0", &KrtRes40CallParts);
struct KrtResBuiltData;
struct KrtResBuilt {
  KrtResBuilt(const char* label, void (*callParts)(KrtResSet*));
  ~KrtResBuilt();
  KrtResBuilt(const KrtResBuilt&) = delete;
  KrtResBuilt& operator=(const KrtResBuilt&) = delete;
  KrtResBuiltData* data;  // freed when the carrying library unloads
};
// Registers the built set's resources and string table with the module;
// asking again for the same module does nothing and succeeds. FALSE for a
// NULL module or when the platform refuses a table.
BOOL KrtResRegister(KrtResBuilt* built, HMODULE module);
// The built image of (type, id), or NULL.
const std::vector<BYTE>* KrtResImage(const KrtResBuilt* built, WORD type, WORD id);
// The built string of id, or NULL.
const char16_t* KrtResString(const KrtResBuilt* built, WORD id);
