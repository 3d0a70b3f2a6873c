// The tag store's file format and shipped definitions.
#include "platform/outside/tagstore/tagfile.h"

#include <cerrno>
#include <cstring>

#include "platform/base/paths.h"
#include "platform/base/statefile.h"

namespace krttag {

namespace {

// Converts between tag entries in memory and a little-endian file: magic, version, entry count,
// then for each entry a 12-byte head (id, kind, flags, name length, data length) followed by name
// and data. ReadAll fetches the bytes and Parse decodes them; Write encodes and saves, so a change
// of layout has to be made in Parse and Write together. The shipped entries and their bitmap are
// built in code, and PlaceShippedBitmaps later turns the bare bitmap name in such an entry into a
// full path.
constexpr BYTE kMagic[4] = {'K', 'T', 'A', 'G'};
constexpr DWORD kVersion = 1;

void PutU16(std::vector<BYTE>* b, WORD v) {
  b->push_back(static_cast<BYTE>(v));
  b->push_back(static_cast<BYTE>(v >> 8));
}
void PutU32(std::vector<BYTE>* b, DWORD v) {
  PutU16(b, static_cast<WORD>(v));
  PutU16(b, static_cast<WORD>(v >> 16));
}

// The largest store file there can be: 0xFFFE entries of a full name and
// the largest record are far more than any store holds; past this size a
// file is damaged and not read into memory.
constexpr size_t kFileMax = 64u * 1024 * 1024;

// The text is copied without its NUL, so source must be shorter than rec.source for the zeros to
// end it. e.kind marks the entry as a stamp, while rec.kind tells text from bitmap. The data is
// the raw record, and PlaceShippedBitmaps relies on that exact size.
Entry Stamp(WORD id, const char* name, WORD kind, const char* source) {
  QVSTAMPREC rec;
  QVInitStampRec(&rec);
  rec.entryId = id;
  rec.kind = kind;
  std::memset(rec.source, 0, sizeof rec.source);
  std::memcpy(rec.source, source, std::strlen(source));
  Entry e;
  e.id = id;
  e.kind = QVTAG_KIND_STAMP;
  e.flags = kShipped;
  e.name = name;
  const BYTE* p = reinterpret_cast<const BYTE*>(&rec);
  e.data.assign(p, p + sizeof rec);
  return e;
}

}  // namespace

bool ReadAll(const std::string& path, std::vector<BYTE>* out, bool* missing, std::string* why) {
  int err = 0;
  bool ok = KrtReadStateFile(path, kFileMax, out, &err);
  *missing = !ok && err == ENOENT;
  // An absent file is reported through *missing alone and leaves *why untouched, so a caller can
  // tell it from a store that cannot be read.
  if (!ok && !*missing && why) *why = KrtStateReadFailureText(path, err, kFileMax);
  return ok;
}

bool Parse(const std::vector<BYTE>& b, std::vector<Entry>* entries) {
  size_t at = 0;
  auto u16 = [&](WORD* v) {
    if (at + 2 > b.size()) return false;
    *v = static_cast<WORD>(b[at] | (b[at + 1] << 8));
    at += 2;
    return true;
  };
  auto u32 = [&](DWORD* v) {
    WORD lo, hi;
    if (!u16(&lo) || !u16(&hi)) return false;
    *v = lo | (DWORD(hi) << 16);
    return true;
  };
  if (b.size() < 4 || std::memcmp(b.data(), kMagic, 4) != 0) return false;
  at = 4;
  DWORD version, count;
  if (!u32(&version) || version != kVersion || !u32(&count)) return false;
  std::vector<Entry> got;
  // The count comes from the file and reserves no memory; one that is too large fails at the first
  // read past the end.
  for (DWORD i = 0; i < count; ++i) {
    Entry e;
    WORD name_len;
    DWORD data_len;
    if (!u16(&e.id) || !u16(&e.kind) || !u16(&e.flags) || !u16(&name_len) || !u32(&data_len)) return false;
    // Both lengths are limited before they are added to at, so the sum cannot wrap round and pass
    // the size check.
    if (name_len > kNameMax || data_len > 0xFFFF || at + name_len + data_len > b.size()) return false;
    e.name.assign(reinterpret_cast<const char*>(&b[at]), name_len);
    at += name_len;
    e.data.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + data_len));
    at += data_len;
    got.push_back(std::move(e));
  }
  // Bytes left after the last entry make the file invalid. *entries is assigned only after this,
  // so a failed parse leaves the caller's list alone.
  if (at != b.size()) return false;
  *entries = std::move(got);
  return true;
}

// Entries must keep to Parse's limits, a name up to kNameMax and data up to 0xFFFF bytes, or the
// file cannot be read back.
bool Write(const std::string& path, const std::vector<Entry>& entries) {
  std::vector<BYTE> b(kMagic, kMagic + 4);
  PutU32(&b, kVersion);
  PutU32(&b, static_cast<DWORD>(entries.size()));
  for (const Entry& e : entries) {
    PutU16(&b, e.id);
    PutU16(&b, e.kind);
    PutU16(&b, e.flags);
    PutU16(&b, static_cast<WORD>(e.name.size()));
    PutU32(&b, static_cast<DWORD>(e.data.size()));
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.data.begin(), e.data.end());
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !KrtMakeDirs(path.substr(0, slash))) return false;
  // An exclusive temporary of an unpredictable name, renamed over the file.
  return KrtWriteStateFile(path, b.data(), b.size(), 0644);
}

std::vector<Entry> ShippedDefinitions() {
  return {Stamp(0, "Default", QVSTAMP_KIND_TEXT, "Confidential"),
          Stamp(1, "Confidential", QVSTAMP_KIND_TEXT, "Confidential"),
          Stamp(2, "Draft", QVSTAMP_KIND_TEXT, "Draft"), Stamp(3, "Copy", QVSTAMP_KIND_TEXT, "Copy"),
          Stamp(4, "Logo", QVSTAMP_KIND_BITMAP, kShippedBitmap)};
}

std::vector<BYTE> ShippedBitmap() {
  // The pixels start at 62, after the 14-byte file header, the 40-byte info header and two 4-byte
  // colours. A row takes 8 bytes, already the multiple of 4 that BMP asks for, so the file has 62
  // + 512 = 574 bytes. Header fields not set below stay 0.
  constexpr DWORD kSide = 64, kStride = kSide / 8, kBits = 14 + 40 + 8;
  std::vector<BYTE> f(kBits + kStride * kSide, 0);
  auto put = [&](size_t at, DWORD v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put(2, static_cast<DWORD>(f.size()), 4);
  put(10, kBits, 4);
  put(14, 40, 4);
  put(18, kSide, 4);
  put(22, kSide, 4);
  put(26, 1, 2);
  put(28, 1, 2);
  put(34, kStride * kSide, 4);
  put(46, 2, 4);
  // Entry 0 black, entry 1 white: a black frame two pixels wide around a
  // black diamond on white.
  put(54, 0x000000, 4);
  put(58, 0xFFFFFF, 4);
  for (DWORD y = 0; y < kSide; ++y)
    for (DWORD x = 0; x < kSide; ++x) {
      // Doubling the coordinates keeps the centre, 31.5, in whole numbers. In row 31 dy is -1, so
      // the diamond covers |dx| up to 39, which is x from 12 to 51.
      const int dx = static_cast<int>(x) * 2 - 63, dy = static_cast<int>(y) * 2 - 63;
      const bool frame = x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2;
      const bool diamond = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= 40;
      // The leftmost pixel is the high bit: x = 10 sets 0x20 in the row's second byte.
      if (!frame && !diamond) f[kBits + y * kStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
  return f;
}

void PlaceShippedBitmaps(std::vector<Entry>* entries, const std::string& folder) {
  for (Entry& e : *entries) {
    if (e.kind != QVTAG_KIND_STAMP || e.data.size() != sizeof(QVSTAMPREC)) continue;
    QVSTAMPREC rec;
    std::memcpy(&rec, e.data.data(), sizeof rec);
    // The field may be full without a NUL, so the search is bounded, and a full field is skipped.
    const size_t n = strnlen(rec.source, sizeof rec.source);
    if (rec.kind != QVSTAMP_KIND_BITMAP || n == 0 || n == sizeof rec.source) continue;
    const std::string name(rec.source, n);
    // A name with a separator or colon already says where it lies and is kept as it is.
    if (name.find_first_of("\\/:") != std::string::npos) continue;
    // Nothing is put between the two, so folder must end with its own separator.
    const std::string full = folder + name;
    // A path that would leave no room for the NUL is not stored; the entry keeps its bare name.
    if (full.size() >= sizeof rec.source) continue;
    std::memset(rec.source, 0, sizeof rec.source);
    std::memcpy(rec.source, full.data(), full.size());
    std::memcpy(e.data.data(), &rec, sizeof rec);
  }
}

}  // namespace krttag
