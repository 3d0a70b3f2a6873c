// setup40's watermark: the Layout page's three controls and what OK of the
// Watermark dialog writes beside the record (the bitmap's copy).
#pragma once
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
