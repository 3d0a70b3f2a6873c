// Command block 600, id 1: the extended symbol set sent before the page
// set-up when a font card older than the 0x300 series is installed. A u16
// total length (counting itself), then the bytes sent as they stand.
#include "resources/res351.h"
#include "settings/qvres.h"

namespace {

const BYTE kSymbolSet[] = {
    // GS "1issF", GS "86;0dss{F"
    0x1D, '1', 'i', 's', 's', 'F', 0x1D, '8', '6', ';', '0', 'd', 's', 's', '{', 'F',
    // 86 data bytes: header, name, LF, code pairs
    0x00, 0x02, 0x40, 0x00, 0x00, 0x20, 0x00, 0x38,
    'Z', 'A', 'R', 'V', 'O', '_', 'E', 'X', 'T', 'E', 'N', 'D', 'E', 'D', '.',
    'A', 'N', 'S', 'I', '_', 'E', 'X', 'T', 'E', 'N', 'D', 'E', 'D', 0x0A,
    0x83, 0x07, 0xC9, 0x07, 0x41, 0x07, 0xCA, 0x07, 0xCB, 0x0A, 0x43, 0x0A, 0x4B, 0x0A, 0x85, 0x07, 0x44,
    0x04, 0x96, 0x07, 0xC7, 0x03, 0xB4, 0x07, 0x93, 0x07, 0x94, 0x07, 0x95, 0x07, 0x96, 0x0B, 0x41, 0x07,
    0xCC, 0x09, 0xCC, 0x0A, 0x89, 0x09, 0xF6, 0x04, 0x95, 0x07, 0xC8, 0x03, 0xB3, 0x06, 0x12,
};
static_assert(sizeof kSymbolSet == 102, "16 command bytes and 86 data bytes");

}  // namespace

KRT_RES351_PART(cmdblock600) {
  KrtResWriter w;
  KrtResPutU16(&w, static_cast<WORD>(sizeof kSymbolSet + 2));
  KrtResPutBytes(&w, kSymbolSet, sizeof kSymbolSet);
  KrtRes351Add(set, QVRES_CMDBLOCK, 1, w);
}
