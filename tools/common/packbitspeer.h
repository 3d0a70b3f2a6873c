// libtiff's PackBits encoder as the benchmarks' peer: the rows of a 1-bit
// page coded into memory, strip by strip, as a TIFF file would hold them.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace packbitspeer {

struct MemFile {
  std::vector<uint8_t> data;
  toff_t pos = 0;
};

inline tsize_t MemRead(thandle_t, tdata_t, tsize_t) { return 0; }
inline tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  if (m->pos + static_cast<toff_t>(n) > m->data.size()) m->data.resize(m->pos + static_cast<toff_t>(n));
  std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += static_cast<toff_t>(n);
  return n;
}
inline toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->data.size() + off;
  return m->pos;
}
inline int MemClose(thandle_t) { return 0; }
inline toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
inline int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
inline void MemUnmap(thandle_t, tdata_t, toff_t) {}

// Codes height rows of width pixels (stride bytes apart, 1 = black) in
// strips of stripRows rows into m, which it empties first (its memory is
// kept for the next page); the coded file's size.
inline size_t Code(MemFile* m, const uint8_t* rows, uint32_t width, uint32_t height, size_t stride,
                   uint32_t stripRows) {
  TIFFSetWarningHandler(nullptr);
  m->data.clear();
  m->pos = 0;
  TIFF* t = TIFFClientOpen("page", "w", m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (t == nullptr) return 0;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, stripRows);
  for (uint32_t y = 0, s = 0; y < height; y += stripRows, ++s) {
    const uint32_t n = height - y < stripRows ? height - y : stripRows;
    TIFFWriteEncodedStrip(t, s, const_cast<uint8_t*>(rows + static_cast<size_t>(y) * stride),
                          static_cast<tmsize_t>(n) * static_cast<tmsize_t>(stride));
  }
  TIFFClose(t);
  return m->data.size();
}

}  // namespace packbitspeer
