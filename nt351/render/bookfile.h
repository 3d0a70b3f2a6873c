// The bookbinding book file: the pages of a bookbinding pass are collected
// here and replayed in book order.
#pragma once
#include "nt351/render/pdev.h"

// Appends bytes to the book file; 1 or 0.
INT QVWriteBookFile(PQVPDEV351 pdev, const BYTE* bytes, DWORD count);
