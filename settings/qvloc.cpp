// Single-byte locale decisions and the Shift-JIS to JIS conversion.
#include "settings/qvloc.h"

#include "platform/base/globalmem.h"
#include "settings/qvcommon.h"

namespace {

// Kind of one wide character, or QVLOC_NONE when it cannot be converted to
// the system code page.
INT CharKind(WCHAR c) {
  const WCHAR one[2] = {c, 0};
  LPSTR mb = QVUnicodeToMultibyte(one);
  if (mb == nullptr) return QVLOC_NONE;
  INT kind = QVLOC_NORMAL;
  const BYTE lead = static_cast<BYTE>(mb[0]);
  // QVLocIsFirstChar answers 0 for every byte, so the double-byte branch is not entered and a
  // character that converts is QVLOC_NORMAL.
  if (QVLocIsFirstChar(lead)) {
    const DWORD code = static_cast<DWORD>(lead) * 256 + static_cast<BYTE>(mb[1]);
    kind = code >= 0xF040 ? QVLOC_GAIJI : QVLOC_NORMAL;
  }
  GlobalFree(mb);
  return kind;
}

}  // namespace

INT QVLocIsFirstChar(BYTE) { return 0; }

INT QVLocGetCharSet(void) { return 0; }

INT QVLocGetStringType(LPCWSTR text, INT count, INT start, INT* runLength) {
  if (runLength != nullptr) *runLength = 0;
  if (text == nullptr || runLength == nullptr || start < 0) return QVLOC_NONE;
  INT run = QVLOC_NONE;
  for (INT i = start; i < count; ++i) {
    const INT kind = CharKind(text[i]);
    // A failed conversion ends the scan with QVLOC_NONE even in mid-run, while *runLength keeps
    // the characters counted before it, so test the result before using the length.
    if (kind == QVLOC_NONE) return QVLOC_NONE;
    if (run == QVLOC_NONE) run = kind;
    if (kind != run) break;
    ++*runLength;
  }
  return run;
}

INT QVLocIsAllGaiji(LPCWSTR text, INT count) {
  if (text == nullptr || count <= 0) return 0;
  for (INT i = 0; i < count; ++i)
    if (CharKind(text[i]) != QVLOC_GAIJI) return 0;
  return 1;
}

BYTE QVLocMotherToJis(const BYTE* sjis, BYTE* jis) {
  if (sjis == nullptr || jis == nullptr) return 0;
  const unsigned s1 = sjis[0];
  const unsigned s2 = sjis[1];
  if (s1 < 0xF0 && ((s2 >= 0x40 && s2 <= 0x7E) || (s2 >= 0x80 && s2 <= 0xFC))) {
    // Trail 0x7F is unused, so trails from 0x80 move down one, which leaves a continuous 64..251
    // that splits into two halves of 94.
    const unsigned t = s2 >= 0x80 ? s2 - 1 : s2;
    // Each lead covers two JIS rows, j1 being the second and j1 - 1 the first. For 0x82 0xA0, t is
    // 159 and j1 is 548 & 0xFF = 0x24; 159 is above 157, so the pair is 0x24 0x22.
    const BYTE j1 = static_cast<BYTE>(((s1 + 80 + (s1 < 0xA0 ? 64 : 0)) * 2) & 0xFF);
    if (t > 157) {
      jis[0] = j1;
      jis[1] = static_cast<BYTE>(t - 94 - 31);
    } else {
      jis[0] = static_cast<BYTE>(j1 - 1);
      jis[1] = static_cast<BYTE>(t - 31);
    }
  } else if (s1 == 0xFA || s1 == 0xFB || (s1 == 0xFC && s2 <= 0x4B)) {
    jis[0] = 0x21;
    jis[1] = 0x26;
  } else {
    jis[0] = 0x21;
    jis[1] = 0x21;
  }
  return jis[1];
}
