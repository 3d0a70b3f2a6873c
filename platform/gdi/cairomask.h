// Internal to platform/gdi: shapes drawn through cairo into a coverage mask
// whose pixels the engine then lays on itself.
#pragma once
#include <cairo.h>

// Makes a w by h mask (no antialiasing, opaque black source), lets draw(cr)
// build and fill or stroke its path, and calls plot(x, y) for every mask
// pixel covered at least half. False when the mask cannot be made.
template <class DRAW, class PLOT>
bool KrtCoverMask(int w, int h, DRAW draw, PLOT plot) {
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(cs);
    return false;
  }
  cairo_t* cr = cairo_create(cs);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_surface_flush(cs);
  const unsigned char* data = cairo_image_surface_get_data(cs);
  const int stride = cairo_image_surface_get_stride(cs);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (data[y * stride + x] >= 128) plot(x, y);
  cairo_destroy(cr);
  cairo_surface_destroy(cs);
  return true;
}
