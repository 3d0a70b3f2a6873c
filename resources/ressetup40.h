// The resources setup40 carries beside the NT 4.0 set it shares with
// rendr40 (res40.h): its own string table, both languages side by side (a
// text n as English string n + 10000 and localised Spanish string
// n + 20000; a few texts without offset). It works exactly like the other
// sets (resset.h):
//
// Each file resources/setup40/<name>.cpp contributes one part with
//     KRT_RESSETUP40_PART(<name>) { KrtResAddString(set, 19001, u"..."); }
// and the DLL expands KRT_RESSETUP40_CARRY() at file scope in one of its
// sources. The DLL registers both sets with its one module, so no string of
// this set may share a block of 16 ids with a string of the NT 4.0 set.
// The dialog templates (resources/setup40/*.dlg) are compiled into the DLL
// by krt_add_dialogs.
#pragma once
#include "resources/resset.h"

#define KRT_RESSETUP40_PART(name) void KrtResSetup40Part_##name(KrtResSet* set)

[[noreturn]] void KrtResSetup40Broken(const char* what, WORD type, WORD id);
BOOL KrtRegisterResSetup40(HMODULE module);

#define KRT_RESSETUP40_CARRY() KRT_RES_CARRY(ResSetup40)

// The built strings, for tests: the text of id, or NULL.
const char16_t* KrtResSetup40String(WORD id);
