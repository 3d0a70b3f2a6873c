// Test support for the equipment pieces: a model table of our own making
// (sources, cards and trays chosen by the test, with the equipment check
// switched on) put in place of a shipped one, and the status monitor's
// block written straight into the registry.
#pragma once
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nt40/ui/bidi40.h"
#include "nt40/ui/tests/host40.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/registry.h"

constexpr BYTE kModelNoCheck = 0x20;

struct SynthSource {
  WORD id, nameId;
};

struct SynthModel {
  std::vector<SynthSource> standard, optional;
  std::vector<std::array<WORD, 3>> cards;  // id, unused, name string id
  std::vector<std::array<WORD, 2>> trays;  // optional output trays: id, name string id
  WORD slots = 1;
  bool duplex = true;
  bool check = true;  // byte 77 bit 0x20 clear
};

// The shipped table of model id (1 or 2) as bytes.
inline std::vector<BYTE> ShippedModel(WORD id) {
  HRSRC res = FindResourceW(QVModule40(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(QV40RES_MODEL));
  if (res == nullptr) return {};
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(QVModule40(), res)));
  return std::vector<BYTE>(p, p + SizeofResource(QVModule40(), res));
}

// Model 1's table with the lists of s appended to its word area.
inline std::vector<BYTE> BuildModel(const SynthModel& s) {
  std::vector<BYTE> bytes = ShippedModel(1);
  QVMODELINFO40 h;
  std::memcpy(&h, bytes.data(), sizeof h);
  auto at = [&] { return static_cast<WORD>((bytes.size() - QV40_MODEL_AREA) / 2); };
  auto put = [&](WORD w) {
    bytes.push_back(static_cast<BYTE>(w & 0xFF));
    bytes.push_back(static_cast<BYTE>(w >> 8));
  };
  auto sources = [&](const std::vector<SynthSource>& list, WORD* count, WORD* index) {
    *count = static_cast<WORD>(list.size());
    *index = at();
    for (const SynthSource& src : list) {
      QVSOURCE40 e;
      std::memset(&e, 0, sizeof e);
      e.wSource = src.id;
      e.szJobName[0] = static_cast<CHAR>('0' + src.id % 10);
      std::memcpy(e.szPageParam, "1;1", 3);
      e.wStringId = src.nameId;
      WORD w[sizeof e / 2];
      std::memcpy(w, &e, sizeof e);
      for (WORD v : w) put(v);
    }
  };
  sources(s.standard, &h.wStdSrcCount, &h.wStdSrcIndex);
  sources(s.optional, &h.wOptSrcCount, &h.wOptSrcIndex);
  h.wFontCardCount = static_cast<WORD>(s.cards.size());
  h.wFontCardIndex = at();
  for (const auto& c : s.cards)
    for (WORD v : c) put(v);
  h.wOptTrayCount = static_cast<WORD>(s.trays.size());
  h.wOptTrayIndex = at();
  for (const auto& t : s.trays)
    for (WORD v : t) put(v);
  h.wFontCardSlots = s.slots;
  h.wDuplexFit = s.duplex ? 1 : 0;
  if (s.check)
    h.bFlagsB &= static_cast<BYTE>(~kModelNoCheck);
  else
    h.bFlagsB |= kModelNoCheck;
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

inline bool UseModel(const std::vector<BYTE>& bytes, WORD id = 1) {
  return KrtReplaceResource(QVModule40(), QV40RES_MODEL, id, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// What the status monitor reports.
struct Report {
  std::vector<DWORD> papers;
  bool paperArray = true;
  struct Card {
    DWORD state;
    std::string name;
  };
  std::vector<Card> cards;
  bool cardArray = true;
  DWORD memory = 0;
  DWORD duplex = 0;
};

constexpr DWORD kCardPresent = 0x80010000u;

inline std::vector<BYTE> ReportBytes(const Report& r) {
  std::vector<BYTE> b(QV_BIDI_HEADER_SIZE, 0);
  auto set = [&](size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); };
  set(0, QV_BIDI_HEADER_SIZE);
  set(4, QV_BIDI_VERSION);
  set(20, static_cast<DWORD>(r.papers.size()));
  if (r.paperArray) {
    set(24, static_cast<DWORD>(b.size()));
    for (DWORD p : r.papers) {
      b.resize(b.size() + 4);
      set(b.size() - 4, p);
    }
  }
  set(28, static_cast<DWORD>(r.cards.size()));
  if (r.cardArray) {
    set(32, static_cast<DWORD>(b.size()));
    for (const Report::Card& c : r.cards) {
      const size_t at = b.size();
      b.resize(at + sizeof(QVPRINTERCARD), 0);
      set(at, c.state);
      std::memcpy(b.data() + at + 4, c.name.data(), c.name.size() < 32 ? c.name.size() : 32);
    }
  }
  set(36, r.memory);
  set(44, r.duplex);
  return b;
}

// The two values under the printer's key of the current user; claimed is
// the size value (the block's own size when 0).
inline bool WriteReport(const std::string& printer, const std::vector<BYTE>& block, DWORD claimed = 0) {
  std::string key = "Software\\ZARVO\\Printers\\" + printer + "\\PrinterDriverData";
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const DWORD size = claimed ? claimed : static_cast<DWORD>(block.size());
  const bool ok =
      RegSetValueExA(h, QV_BIDI_VALUE_SIZE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4) == ERROR_SUCCESS &&
      RegSetValueExA(h, QV_BIDI_VALUE_BLOCK, 0, REG_BINARY, block.data(), static_cast<DWORD>(block.size())) ==
          ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

class Equip40Host : public Setup40Host {
 protected:
  void TearDown() override {
    KrtRestoreResources(nullptr);
    Setup40Host::TearDown();
    std::filesystem::remove_all(KrtStateDir("registry"));
  }
};
