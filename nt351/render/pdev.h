// The device record of rendr351: one zero-initialised global block per
// device context, made by DrvEnablePDEV and freed by DrvDisablePDEV. Every
// entry point checks its magic before it touches anything else. The
// command generation (core/) works on the records embedded here through
// the record's QVDEV (QVDevice).
#pragma once
#include "nt351/render/core/devrec.h"
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"
#include "settings/modelcaps.h"

#define QV_PDEV_MAGIC 0x7777
#define QV_CHNL_SIZE 100000
#define QV_STAMP_SIZE 286

typedef struct QVPDEV351 {
  DWORD magic;
  HANDLE hPrinter;
  HPALETTE hpal;
  WCHAR modelName[32];
  QVHTBLOCK* pHT;
  WORD substSelector;

  // The records of the command generation.
  QVPAGEGEOM page;
  QVJOBSET job;
  QVMODELCAPS caps;
  QVPRNSTATE ps;
  QVOVLREC ovl;
  QVCHNL chnl;
  QVTEXTSTATE text;
  QVBARCONT bar;
  QVDEV dev;  // pointers to the records above, refreshed by QVDevice

  // Surfaces and band (drawing surface code).
  HSURF hsurfDevice;
  HSURF hsurfBand;
  HANDLE hJournal;
  LONG bandWidth, bandHeight;
  void* psoCurrent;
  HDEV hdev;

  LONG resetFlag;

  // Device fonts: the font table (record n is font number n, from 1) and
  // how many of its fonts are built in, come from font cards, and in all.
  struct QVFONTREC* pFontRec;
  LONG cBuiltinFonts;
  LONG cCardFonts;
  LONG cDevFonts;

  // TrueType download settings (the download flag is the job's) and the
  // document's cache.
  DWORD printerMemKB;  // installed printer memory
  DWORD modelMemKB;    // the model's standard memory
  LONG ttCacheKind;    // the model's cache support value: 0 none, 1 installed memory, 2 computed
  QVTTCACHE tt;

  // Watermark.
  LONG wmOn;
  LONG wmFirstPageOnly;
  LONG wmPrinted;
  LONG wmShipped;
  BYTE stamp[QV_STAMP_SIZE];
  // The local copy of the bitmap file the document prints from (a remote
  // file is copied; bRemoteBmp: the copy is the record's to delete). The
  // record's own, so two jobs at once never print or delete each other's.
  CHAR szTmpBmpFile[260];
  LONG bRemoteBmp;

  // Bookbinding: the book file holding the second side of the sheet being
  // printed (path empty and handle NULL when there is none) and the bytes
  // in it not yet replayed. It is the record's own, so two jobs at once
  // never mix their sheets.
  CHAR szBook[260];
  HANDLE hBook;
  DWORD cbBook;

  // Last: the channel's large buffer.
  BYTE chnlBuffer[QV_CHNL_SIZE];
} QVPDEV351, *PQVPDEV351;

// Checks the magic; on a bad record sets ERROR_INVALID_PARAMETER and
// returns NULL.
PQVPDEV351 QVCheckPDev(void* p);
// The record as the command generation sees it: its QVDEV, pointing at the
// embedded records, the halftone block, the current surface and the
// driver's bit-block transfer as they are now.
QVDEV* QVDevice(PQVPDEV351 pdev);
