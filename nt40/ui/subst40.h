// setup40's font-substitution table: the device sheet's Font Substitution
// page and the Font page's read-only table dialog.
#pragma once
#include "nt40/ui/sheet40.h"

#define QV_DLG_SHOWSUBST 1110
// Device refresh bit: the font cards changed, the page lists the printer
// fonts anew.
#define QV_DEVREFRESH_SUBST 0x02

// TRUE when the list's table (n entries) differs from the record's. A
// table of one entry without a TrueType name is a cleared table: it counts
// as no entry.
BOOL IsSubstTableChanged(const QVUIDATA* record, DWORD n, const QVTTSENTRY* table);

// What QVNewWriteTTF2PrF did.
#define QV_SUBST_UNCHANGED 0   // the list is the record's table: nothing written
#define QV_SUBST_CHANGED 1     // written, or handed back through the out-arguments
#define QV_SUBST_NOMEMORY 2    // no table could be made: nothing written
#define QV_SUBST_NOTSTORED 3   // the printer refused it; it keeps its previous table
// The table of the page's list: with out-arguments handed back when it
// differs from the record's (the caller frees it on the record's heap),
// without them written to the printer data when it differs. A list with no
// printer font chosen is stored as a cleared table.
INT QVNewWriteTTF2PrF(HWND hDlg, PQVUIDATA record, DWORD* countOut, PQVTTSENTRY* tableOut);

KRT_EXPORT INT_PTR CALLBACK fnShowSubstDialog(HWND, UINT, WPARAM, LPARAM);
