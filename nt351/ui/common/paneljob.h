// Printer-panel and counter-clear jobs: the VKT job-control text that sets
// the printer's own control-panel values or clears one of its counters, and
// the sending of such a text as one raw spooler job.
//
// The text is built from a neutral record of the panel values, whatever
// settings record they come from; the caller names the dialog kind (which
// items the printer takes and in which order) and gives the tray paper's
// keyword. A value outside its item's list adds no item.
#pragma once
#include "platform/base/wintypes.h"

// Dialog kinds, the model record's type word.
#define QV_PANEL_KIND1 1  // no prefix lines; standby in minutes
#define QV_PANEL_KIND2 2  // prefix and language lines; error code and avoid error

// Counters the printer clears.
#define QV_COUNTER_TONER 0  // toner cartridge
#define QV_COUNTER_OPC 1    // photoconductor unit

// Text sizes the senders build in (the type-1 panel job, every other job).
#define QV_PANELJOB_SMALL 256
#define QV_PANELJOB_LARGE 1024

// A tray paper keyword: at most 19 characters and the terminator.
#define QV_PANEL_KEYWORD_CHARS 20

// The printer-panel values, one field per job item, as stored values:
// standby is the list index (kind 1: off, 5, 15, 30, 60 minutes; kind 2:
// enable, disable), time-out in seconds, the rest 0/1/2 as each item lists.
typedef struct QVPANELVALUES {
  LONG standby;
  LONG timeOut;
  LONG speed;         // 0 fast, 1 normal
  LONG bidi;          // 0 off, 1 nibble, 2 ECP
  LONG buffer;        // 0 normal, 1 maximum, 2 minimum
  LONG tonerError;    // kind 1 toner error, kind 2 toner out
  LONG autoContinue;
  LONG pageProtect;   // kind 1: 0 off, 1 on; kind 2: 0 auto, 1 on
  LONG errorCode;     // kind 2: 0 ignore, 1 space
  LONG avoidError;    // kind 2
} QVPANELVALUES;

// Where the kind-2 settings line puts its error items: the error code
// before page protect and the switches after it, or the switches, page
// protect, the error code and avoid error in that order. Kind 1 has one
// order.
#define QV_PANEL_ORDER_ERRORS_FIRST 0
#define QV_PANEL_ORDER_SWITCHES_FIRST 1

// The panel-settings text of the kind into out (cap bytes, terminated): for
// kind 2 the job's head lines, then the settings line with the error code
// first. Its length without the terminator, or -1 for another kind, a NULL
// argument or a text that does not fit. keyword follows " MS=" as it stands.
INT QVBuildPanelJob(INT kind, const QVPANELVALUES* values, LPCSTR keyword, LPSTR out, INT cap);
// The settings line alone ("@VKT DE", the items, "\n@VKT PR EXEC\n") in the
// order asked; its length or -1 as above.
INT QVBuildPanelLine(INT kind, INT order, const QVPANELVALUES* values, LPCSTR keyword, LPSTR out, INT cap);
// The counter-clear text into out; the language line only for kind 2. Its
// length, or -1 for another counter, a NULL buffer or a text that does not
// fit.
INT QVBuildCounterClearJob(INT kind, INT counter, LPSTR out, INT cap);
// The lines a job starts with, for a sender that writes them one by one:
// the reset line and, for kind 2, the language line; their count.
INT QVPanelJobHead(INT kind, LPCSTR parts[2]);
// The line that clears the counter, or NULL for another counter.
LPCSTR QVCounterClearLine(INT counter);
// The keyword of string firstId + paperId of the module's table (no language
// offset): the text after its first ';', the whole text without one, "e"
// when there is no such string. keyword holds QV_PANEL_KEYWORD_CHARS.
void QVPanelPaperKeyword(HINSTANCE module, UINT firstId, INT paperId, LPSTR keyword);
// Sends length bytes of text as one raw job (document "ZARVO Panel", no
// data type) to the printer of hPrinter, opened anew by its name. Only a
// whole job counts: a write that fails or takes less than the text aborts
// the job, and the end of the job must succeed. TRUE when the job was
// delivered.
BOOL QVSendPanelJob(HANDLE hPrinter, LPCSTR text, DWORD length);
// The same job written in count parts, one WritePrinter each (lengths[i]
// bytes of parts[i]); every part must be taken whole.
BOOL QVSendPanelJobParts(HANDLE hPrinter, const LPCSTR* parts, const DWORD* lengths, INT count);
