// The row compressor of raster bands: the byte examples of the format, and
// round trips through the test-support decoder on page-like content.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tools/streamdecode/streamdecode.h"
#include "win95/engine/engine.h"
#include "win95/engine/outstream.h"

namespace {

// Checks the compressor against fixed coded bytes, a decoder that must give the source rows back,
// and a slower reference coder whose output and refusals it must match on random bands. Compress
// serves the fixed cases: it joins the rows into one block and takes the width from the first, so
// there must be at least one row and all must be equally long. A refusal fails the expectation and
// comes back as an empty vector. A separate test at the end covers the decimal writer.
std::vector<uint8_t> Compress(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> src;
  for (const auto& r : rows) src.insert(src.end(), r.begin(), r.end());
  std::vector<uint8_t> out(4096);
  LONG n = RasterCompress(out.data(), src.data(), static_cast<LONG>(rows[0].size()), static_cast<LONG>(rows.size()),
                          static_cast<LONG>(out.size()));
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// In the coded bytes, a value below 0x80 opens a literal group, 0x80 plus a count copies from the
// row above, 0xC0 plus a count repeats the byte that follows, and a bare 0x80 ends the row.
struct Example {
  const char* what;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> coded;
};

}  // namespace

TEST(RasterCompress, FormatExamples) {
  // Seventy exceeds what the command byte can count, so 70 - 63 = 7 goes into an extension byte.
  // The second of the two rows of ten equals the first and codes as its end mark alone.
  std::vector<uint8_t> seventy(70, 0), ten(10, 0);
  const Example examples[] = {
      {"repeat then literal", {{0x05, 0x05, 0x05, 0x07}}, {0xC3, 0x05, 0x00, 0x07, 0x80}},
      {"literal group of 8 then 2",
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
       {0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 0x01, 9, 10, 0x80}},
      {"zero rows", {ten, ten}, {0xCA, 0x00, 0x80, 0x80}},
      {"long repeat", {seventy}, {0xFF, 0x07, 0x00, 0x80}},
      {"literal against the row above",
       {{1, 2, 3, 4}, {1, 9, 3, 4}},
       {0x07, 1, 2, 3, 4, 0x80, 0x81, 0x00, 0x09, 0x80}},
      {"run above then literal", {{9, 9, 9, 9}, {9, 9, 9, 8}}, {0xC4, 0x09, 0x80, 0x83, 0x00, 0x08, 0x80}},
      {"pending bytes join the repeat",
       {{5, 5, 7, 7}, {5, 5, 5, 5}},
       {0xC2, 0x05, 0xC2, 0x07, 0x80, 0xC4, 0x05, 0x80}},
      {"literal takes its following bytes",
       {{1, 2, 3, 3, 3, 3}, {1, 2, 5, 5, 5, 5}},
       {0x1F, 1, 2, 3, 3, 3, 3, 0x80, 0x82, 0xC4, 0x05, 0x80}},
  };
  for (const Example& e : examples) {
    EXPECT_EQ(Compress(e.rows), e.coded) << e.what;
    std::vector<uint8_t> back, flat;
    for (const auto& r : e.rows) flat.insert(flat.end(), r.begin(), r.end());
    std::string err;
    // The decoder reads the expected bytes, not the compressor's output, so the example itself is
    // proved to describe its rows.
    ASSERT_TRUE(krtdecode::DecodeRasterRows(e.coded.data(), e.coded.size(), e.rows[0].size(), e.rows.size(), &back,
                                            &err))
        << e.what << ": " << err;
    EXPECT_EQ(back, flat) << e.what;
  }
}

TEST(RasterCompress, RunExtensionsCountPast63And318) {
  // 63 + 255 + 10 equal bytes: 0xFF, extension 255 then 10, then the value.
  std::vector<uint8_t> row(328, 0x5A);
  EXPECT_EQ(Compress({row}), (std::vector<uint8_t>{0xFF, 0xFF, 0x0A, 0x5A, 0x80}));
  // Exactly 63 bytes equal to those above: 0xBF with extension 0.
  std::vector<uint8_t> a(64, 1), b(64, 1);
  b[63] = 2;
  auto coded = Compress({a, b});
  // Row a is a repeat of 64, coded FF 01 01 80; skipping those four bytes leaves row b.
  std::vector<uint8_t> second(coded.begin() + 4, coded.end());
  EXPECT_EQ(second, (std::vector<uint8_t>{0xBF, 0x00, 0x00, 0x02, 0x80}));
}

TEST(RasterCompress, GivesUpWhenTheOutputReachesTheCapacity) {
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(64 * 8);
  for (auto& v : noise) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> out(noise.size());
  // Noise grows when coded: a full literal group spends 9 bytes on 8, and each row adds an end
  // mark.
  EXPECT_EQ(RasterCompress(out.data(), noise.data(), 64, 8, static_cast<LONG>(out.size())), -1);
  // A capacity exactly the coded length is reached too.
  std::vector<uint8_t> blank(40, 0);
  EXPECT_EQ(RasterCompress(out.data(), blank.data(), 10, 4, 6), -1);  // CA 00 80 80 80 80
  EXPECT_EQ(RasterCompress(out.data(), blank.data(), 10, 4, 7), 6);
}

TEST(RasterCompress, RoundTripsPageLikeContent) {
  std::mt19937 rng(99);
  const LONG B = 620, rows = 64;  // a 4960-pixel band
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<uint8_t> band(static_cast<size_t>(B) * rows, 0);
    for (LONG r = 0; r < rows; ++r) {
      for (LONG c = 0; c < B; ++c) {
        uint8_t& v = band[static_cast<size_t>(r) * B + c];
        switch (kind) {
          case 0: v = (c % 40 < 3 && r % 12 < 9) ? static_cast<uint8_t>(rng()) : 0; break;  // text-like
          case 1: v = (r % 2) ? 0xAA : 0x55; break;                                          // halftone
          case 2: v = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0); break;               // sparse noise
          default: v = static_cast<uint8_t>(rng()); break;                                   // noise
        }
      }
    }
    // The capacity is the uncoded size, so success means the coded band is strictly smaller.
    std::vector<uint8_t> out(band.size());
    LONG n = RasterCompress(out.data(), band.data(), B, rows, static_cast<LONG>(out.size()));
    if (kind == 3) {
      EXPECT_EQ(n, -1);
      continue;
    }
    // Fatal, because a negative n would turn into a huge length in the cast below.
    ASSERT_GT(n, 0) << kind;
    std::vector<uint8_t> back;
    std::string err;
    ASSERT_TRUE(krtdecode::DecodeRasterRows(out.data(), static_cast<size_t>(n), B, rows, &back, &err)) << err;
    EXPECT_EQ(back, band) << kind;
  }
}

namespace {

// The compressor as a byte-at-a-time state machine, as it first was: the
// fast one must give the same bytes and the same verdict on the capacity.
LONG ByteMachineCompress(BYTE* dest, const BYTE* src, LONG B, LONG rows, LONG capacity) {
  LONG n = 0;
  // Counting goes on past the capacity while storing stops, so n ends as the full coded length.
  auto put = [&](BYTE b) {
    if (n < capacity) dest[n] = b;
    ++n;
  };
  // Counts below 63 fit in the command. From 63 up, extension bytes are added until one is below
  // 255, so 318 gives 255 then 0.
  auto run = [&](BYTE family, LONG count) {
    if (count < 63) return put(static_cast<BYTE>(family | count));
    put(static_cast<BYTE>(family | 63));
    LONG rest = count - 63;
    for (; rest >= 255; rest -= 255) put(255);
    put(static_cast<BYTE>(rest));
  };
  for (LONG r = 0; r < rows; ++r) {
    const BYTE* row = src + static_cast<size_t>(r) * B;
    // The first row has nothing above it, so even its zero bytes count as different.
    const BYTE* above = r > 0 ? row - B : nullptr;
    enum { NONE, LITERAL, ABOVE, REPEAT } open = NONE;
    // pending counts bytes equal to both their successor and the byte above, which may still join
    // either kind of run.
    LONG count = 0, pending = 0;
    BYTE value = 0, litFlags = 0, litCount = 0, litStoredN = 0, litStored[8];
    auto flushLiteral = [&]() {
      put(litFlags);
      for (BYTE i = 0; i < litStoredN; ++i) put(litStored[i]);
      open = NONE;
    };
    for (LONG k = 0; k < B; ++k) {
      const BYTE d = row[k];
      const bool eqAbove = above && above[k] == d;
      const bool eqNext = k != B - 1 && row[k + 1] == d;
      if (open == LITERAL) {
        if (!eqAbove) {
          // The first byte of a group is known to differ and has no flag; byte 2 sets bit 0 and
          // byte 8 bit 6, which keeps the flags below 0x80.
          litFlags = static_cast<BYTE>(litFlags | (1u << (litCount - 1)));
          litStored[litStoredN++] = d;
        }
        if (++litCount == 8) flushLiteral();
        continue;
      }
      if (open == ABOVE && eqAbove) {
        ++count;
        continue;
      }
      if (eqNext) {
        if (open == REPEAT) {
          ++count;
        } else if (!eqAbove) {
          if (open == ABOVE) run(0x80, count);
          open = REPEAT;
          value = d;
          // The pending bytes have this same value, so the repeat absorbs them: 5 5 5 5 under 5 5
          // 7 7 has two pending at the third byte, and the count starts at 3.
          count = pending + 1;
          pending = 0;
        } else {
          ++pending;
        }
        continue;
      }
      bool consumed = false;
      if (open == REPEAT) {
        // count leaves out the current byte, which is the last of the repeat, hence the one added.
        run(0xC0, count + 1);
        put(value);
        open = NONE;
        consumed = true;
      } else if (pending) {
        if (!eqAbove) {
          // This byte differs from the one above and from its successor, so the pending bytes
          // become a copy from above and a literal starts here.
          run(0x80, pending);
        } else {
          open = ABOVE;
          count = pending + 1;
          consumed = true;
        }
        pending = 0;
      } else if (open == ABOVE) {
        run(0x80, count);
        open = NONE;
      }
      if (!consumed) {
        if (eqAbove) {
          open = ABOVE;
          count = 1;
        } else {
          open = LITERAL;
          litFlags = 0;
          litCount = 1;
          litStoredN = 0;
          litStored[litStoredN++] = d;
        }
      }
    }
    // The last byte has no successor, so a repeat is already closed and nothing is pending. An
    // open run from above is dropped: the end mark implies it.
    if (open == LITERAL) flushLiteral();
    put(0x80);
  }
  // The output must be strictly shorter than the capacity; filling it exactly is a refusal.
  return n >= capacity ? -1 : n;
}

// Rows of runs, copies of the row above with a few changes, dithered rows
// and noise, on small alphabets so that runs and equal bytes meet in every
// order.
constexpr uint8_t kDither[4] = {0x88, 0x22, 0x55, 0xAA};
std::vector<uint8_t> MixedBand(std::mt19937& rng, LONG B, LONG rows) {
  std::vector<uint8_t> band(static_cast<size_t>(B) * rows);
  const uint8_t alphabet[4] = {0x00, 0xFF, 0xAA, static_cast<uint8_t>(rng())};
  // With one letter the alphabet yields only zeros, which gives long runs and many matches with
  // the row above.
  const int letters = 1 + static_cast<int>(rng() % 4);
  for (LONG r = 0; r < rows; ++r) {
    uint8_t* row = band.data() + static_cast<size_t>(r) * B;
    // Kinds 3 to 5 read the row above, so the first row is limited to kinds 0 to 2.
    const int kind = r == 0 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % 6);
    for (LONG c = 0; c < B;) {
      LONG len = 1 + static_cast<LONG>(rng() % (rng() % 4 == 0 ? 400 : 9));
      if (len > B - c) len = B - c;
      const uint8_t v = rng() % 5 ? alphabet[rng() % letters] : static_cast<uint8_t>(rng());
      for (LONG i = 0; i < len; ++i, ++c) {
        switch (kind) {
          case 0: row[c] = v; break;                                                   // runs
          case 1: row[c] = static_cast<uint8_t>(rng()); break;                         // noise
          case 2: row[c] = alphabet[rng() % letters]; break;                           // short runs
          case 3: row[c] = rng() % 6 ? row[c - B] : alphabet[rng() % letters]; break;  // the row above, changed
          case 4: row[c] = (rng() % 8) ? row[c - B] : v; break;                        // above, runs put in
          default:  // an ordered dither of a ramp: mostly unlike the row above, now and then alike
            row[c] = rng() % 12 == 0 ? row[c - B] : static_cast<uint8_t>(kDither[(r + c) % 4] ^ (c & 0x11));
            break;
        }
      }
    }
  }
  return band;
}

}  // namespace

TEST(RasterCompress, SameBytesAsTheByteMachine) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 6000; ++round) {
    const LONG B = round % 10 == 0 ? 620 : 1 + static_cast<LONG>(rng() % 90);
    const LONG rows = 1 + static_cast<LONG>(rng() % 6);
    const std::vector<uint8_t> band = MixedBand(rng, B, rows);
    // Ample for the worst case: a row needs at most two bytes per source byte plus its end mark,
    // and there are at most six rows.
    const LONG room = static_cast<LONG>(band.size()) * 2 + 16;
    // The whole output, then capacities around its length and below.
    std::vector<uint8_t> want(static_cast<size_t>(room)), got(static_cast<size_t>(room));
    const LONG full = ByteMachineCompress(want.data(), band.data(), B, rows, room);
    ASSERT_GT(full, 0);
    // full + 1 is the smallest capacity that succeeds; full and full - 1 must both be refused.
    const LONG caps[] = {room, full + 1, full, full - 1, 1 + static_cast<LONG>(rng() % static_cast<unsigned>(full)),
                         static_cast<LONG>(band.size())};
    for (LONG cap : caps) {
      if (cap < 1) continue;
      const LONG w = ByteMachineCompress(want.data(), band.data(), B, rows, cap);
      const LONG g = RasterCompress(got.data(), band.data(), B, rows, cap);
      ASSERT_EQ(g, w) << "round " << round << " cap " << cap;
      // After a refusal only the verdict is compared, not what was left in the buffers.
      if (w > 0) {
        ASSERT_TRUE(std::equal(want.begin(), want.begin() + w, got.begin())) << "round " << round;
      }
    }
  }
}

// The returned length bounds each string, so the test does not rely on a terminator. INT64_MIN is
// included because its magnitude does not fit in a signed 64-bit value.
TEST(DecimalWriter, WritesSignedValuesWithoutLeadingZeros) {
  char buf[32];
  EXPECT_EQ(std::string(buf, WriteDecimal(buf, 0)), "0");
  EXPECT_EQ(std::string(buf, WriteDecimal(buf, 39680)), "39680");
  EXPECT_EQ(std::string(buf, WriteDecimal(buf, -12)), "-12");
  EXPECT_EQ(std::string(buf, WriteDecimal(buf, INT64_MIN)), "-9223372036854775808");
}
