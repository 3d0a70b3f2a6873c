// A recording engine for replay tests: it exports the 48 PGE functions,
// logs every call as one line ("PGEMoveTo(10,20)", pointer arguments shown
// by the values they point at) and returns what the test asked for.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// Calls logged since the last reset, in order.
std::vector<std::string>& RecorderCalls();
// Forgets the calls and every forced result.
void RecorderReset();
// The next calls of `function` (e.g. "PGENewPage") return `result`.
void RecorderForce(const char* function, DWORD result);
// PGEInit returns NULL while set.
void RecorderFailInit(bool fail);
// The engine handle PGEInit returns.
void* RecorderEngine();
// The printer, document and output pointers the last PGEStartDoc was given
// (an engine keeps them for the job's life).
const char* const* RecorderJobNames();
// Bytes the last image-like call saw (PutImage, PutImageMask, SetScreen, SetImageCache).
std::vector<BYTE>& RecorderLastBits();
