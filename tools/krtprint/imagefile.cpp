/*
 * Turns PNG, PBM and PGM bytes into top-down rows of 1 or 8 bits a pixel, and draws a few built-in
 * pictures in the same layout. LoadPictureFile reads the file and hands its bytes to
 * DecodePicture, which picks Netpbm or Png by the leading bytes, not by the file's name. Both
 * decoders check the size limits before they allocate the raster, and report failure by a false
 * return and a message. BuiltinPicture works apart from them, from a set of pictures drawn once
 * and shared by later calls.
 */
#include "tools/krtprint/imagefile.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/quote.h"
#include "tools/common/inputfile.h"

namespace krtprint {

namespace {

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const std::string& m) {
  *error = m;
  return false;
}

// --- PBM and PGM ----------------------------------------------------------------
struct Reader {
  // The header and the plain rasters are read through this cursor; i is the first byte not yet
  // taken and never passes the end of d.
  const std::vector<BYTE>& d;
  size_t i = 0;
  void Space() {
    while (i < d.size()) {
      // The skip stops at the newline, which the next pass takes as white space, so several
      // comments in a row are passed too.
      if (d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
      } else if (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n') {
        ++i;
      } else {
        break;
      }
    }
  }
  // Reads a decimal number of at most max after any space and comments. On failure *v keeps its
  // old value, though the cursor may have moved.
  bool Number(long long* v, long long max) {
    Space();
    if (i >= d.size() || d[i] < '0' || d[i] > '9') return false;
    long long n = 0;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
      n = n * 10 + (d[i++] - '0');
      // Checked after each digit, so n is at most max before it is multiplied by 10 and cannot
      // overflow with the limits used here.
      if (n > max) return false;
    }
    *v = n;
    return true;
  }
};

// A picture beyond the limits, with the limits stated.
bool TooLarge(std::string* error, const std::string& name, unsigned long long w, unsigned long long h) {
  return Fail(error, name + ": the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                         " pixels, too large: pictures are limited to " + std::to_string(kMaxPictureSide) + " pixels a side and " +
                         std::to_string(kMaxPicturePixels) + " pixels in all");
}

bool Netpbm(const std::vector<BYTE>& d, const std::string& name, Picture* out, std::string* error) {
  const char kind = static_cast<char>(d[1]);
  // Starts behind the two bytes of the kind, which DecodePicture has already checked.
  Reader r{d, 2};
  long long w = 0, h = 0, max = 1;
  if (!r.Number(&w, 0x7FFFFFFF) || !r.Number(&h, 0x7FFFFFFF) || w <= 0 || h <= 0)
    return Fail(error, name + ": bad picture size");
  // The sides are tested before the product, which is then at most 20000 x 20000.
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) return TooLarge(error, name, w, h);
  const bool gray = kind == '2' || kind == '5';
  if (gray && (!r.Number(&max, 65535) || max <= 0)) return Fail(error, name + ": bad maximum gray value");
  const bool raw = kind == '4' || kind == '5';
  if (raw) {
    // One whitespace byte ends the header.
    if (r.i >= d.size()) return Fail(error, name + " is cut short");
    // Just one byte is skipped: going on over white space would eat raster bytes that happen to
    // have the value of a space, a newline or '#'.
    ++r.i;
  }
  // Every pixel takes at least one byte of a plain file, and a raw file
  // holds the whole raster: a short file is refused before the picture is
  // made.
  const size_t left = d.size() - r.i;
  // A 10 x 3 raw PBM needs (10 + 7) / 8 = 2 bytes a row, 6 in all; a raw PGM of that size needs
  // 30, or 60 when its maximum is above 255. For the plain kinds this is only a lower bound, so
  // their loops still check for the end.
  const size_t need = kind == '4' ? static_cast<size_t>((w + 7) / 8 * h)
                      : kind == '5' ? static_cast<size_t>(w * h) * (max > 255 ? 2 : 1)
                                    : static_cast<size_t>(w * h);
  if (left < need) return Fail(error, name + " is cut short");
  out->width = static_cast<LONG>(w);
  out->height = static_cast<LONG>(h);
  if (!gray) {
    out->bpp = 1;
    out->stride = static_cast<LONG>((w + 7) / 8);
    // Starts all white, so the plain form only has to clear the black pixels and the unused bits
    // at a row's end stay white.
    out->bits.assign(static_cast<size_t>(out->stride) * static_cast<size_t>(h), 0xFF);
    for (long long y = 0; y < h; ++y) {
      BYTE* row = &out->bits[static_cast<size_t>(y) * static_cast<size_t>(out->stride)];
      if (raw) {
        const size_t at = r.i + static_cast<size_t>(y) * static_cast<size_t>(out->stride);
        if (at + static_cast<size_t>(out->stride) > d.size()) return Fail(error, name + " is cut short");
        // PBM marks black with 1; the page's bits mark white.
        for (LONG k = 0; k < out->stride; ++k) row[k] = static_cast<BYTE>(~d[at + static_cast<size_t>(k)]);
      } else {
        for (long long x = 0; x < w; ++x) {
          // Plain PBM digits may stand without space between them, so each is taken as one byte;
          // Number would read "0110" as a single value.
          r.Space();
          if (r.i >= d.size() || (d[r.i] != '0' && d[r.i] != '1')) return Fail(error, name + " is cut short");
          // Pixel 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
          if (d[r.i++] == '1') row[x / 8] = static_cast<BYTE>(row[x / 8] & ~(0x80 >> (x % 8)));
        }
      }
    }
    return true;
  }
  out->bpp = 8;
  out->stride = static_cast<LONG>(w);
  out->bits.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  const bool wide = max > 255;
  for (size_t p = 0; p < out->bits.size(); ++p) {
    long long v = 0;
    if (raw) {
      const size_t at = r.i + p * (wide ? 2 : 1);
      if (at + (wide ? 2 : 1) > d.size()) return Fail(error, name + " is cut short");
      // Two-byte samples have the high byte first: 0x01 0x2C is 300.
      v = wide ? (d[at] << 8 | d[at + 1]) : d[at];
    } else if (!r.Number(&v, 65535)) {
      return Fail(error, name + " is cut short");
    }
    // A sample above the stated maximum would scale past 255 and wrap in the byte, so it counts as
    // white.
    if (v > max) v = max;
    // Adding max / 2 rounds to the nearest level: 50 of 100 gives (12750 + 50) / 100 = 128.
    out->bits[p] = static_cast<BYTE>((v * 255 + max / 2) / max);
  }
  return true;
}

// --- PNG -------------------------------------------------------------------------
struct PngSource {
  const std::vector<BYTE>* d;
  size_t at;
};

void PngRead(png_structp png, png_bytep buf, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it ends in PngError's jump, so the copy below runs only when n
  // bytes are there.
  if (s->at + n > s->d->size()) png_error(png, "cut short");
  std::memcpy(buf, s->d->data() + s->at, n);
  s->at += n;
}

// libpng requires that its error handler never return. The message is copied before the jump,
// because the code at the setjmp builds its refusal from it.
void PngError(png_structp png, png_const_charp msg) {
  auto* m = static_cast<std::string*>(png_get_error_ptr(png));
  if (m) *m = msg;
  png_longjmp(png, 1);
}
// Does nothing on purpose: with no handler given, libpng would print its warnings on stderr.
void PngWarning(png_structp, png_const_charp) {}

bool Png(const std::vector<BYTE>& d, const std::string& name, Picture* out, std::string* error) {
  // The header chunk comes first: a picture too large to be made is refused
  // before libpng allocates anything for it.
  if (d.size() >= 24 && std::memcmp(d.data() + 12, "IHDR", 4) == 0) {
    // PNG stores numbers with the high byte first: 00 00 01 40 is 320. After the 8 signature
    // bytes, the chunk's length and its type, the width is at 16 and the height at 20.
    auto be = [&](size_t at) {
      return static_cast<unsigned long long>(d[at]) << 24 | static_cast<unsigned long long>(d[at + 1]) << 16 |
             static_cast<unsigned long long>(d[at + 2]) << 8 | d[at + 3];
    };
    const unsigned long long w = be(16), h = be(20);
    if (w > static_cast<unsigned long long>(kMaxPictureSide) || h > static_cast<unsigned long long>(kMaxPictureSide) ||
        w * h > static_cast<unsigned long long>(kMaxPicturePixels))
      return TooLarge(error, name, w, h);
  }
  std::string msg;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &msg, PngError, PngWarning);
  if (png == nullptr) return Fail(error, name + ": out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(error, name + ": out of memory");
  }
  // src, rgba and rows are declared ahead of the setjmp, so they still exist after a jump and are
  // freed by the normal return.
  PngSource src{&d, 0};
  std::vector<BYTE> rgba;
  std::vector<png_bytep> rows;
  // libpng reports its errors by a long jump back here; the buffers are
  // made before it, so nothing is left behind half-built.
  if (setjmp(png_jmpbuf(png))) {
    // Reached by any libpng error below, including the png_error calls of this code.
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(error, name + ": not a readable PNG picture (" + msg + ")");
  }
  png_set_read_fn(png, &src, PngRead);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // The user limits bound only the sides, so the number of pixels is checked here on the size
  // libpng itself read.
  if (static_cast<long long>(w) * h > kMaxPicturePixels) png_error(png, "too large");
  const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  const bool bilevel = depth == 1 && type == PNG_COLOR_TYPE_GRAY;
  if (!bilevel) {
    // Everything else becomes 8-bit RGBA, then gray over white.
    png_set_expand(png);
    // Expanding turns palettes and low-depth gray into 8-bit samples and a transparent colour into
    // alpha; 16-bit samples lose their low byte. Gray then becomes RGB, and pictures without alpha
    // get an opaque one, so each pixel is four bytes.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
  } else {
    png_set_interlace_handling(png);
  }
  // Must follow the transformations and precede the row size, which png_get_rowbytes then gives
  // for the converted rows.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // For a bilevel picture this holds the packed 1-bit rows, not RGBA.
  rgba.resize(rowBytes * h);
  rows.resize(h);
  // The pointers lead into rgba, which must not be resized from here on.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + rowBytes * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  out->width = static_cast<LONG>(w);
  out->height = static_cast<LONG>(h);
  if (bilevel) {
    // PNG's gray 1 is white, as on the page.
    out->bpp = 1;
    out->stride = static_cast<LONG>((w + 7) / 8);
    out->bits.assign(rgba.begin(), rgba.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(out->stride) * h));
    if (rowBytes != static_cast<size_t>(out->stride)) return Fail(error, name + ": unexpected row size");
    return true;
  }
  if (rowBytes < static_cast<size_t>(w) * 4) return Fail(error, name + ": unexpected row size");
  out->bpp = 8;
  out->stride = static_cast<LONG>(w);
  out->bits.resize(static_cast<size_t>(w) * h);
  for (png_uint_32 y = 0; y < h; ++y)
    for (png_uint_32 x = 0; x < w; ++x) {
      const BYTE* p = rgba.data() + rowBytes * y + x * 4;
      // The weights add up to 100, so g is at most 255. RGB 200, 100, 50 gives 12450 / 100 = 124;
      // at alpha 128 the blend is (15872 + 32385 + 127) / 255 = 189, and at alpha 0 it is 255.
      const unsigned g = (p[0] * 30u + p[1] * 59u + p[2] * 11u) / 100u;
      // Transparent parts show the white paper.
      out->bits[static_cast<size_t>(y) * w + x] = static_cast<BYTE>((g * p[3] + 255u * (255u - p[3]) + 127u) / 255u);
    }
  return true;
}

}  // namespace

// The picture is emptied first, but a decoder that fails midway can leave part of one in *out, so
// it is to be used only after a true return.
bool DecodePicture(const std::vector<BYTE>& d, const std::string& name, Picture* out, std::string* error) {
  *out = Picture{};
  static const BYTE sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (d.size() >= 8 && std::memcmp(d.data(), sig, 8) == 0) return Png(d, name, out, error);
  // The colour kinds P3 and P6 are not taken and fall through to the refusal.
  if (d.size() >= 2 && d[0] == 'P' && (d[1] == '1' || d[1] == '2' || d[1] == '4' || d[1] == '5'))
    return Netpbm(d, name, out, error);
  return Fail(error, name + " is neither a PNG, PBM nor PGM picture");
}

bool LoadPictureFile(const std::string& path, Picture* out, std::string* error) {
  // A name longer than any path is a bad word of the document, quoted by
  // its start, not a file's name to give whole.
  if (path.size() >= PATH_MAX)
    return Fail(error, "cannot read image " + KrtQuoted(path, "") + ": " + std::strerror(ENAMETOOLONG));
  std::string raw, why;
  if (!krttools::ReadInputFile(path, &raw, &why)) return Fail(error, "cannot read image " + why);
  std::vector<BYTE> d(raw.begin(), raw.end());
  return DecodePicture(d, path, out, error);
}

namespace {

bool MakeBuiltinPicture(const std::string& name, Picture* out) {
  *out = Picture{};
  if (name == "gradient") {
    out->width = 256, out->height = 32, out->stride = 256, out->bpp = 8;
    out->bits.resize(256 * 32);
    // Each column has its own number as gray level, black at the left and white at the right.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 256; ++x) out->bits[static_cast<size_t>(y * 256 + x)] = static_cast<BYTE>(x);
    return true;
  }
  if (name == "checker") {
    out->width = 64, out->height = 64, out->stride = 8, out->bpp = 1;
    out->bits.resize(8 * 64);
    // A byte is eight pixels, so whole bytes make squares of 8 x 8, with white in the top left
    // corner.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 8; ++x) out->bits[static_cast<size_t>(y * 8 + x)] = ((y / 8 + x) & 1) ? 0x00 : 0xFF;
    return true;
  }
  if (name == "photo") {
    // A lit sphere on a shaded floor under a sky gradient, with a little
    // texture: smooth tones of every level, as in a photograph.
    const int W = 320, H = 240;
    out->width = W, out->height = H, out->stride = W, out->bpp = 8;
    out->bits.resize(static_cast<size_t>(W * H));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The sky falls from 235 at the top to 160.5 at row 149; the floor starts at 90 in the
        // middle of row 150, brightens downwards and darkens to the sides.
        double v = y < 150 ? 235 - y * 0.5 : 90 + (y - 150) * 0.9 - std::fabs(x - 160) * 0.15;
        const double dx = (x - 150) / 70.0, dy = (y - 110) / 70.0, r2 = dx * dx + dy * dy;
        const double sx = (x - 175) / 60.0, sy = (y - 190) / 14.0;
        if (sx * sx + sy * sy < 1 && y >= 150) v *= 0.55;  // shadow
        // Inside the sphere (centre 150, 110, radius 70) v is replaced, not blended, so the sphere
        // covers both the floor and its shadow.
        if (r2 < 1) {
          const double nz = std::sqrt(1 - r2);
          // The surface direction against a light from the upper left; parts turned away are cut
          // to 0 and keep the base tone 25. The 20th power adds a small highlight.
          const double lit = std::fmax(0, -0.5 * dx - 0.6 * dy + 0.62 * nz);
          v = 25 + 200 * lit + 30 * std::pow(lit, 20);
        }
        v += std::sin(x * 0.9 + y * 0.4) * 3;
        // The ripple can lift the highlight just above 255, so the value is clamped before it
        // becomes a byte.
        out->bits[static_cast<size_t>(y * W + x)] = static_cast<BYTE>(std::fmin(255, std::fmax(0, v)));
      }
    return true;
  }
  if (name == "logo") {
    // A ring round a bold diagonal bar: black on white, 1 bit.
    const int S = 128;
    out->width = S, out->height = S, out->stride = S / 8, out->bpp = 1;
    out->bits.assign(static_cast<size_t>(S * S / 8), 0xFF);
    for (int y = 0; y < S; ++y)
      for (int x = 0; x < S; ++x) {
        // The centre lies between pixels 63 and 64, which makes the ring symmetric in the
        // 128-pixel square.
        const double dx = x - 63.5, dy = y - 63.5, r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r > 50 && r < 62;
        // dx + dy is near 0 along the line from lower left to upper right; the dot stands apart
        // from the bar, to its upper left.
        const bool bar = r < 50 && std::fabs(dx + dy) < 14;
        const bool dot = std::sqrt((dx + 22) * (dx + 22) + (dy + 22) * (dy + 22)) < 10;
        if (ring || bar || dot) out->bits[static_cast<size_t>(y * (S / 8) + x / 8)] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
      }
    return true;
  }
  return false;
}

}  // namespace

namespace {

// Each name here needs its branch in MakeBuiltinPicture: the result of that call is not looked at,
// so a name without one would be handed out as an empty picture.
const char* const kBuiltinPictures[] = {"gradient", "checker", "photo", "logo"};

}  // namespace

// Answers from the names alone, without drawing the pictures; the match is exact, case included.
bool IsBuiltinPicture(const std::string& name) {
  for (const char* n : kBuiltinPictures)
    if (name == n) return true;
  return false;
}

// Each built-in picture is made once (the photo and the logo take a few
// milliseconds of trigonometry) and copied out for every use.
bool BuiltinPicture(const std::string& name, Picture* out) {
  struct Made {
    const char* name;
    Picture picture;
  };
  // The first call draws the whole set, whatever name it asks for; C++ runs the initializer of a
  // local static once, even with several threads.
  static const std::vector<Made> made = [] {
    std::vector<Made> v;
    for (const char* n : kBuiltinPictures) {
      Made m{n, {}};
      MakeBuiltinPicture(n, &m.picture);
      v.push_back(std::move(m));
    }
    return v;
  }();
  for (const Made& m : made)
    if (name == m.name) {
      *out = m.picture;
      return true;
    }
  *out = Picture{};
  // An unknown name leaves an empty picture rather than the caller's old one.
  return false;
}

}  // namespace krtprint
