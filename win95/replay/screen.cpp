// The SetScreen record: no screen, a hatch, a gray level, or a pattern
// carried in the record, turned into a 1-bit tile for PGESetScreen.
#include <new>

#include "win95/replay/replay.h"

namespace {

class CPGESetScreen : public CPGECommand {
  DECLARE_DYNAMIC(CPGESetScreen)
 public:
  CPGESetScreen() : CPGECommand(8) {}
  BOOL ReadRecord() override {
    if (!CPGECommand::ReadRecord()) return FALSE;
    m_nLength = W(6);
    return ReadExtra(m_nLength);
  }
  BOOL Execute() override {
    WORD type = W(2), param = W(4);
    WORD dpi = ReplayDlg()->m_nResolution;
    switch (type) {
      case 0:
        return PGEStatusOf(PGESetScreen(nullptr, m_hEngine)) == PGE_OK;
      case 2:  // hatch 0..5
        if (param > 5) return FALSE;
        if (dpi == 300) return Tile("HATCH300", 400 + param, 32, 16, 4);
        if (dpi == 600) return Tile("HATCH600", 500 + param, 32, 32, 4);
        return FALSE;
      case 3: {  // the record's own pattern, param bytes per row
        if (param == 0) return FALSE;
        m_bitmap = PGEBitmap{R(8), static_cast<LONG>(param) * 8, static_cast<LONG>(m_nLength / param), param, 1, 0, 0};
        return PGEStatusOf(PGESetScreen(&m_bitmap, m_hEngine)) == PGE_OK;
      }
      case 4:  // gray percent 0..100; 100 is no screen
        if (param > 100) return FALSE;
        if (dpi != 300 && dpi != 600) return FALSE;
        if (param == 100) return PGEStatusOf(PGESetScreen(nullptr, m_hEngine)) == PGE_OK;
        if (dpi == 300) return Tile("GRAY300", 100 + (param + 4) / 5, 8, 8, 1);
        return Tile("GRAY600", 200 + param, 96, 12, 12);
      default:  // 1 and above 4: not supported
        return FALSE;
    }
  }

 private:
  BOOL Tile(const char* type, WORD id, LONG width, LONG height, WORD bytes_per_row) {
    DWORD size = 0;
    const BYTE* bits = ReplayFindPattern(type, id, &size);
    if (!bits || size < static_cast<DWORD>(height) * bytes_per_row) return FALSE;
    m_bitmap = PGEBitmap{bits, width, height, bytes_per_row, 1, 0, 0};
    return PGEStatusOf(PGESetScreen(&m_bitmap, m_hEngine)) == PGE_OK;
  }
  WORD m_nLength = 0;
  PGEBitmap m_bitmap{};
};
IMPLEMENT_DYNAMIC(CPGESetScreen, CPGECommand)

}  // namespace

CPGECommand* CreateSetScreen() { return new (std::nothrow) CPGESetScreen; }
