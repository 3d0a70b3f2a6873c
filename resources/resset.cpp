// Resource sets: the writer, the set the parts fill, and registration.
#include "resources/resset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

// Collects the images and strings that a set's parts add, turns them into platform tables once,
// and registers those tables with each module that asks. The parts run inside the KrtResBuilt
// constructor, which then builds tables that point straight into the set's own storage. The set
// must therefore stay unchanged and alive for as long as a module uses the tables. Registration
// runs under one lock and remembers the modules already served, while inconsistent input aborts
// the process instead of being reported to the caller.
struct KrtResSet {
  std::string label;
  // Keyed by (type, id), so the table comes out in that order whatever order the parts ran in.
  std::map<std::pair<WORD, WORD>, std::vector<BYTE>> images;
  std::map<WORD, std::u16string> strings;
};

struct KrtResBuiltData {
  KrtResSet set;
  std::vector<KRT_RESOURCE> table;
  std::vector<KRT_STRING> strings;
  std::mutex lock;
  // Modules for which both tables were accepted. Full and partial registration share this record.
  std::set<HMODULE> done;
  // Tables of the resource types a carrier takes of the set (the platform
  // keeps a pointer to a registered table, so each lives with the set).
  std::map<std::vector<WORD>, std::vector<KRT_RESOURCE>> subsets;
};

namespace {

// A resource must stay below 64 KB: readers keep sizes in 16 bits.
constexpr size_t kMaxResource = 0xFFFF;

[[noreturn]] void Broken(const char* label, const char* what, unsigned type, unsigned id) {
  std::fprintf(stderr, "%s resource set is broken: %s (type %u, id %u)\n", label, what, type, id);
  std::abort();
}

}  // namespace

void KrtResBroken(const KrtResSet* set, const char* what, WORD type, WORD id) {
  // Without a set the label is "a", so the message reads "a resource set is broken".
  Broken(set ? set->label.c_str() : "a", what, type, id);
}

void KrtResPutU8(KrtResWriter* w, BYTE v) { w->bytes.push_back(v); }

void KrtResPutU16(KrtResWriter* w, WORD v) {
  w->bytes.push_back(static_cast<BYTE>(v & 0xFF));
  w->bytes.push_back(static_cast<BYTE>(v >> 8));
}

void KrtResPutI16(KrtResWriter* w, SHORT v) { KrtResPutU16(w, static_cast<WORD>(v)); }

void KrtResPutU32(KrtResWriter* w, DWORD v) {
  KrtResPutU16(w, static_cast<WORD>(v & 0xFFFF));
  KrtResPutU16(w, static_cast<WORD>(v >> 16));
}

void KrtResPutI32(KrtResWriter* w, LONG v) { KrtResPutU32(w, static_cast<DWORD>(v)); }

void KrtResPutBytes(KrtResWriter* w, const void* data, size_t n) {
  const BYTE* p = static_cast<const BYTE*>(data);
  w->bytes.insert(w->bytes.end(), p, p + n);
}

void KrtResPutStr(KrtResWriter* w, const char* s) { KrtResPutBytes(w, s, std::strlen(s) + 1); }

void KrtResPutFixedStr(KrtResWriter* w, const char* s, size_t n) {
  const size_t len = std::strlen(s);
  // No terminator is added when the text fills the field: n = 7 leaves one NUL after "A3PLUS", but
  // a seven-letter name would have none.
  for (size_t i = 0; i < n; ++i) w->bytes.push_back(i < len ? static_cast<BYTE>(s[i]) : 0);
}

void KrtResSetU16(KrtResWriter* w, size_t offset, WORD v) {
  // Both bytes must already exist, so the last valid offset is size - 2. The offset is reported in
  // the place of the id.
  if (offset + 2 > w->bytes.size()) Broken("a", "word patched outside its image", 0, static_cast<unsigned>(offset));
  w->bytes[offset] = static_cast<BYTE>(v & 0xFF);
  w->bytes[offset + 1] = static_cast<BYTE>(v >> 8);
}

KrtResSet* KrtResNewSet(const char* label) {
  auto* s = new KrtResSet;
  s->label = label ? label : "a";
  return s;
}

void KrtResFreeSet(KrtResSet* set) { delete set; }

void KrtResAddBytes(KrtResSet* set, WORD type, WORD id, const void* data, size_t n) {
  if (n == 0) KrtResBroken(set, "empty resource", type, id);
  if (n > kMaxResource) KrtResBroken(set, "resource of 64 KB or more", type, id);
  if (type == RT_STRING_ID) KrtResBroken(set, "string blocks are built from the string list", type, id);
  const BYTE* p = static_cast<const BYTE*>(data);
  // emplace leaves an existing entry alone and returns false in second, which is how a repeated
  // key is noticed.
  if (!set->images.emplace(std::make_pair(type, id), std::vector<BYTE>(p, p + n)).second)
    KrtResBroken(set, "resource given twice", type, id);
}

void KrtResAdd(KrtResSet* set, WORD type, WORD id, const KrtResWriter& w) {
  KrtResAddBytes(set, type, id, w.bytes.data(), w.bytes.size());
}

void KrtResAddString(KrtResSet* set, WORD id, const char16_t* text) {
  if (text == nullptr) KrtResBroken(set, "string without text", RT_STRING_ID, id);
  if (!set->strings.emplace(id, std::u16string(text)).second) KrtResBroken(set, "string given twice", RT_STRING_ID, id);
}

KrtResBuilt::KrtResBuilt(const char* label, void (*callParts)(KrtResSet*)) : data(new KrtResBuiltData) {
  data->set.label = label;
  // All parts must have run before the tables are made, because the rows below keep raw pointers
  // to the vectors' bytes and the strings' text.
  callParts(&data->set);
  for (const auto& [key, bytes] : data->set.images)
    data->table.push_back({key.first, key.second, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, nullptr});
  for (const auto& [id, text] : data->set.strings) data->strings.push_back({id, text.c_str()});
}

KrtResBuilt::~KrtResBuilt() { delete data; }

BOOL KrtResRegister(KrtResBuilt* built, HMODULE module) {
  KrtResBuiltData* b = built->data;
  // Several users in one library (its constructor, each test file) may ask;
  // the module gets the set once.
  std::lock_guard<std::mutex> g(b->lock);
  if (module == nullptr) return FALSE;
  if (b->done.count(module)) return TRUE;
  BOOL ok = TRUE;
  if (!b->table.empty() && !KrtRegisterResources(module, b->table.data(), static_cast<DWORD>(b->table.size())))
    ok = FALSE;
  if (!b->strings.empty() && !KrtRegisterStrings(module, b->strings.data(), static_cast<DWORD>(b->strings.size())))
    ok = FALSE;
  // Recorded only when neither table was refused, so a later call after a failure tries again.
  if (ok) b->done.insert(module);
  return ok;
}

BOOL KrtResRegisterTypes(KrtResBuilt* built, HMODULE module, const WORD* types, size_t count) {
  KrtResBuiltData* b = built->data;
  std::lock_guard<std::mutex> g(b->lock);
  if (module == nullptr || types == nullptr) return FALSE;
  // A module already served, in full or with some types, gets TRUE and nothing more, even if this
  // call lists other types.
  if (b->done.count(module)) return TRUE;
  std::vector<WORD> key(types, types + count);
  // Sorting makes {514, 513} and {513, 514} share one subset, and binary_search below relies on
  // the order.
  std::sort(key.begin(), key.end());
  auto [it, fresh] = b->subsets.try_emplace(key);
  // A subset is filled only when first created. Later modules reuse it unchanged, so pointers the
  // platform holds into it stay valid.
  if (fresh)
    for (const KRT_RESOURCE& r : b->table)
      if (std::binary_search(key.begin(), key.end(), r.type)) it->second.push_back(r);
  BOOL ok = TRUE;
  if (!it->second.empty() && !KrtRegisterResources(module, it->second.data(), static_cast<DWORD>(it->second.size())))
    ok = FALSE;
  if (!b->strings.empty() && !KrtRegisterStrings(module, b->strings.data(), static_cast<DWORD>(b->strings.size())))
    ok = FALSE;
  if (ok) b->done.insert(module);
  return ok;
}

const std::vector<BYTE>* KrtResImage(const KrtResBuilt* built, WORD type, WORD id) {
  auto it = built->data->set.images.find(std::make_pair(type, id));
  return it == built->data->set.images.end() ? nullptr : &it->second;
}

const char16_t* KrtResString(const KrtResBuilt* built, WORD id) {
  auto it = built->data->set.strings.find(id);
  return it == built->data->set.strings.end() ? nullptr : it->second.c_str();
}
