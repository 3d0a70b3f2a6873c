// The bidirectional equipment check: the status monitor leaves a block
// about the printer in the current user's registry; the check compares it
// with the device property record and, when the user agrees, makes the
// record follow it. The block is outside input (any program of the user
// may write the values): it is read only within the bytes actually read,
// and a block whose header or arrays do not fit them counts as no report.
#pragma once
#include "nt40/ui/setup40.h"

#define QV_BIDI_HEADER_SIZE 48
#define QV_BIDI_VERSION 1
#define QV_BIDI_CARD_NAME 32
#define QV_BIDI_KEY_FORMAT "Software\\ZARVO\\Printers\\%s\\PrinterDriverData"
#define QV_BIDI_VALUE_SIZE "QVPrinterInfoSize"
#define QV_BIDI_VALUE_BLOCK "QVPrinterInfo"

#pragma pack(push, 1)
// The block's header as the status monitor writes it (little-endian).
typedef struct QVPRINTERINFO {
  DWORD headerSize;   //  0  48
  DWORD version;      //  4  1
  DWORD reserved[3];  //  8
  DWORD sourceCount;  // 20  paper sources reported
  DWORD paperOffset;  // 24  u32 paper per source; 0: none
  DWORD cardSlots;    // 28  font-card slots reported
  DWORD cardOffset;   // 32  QVPRINTERCARD per slot; 0: none
  DWORD memory;       // 36  KB
  DWORD reserved40;   // 40
  DWORD duplex;       // 44  1: duplex unit installed
} QVPRINTERINFO;

typedef struct QVPRINTERCARD {
  DWORD state;                  //  0
  CHAR name[QV_BIDI_CARD_NAME]; //  4  ANSI, not always terminated
} QVPRINTERCARD;
#pragma pack(pop)

static_assert(sizeof(QVPRINTERINFO) == QV_BIDI_HEADER_SIZE && offsetof(QVPRINTERINFO, sourceCount) == 20 &&
              offsetof(QVPRINTERINFO, paperOffset) == 24 && offsetof(QVPRINTERINFO, cardSlots) == 28 &&
              offsetof(QVPRINTERINFO, cardOffset) == 32 && offsetof(QVPRINTERINFO, memory) == 36 &&
              offsetof(QVPRINTERINFO, duplex) == 44);
static_assert(sizeof(QVPRINTERCARD) == 36 && offsetof(QVPRINTERCARD, name) == 4);

// A block checked against its size: the header fields, and whether each
// array is there (its whole extent lies inside the bytes).
typedef struct QVBIDIREPORT {
  const BYTE* bytes;
  DWORD size;
  DWORD sourceCount;
  BOOL hasPapers;
  DWORD paperOffset;
  DWORD cardSlots;
  BOOL hasCards;
  DWORD cardOffset;
  DWORD memory;
  DWORD duplex;
} QVBIDIREPORT;

// FALSE (out untouched) for a block shorter than its header, of another
// header size or version, or with an array reaching past size.
BOOL QVBIDIReadBlock(const void* block, DWORD size, QVBIDIREPORT* out);
// The paper of source i (low 16 bits) and card i's state and name (at most
// 32 bytes, terminated into name[33]); the caller keeps i below the counts
// of arrays that are there.
WORD QVBIDIPaper(const QVBIDIREPORT* report, DWORD i);
DWORD QVBIDICardState(const QVBIDIREPORT* report, DWORD i);
void QVBIDICardName(const QVBIDIREPORT* report, DWORD i, CHAR name[QV_BIDI_CARD_NAME + 1]);

// The printer's block (a global block the caller frees) and the bytes read
// into *size; NULL when there is none or it is no valid block.
PVOID GetPrinterInfo(HANDLE hPrinter, DWORD* size);

// 0 the report agrees with the record, 1 it differs, 2 there is no report.
INT QVBIDICompare(PQVUIDATA record);
// The record follows the report; 1 done (or no report), 0 when a string
// conversion failed, and then the record is as it was.
INT QVBIDIModify(PQVUIDATA record);
// 0 without a report (or without a paper array); else 1, *paper the paper
// the printer reports for the source, 65535 for an absent or automatic
// source, unchanged for a source none of the report's trays names.
INT QVBIDIGetSrcPaperID(PQVUIDATA record, WORD sourceId, WORD* paper);

// Model look-ups the check and the Option Equipment page share.
INT GetRealSPSCount(const QVUIDATA* record);
WORD GetPaperSourceID(const QVUIDATA* record, WORD nameId);
INT GetTblPosFromName(const QVUIDATA* record, const QVDEVPROPERTY* property, WORD nameId);
