#include "tools/streamdecode/streamdecode.h"

#include <gtest/gtest.h>

using krtdecode::Item;
using krtdecode::Kind;

namespace {
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
}  // namespace

TEST(StreamDecode, SplitsLinesCommandsDataAndLooseBytes) {
  std::string s = "\x1b\x01@VKT \n@VKT SE LA=VX/SHEET\n\x1d" "0X\x1d" "192Y\x1d" "6;16;3;0bi{I" "abcdef"
                  "raw\x1d" "rhE";
  std::vector<Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(s), &items, &err)) << err;
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].kind, Kind::Vkt);
  EXPECT_EQ(items[0].name, "@VKT ");
  EXPECT_EQ(items[1].name, "@VKT SE LA=VX/SHEET");
  EXPECT_EQ(items[2].name, "X");
  EXPECT_EQ(items[2].numbers, (std::vector<long long>{0}));
  EXPECT_EQ(items[3].name, "Y");
  EXPECT_EQ(items[3].Num(0), 192);
  EXPECT_EQ(items[4].name, "bi{I");
  EXPECT_EQ(items[4].numbers, (std::vector<long long>{6, 16, 3, 0}));
  EXPECT_EQ(items[4].data, Bytes("abcdef"));
  EXPECT_EQ(items[5].kind, Kind::Bytes);
  EXPECT_EQ(items[5].data, Bytes("raw"));
  EXPECT_EQ(items[6].name, "rhE");
  EXPECT_TRUE(items[6].params.empty());
}

TEST(StreamDecode, RefusesCommandsWithoutEndAndDataPastTheStream) {
  std::vector<Item> items;
  std::string err;
  EXPECT_FALSE(krtdecode::DecodeStream(Bytes("\x1d" "12;3"), &items, &err));
  EXPECT_FALSE(krtdecode::DecodeStream(Bytes("\x1d" "10r{I" "abc"), &items, &err));
  EXPECT_FALSE(krtdecode::DecodeStream(Bytes("\x1d" "-1r{I"), &items, &err));
}

TEST(StreamDecode, RasterRowsRejectCodesThatOverrunTheRow) {
  std::vector<uint8_t> out;
  std::string err;
  const uint8_t longRun[] = {0xC5, 0x00, 0x80};  // 5 bytes into a 4-byte row
  EXPECT_FALSE(krtdecode::DecodeRasterRows(longRun, sizeof longRun, 4, 1, &out, &err));
  const uint8_t badCode[] = {0xC1, 0x00, 0x80};
  EXPECT_FALSE(krtdecode::DecodeRasterRows(badCode, sizeof badCode, 4, 1, &out, &err));
  const uint8_t cut[] = {0xFF};
  EXPECT_FALSE(krtdecode::DecodeRasterRows(cut, sizeof cut, 4, 1, &out, &err));
  const uint8_t extra[] = {0x80, 0x80};
  EXPECT_FALSE(krtdecode::DecodeRasterRows(extra, sizeof extra, 4, 1, &out, &err));
  const uint8_t ok[] = {0xC4, 0x07, 0x80, 0x80};
  ASSERT_TRUE(krtdecode::DecodeRasterRows(ok, sizeof ok, 4, 2, &out, &err)) << err;
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0x07));
}

TEST(StreamDecode, RebuildsAPageFromBothBandForms) {
  // Band at row 0 uncompressed (2 bytes x 2 rows), band at row 2 compressed.
  std::string s = "\x1d" "0X\x1d" "0bcI\x1d" "0Y\x1d" "4;16;2;0bi{I" "\x01\x02\x03\x04"
                  "\x1d" "0X\x1d" "2Y\x1d" "4;16;2;0brI\x1d" "4r{I" "\xC2\x09\x80\x80" "\x1d" "erI";
  std::vector<Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(s), &items, &err)) << err;
  krtdecode::PageBitmap page;
  ASSERT_TRUE(krtdecode::DecodeRasterPage(items, &page, &err)) << err;
  EXPECT_EQ(page.bytesPerRow, 2u);
  EXPECT_EQ(page.rows, 4u);
  EXPECT_EQ(page.bits, (std::vector<uint8_t>{1, 2, 3, 4, 9, 9, 9, 9}));
  EXPECT_EQ(page.bandTops, (std::vector<long long>{0, 2}));
}

// Records for the user-mode driver module are read in rendr40's own
// stream only: in a delivered job the same bytes are the printer's (text
// of a device font reading "begin ").
TEST(StreamDecode, RecordsAreReadInTheDriversOwnStreamOnly) {
  const std::string rec30("begin \x1e\0\0\0\0\0\0\0", 14);
  const std::string name("begin \x64\0\0\0\x65\0\0\0F.GVX\0", 20);
  const std::string s = rec30 + "\x1d" "1cmE" + name + "\x0c";
  std::vector<Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(s), &items, &err, true)) << err;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].kind, Kind::Record);
  EXPECT_EQ(items[0].numbers, (std::vector<long long>{30, 0}));
  EXPECT_TRUE(items[0].data.empty());
  EXPECT_EQ(items[1].name, "cmE");
  EXPECT_EQ(items[2].kind, Kind::Record);
  EXPECT_EQ(items[2].numbers, (std::vector<long long>{100, 101}));
  EXPECT_EQ(items[2].data, Bytes(std::string("F.GVX\0", 6)));
  EXPECT_EQ(items[3].kind, Kind::Bytes);
  // The same bytes delivered: no records.
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(s), &items, &err)) << err;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, Kind::Bytes);
  EXPECT_EQ(items[0].data, Bytes(rec30));
  EXPECT_EQ(items[2].kind, Kind::Bytes);
  EXPECT_EQ(items[2].data, Bytes(name + "\x0c"));
  // A form name without its end, one longer than a record carries, and a
  // record cut short (loose bytes).
  EXPECT_FALSE(krtdecode::DecodeStream(Bytes(name.substr(0, 18)), &items, &err, true));
  EXPECT_EQ(err, "form name of the record at offset 0 has no end");
  const std::string longest = name.substr(0, 14) + std::string(261, 'N') + std::string(1, '\0');
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(longest), &items, &err, true)) << err;
  EXPECT_EQ(items.size(), 1u);
  EXPECT_FALSE(krtdecode::DecodeStream(Bytes(name.substr(0, 14) + std::string(262, 'N') + std::string(1, '\0')),
                                       &items, &err, true));
  EXPECT_EQ(err, "form name of the record at offset 0 has no end within 262 bytes");
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(rec30.substr(0, 10)), &items, &err, true)) << err;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, Kind::Bytes);
}

// rendr40 writes each record code with its own values only; any other
// pair is a damaged record, named with its offset.
TEST(StreamDecode, RecordsOfOtherCodesOrValuesAreRefused) {
  const struct {
    uint32_t code, value;
    bool written;
  } cases[] = {
      {10, 11, true},   {10, 14, true},   {20, 0, true},    {30, 0, true},   {40, 0, true},   {50, 0, true},
      {100, 102, true}, {100, 106, true}, {10, 10, false},  {10, 15, false}, {10, 0, false},  {20, 1, false},
      {30, 256, false}, {40, 1, false},   {50, 2, false},   {0, 0, false},   {60, 0, false},  {100, 100, false},
      {100, 107, false}, {100, 0, false}, {101, 101, false}, {0x64000000, 0, false}, {20, 0x80000000, false},
  };
  for (const auto& c : cases) {
    std::string rec = "\x1d" "1cmE" "begin ";
    for (uint32_t v : {c.code, c.value})
      for (int k = 0; k < 4; ++k) rec += static_cast<char>((v >> (8 * k)) & 0xFF);
    std::vector<Item> items;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeStream(Bytes(rec), &items, &err, true)) << err;
    ASSERT_EQ(items.size(), 2u);
    krtdecode::DriverCheck check;
    EXPECT_TRUE(krtdecode::CheckDriverItem(&check, items[0], &err)) << err;
    err.clear();
    EXPECT_EQ(krtdecode::CheckDriverItem(&check, items[1], &err), c.written) << c.code << "/" << c.value;
    if (!c.written) {
      EXPECT_EQ(err, "at offset 5: record " + std::to_string(c.code) + "/" + std::to_string(c.value) +
                         " is none rendr40 writes");
    }
  }
}

// Commands whose parameters the model tables give as text: a source or
// paper code "e" (the printer's choice) is a parameter; the symbol set's
// download carries its bytes as data. Both are what the drivers write.
TEST(StreamDecode, CodeParametersAndTheSymbolSetAreTheDriversOwn) {
  std::string symbols(86, 'A');
  symbols[0] = 0x00;
  const std::string s = "\x1d" "e;eiuE\x1d" "epsE\x1d" "1issF\x1d" "86;0dss{F" + symbols + "\x1d" "rhE";
  std::vector<Item> items;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeStream(Bytes(s), &items, &err)) << err;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].name, "iuE");
  EXPECT_EQ(items[0].params, (std::vector<std::string>{"e", "e"}));
  EXPECT_EQ(items[1].name, "psE");
  EXPECT_EQ(items[1].params, (std::vector<std::string>{"e"}));
  EXPECT_EQ(items[3].name, "dss{F");
  EXPECT_EQ(items[3].data, Bytes(symbols));
  krtdecode::DriverCheck check;
  for (const Item& it : items) EXPECT_TRUE(krtdecode::CheckDriverItem(&check, it, &err)) << err;
}

// A command name is one of the drivers' only as a whole name in its own
// case: a prefix, a longer name, another case or a name with its
// parameters is not.
TEST(StreamDecode, DriverCommandNamesAreExact) {
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"bmM", true},    {"emM", true},   {"smM", true},  {"rhE", true},   {"X", true},     {"dss{F", true},
      {"", false},      {"bm", false},   {"bmMM", false}, {"BMM", false}, {"bmm", false},  {"x", false},
      {"0bmM", false},  {" bmM", false}, {"rh", false},   {"dss{", false}, {"rhEX", false},
  };
  for (const auto& c : cases) EXPECT_EQ(krtdecode::IsDriverCommand(c.name), c.known) << '"' << c.name << '"';
}

// What a message quotes of the bytes it read is cut as the user's words
// are, with its length, and written printable; a run of bytes that is no
// UTF-8 is cut where the limit falls, not before all of it.
TEST(StreamDecode, QuotedBytesAreCutAtTheLimitAndWrittenPrintable) {
  std::string escaped40;
  for (int i = 0; i < 40; ++i) escaped40 += "\\x80";
  const struct {
    std::string read;
    size_t most;
    std::string quoted;
  } cases[] = {
      {"SN=\xb0" "FF", 40, "\"SN=\\xb0FF\""},
      {std::string(100, '\x80'), 40, "\"" + escaped40 + "...\" (100 bytes)"},
      {std::string(39, 'a') + "\xc3\xa9" + std::string(10, 'b'), 40, "\"" + std::string(39, 'a') + "...\" (51 bytes)"},
      {std::string(15, 'a') + "\x1d" + "bc", 16, "\"" + std::string(15, 'a') + "\\x1d...\" (18 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(krtdecode::QuotedText(c.read, c.most), c.quoted) << c.quoted;
}
