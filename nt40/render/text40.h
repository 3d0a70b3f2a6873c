// rendr40's text output (DrvTextOut, entries40.h) and what the command
// generation's barcode drawing does through it.
#pragma once
#include "nt351/render/core/devrec.h"

// The barcode drawing on rendr40 (the device's QVDEV carries it): family
// names from the module's string blocks through EngFindResource, glyph
// images through rendr40's download cache, the erased area of a continued
// barcode in white through its colour model, engine memory.
extern const QVBARHOOKS QvBarHooks40;
