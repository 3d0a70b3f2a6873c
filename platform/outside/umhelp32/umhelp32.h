// umhelp32: the outside user-mode driver module of the NT 4.0 driver. The
// spooler loads it by name ("umhelp32.dll") from the driver directory for a
// printer whose printer data "SPLUserModePrinterDriver" names it, and runs
// every spooler write of a job through it on the way to the port.
//
// rendr40 tells the module what it needs by records written into its
// stream between the printer commands, each alone in one flush of the
// driver's channel, so each is a spooler write of its own:
//   "begin " (6 bytes), code (u32 little-endian), value (u32 little-endian)
// and for code 100 / value 101 the form name, ANSI, with its terminating
// zero (at most QV_UMPD_NAME_MAX bytes). The module takes a write for a
// record only when it is exactly one whole record, and takes every record
// out of the stream; a record it does not know fails the job. Any other
// write is the printer's data.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

#define QV_UMPD_VALUE_NAME "SPLUserModePrinterDriver"  // printer data naming the module
#define QV_UMPD_TAG "begin "
#define QV_UMPD_TAG_SIZE 6
#define QV_UMPD_HEADER_SIZE 14
#define QV_UMPD_NAME_MAX 262

// Record codes and values.
#define QV_UMPD_BOOKLET 10      // document start, booklet layout: value = option + 11 (11 to 14)
#define QV_UMPD_PAGESETUP 20    // every page set-up, before the page origin
#define QV_UMPD_PAGEEND 30      // every page end, after the sheet eject when there is one
#define QV_UMPD_RESTART 40      // first page after a reset, n-up layout on
#define QV_UMPD_DOCEND 50       // document end of a booklet, or of a form created into its file
#define QV_UMPD_OVERLAY 100
#define QV_UMPD_FORMNAME 101    // the form's file name follows
#define QV_UMPD_NOROOM 102      // the form goes inline: the printer has no room to keep it
#define QV_UMPD_CREATE 103      // a form is created into its file from the job's first page
#define QV_UMPD_CREATE_END 104  // the form being created ends (page end, document end)
#define QV_UMPD_INLINE 105      // full page set-up: the printed form is defined for the job
#define QV_UMPD_PLACE 106       // the form goes on the page now

// The fixed part of a record as it lies in the stream.
typedef struct QVUMPDRECORD {
  char tag[QV_UMPD_TAG_SIZE];
  uint32_t code;
  uint32_t value;
} __attribute__((packed)) QVUMPDRECORD;
static_assert(sizeof(QVUMPDRECORD) == QV_UMPD_HEADER_SIZE);
static_assert(offsetof(QVUMPDRECORD, code) == 6 && offsetof(QVUMPDRECORD, value) == 10);

// Where the module's output goes: the spooler's delivery of the job. A
// write that fails (FALSE) fails the job.
typedef struct UMPD_SINK {
  void* ctx;
  BOOL (*write)(void* ctx, const BYTE* bytes, DWORD count);
} UMPD_SINK;

typedef struct UMPD_JOB UMPD_JOB;

// The exports, found by name.
// "UmpdStartDoc": a job whose output goes to sink, printed with the job's
// settings (devmode, devmodeSize bytes; NULL when the job has none); the
// module's own work files are made in workDir (created exclusively,
// removed when the job ends). NULL when the job cannot start (why names
// the cause).
typedef UMPD_JOB* (*PFN_UmpdStartDoc)(const UMPD_SINK* sink, LPCSTR workDir, const BYTE* devmode, DWORD devmodeSize,
                                      LPSTR why, DWORD cchWhy);
// "UmpdWritePrinter": one spooler write of the driver's stream. FALSE when
// the job has failed; why names the cause and every later call fails.
typedef BOOL (*PFN_UmpdWritePrinter)(UMPD_JOB* job, const BYTE* bytes, DWORD count, LPSTR why, DWORD cchWhy);
// "UmpdEndDoc": the driver's stream has ended; what the module still holds
// goes out. FALSE when the job has failed. The job is freed either way.
typedef BOOL (*PFN_UmpdEndDoc)(UMPD_JOB* job, LPSTR why, DWORD cchWhy);
// "UmpdAbortDoc": the job ends without further output; the job is freed.
typedef void (*PFN_UmpdAbortDoc)(UMPD_JOB* job);
