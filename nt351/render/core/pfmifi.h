// The conversion of a device font's metrics resource (520) into the engine's
// IFIMETRICS, with the simulations of its face group in the font directory
// (519). rendr351 converts at run time; rendr40 carries the same images
// prebuilt (resource 522), made at build time by this same code.
#pragma once
#include "nt351/render/core/glyphset.h"
#include "platform/gdi/fontobj.h"
#include "settings/fontdir.h"

// Simulation flags of a face group.
#define QV_SIM_ITALIC 1
#define QV_SIM_BOLD 2
#define QV_SIM_BOLDITALIC 4


// Simulation flags of the face group that starts at a directory entry;
// entry points at its first byte, left is the number of entries from it on,
// bytes the directory bytes from entry to the end.
INT GetSimFlag(const BYTE* entry, INT left, DWORD bytes);

// A new IFIMETRICS (from mem) of a metrics resource of cb bytes, with the
// simulations of flags, scaled for a vertical resolution yRes (dots per
// inch); vertical names the vertical variant ("@" before the face). NULL
// when the resource is damaged or memory is short. *info describes the
// resource when the result is not NULL.
IFIMETRICS* QVPFMtoIFIMetrics(const BYTE* res, DWORD cb, INT flags, LONG yRes, INT vertical, const QVALLOC* mem,
                              QVPFMINFO* info);
