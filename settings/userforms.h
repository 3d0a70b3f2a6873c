// The user forms table: the forms of the spooler's forms database that the
// printer model can print, numbered 257, 258, ... in the database's order.
// A devmode names a user form by that number (dmPaperSize 257 to 511), so a
// number is only meaningful against a table built from the same database.
// The table is built afresh on every call; the caller frees it.
#pragma once
#include "platform/base/wintypes.h"
#include "settings/formsread.h"
#include "settings/qvres.h"

#define QV_FORM_FIRST_ID 257
#define QV_MAX_USER_FORMS 255
#define QV_FORM_ENTRY_NAME 32
#define QV_FORM_MAX_NAME 30  // longer names are left out of the table

#pragma pack(push, 1)
typedef struct QVFORMENTRY {
  WORD wFormID;      //  0  257 + position in the table
  WORD wStdPaper;    //  2  model standard paper of exactly this size, else 256
  DWORD dwOutPaper;  //  4  output paper for zoom / fit to page (low 16 bits); starts as the form id
  DWORD dwWidth;     //  8  0.1 mm
  DWORD dwLength;    // 12
  DWORD dwLeft;      // 16  printable area, 0.1 mm from the top left corner
  DWORD dwTop;       // 20
  DWORD dwRight;     // 24
  DWORD dwBottom;    // 28
  CHAR szName[QV_FORM_ENTRY_NAME];  // 32  ANSI, NUL-terminated
} QVFORMENTRY, *PQVFORMENTRY;
#pragma pack(pop)
static_assert(sizeof(QVFORMENTRY) == 64 && offsetof(QVFORMENTRY, dwOutPaper) == 4 &&
              offsetof(QVFORMENTRY, dwWidth) == 8 && offsetof(QVFORMENTRY, dwLeft) == 16 &&
              offsetof(QVFORMENTRY, szName) == 32);

// The table of the forms the model accepts, in a fresh global block, with
// the number of entries in *count; NULL when the forms cannot be enumerated,
// memory runs out or resource 513 is missing. The model record is a global
// block as QVGetResource returns it. The forms are read by QVReadForms:
// forms added while it reads are taken; a database that keeps growing
// leaves ERROR_INSUFFICIENT_BUFFER.
PQVFORMENTRY QVGetFormBase(HANDLE hPrinter, const QVMODELINFO* model, INT* count);
