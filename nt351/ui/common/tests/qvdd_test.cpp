// The settings interface's skeleton: what every driver's requests share.
#include "nt351/ui/common/qvdd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/bufhandle.h"
#include "platform/base/handles.h"

namespace {

// A request of the outside program: the header and room for a devmode.
struct Request {
  // Zeroed and larger than any offset the cases accept: a devmode at 1600 still starts inside the
  // buffer.
  std::vector<BYTE> bytes = std::vector<BYTE>(2048, 0);
  explicit Request(const char* name = "P", SHORT offset = QVDD_REQUEST_HEADER) {
    // The name goes to the start of the request with its terminator, and the offset is copied as
    // two raw bytes into its field.
    std::memcpy(bytes.data(), name, std::strlen(name) + 1);
    std::memcpy(bytes.data() + QVDD_OFFSET_AT, &offset, 2);
  }
  BYTE* data() { return bytes.data(); }
};

// The smallest offset accepted is the header's own size: 160 passes, while 159 would let the
// devmode overlap the header. Zero and negative offsets fail by the same bound.
TEST(QvddRequest, NameAndDevmodeOffsetAreChecked) {
  struct Case {
    const char* what;
    SHORT offset;
    bool terminated;
    INT result;
  } cases[] = {
      {"offset at the header's end", 160, true, QVDD_OK},
      {"offset far out", 1600, true, QVDD_OK},
      {"offset inside the information string", 159, true, QVDD_ERR_PARAM},
      {"offset zero", 0, true, QVDD_ERR_PARAM},
      {"negative offset", -4, true, QVDD_ERR_PARAM},
      {"name without its terminator", 160, false, QVDD_ERR_PARAM},
  };
  for (const Case& c : cases) {
    Request r("ZARVO", c.offset);
    // Overwrites the whole name field, terminator included, so a reader that trusted the name to
    // end would run on into the fields behind it.
    if (!c.terminated) std::memset(r.data(), 'x', QVDD_NAME_FIELD);
    QVDDCALL call{};
    EXPECT_EQ(QVDDOpenRequest(r.data(), &call), c.result) << c.what;
    if (c.result == QVDD_OK) {
      EXPECT_STREQ(call.printerName, "ZARVO");
      EXPECT_EQ(call.devmode, r.data() + c.offset);
    }
  }
  // The name may use its whole field but the last byte.
  Request full;
  // The longest legal name: every byte but the last is a character, and the last is the zero.
  std::memset(full.data(), 'n', QVDD_NAME_FIELD - 1);
  full.data()[QVDD_NAME_FIELD - 1] = 0;
  QVDDCALL call{};
  EXPECT_EQ(QVDDOpenRequest(full.data(), &call), QVDD_OK);
  EXPECT_EQ(QVDDOpenRequest(nullptr, &call), QVDD_ERR_PARAM);
}

TEST(QvddAnswers, OrgDevModeDrivInfoAndCommandLevels) {
  EXPECT_EQ(QVDDGetOrgDevMode(), 1);
  Request r;
  // An information string that fills its field: 31 characters and a terminator.
  std::memset(r.data() + QVDD_DRIVINFO_AT, 'd', QVDD_DRIVINFO_SIZE);
  BYTE out[40];
  std::memset(out, 0xEE, sizeof out);
  // The 34 bytes are a two-byte length and 32 bytes of text, which is 31 characters and the
  // terminator.
  EXPECT_EQ(QVDDGetDrivInfo(r.data(), out), 34);
  // The length word is stored low byte first and counts the terminator but not itself: 32, not 34.
  EXPECT_EQ(out[0] | out[1] << 8, 32);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 2)), std::string(31, 'd'));
  // The first byte after the answer still has its fill value, so nothing was written past 34
  // bytes.
  EXPECT_EQ(out[34], 0xEE);
  // Without an output buffer the call just reports the size it would write.
  EXPECT_EQ(QVDDGetDrivInfo(r.data(), nullptr), 34);
  EXPECT_EQ(QVDDGetDrivInfo(nullptr, out), 0);

  for (INT id : {10, 20, 30, 40, 120, 130, 140, 150, 250, 260, 270}) EXPECT_EQ(QVDDGetCmdLevel(id), 2) << id;
  for (INT id : {60, 90, 160, 170, 180, 190}) EXPECT_EQ(QVDDGetCmdLevel(id), 3) << id;
  // Ids beside or between known ones, such as 271 after 270, must give the error and not a
  // neighbour's level.
  for (INT id : {0, 50, 100, 271, -10}) EXPECT_EQ(QVDDGetCmdLevel(id), QVDD_ERR_ITEM) << id;
}

TEST(QvddMaps, PaperIdsAndMediaCodes) {
  // Each pair is checked in both directions, so no two entries may share a value on either side. 0
  // is a real interface id here: 518 becomes 0, and 0 becomes 518 again.
  const WORD pairs[][2] = {{66, 257}, {513, 263}, {515, 1515}, {516, 1516}, {517, 258}, {518, 0}, {519, 1517}};
  for (const auto& p : pairs) {
    EXPECT_EQ(ChangePaperID(QVDD_TO_INTERFACE, p[0]), p[1]);
    EXPECT_EQ(ChangePaperID(QVDD_TO_DEVMODE, p[1]), p[0]);
  }
  // Ids outside the map pass both ways; 256 (user size) is among them.
  for (WORD id : {9, 12, 256, 1}) {
    EXPECT_EQ(ChangePaperID(QVDD_TO_INTERFACE, id), id);
    EXPECT_EQ(ChangePaperID(QVDD_TO_DEVMODE, id), id);
  }
  // 257 is an interface id (A2): back it is 66, not a spooler form.
  EXPECT_EQ(ChangePaperID(QVDD_TO_DEVMODE, 257), 66);

  // The codes do not rise with the types: type 2 is 1002 and type 3 is 1001, so neither can be
  // computed from the other by an offset.
  const WORD media[][2] = {{0, 1}, {1, 1000}, {2, 1002}, {3, 1001}, {4, 2}};
  for (const auto& m : media) {
    EXPECT_EQ(QVDDMediaCode(m[0]), m[1]);
    EXPECT_EQ(QVDDMediaType(m[1]), m[0]);
  }
  // An unknown type gives 0, which is no media code itself, as the next line shows by getting -1
  // for it.
  EXPECT_EQ(QVDDMediaCode(5), 0);
  for (WORD code : {0, 3, 999, 1003}) EXPECT_EQ(QVDDMediaType(code), -1) << code;
}

TEST(QvddBlock, ListsAreWrittenOnlyIntoTheirBuffer) {
  BYTE block[QVDD_BLOCK_SIZE] = {};
  const WORD list[] = {1, 2, 3, 4, 5};
  // No slot: nothing but the count is the caller's.
  EXPECT_EQ(QVDDPutList(block, QVDD_LIST_AT, list, 5), QVDD_OK);

  // Four words, but the handle below covers three; the fourth is there to reveal a write past the
  // size.
  WORD three[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  HANDLE h = KrtBufferHandle(three, 3 * sizeof(WORD));
  ASSERT_NE(h, nullptr);
  // The block's slot is four bytes wide, so the handle travels as its low 32 bits.
  const DWORD token = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
  std::memcpy(block + QVDD_PAPERLIST_AT, &token, 4);
  // Five words are offered to a buffer of six bytes. The list is cut to the first three and the
  // call still succeeds.
  EXPECT_EQ(QVDDPutList(block, QVDD_PAPERLIST_AT, list, 5), QVDD_OK);
  EXPECT_EQ(three[0], 1);
  EXPECT_EQ(three[2], 3);
  EXPECT_EQ(three[3], 0xEEEE);  // past the buffer's size
  // Closing the handle also turns token into a stale name for the cases below.
  ASSERT_TRUE(CloseHandle(h));

  // A closed name, an address and a made-up value write nothing.
  three[0] = 0xEEEE;
  // Each value is nonzero, so it is not taken for an empty slot, yet none names an open buffer;
  // the answer must be an error and not a write through the value.
  const DWORD bad[] = {token, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(three)), 0x12345678u};
  for (DWORD v : bad) {
    std::memcpy(block + QVDD_LIST_AT, &v, 4);
    EXPECT_EQ(QVDDPutList(block, QVDD_LIST_AT, list, 5), QVDD_ERR_PARAM);
  }
  EXPECT_EQ(three[0], 0xEEEE);
}

TEST(QvddBlock, NamesStayInsideTheBlock) {
  BYTE block[QVDD_BLOCK_SIZE];
  std::memset(block, 'x', sizeof block);
  char name[300];
  // No terminator before the block's end.
  EXPECT_FALSE(QVDDGetNameA(block, QVDD_NAME_AT, name, sizeof name));
  // A failed read leaves an empty string rather than a partial name.
  EXPECT_STREQ(name, "");
  // With the zero in the block's very last byte the name is as long as the block allows, and it
  // must be read whole.
  block[QVDD_BLOCK_SIZE - 1] = 0;
  EXPECT_TRUE(QVDDGetNameA(block, QVDD_NAME_AT, name, sizeof name));
  EXPECT_EQ(std::strlen(name), size_t{QVDD_BLOCK_SIZE - 1 - QVDD_NAME_AT});
  // A name too long for the caller's buffer is refused, not shortened.
  EXPECT_FALSE(QVDDGetNameA(block, QVDD_NAME_AT, name, 25));  // does not fit the caller's buffer

  // A written name ends before the function-level word.
  std::memset(block, 0xEE, sizeof block);
  const std::string longName(400, 'a');
  // Writing, unlike reading, shortens: of the 400 characters those that fit before QVDD_NAME_END
  // are kept, with the terminator in the last byte before it.
  QVDDPutNameA(block, QVDD_NAME_AT, QVDD_NAME_END, longName.c_str());
  EXPECT_EQ(block[QVDD_NAME_END - 1], 0);
  EXPECT_EQ(block[QVDD_NAME_END], 0xEE);
  EXPECT_EQ(block[QVDD_NAME_AT], 'a');
  // The watermark's name may run to the block's end: 253 bytes and NUL.
  std::memset(block, 0xEE, sizeof block);
  QVDDPutNameA(block, QVDD_STAMPNAME_AT, QVDD_BLOCK_SIZE, longName.c_str());
  EXPECT_EQ(block[QVDD_BLOCK_SIZE - 1], 0);
  EXPECT_EQ(block[QVDD_BLOCK_SIZE - 2], 'a');

  std::memset(block, 0xEE, sizeof block);
  std::u16string wide(300, u'w');
  QVDDPutNameW(block, QVDD_STAMPNAME_AT, QVDD_BLOCK_SIZE, wide.c_str());
  // The wide terminator takes the block's last two bytes, so the last character's low byte sits
  // four bytes from the end.
  EXPECT_EQ(block[QVDD_BLOCK_SIZE - 2], 0);
  EXPECT_EQ(block[QVDD_BLOCK_SIZE - 1], 0);
  EXPECT_EQ(block[QVDD_BLOCK_SIZE - 4], 'w');
  char16_t back[200];
  EXPECT_TRUE(QVDDGetNameW(block, QVDD_STAMPNAME_AT, back, 200));
  // The room is counted in two-byte units less one for the terminator: 254 bytes hold 127 units,
  // hence 126 characters.
  EXPECT_EQ(std::u16string(back).size(), size_t{(QVDD_BLOCK_SIZE - QVDD_STAMPNAME_AT) / 2 - 1});
  std::memset(block, 'w', sizeof block);
  EXPECT_FALSE(QVDDGetNameW(block, QVDD_STAMPNAME_AT, back, 200));
}

// A driver that records what the runner did.
struct Probe {
  // Set by a case to make Begin fail, which must keep the runner from dispatching the item.
  INT beginResult = QVDD_OK;
  INT begun = 0, ended = 0, lastResult = 99;
  void* arg = nullptr;
};
INT Begin(void* c, const QVDDCALL*, INT) {
  auto* p = static_cast<Probe*>(c);
  ++p->begun;
  return p->beginResult;
}
// Hands the result back unchanged, so what QVDDRun returns is what the item routine or the failed
// check produced.
INT End(void* c, INT result, INT) {
  auto* p = static_cast<Probe*>(c);
  ++p->ended;
  p->lastResult = result;
  return result;
}
// Serves as every routine in the table. The fixed 7 shows that an item was dispatched, and the
// kept argument shows what reached it.
INT Seven(void* c, void* arg) {
  static_cast<Probe*>(c)->arg = arg;
  return 7;
}
// The first routine of an entry is the range routine. QVDD_ITEM_FUNCLEVEL has none, which gives
// the unsupported case below.
const QVDDITEMDEF kItems[] = {{QVDD_ITEM_COPIES, &Seven, &Seven, &Seven},
                              {QVDD_ITEM_ZOOM, &Seven, &Seven, &Seven},
                              {QVDD_ITEM_FUNCLEVEL, nullptr, &Seven, &Seven}};
// The 3 is the length of kItems and has to change with it.
const QVDDDRIVER kDriver = {kItems, 3, &Begin, &End};

// A missing block is refused before Begin for range and get, which need one for any item. For set
// it is refused after Begin, since a null argument may be the plain value 0, as with
// QVDD_ITEM_COPIES; just the item tells which it is.
TEST(QvddRun, ChecksBeginDispatchAndEnd) {
  Request r;
  BYTE block[QVDD_BLOCK_SIZE] = {};
  struct Case {
    const char* what;
    INT op, item;
    void* arg;
    INT beginResult;
    LONG result;
    INT begun;
  } cases[] = {
      {"range of an item", QVDD_OP_RANGE, QVDD_ITEM_ZOOM, block, QVDD_OK, 7, 1},
      {"item not in the table, after begin", QVDD_OP_RANGE, 50, block, QVDD_OK, QVDD_ERR_ITEM, 1},
      {"begin's failure wins over the item", QVDD_OP_GET, 50, block, QVDD_ERR_SETTINGS, QVDD_ERR_SETTINGS, 1},
      {"no range routine", QVDD_OP_RANGE, QVDD_ITEM_FUNCLEVEL, block, QVDD_OK, QVDD_ERR_UNSUPPORTED, 1},
      {"get without a block", QVDD_OP_GET, QVDD_ITEM_ZOOM, nullptr, QVDD_OK, QVDD_ERR_PARAM, 0},
      {"range without a block", QVDD_OP_RANGE, QVDD_ITEM_ZOOM, nullptr, QVDD_OK, QVDD_ERR_PARAM, 0},
      {"set of a block item without a block", QVDD_OP_SET, QVDD_ITEM_ZOOM, nullptr, QVDD_OK, QVDD_ERR_PARAM, 1},
      {"set of a value item, value 0", QVDD_OP_SET, QVDD_ITEM_COPIES, nullptr, QVDD_OK, 7, 1},
  };
  for (const Case& c : cases) {
    Probe p;
    p.beginResult = c.beginResult;
    EXPECT_EQ(QVDDRun(&kDriver, &p, r.data(), c.op, c.item, c.arg), c.result) << c.what;
    EXPECT_EQ(p.begun, c.begun) << c.what;
    // The two counts must agree even when Begin itself failed, so End can release whatever Begin
    // took.
    EXPECT_EQ(p.ended, c.begun) << c.what;  // end follows every begin
  }
  Probe p;
  // A value item receives its number in the pointer itself. QVDDValue keeps the low 16 bits:
  // 0x10005 gives 5.
  EXPECT_EQ(QVDDRun(&kDriver, &p, r.data(), QVDD_OP_SET, QVDD_ITEM_COPIES, reinterpret_cast<void*>(0x10005)), 7);
  EXPECT_EQ(QVDDValue(p.arg), 5);
  EXPECT_EQ(QVDDRun(&kDriver, &p, nullptr, QVDD_OP_SET, QVDD_ITEM_COPIES, nullptr), QVDD_ERR_PARAM);
  // Offset 100 lies inside the header, so the request is refused just like the null one before it.
  Request bad("P", 100);
  EXPECT_EQ(QVDDRun(&kDriver, &p, bad.data(), QVDD_OP_GET, QVDD_ITEM_COPIES, block), QVDD_ERR_PARAM);
  // Still 1 from the copies call: neither refused request got as far as Begin.
  EXPECT_EQ(p.begun, 1);
}

}  // namespace
