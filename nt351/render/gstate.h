// The state commands the raster page output needs: colour of the page
// strips, background and logic mode, and the current position. Each keeps
// the value last sent in the device record (the position excepted).
#pragma once
#include "nt351/render/pdev.h"

// Forgets every cached state value, so the next command sends it again.
void QVForgetGState(PQVPDEV351 pdev);
// Colour slot 1 as a gray percentage (the page strips use 100).
void QVSetPFBColor(PQVPDEV351 pdev, INT percentage);
// Background mode: 1 transparent, 2 opaque, 100.
void QVSetBkMode(PQVPDEV351 pdev, INT mode);
// Logic command for a draw object (0..3); raw 1: code is a ROP3, else a
// ROP2. Sent only in the printer's ROP logic mode.
void QVSetLogicMode(PQVPDEV351 pdev, INT code, INT object, INT raw);
// ROP3 of a ROP2 code (1..16).
BYTE ChangeRop2Code(INT rop2);
void QVSetCP(PQVPDEV351 pdev, LONG x, LONG y);
