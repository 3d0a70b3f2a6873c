// The display-list decoders refuse malformed data with a message instead of
// reading past it or inventing pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/streamdecode/dldecode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case carries its own short name, which the assertions print, so a failure in the loop tells
// which input was accepted. The four cases after the first begin with 0x1C 0x1C; the first has
// 0x00 as its second byte.
TEST(DlDecode, MalformedRowCompressedDataIsRefused) {
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"no header", {0x1C, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
      {"ends inside a row", {0x1C, 0x1C, 0x00, 0x08, 0x00, 0x00}},
      {"left of the row", {0x1C, 0x1C, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03}},   // 1,1,0 at byte 0
      {"past the row end", {0x1C, 0x1C, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0D}},  // run of 3 in 2 bytes
      {"rows beyond its bits", {0x1C, 0x1C, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    // The message string is new for each case, so text left by an earlier refusal cannot satisfy
    // the check that this one gave a reason.
    Bytes out;
    size_t b = 0, r = 0;
    std::string err;
    EXPECT_FALSE(krtdecode::DecodeRowCompressed(c.data.data(), c.data.size(), &out, &b, &r, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

// Builds the 16-byte header of four 32-bit words, high byte first: a zero word, then bits per row,
// row count and total length. The total counts the header too, so one body byte makes it 17,
// written 00 00 00 11.
Bytes CodecHeader(uint32_t bits, uint32_t rows, uint32_t total) {
  Bytes h;
  for (uint32_t v : {0u, bits, rows, total})
    for (int s = 24; s >= 0; s -= 8) h.push_back(static_cast<uint8_t>(v >> s));
  return h;
}

TEST(DlDecode, MalformedBandCodecDataIsRefused) {
  // Both arguments are taken by value, so appending a body leaves the caller's header as it was.
  auto with = [](Bytes h, Bytes body) {
    h.insert(h.end(), body.begin(), body.end());
    return h;
  };
  Bytes method = CodecHeader(32, 1, 17);
  // Byte 3 is the low byte of the first word, which turns that word from 0 into 1.
  method[3] = 1;
  // Apart from the short header and the case that declares 40 bytes but holds 17, each total
  // equals the bytes present: 17, 18 or 19 for bodies of one, two or three. Keep them equal when
  // changing a body, or the case no longer isolates the fault it is named for.
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"short header", Bytes(10, 0)},
      {"another method", with(method, {0x01})},
      {"length past the data", with(CodecHeader(32, 1, 40), {0x01})},
      {"row not whole dwords", with(CodecHeader(40, 1, 17), {0x01})},
      {"above the first row", with(CodecHeader(32, 1, 17), {0x2C})},
      {"left of the row", with(CodecHeader(32, 1, 17), {0x20})},
      {"unit before the start", with(CodecHeader(32, 1, 19), {0x01, 0x00, 0x05})},
      {"ends inside literals", with(CodecHeader(32, 1, 18), {0x01, 0x03})},
      {"command past the row", with(CodecHeader(32, 1, 17), {0x40})},
  };
  for (const auto& c : cases) {
    Bytes out;
    size_t bits = 0, rows = 0;
    std::string err;
    EXPECT_FALSE(krtdecode::DecodeBandCodec(c.data.data(), c.data.size(), &out, &bits, &rows, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

// Here the raw item bytes go straight to the item decoder, without the command envelope that
// BlockEnvelope covers.
TEST(DlDecode, MalformedItemsAreRefused) {
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"unknown code", {0x33, 0, 0, 0}},
      {"short raster operation", {0x80, 0x88}},
      {"row data past the block", {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 1, 2, 3, 4}},
      {"spans past the block", {0x50, 0x00, 0x02, 0x00, 1, 2, 3, 4, 5, 6, 0, 0}},
      {"packed plane past the block", {0x21, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 99}},
      {"image data of another size", {0x90, 8, 2, 0, 3, 0, 0, 1, 1, 2, 3, 0}},
  };
  for (const auto& c : cases) {
    std::vector<krtdecode::DlItem> items;
    std::string err;
    EXPECT_FALSE(krtdecode::DecodeDlItems(c.data.data(), c.data.size(), &items, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

// The command is built by hand, so its written parameters, their numeric values and its data can
// be varied apart from each other. The one item is altered step by step, and each later check
// starts from what the previous one left.
TEST(DlDecode, BlockEnvelope) {
  krtdecode::Item c;
  c.kind = krtdecode::Kind::Command;
  c.name = "cdb{I";
  c.params = {"000004", "0", "3"};
  // Must agree with the parameters above: 4 is the size of the data, and 3 comes back as the band.
  c.numbers = {4, 0, 3};
  c.data = {0x80, 0x88, 0x00, 0x00};
  krtdecode::DlBlock b;
  std::string err;
  ASSERT_TRUE(krtdecode::DecodeDlBlock(c, &b, &err)) << err;
  EXPECT_EQ(b.band, 3);
  EXPECT_FALSE(b.packed);
  EXPECT_EQ(b.data, c.data);
  c.data = {0xB0, 0x88, 0x00};  // compressed, too short
  EXPECT_FALSE(krtdecode::DecodeDlBlock(c, &b, &err));
  c.data = {0x80, 0x88};  // not whole dwords
  EXPECT_FALSE(krtdecode::DecodeDlBlock(c, &b, &err));
  // Only the written text changes; the numeric value stays 4. The data is put back to the four
  // bytes accepted at first, so the length's spelling is all that differs from the accepted
  // command.
  c.params[0] = "4";  // the length always has six digits
  c.data = {0x80, 0x88, 0x00, 0x00};
  EXPECT_FALSE(krtdecode::DecodeDlBlock(c, &b, &err));
}

}  // namespace
