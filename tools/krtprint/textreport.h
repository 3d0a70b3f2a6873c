// What a job printed of its text otherwise than the document asked for it,
// said once a job after it printed: characters a printer's font printed as
// ".", characters printed as a font's empty box, barcode text printed as
// plain glyphs, each with why and what would print it.
#pragma once
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/textnotes.h"
#include "tools/krtprint/jobframe.h"
#include "tools/krtprint/pagedesc.h"

namespace krtprint {

// The lines of a driver's notes of the job, each "krtprint: ..." without its
// newline; none when all its text printed as asked.
std::vector<std::string> TextNoteLines(const KRT_TEXTNOTES& notes);
// Writes them on stderr.
void ReportTextNotes(const KRT_TEXTNOTES& notes);
// Each face the job's text requests (but for the lines in undrawn) name
// that is no font the engine or the printer has, said once on stderr with
// the face the engine set its text in instead (as at dpiY), on every road.
void ReportMissingFaces(const std::vector<Request>& requests, const std::vector<int>& undrawn, double dpiY);
// The Windows 95 road draws every font as the engine's glyphs: of the
// job's text requests (but for the lines in undrawn) on its pages of geo,
// the characters their font has no glyph for (its empty boxes) that land
// on the page and inside the clip, and barcode text (a face of the
// barcode fonts the driver module names), are said once.
void ReportWin95Text(HINSTANCE module, const std::vector<Request>& requests, const std::vector<int>& undrawn,
                     const FrameGeometry& geo);

}  // namespace krtprint
