// The check every driver entry point makes on the device record it is
// handed: the record begins with the 32-bit magic of its driver.
#pragma once
#include "platform/base/wintypes.h"

// The record when its first 32 bits are magic; else NULL with the last
// error ERROR_INVALID_PARAMETER.
void* QVCheckMagic(void* record, DWORD magic);
