// setup40's watermark: the Layout page's three controls and what OK of the
// Watermark dialog writes beside the record (the bitmap's copy).
#pragma once
#include "nt351/ui/common/devfont.h"
#include "nt40/ui/setup40.h"

#define QV_ID_STAMP_ON 10614
#define QV_ID_STAMP_SET 10615
#define QV_ID_STAMP_FIRSTPAGE 10616
#define QV_STAMP_FLAG_ON 0x0100
#define QV_STAMP_FLAG_FIRSTPAGE 0x0200

// Reloads the working devmode's record from the store entry it names
// (entry 1, then the shipped default, switching the watermark off, when
// that fails) and sets the Layout controls from the flags.
void InitializeStamp(HWND hwnd, PQVUIDATA record);
// The watermark part of the Layout page's Default button.
void DefaultStamp(HWND hwnd, PQVUIDATA record);
void OnStampMarkCheck(HWND hwnd, PQVUIDATA record, WORD id);
void OnOnly1PprintCheck(HWND hwnd, PQVUIDATA record, WORD id);
// On OK of the Watermark dialog: a bitmap mark is copied into the driver
// directory's "2" folder under a name of its content, which devmode byte
// 928 receives (empty when the copy fails); a text mark copies nothing and
// leaves 928 empty. When the driver directory cannot be read nothing is
// copied and 928 keeps its value.
void StampBitMapMoving(HWND hwnd, PQVUIDATA record);
// Reads store entry id into out; FALSE without a store or the entry.
BOOL QVStampReadEntry(const QVUIDATA* record, WORD id, QVSTAMPREC* out);
// TRUE when the store's name query calls entry id a shipped one.
BOOL QVStampShipped(const QVUIDATA* record, WORD id);
// The store's entry ids of a kind in store order, in a new block the
// caller frees with QV40Free; NULL and *count 0 when there are none or no
// store.
WORD* QVStampIds(const QVUIDATA* record, WORD kind, WORD* count);
// A message box of the record's language (no title when titleId is 0).
INT QVStampMessage(HWND hwnd, const QVUIDATA* record, UINT titleId, UINT textId, UINT style);

// --- the Watermark dialog ---------------------------------------------------------
// Edits the working devmode's record with a preview; OK writes it into
// its store entry (a shipped bitmap entry keeping its relative file name)
// and copies a bitmap (StampBitMapMoving); Cancel puts back the record as
// it was when the dialog opened or the kind last changed. When the
// printer's device faces cannot be listed the dialog stays empty and OK
// and Cancel leave the record and the store as they were.
#define QV_DLG_STAMP 1107
#define QV_ID_STAMP_FRAME 11800
#define QV_ID_STAMP_NAME 11802
#define QV_ID_STAMP_TEXTKIND 11804
#define QV_ID_STAMP_BITMAPKIND 11805
#define QV_ID_STAMP_FONT 11807
#define QV_ID_STAMP_DENSITY 11810
#define QV_ID_STAMP_LOCATION 11812
#define QV_ID_STAMP_TEXT 11815
#define QV_ID_STAMP_ANGLE 11817
#define QV_ID_STAMP_ANGLESPIN 11818
#define QV_ID_STAMP_BOLD 11819
#define QV_ID_STAMP_ITALIC 11820
#define QV_ID_STAMP_PRESET 11821
#define QV_ID_STAMP_XOFFSET 11824
#define QV_ID_STAMP_YOFFSET 11826
#define QV_ID_STAMP_SIZE 11828
#define QV_ID_STAMP_FRONT 11830
#define QV_ID_STAMP_BACK 11831
#define QV_ID_STAMP_FILE 11834
#define QV_ID_STAMP_REFERENCE 11835
#define QV_ID_STAMP_HELP 10002
#define QV_ID_STAMP_DEFAULT 10000

// Opens the dialog in the record's language, then InitializeStamp.
void OnStampMarkSetButton(HWND hwnd, PQVUIDATA record);
KRT_EXPORT INT_PTR CALLBACK fnStampDlg(HWND, UINT, WPARAM, LPARAM);
// The preview in the frame: FALSE when only the paper was drawn.
BOOL ShowStampMark(HWND hwnd, PQVUIDATA record);
// Reads and reduces the record's bitmap after a change of entry, kind,
// file, angle or default.
void InitializeShowStampMark(HWND hwnd, PQVUIDATA record);
void DensityControl(HWND hwnd, PQVUIDATA record);

// The device faces (the record's list) of the model's and the installed
// font cards' directories. FALSE, with no list, when a directory or memory
// is missing.
BOOL QVDevFontMakeList(PQVUIDATA record);
void QVDevFontFreeList(PQVUIDATA record);
// The first entry of exactly that face name, -1 when none.
INT QVDevFontGetPosByName(const QVUIDATA* record, LPCWSTR face);
// The first entry that has the id among its styles, NULL when none.
const QVDEVFONT* QVDevFontGetNameByID(const QVUIDATA* record, WORD id);
// Where setup40's font directories come from; localised says whether the
// faces for the localised set only are kept.
QVFONTDIRSOURCE QVFontDirs40(BOOL localised);
// Calls face with every face of the model's directory (those for the
// localised set only when the record is localised) and then of each
// installed font card's, in directory order; a missing directory is passed
// over.
void QVForEachPrinterFace(const QVUIDATA* record, QVDIRFACEPROC face, void* ctx);

// --- the Preset dialog ------------------------------------------------------------
// The user's own watermarks by name: a sorted list of the store's user
// entries of the record's tag-store kind (item data = entry id) and the
// name edit. Save writes the working record as a new entry or, after a
// question, over the user entry of that name; shipped names are refused,
// and so is any save once the store holds more than 28 entries of the
// kind. Delete removes the entry whose name is typed; a record that used
// it moves to entry 1. The dialog ends with 1 after a save or a delete and
// with 0 on Cancel.
#define QV_DLG_PRESET 1108
#define QV_ID_PRESET_LIST 11900
#define QV_ID_PRESET_NAME 11901
#define QV_ID_PRESET_SAVE 11902
#define QV_ID_PRESET_DELETE 11903

void MakePresetList(HWND hwnd, PQVUIDATA record);
void InitializePresetEdit(HWND hwnd, PQVUIDATA record);
void OnPresetListChange(HWND hwnd, PQVUIDATA record);
// TRUE when the dialog was ended.
BOOL OnSaveButtonPushed(HWND hwnd, PQVUIDATA record);
BOOL OnDeleteButtonPushed(HWND hwnd, PQVUIDATA record);
KRT_EXPORT INT_PTR CALLBACK fnPresetDlg(HWND, UINT, WPARAM, LPARAM);
// Sets the record's tag-store kind to watermarks and opens the dialog in
// the record's language; its result.
INT_PTR OpenPresetDialog(HWND owner, PQVUIDATA record);
