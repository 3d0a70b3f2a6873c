// The byte image of a dialog template as the resource compiler writes it
// and DialogBoxParamW reads it (little-endian, no padding):
//
//   KRT_DLGHEADER                      28 bytes
//   caption                            UTF-16, NUL-terminated
//   font face                          UTF-16, NUL-terminated (may be empty)
//   controlCount x {
//     KRT_DLGITEM                      20 bytes
//     class name                       UTF-16, NUL-terminated ("Button", ...)
//     text                             UTF-16, NUL-terminated
//   }
//
// Positions and sizes are dialog units. A reader checks every length
// against the resource size.
#pragma once
#include <string>
#include <cstring>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/ui/winuser.h"

#define KRT_DLG_MAGIC 0x474C444BUL  // "KDLG"
#define KRT_DLG_VERSION 1

#pragma pack(push, 1)
typedef struct KRT_DLGHEADER {
  DWORD magic;
  WORD version;
  WORD controlCount;
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;
  WORD pointSize;
  WORD reserved;
} KRT_DLGHEADER;

typedef struct KRT_DLGITEM {
  DWORD style;
  DWORD exStyle;
  SHORT x, y, cx, cy;
  WORD id;
  WORD reserved;
} KRT_DLGITEM;
#pragma pack(pop)

static_assert(sizeof(KRT_DLGHEADER) == 28 && offsetof(KRT_DLGHEADER, style) == 8 && offsetof(KRT_DLGHEADER, x) == 16);
static_assert(sizeof(KRT_DLGITEM) == 20 && offsetof(KRT_DLGITEM, id) == 16);

// Writing a template in memory, for the dialogs a service lays out itself:
// the header and each control's record are appended as they stand, the
// strings UTF-16 with their terminator; controls are made visible children.
inline void KrtDlgPutWide(std::vector<BYTE>* b, const std::u16string& s) {
  for (char16_t c : s) {
    b->push_back(static_cast<BYTE>(c & 0xFF));
    b->push_back(static_cast<BYTE>(c >> 8));
  }
  b->push_back(0);
  b->push_back(0);
}

template <class T>
void KrtDlgPutRecord(std::vector<BYTE>* b, const T& r) {
  // Grown then copied: an insert of the record's bytes into an empty
  // vector trips the optimiser's overflow warning.
  const size_t at = b->size();
  b->resize(at + sizeof r);
  std::memcpy(b->data() + at, &r, sizeof r);
}

inline void KrtDlgPutItem(std::vector<BYTE>* b, WORD id, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                          const std::u16string& cls, const std::u16string& text) {
  KRT_DLGITEM it{static_cast<DWORD>(style | WS_CHILD | WS_VISIBLE), 0, x, y, cx, cy, id, 0};
  KrtDlgPutRecord(b, it);
  KrtDlgPutWide(b, cls);
  KrtDlgPutWide(b, text);
}
