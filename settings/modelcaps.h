// Capability bits of the model record: the three flag words dwCapFlags,
// dwDlgFlags and dwJobFlags (a device record keeps them as caps1, caps2 and
// caps3). Each bit has one name here; code tests the names, never the
// numbers.
#pragma once

// --- dwCapFlags (caps1) -------------------------------------------------------------
#define QV_CAP_HATCH32 0x01               // hatch patterns go out 32 x 32 below 600 dpi
#define QV_CAP_SOURCE_PS 0x02             // the paper source is chosen with the "psE" command, else "iuE"
#define QV_CAP_CURVES 0x04                // Bezier figures
#define QV_CAP_STROKE_FILL 0x08           // strokes and fills in one call
#define QV_CAP_SAR 0x10                   // the page set-up resets the "sarG" state
#define QV_CAP_FINESHADE 0x20             // the gray colour space of Fineshade output
#define QV_CAP_PATHS 0x40                 // the path commands (clip paths, high-speed graphics)
#define QV_CAP_SCALED_GRAY 0x80           // gray-scale images scaled by the printer
#define QV_CAP_ROP_LOGIC 0x100            // the ROP logic mode ("2tsE")
#define QV_CAP_FILL_RULE 0x200            // the fill-rule command, so winding fills
#define QV_CAP_COMPRESS 0x400             // compressed raster images
#define QV_CAP_DUPLEX 0x2000              // duplex printing
#define QV_CAP_ROTATE180 0x4000           // pages turned by 180 degrees, duplex starting on the back
#define QV_CAP_LONG_USER_SOURCE3 0x8000   // long user-defined sizes from the third source
#define QV_CAP_A3PLUS_SIMPLEX 0x10000     // A3 Plus cannot be printed on both sides
#define QV_CAP_HALF_RES_FIRST 0x20000     // the resolution list holds the half resolution first
#define QV_CAP_HIGH_SPEED_DEFAULT 0x80000 // the graphics dialog's Default turns high-speed graphics output on
#define QV_CAP_COMPRESS_BITMAP_ONLY 0x100000  // only bitmaps, not glyphs, go out compressed
#define QV_CAP_NO_FILL_BYTE 0x200000      // no fill byte after an image of odd length
#define QV_CAP_TT_HALF_RESERVE 0x400000   // the TrueType download budget leaves half the memory reserve
#define QV_CAP_TT_RESERVE_BLOCKS 0x800000 // the TrueType download budget leaves 120 KB per MB of reserve

// --- dwDlgFlags (caps2) -------------------------------------------------------------
#define QV_DLG_WIDE_A4 0x01               // the job-control line states WIDEA4
#define QV_DLG_MF_SOURCE 0x02             // the manual-feed source is "MF=ON" in the job-control line
#define QV_DLG_RES_CLASSES 0x04           // resolution classes: a resolution printed with Fineshade and Edgefin
#define QV_DLG_NO_BASELINE_ADJ 0x08       // no double-byte base-line adjustment (its box hidden)
#define QV_DLG_OFFSET_NO_UNIT 0x10        // offsets in the job-control line carry no "MM"
#define QV_DLG_MANUAL_FEED 0x20           // the manual-feed command of the pages

// --- dwJobFlags (caps3) -------------------------------------------------------------
#define QV_JOB_OFFSET 0x01                // the print offsets can be set
#define QV_JOB_IGNORE_SIZE 0x02           // the job-control line states SZ (ignore paper size)
#define QV_JOB_TONER_SAVE 0x04            // the job-control line states SN (toner save)
#define QV_JOB_PAPER_TYPE 0x08            // the job-control line states PK (paper type)
#define QV_JOB_DENSITY 0x20               // the job-control line states DL (density)
