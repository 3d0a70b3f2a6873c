// The resources setup351 carries beside the NT 3.51 set it shares with
// rendr351 (res351.h): its own string table, both languages side by side
// (a Spanish string n, its English twin n + 10000). It works exactly like
// the other sets (resset.h):
//
// Each file resources/setup351/<name>.cpp contributes one part with
//     KRT_RESSETUP351_PART(<name>) { KrtResAddString(set, 10301, u"..."); }
// and the DLL expands KRT_RESSETUP351_CARRY() at file scope in one of its
// sources. The DLL registers both sets with its one module, so no string of
// this set may share a block of 16 ids with a string of the NT 3.51 set.
// The dialog templates (resources/setup351/*.dlg) are compiled into the
// DLL by krt_add_dialogs.
#pragma once
#include "resources/resset.h"

#define KRT_RESSETUP351_PART(name) void KrtResSetup351Part_##name(KrtResSet* set)

[[noreturn]] void KrtResSetup351Broken(const char* what, WORD type, WORD id);
BOOL KrtRegisterResSetup351(HMODULE module);

#define KRT_RESSETUP351_CARRY() KRT_RES_CARRY(ResSetup351)

// The built strings, for tests: the text of id, or NULL.
const char16_t* KrtResSetup351String(WORD id);
