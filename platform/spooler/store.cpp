// The printer store on disk and the helpers the spooler calls share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/paths.h"
#include "platform/spooler/spool_internal.h"

namespace krtspl {

std::recursive_mutex& Lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string EscapeName(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                 c == '-' || c == '_' || c == '(' || c == ')' || (c == '.' && i != 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PrintersDir() { return KrtStateDir("printers"); }

std::string PrinterFolder(const std::string& name_utf8) {
  return PrintersDir() + "/" + EscapeName(LowerAscii(name_utf8));
}

bool ReadWholeFile(const std::string& path, std::vector<BYTE>* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  BYTE chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const BYTE* p = static_cast<const BYTE*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// printer.ini: one "key=value" per line; values are UTF-8 without line breaks.
bool LoadInfo(const std::string& folder, PrinterInfo* info) {
  std::vector<BYTE> bytes;
  if (!ReadWholeFile(folder + "/printer.ini", &bytes)) return false;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  PrinterInfo r;
  bool named = false;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), val = line.substr(eq + 1);
    if (key == "name") {
      r.name = val;
      named = true;
    } else if (key == "model") {
      r.model = val;
    } else if (key == "port") {
      r.port = val;
    } else if (key == "comment") {
      r.comment = val;
    } else if (key == "location") {
      r.location = val;
    } else if (key == "driver_version") {
      r.driver_version = static_cast<DWORD>(std::strtoul(val.c_str(), nullptr, 10));
    } else if (key == "driver_file") {
      r.driver_file = val;
    } else if (key == "data_file") {
      r.data_file = val;
    } else if (key == "config_file") {
      r.config_file = val;
    }
  }
  if (!named) return false;
  *info = r;
  return true;
}

static std::string OneLine(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '\n' && c != '\r') r += c;
  return r;
}

bool SaveInfo(const std::string& folder, const PrinterInfo& info) {
  std::ostringstream out;
  out << "name=" << OneLine(info.name) << "\n"
      << "model=" << OneLine(info.model) << "\n"
      << "port=" << OneLine(info.port) << "\n"
      << "comment=" << OneLine(info.comment) << "\n"
      << "location=" << OneLine(info.location) << "\n"
      << "driver_version=" << info.driver_version << "\n"
      << "driver_file=" << OneLine(info.driver_file) << "\n"
      << "data_file=" << OneLine(info.data_file) << "\n"
      << "config_file=" << OneLine(info.config_file) << "\n";
  std::string s = out.str();
  return WriteFileAtomic(folder + "/printer.ini", s.data(), s.size());
}

bool IsKnownModel(const std::string& name_utf8) {
  return name_utf8 == "ZARVO KRT-4100 Advanced" || name_utf8 == "ZARVO KRT-T2200 Advanced";
}

bool EnsurePrinter(const std::string& name_utf8, const std::string& model, const char* port) {
  std::string folder = PrinterFolder(name_utf8);
  PrinterInfo info;
  if (LoadInfo(folder, &info)) return true;
  if (!KrtMakeDirs(folder + "/data")) return false;
  info.name = name_utf8;
  info.model = model;
  info.port = port ? port : "dir:" + KrtStateRoot() + "/output";
  return SaveInfo(folder, info);
}

BYTE* Packer::Place(const void* data, size_t size, size_t align) {
  size_t at = (used_ + align - 1) / align * align;
  used_ = at + size;
  if (!buf_ || used_ > cb_) return nullptr;
  std::memcpy(buf_ + at, data, size);
  return buf_ + at;
}

LPWSTR Packer::PlaceW(const std::u16string& s) {
  return reinterpret_cast<LPWSTR>(Place(s.c_str(), (s.size() + 1) * sizeof(WCHAR), alignof(WCHAR)));
}

LPSTR Packer::PlaceA(const std::string& s) { return reinterpret_cast<LPSTR>(Place(s.c_str(), s.size() + 1, 1)); }

bool SizeFits(LPBYTE buf, DWORD cb, size_t needed, LPDWORD pcbNeeded) {
  if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(needed);
  if (!buf || cb < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

}  // namespace krtspl
