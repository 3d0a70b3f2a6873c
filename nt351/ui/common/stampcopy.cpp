// The watermark bitmap's copy named by its content.
#include "nt351/ui/common/stampcopy.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/file.h"
#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "settings/bmpfile.h"

namespace {

// The whole file at path equals the bytes.
bool SameBytes(const std::string& path, const BYTE* data, DWORD size) {
  QVFILEVIEW view{};
  if (!QVBitmapLoad(path.c_str(), &view)) return false;
  const bool same = view.dwSize == size && std::memcmp(view.pView, data, size) == 0;
  QVBitmapFree(&view);
  return same;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes the bytes to a new file (never an existing one or a link); exists
// tells that the name was taken.
bool WriteNew(const std::string& path, const BYTE* data, DWORD size, bool* exists) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  *exists = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = true;
  while (ok && done < size) {
    DWORD wrote = 0;
    ok = WriteFile(h, data + done, size - done, &wrote, nullptr) && wrote > 0;
    done += wrote;
  }
  ok = FlushFileBuffers(h) && ok;
  ok = CloseHandle(h) && ok;
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

}  // namespace

ULONGLONG QVStampContentHash(const BYTE* data, SIZE_T size) {
  ULONGLONG h = 0xcbf29ce484222325ull;
  for (SIZE_T i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

BOOL QVStampCopyBitmap(LPCSTR source, LPCSTR folder, LPSTR out, DWORD outSize) {
  if (out != nullptr && outSize > 0) out[0] = 0;
  if (source == nullptr || source[0] == 0 || folder == nullptr || out == nullptr || outSize == 0) return FALSE;
  QVFILEVIEW view{};
  if (!QVBitmapLoad(source, &view)) return FALSE;
  const BYTE* data = static_cast<const BYTE*>(view.pView);
  const DWORD size = view.dwSize;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(QVStampContentHash(data, size)));
  const std::string name = std::string(folder) + "STAMP-" + hex + ".BMP";
  bool ok = name.size() < outSize;
  if (ok && Exists(name)) {
    ok = SameBytes(name, data, size);
  } else if (ok) {
    // The first free temporary name, taken by exclusive creation.
    std::string temp;
    bool taken = true;
    ok = false;
    for (int n = 0; !ok && taken && n < 100; ++n) {
      temp = std::string(folder) + "STAMP-" + hex + "-" + std::to_string(n) + ".TMP";
      ok = WriteNew(temp, data, size, &taken);
    }
    if (ok && !MoveFileA(temp.c_str(), name.c_str())) {
      // Another writer got there first: its copy serves when it holds the
      // same bytes.
      ok = Exists(name) && SameBytes(name, data, size);
      DeleteFileA(temp.c_str());
    }
  }
  QVBitmapFree(&view);
  if (ok) std::memcpy(out, name.c_str(), name.size() + 1);
  return ok ? TRUE : FALSE;
}
