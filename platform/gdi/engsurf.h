// Engine surfaces: bitmaps whose bits the engine owns, device surfaces that
// only the driver draws on, and journals that record a page's drawing to
// play it back band by band. A surface is associated with a device (the
// engine's handle of a PDEV) and says which drawing calls its driver hooks.
// The engine draws into bitmaps itself where the driver does not hook a
// call or declines it (engdraw.cpp).
#pragma once
#include "platform/base/wintypes.h"
#include "platform/gdi/ddi.h"

// EngCreateBitmap flags.
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_USERMEM 0x0008  // the bits are user memory (EngAllocUserMem), freed with the surface

// Journal surfaces.
#define STYPE_JOURNAL 2

// Drawing calls a driver hooks on a surface.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400

// Bits a pixel of a bitmap format (BMF_1BPP .. BMF_32BPP); 0 for any other.
KRT_CPP_API ULONG KrtEngBitsPerPixel(ULONG iFormat);

// A bitmap of sizl pixels in iFormat (BMF_1BPP .. BMF_32BPP). With pvBits
// NULL the engine allocates the bits (zeroed unless BMF_NOZEROINIT) and
// picks the row width itself (DWORD-aligned); with pvBits the caller's
// bits are used at lWidth bytes a row. Without BMF_TOPDOWN the rows are
// bottom-up (lDelta negative). NULL with ERROR_INVALID_PARAMETER for a bad
// size or format, ERROR_NOT_ENOUGH_MEMORY when the bits cannot be had (or
// exceed the limit set by KrtEngSetBitmapLimit).
KRT_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// A surface the driver manages; dhsurf is the driver's own handle.
KRT_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// A journal of sizl pixels at iFormat: drawing on it is recorded.
KRT_API HSURF EngCreateJournal(SIZEL sizl, ULONG iFormat);
// Associates a surface with a device (the engine's handle of a PDEV) and
// sets the calls the driver hooks on it. FALSE for an unknown surface or
// device.
KRT_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
KRT_API BOOL EngDeleteSurface(HSURF hsurf);
// Marks a bitmap as a band of the page: the driver draws the page band by
// band through DrvStartBanding and DrvNextBand. FALSE for an unknown
// surface.
KRT_API BOOL EngMarkBandingSurface(HSURF hsurf);
// Whether a surface was marked as a band.
KRT_API BOOL KrtEngSurfaceIsBanding(HSURF hsurf);
KRT_API SURFOBJ* EngLockSurface(HSURF hsurf);
KRT_API void EngUnlockSurface(SURFOBJ* pso);
// Fills prcl (NULL: the whole surface), clipped to the surface, with the
// colour index iColor. FALSE for a surface without bits.
KRT_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
// A new page on a journal: what it recorded is forgotten.
KRT_API BOOL EngStartBandPage(SURFOBJ* pso);
// Plays the journal's page into psoTarget for the page rectangle prclBand:
// every recorded call is shifted by the band's origin, clipped to the band,
// and goes through the calls the driver hooked on the target (the engine
// drawing into the target where it did not hook or declines). FALSE for a
// bad surface or band.
KRT_API BOOL EngPlayJournal(SURFOBJ* psoTarget, SURFOBJ* psoJournal, RECTL* prclBand);

// The largest bitmap (bytes of bits) EngCreateBitmap will allocate; 0
// means no limit beyond the machine's. Tests lower it to force journals.
KRT_API void KrtEngSetBitmapLimit(ULONGLONG cjMax);
// Number of live engine surfaces (leak checks).
KRT_API LONG KrtEngSurfaceCount(void);
// Test hook: the n-th next EngLockSurface (1 = the next) fails with NULL; 0
// disarms.
KRT_API void KrtEngFailLockAfter(LONG n);
// Surfaces deleted while a lock on them was not yet given back with
// EngUnlockSurface, since the process started (leak checks).
KRT_API LONG KrtEngDeletedLockedCount(void);
// Locks taken with EngLockSurface and not yet given back on the surfaces
// that live now (balance checks: the same before and after a job).
KRT_API LONG KrtEngLockedCount(void);
// Hooks and device of a surface (0 / NULL for an unknown one).
KRT_API FLONG KrtEngSurfaceHooks(HSURF hsurf);
KRT_API HDEV KrtEngSurfaceDevice(HSURF hsurf);
// Number of calls recorded on a journal's page.
KRT_API ULONG KrtEngJournalCount(HSURF hsurf);
// Calls of EngPlayJournal since the process started (tests count bands).
KRT_API ULONG KrtEngPlayCount(void);
