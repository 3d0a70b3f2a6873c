// What both settings DLLs answer the forms service the same way: the
// distinct-value tables of the models and command levels, and the device
// font a face name selects. Each DLL reads its own resource set, so the
// resources come through a small table of the caller's.
#pragma once
#include "platform/base/wintypes.h"
#include "platform/outside/formsvc/formsvc.h"

typedef struct QVFORMRES {
  // A copy of resource (id, type) of the DLL and its size; NULL when
  // missing. release frees it.
  void* (*get)(INT id, INT type, DWORD* size);
  void (*release)(void* copy);
  INT dirType;      // the font directories
  INT metricsType;  // the fonts' metrics
} QVFORMRES;

// Appends value to table (count entries used) unless one of them holds it;
// 1 when appended.
INT QVFormSetShortTable(WORD* table, INT count, WORD value);

// The models' ids and their command levels: for model tables 1 and 2,
// modelOf gives the model's id and up to max levels (their count; -1 when
// the table is missing). At most 2 ids and 3 levels are kept. Kind 0
// writes the two counts, kind 1 the tables; either address may be NULL.
// Always 1.
INT QVFormCollectCapabilities(INT (*modelOf)(INT table, WORD* modelId, WORD* levels, INT max), INT kind,
                              WORD* models, WORD* levels);

// The selection command of the first entry of the directories dirIds (in
// order) whose face is face (vertical: an entry whose character-set word
// marks a vertical variant) into cmd (QV_FORM_COMMAND_BUFFER bytes,
// terminated): its length; 0 when no entry matches or its font has no
// command.
INT QVFormFaceCommand(const QVFORMRES* res, const WORD* dirIds, INT count, const char* face, BOOL vertical,
                      BYTE* cmd);
