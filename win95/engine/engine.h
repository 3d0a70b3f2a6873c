// Inside the page-graphics engine: the engine instance, its output state,
// pages, band entries, band contexts with their display lists, the raster
// state of a band rendered here, and the engine's memory blocks.
//
// Band lists are budgeted in the sizes the printer's band format gives
// (2048-byte list nodes, 12-byte row items, ...), not in the sizes the items
// take in this process's memory: items here hold native pointers, so they are
// a little longer than on the wire. Every list decision (which node an item
// goes into, when a band turns into raster) is taken on the format's sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "win95/engine/pge.h"

// ---------------------------------------------------------------------------
// Engine memory: movable global blocks, locked for their whole life.
void* EngAlloc(size_t bytes);
void* EngAllocZero(size_t bytes);
// New size 0 keeps the block's size; the bytes from `start` on move to the
// front. Null when the block cannot grow.
void* EngResize(void* block, size_t newSize, size_t start);
void EngFree(void* block);

// ---------------------------------------------------------------------------
// Format sizes that the budgets count.
constexpr LONG kListNodeBytes = 2048;   // one list node
constexpr LONG kNodeHeaderBytes = 16;   // next, write position, two plane pointers
constexpr LONG kNodeItemLimit = 2040;   // an item must end here; 8 bytes stay for the link
constexpr LONG kRasterNodeBytes = 70;   // node that holds a band bitmap item
constexpr LONG kListBaseMemory = 2048;  // memory a fresh context counts
constexpr LONG kScratchItemBytes = 54;

// Item codes.
constexpr BYTE DL_ROW = 0x01;  // 0x02: two planes
constexpr BYTE DL_BLOCK = 0x11;  // 0x12: two planes
constexpr BYTE DL_SPANS = 0x50;
constexpr BYTE DL_RECT = 0x51;
constexpr BYTE DL_BAND_BITMAP = 0x61;  // 0x62: two planes
constexpr BYTE DL_ROP = 0x80;
constexpr BYTE DL_EDGES = 0x81;
constexpr BYTE DL_PATTERN_SELECT = 0x83;
constexpr BYTE DL_LINK = 0x85;
constexpr BYTE DL_IMAGE_PLACE = 0x91;
constexpr WORD kLinkContinue = 0;
constexpr WORD kLinkEnd = 0xFFFF;

// In-memory item records (packed; pointers native).
#pragma pack(push, 1)
struct ItemRow {
  BYTE code, shift;
  WORD column;
  BYTE row, pad;
  WORD dwords;
  const BYTE* data;  // one row of dwords; kind 2: plane 1 row then plane 2 row
};
struct ItemBlock {
  BYTE code, shift;
  WORD column;
  BYTE row, pad;
  WORD dwords;
  BYTE rowsMinus1, pad2;
  const BYTE* data;  // rows x dwords; kind 2: plane 2 after plane 1
};
struct BandSpan {  // one span of a spans item (8 bytes on the wire too)
  BYTE startBit, pad;
  WORD startColumn;
  BYTE endSkipBits;
  BYTE row;
  WORD dwords;
};
struct ItemSpans {
  BYTE code, pad;
  WORD count;
  const BandSpan* spans;
};
struct ItemRect {
  BYTE code, leftSkip, rightSkip, pad;
  WORD column;
  BYTE row, pad2;
  WORD dwords;
  BYTE rowsMinus1, pad3;
};
struct ItemBandBitmap {
  BYTE code, pad;
  WORD dwords;
  BYTE rows;
  BYTE reserved[9];
  DWORD* plane1;
  DWORD* plane2;
  BYTE reserved2[4];
};
struct ItemRop {
  BYTE code, rop;
};
struct ItemEdges {
  BYTE code, leftSkip, rightSkip;
};
struct ItemPatternSelect {
  BYTE code, rowPhase, kind, pad;
  WORD id;
};
struct ItemLink {
  BYTE code, pad;
  WORD count;
  BYTE* next;
};
struct ItemImagePlace {
  BYTE code, shift;
  WORD column;
  BYTE row, byteCount, rowsMinus1, firstSourceRow;
  BYTE rightSkipBytes, rightSkipBits, leftSkipBytes, leftSkipBits;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(BandSpan) == 8 && offsetof(BandSpan, dwords) == 6);
static_assert(sizeof(ItemRect) == 12 && sizeof(ItemRop) == 2 && sizeof(ItemEdges) == 3 &&
              sizeof(ItemPatternSelect) == 6 && sizeof(ItemImagePlace) == 14);
static_assert(sizeof(ItemRow) == 16 && offsetof(ItemRow, data) == 8 && sizeof(ItemBlock) == 18 &&
              offsetof(ItemBlock, data) == 10 && sizeof(ItemSpans) == 12 && sizeof(ItemBandBitmap) == 34 &&
              sizeof(ItemLink) == 12);

// Size an item counts in the band format, and the bytes it takes here.
inline LONG ItemFormatSize(BYTE code) {
  switch (code) {
    case 0x01: case 0x02: return 12;
    case 0x11: case 0x12: return 14;
    case DL_SPANS: return 8;
    case DL_RECT: return 12;
    case 0x61: case 0x62: return 26;
    case DL_ROP: return 2;
    case DL_EDGES: return 3;
    case DL_PATTERN_SELECT: return 6;
    case DL_LINK: return 8;
    case DL_IMAGE_PLACE: return 14;
    default: return 0;
  }
}

inline LONG ItemMemorySize(BYTE code) {
  switch (code) {
    case 0x01: case 0x02: return sizeof(ItemRow);
    case 0x11: case 0x12: return sizeof(ItemBlock);
    case DL_SPANS: return sizeof(ItemSpans);
    case DL_RECT: return sizeof(ItemRect);
    case 0x61: case 0x62: return sizeof(ItemBandBitmap);
    case DL_ROP: return sizeof(ItemRop);
    case DL_EDGES: return sizeof(ItemEdges);
    case DL_PATTERN_SELECT: return sizeof(ItemPatternSelect);
    case DL_LINK: return sizeof(ItemLink);
    case DL_IMAGE_PLACE: return sizeof(ItemImagePlace);
    default: return 0;
  }
}
constexpr LONG kMaxItemMemory = 34;  // band bitmap item

// Physical item space of a list node: room for the format's 2024 item bytes
// with native pointers (at most 3/2 of the format size) and the link.
constexpr size_t kNodeItemSpace = 3072;

// A list node: this head, then its item bytes (NodeItems). List nodes have
// kNodeItemSpace bytes of items, raster nodes kSmallNodeItemSpace.
struct ListNode {
  ListNode* next;
  BYTE* writePos;
  DWORD* plane1;  // raster node only
  DWORD* plane2;
  LONG formatPos;  // where the next item starts in the format's layout
  LONG capacity;   // item bytes here
};
constexpr size_t kSmallNodeItemSpace = 64;
inline BYTE* NodeItems(ListNode* n) { return reinterpret_cast<BYTE*>(n + 1); }

struct OutputState;
struct RasterState;

struct BandContext {
  ListNode* first;
  ListNode* last;
  LONG dwordsPerRow;
  WORD rows;
  LONG bitmapBytes;
  LONG memoryLimit;
  LONG costLimit;
  int64_t memoryUsed;  // wide: a kept list may grow past any int32 budget
  RasterState* raster;
  int64_t renderCost;
  BYTE costClass;
  BYTE keepList;
  BYTE twoLevel;
};

// Resource list: chunks of {pointer, kind} entries keeping item data alive.
struct ResourceEntry {
  void* ptr;
  LONG kind;  // 0 owned block, 1 shared bitmap
};
struct ResourceChunk {
  ResourceChunk* next;
  LONG capacity;  // bytes of entries
  LONG used;
  ResourceEntry entries[1];
};
typedef ResourceChunk* ResourceList;
struct ShareRecord {
  SHORT count;
  SHORT pending;
  void* bits;
};

struct DownloadRecord {
  DownloadRecord* next;
  const BYTE* tile;
  BYTE width, height;
  LONG kind;
  WORD id;
  WORD length;
  WORD sent;
  WORD deleted;
};

struct PatternRecord {
  PatternRecord* next;
  const BYTE* bits;
  BYTE dwordsPerRow, pad;
  WORD rowsMinus1;
  LONG kind;
  WORD id;
  WORD sent;
};

// One distinct pattern of the page (made by the halftone code).
struct PatternCacheRecord {
  PatternCacheRecord* next;
  SHORT width;
  SHORT rows;
  SHORT dwordsPerRow;
  WORD key;  // bit 15: two planes
  WORD id;
  const BYTE* bits;
};

struct PassThroughNode {
  PassThroughNode* next;
  BYTE* bytes;
  LONG length;
};

struct OutputState {
  alignas(8) BYTE scratch[kSmallNodeItemSpace];  // items rendered at once
  DownloadRecord* downloads;
  SHORT patternResetPending;
  PatternRecord* patterns;
  SHORT bandPosition;
  SHORT headerWritten;
  char headerText[48];  // the format keeps 21; wide counts need more here
  BYTE headerLength;
  SHORT passThroughPending;
  PassThroughNode* queueHead;
  PassThroughNode* queueTail;
  LONG mode;
  // Scratch of every band's raster state (a constant source row, a coded
  // band), made once for the instance: each use fills it before it reads.
  BYTE* rowScratch;
  LONG rowScratchBytes;
};

struct BandEntry {
  BandContext* context;
  const BYTE* lastPattern;
  LONG lastRop;
  ResourceList resources;
  void* spanBuffer;
  LONG spanRow;
};

struct GraphicsState;
struct PageObject;

// A function the drawing code registers with a page to free its own work
// when the page ends (AddPageEndHook).
typedef void (*PageEndHook)(PageObject* page);
constexpr LONG kMaxPageEndHooks = 4;

struct EngineInstance {
  OutputState* output;
  const char* printerName;
  const char* documentName;
  const char* outputFile;
  HANDLE printer;
  LONG width;
  LONG height;
  SHORT dwordsPerRow;
  LONG bandRows;
  LONG bandCount;
  LONG bandBytes;
  SHORT resolution;
  SHORT screenFrequency;
  LONG pageBytes;
  SHORT cacheSlots;
  void* cacheTable;
  SHORT cacheEnabled;
  DWORD patternCache[4];
  struct PageRecord* current;
  SHORT bandCounter;
  DWORD mode;
  // Spooler write state: the first failed write latches; later writes are
  // skipped, and the PGE call that wrote (or tried to) reports it.
  BOOL writeFailed;
  BOOL callWriteFailed;
  EngineInstance* nextLive;
  // Halftone caches kept for the instance: gray tiles and user screen tiles (pattern.h).
  struct HalftoneCaches* halftone;
};

struct PageRecord {
  GraphicsState* top;
  PageObject* page;
};

struct PageObject {
  EngineInstance* instance;
  LONG bandMode;
  ResourceList resources;
  SHORT grayLevel;
  // Paint state (first part).
  PatternCacheRecord* pattern;  // current pattern, null for none
  LONG rop;                     // effective raster operation
  LONG requestedRop;
  LONG operandKind;
  void* source;
  LONG imageOwnership;
  ShareRecord* imageShare;
  LONG samplingTransform[6];
  PatternCacheRecord* patternRecords;  // every distinct pattern of the page
  LONG width;
  LONG height;
  SHORT dwordsPerRow;
  LONG bandRows;
  LONG bandCount;
  SHORT activeBand;
  LONG bandBytes;
  SHORT resolution;
  const void* screen;
  const BYTE* correction;
  LONG dirtyFirst;
  LONG dirtyLast;
  LONG windowFirst;
  LONG windowLast;
  LONG mode;
  BandEntry* bands;
  // Drawing state of the page: the path node pool (path.h) and the paint
  // set-up with the page's halftone work (paint.h).
  struct PathBlock* poolFirst;
  struct PathBlock* poolTop;
  struct PageDrawing* drawing;
  // Fill and stroke work: edges, events, the clip collection and the round
  // pens (edge.h).
  struct FillState* fill;
  // This page's combined halftone tiles (pattern.h).
  struct CombinedTile* combinedTiles;
  // Span buffers and item-data blocks that no resource list could take
  // (spans.h), linked through their first word until the page's end.
  void* orphanBlocks;
  // Registered end hooks, run once at the page's end before its fill work
  // area is freed.
  PageEndHook endHooks[kMaxPageEndHooks];
  SHORT endHookCount;
};

constexpr LONG kNoBand = 0x7FFFFFFF;
constexpr LONG kRopInitial = 136;

inline bool IsHostRaster(LONG mode) { return (mode & 0xFFFF) == PGE_MODE_HOSTRASTER; }
// Room before a coded band for its command head and after it for its end,
// so that the band goes to the spooler in one write.
constexpr LONG kBandHeadRoom = 128, kBandTailRoom = 4;
// Bytes of a band's raster scratch: a row of the band, and in host-raster
// mode a whole coded band in its frame besides.
inline LONG RasterScratchBytes(LONG dwordsPerRow, LONG rows, LONG mode) {
  const LONG row = dwordsPerRow * 4;
  return row + (IsHostRaster(mode) ? row * rows + kBandHeadRoom + kBandTailRoom : 0);
}

// ---------------------------------------------------------------------------
// Band set.
BandContext* CreateBandContext(LONG width, LONG rows, LONG bandBytes, EngineInstance* inst);
void FreeBandContext(BandContext* ctx, EngineInstance* inst);
void CloseBandList(BandContext* ctx);
void OutputBand(LONG band, BandContext* ctx, LONG planeForm, EngineInstance* inst);
LONG RenderBandIntoBitmap(BandContext* ctx, DWORD* bitmap, EngineInstance* inst);
LONG ForceBandRaster(BandContext* ctx, EngineInstance* inst);
void KeepBandList(BandContext* ctx);

struct ItemPosition {
  BYTE shift;
  WORD column;
  BYTE row;
};
struct RectSpec {
  BYTE leftSkip, rightSkip;
  WORD column;
  BYTE row;
  WORD dwords;
};

// Item operations: 0 stored, 1 rendered at once, -1 out of memory.
LONG AddRopItem(BandContext* ctx, BYTE rop, EngineInstance* inst);
LONG AddEdgesItem(BandContext* ctx, BYTE leftSkip, BYTE rightSkip, EngineInstance* inst);
LONG AddPatternSelectItem(BandContext* ctx, BYTE kind, WORD id, BYTE rowPhase, EngineInstance* inst);
LONG AddRowItem(BandContext* ctx, BYTE kind, ItemPosition pos, const BYTE* data, WORD dwords, LONG dataBytes,
                EngineInstance* inst);
LONG AddBlockItem(BandContext* ctx, BYTE kind, ItemPosition pos, const BYTE* data, WORD dwords, BYTE rowsMinus1,
                  LONG dataBytes, EngineInstance* inst);
LONG AddSpansItem(BandContext* ctx, const BandSpan* spans, WORD count, EngineInstance* inst);
LONG AddRectItem(BandContext* ctx, RectSpec rect, BYTE rowsMinus1, EngineInstance* inst);
// placement: right skip bytes, right skip bits, left skip bytes, left skip bits, first source row.
struct PlacementBytes {
  BYTE firstSourceRow, rightSkipBytes, rightSkipBits, leftSkipBytes, leftSkipBits;
};
LONG AddImagePlaceItem(BandContext* ctx, ItemPosition pos, WORD id, PlacementBytes placement, BYTE byteCount,
                       BYTE rowsMinus1, EngineInstance* inst);
LONG AddPatternDownload(BYTE dwordsPerRow, WORD rowsMinus1, const BYTE* bits, LONG kind, WORD id,
                        EngineInstance* inst);
LONG RequestPatternReset(BandContext* ctx, EngineInstance* inst);
LONG AddImageDownload(BYTE width, BYTE height, WORD length, const BYTE* tile, WORD id, LONG kind,
                      EngineInstance* inst);
LONG MarkImageDownloadDeleted(BandContext* ctx, WORD id, EngineInstance* inst);

// Band entries of a page.
LONG EnsureBandContext(BandEntry* entry, LONG band, PageObject* page);
LONG EnsureBandContextPlain(BandEntry* entry, LONG band, PageObject* page);
LONG SyncRop(BandEntry* entry, PageObject* page);
LONG SyncPattern(BandEntry* entry, LONG bandTop, PageObject* page);
LONG SyncRopAndPattern(BandEntry* entry, LONG bandTop, PageObject* page);
LONG PutRow(BandEntry* entry, BYTE kind, LONG bandTop, const BYTE* data, BYTE leftSkip, BYTE rightSkip,
            ItemPosition pos, WORD dwords, LONG dataBytes, PageObject* page);
LONG PutBlock(BandEntry* entry, BYTE kind, LONG bandTop, const BYTE* data, BYTE leftSkip, BYTE rightSkip,
              ItemPosition pos, WORD dwords, BYTE rowsMinus1, LONG dataBytes, PageObject* page);
LONG PutRect(BandEntry* entry, LONG bandTop, RectSpec rect, BYTE rowsMinus1, PageObject* page);

// Resource lists: 0, or PGE_ERR_NOMEMORY.
LONG AddOwnedBlock(ResourceList* list, void* block);
LONG AddSharedBitmap(ResourceList* list, ShareRecord* share);
void ReleaseResources(ResourceList* list);
void FreeResourceList(ResourceList* list);

// Output drivers of the two forms.
void OutputBandHostRaster(LONG band, BandContext* ctx, EngineInstance* inst);
void OutputBandDisplayList(LONG band, BandContext* ctx, LONG planeForm, EngineInstance* inst);

// ---------------------------------------------------------------------------
// Page hooks owned by the drawing code.
GraphicsState* CreateFirstGState(PageObject* page);
void FreeGStates(GraphicsState* top);
const void* GStateScreen(const GraphicsState* gs);
const BYTE* GStateCorrection(const GraphicsState* gs);
void EndPageCache(BandContext* lastBand, EngineInstance* inst);
void ClosePagePatterns(PageObject* page, BandContext* lastBand, EngineInstance* inst);
void FreePageWork(PageObject* page);
void FreeInstanceCaches(EngineInstance* inst);

// Registers a hook to run at the page's end (once, however often it is
// registered). False when the page has no room for another hook.
bool AddPageEndHook(PageObject* page, PageEndHook hook);

// Page band helpers shared by the page functions.
void OutputBandEntry(PageObject* page, LONG band, LONG planeForm);
void DropBandEntry(PageObject* page, LONG band);

// ---------------------------------------------------------------------------
// Band rendering (the interpreter of band items).
LONG RenderStep(RasterState* rs);  // -1 at the end item
void RenderList(RasterState* rs);
// Turns a one-plane raster state into a two-plane one (plane 1 copied).
void MakeTwoPlane(RasterState* rs);
// Raster state set up around planes (row buffer allocated); null when memory runs out.
RasterState* CreateRasterState(DWORD* plane1, DWORD* plane2, LONG dwords, LONG rows, LONG rowBufferBytes,
                               OutputState* out);
void FreeRasterState(RasterState* rs);

// Row compression of band bitmaps: the compressed length, or -1 when the
// output reaches the capacity.
LONG RasterCompress(BYTE* dest, const BYTE* src, LONG bytesPerRow, LONG rows, LONG capacity);
