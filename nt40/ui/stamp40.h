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
