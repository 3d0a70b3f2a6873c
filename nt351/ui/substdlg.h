// The helpers of the font-substitution dialogs: the TrueType faces of the
// display, the printer fonts of the model and its font cards, the table's
// lines and their item values, and the table written to the printer data.
#pragma once
#include "platform/gdi/dc.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

// Item value of a line of 10401 at or above which the TrueType face has a
// printer face of its own name (that face's item is the rest): the
// graphics driver always takes it, so it cannot be changed here.
#define QV_TTS_SAME_NAME 16384

// List listId (10401 or 11101) emptied and filled with the TrueType faces
// EnumFontsW reports (not empty, not vertical "@" faces, each once). 1.
BOOL QVMakeTableList(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model, INT listId);
INT CALLBACK QVTTCallbackMakeNewFontList(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM ctx);
// Printer-font list 10405: the no-substitution text, then the faces of the
// model's and the settings' font cards' directories in directory order,
// each exact name once. 0 when a directory or a name is missing.
BOOL QVMakePFCombo(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model);
// The item values of list 10401 from the printer's table (or the model's
// default when asked or when the printer holds none); line 0 selected and
// followed. 0 when the printer's table cannot be read or no table is had.
BOOL QVSetupTableList(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model, HANDLE hPrinter,
                      BOOL useDefault);
// Line item (every line for -1) of 10401 rewritten as "name<TAB>printer
// font" in place; the first line of the range selected. 1.
BOOL QVRedrawTableList(HWND hDlg, INT item);
// The TrueType name of a line of 10401 into 10403. 1.
BOOL QVDisplayTTNameString(HWND hDlg, INT item);
// A new line of 10401 / a new printer font chosen in 10405 (refused with a
// message for a face that has a printer face of its own name).
BOOL QVUpdateNewTTFList(HWND hDlg);
BOOL QVUpdateNewPrFList(HWND hDlg);
// The chosen pairs of the list (last line first) written as the printer's
// table; nothing written (1) when none is chosen. 0 for an empty list, when
// memory is short or the table cannot be stored.
BOOL QVNewWriteTTF2PrF(HWND hDlg, HANDLE hPrinter, INT listId, INT comboId, const QVDEVMODE351* pdm);
// One 32-character name per directory entry of the model and of the
// settings' font cards (the same language rule), in a global block; NULL
// when a directory or a name is missing. 1 when name is among count names.
LPWSTR QVMakePFList(const QVDEVMODE351* pdm, const QVMODELINFO* model, INT* count);
BOOL QVCheckPFList(LPCWSTR name, LPCWSTR list, INT count);
// The read-only list 11101: each TrueType face with the printer face its
// table entry names (when the printer has it) or the no-substitution text.
BOOL QVSetupAndShowTableList(HWND hDlg, const QVDEVMODE351* pdm, const QVMODELINFO* model, HANDLE hPrinter);
