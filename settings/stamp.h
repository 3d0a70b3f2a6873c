// The watermark record: one watermark, a line of text in a device font or a
// bitmap file, with its placement, size, angle and density. It is stored
// byte for byte inside the devmode (bytes 972..1257), in the graphics
// driver's device record and in the tag store, and copied as 286 bytes
// wherever it goes: no field is converted on the way.
//
// The record, its constants and the shipped default are the tag store's
// (platform/outside/tagstore/tagstore.h), whose shipped entries are made
// from the same default.
#pragma once
#include "platform/outside/tagstore/tagstore.h"
