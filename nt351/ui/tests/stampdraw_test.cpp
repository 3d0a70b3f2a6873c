// The watermark dialog's preview on the pixels of its frame: the page of
// the devmode's paper, the text mark in its device font's likeness (size,
// angle, density, the palette of an 8-bpp screen) and the bitmap mark.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "nt351/ui/stampdlg.h"
#include "nt351/ui/tests/dialogcase.h"
#include "platform/base/paths.h"

namespace {

using namespace krtui;

// A procedure that only keeps its record, for drawing in the real template.
INT_PTR CALLBACK Holder(HWND d, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrW(d, GWLP_USERDATA, lp);
  return msg == WM_INITDIALOG;
}

struct Drawn {
  SIZE frame{0, 0};
  RECT page{0, 0, 0, 0};
  std::vector<COLORREF> px;  // the frame's pixels, row by row
  COLORREF at(LONG x, LONG y) const { return px[static_cast<size_t>(y * frame.cx + x)]; }
  // The box of the pixels of one colour, and their number.
  int Box(COLORREF c, RECT* box) const {
    int n = 0;
    *box = RECT{frame.cx, frame.cy, -1, -1};
    for (LONG y = 0; y < frame.cy; ++y)
      for (LONG x = 0; x < frame.cx; ++x)
        if (at(x, y) == c) {
          ++n;
          box->left = std::min(box->left, x), box->top = std::min(box->top, y);
          box->right = std::max(box->right, x + 1), box->bottom = std::max(box->bottom, y + 1);
        }
    return n;
  }
};

// The first device-font metrics id the resources hold.
WORD FirstFont() {
  for (WORD id = 1; id < 4000; ++id)
    if (QVGetStringSize(id, "A", nullptr, nullptr, nullptr)) return id;
  return 0;
}

class StampDraw : public DialogHost {
 protected:
  void SetUp() override {
    DialogHost::SetUp();
    model_ = new ModelBlock(1, {});
  }
  void TearDown() override {
    delete model_;
    KrtSetScreenDepth(32);
    DialogHost::TearDown();
  }
  // The preview of the record (on the default A4 settings changed by edit)
  // drawn into the template's frame.
  Drawn Draw(const std::function<void(QVDEVMODE351*)>& edit, BOOL shipped = FALSE, const char* bitmap = nullptr) {
    QVDEVMODE351 dm = Default(model_->model);
    dm.Stamp.angle = 0;
    dm.Stamp.fontId = FirstFont();
    dm.Stamp.density = 100;
    if (edit) edit(&dm);
    Drawn out;
    KrtUiReset();
    KrtSetScript({Probe([&](HWND d) {
                    QVSTAMPDLG rec{};
                    rec.param = *RecordOf(d);
                    rec.shipped = shipped;
                    if (bitmap) {
                      EXPECT_TRUE(QVStampCreateBaseDIB(d, bitmap, &rec.dib));
                    }
                    EXPECT_TRUE(QVStampDraw(d, printer_, &rec));
                    QVStampDeleteBaseDIB(&rec.dib);
                    HWND frame = GetDlgItem(d, QV_ID_STAMP_FRAME);
                    RECT client;
                    GetClientRect(frame, &client);
                    out.frame = SIZE{client.right, client.bottom};
                    _GetPaperEdge(frame, &client, &dm, nullptr, 0, &out.page);
                    HBITMAP bm = KrtWindowBitmap(frame);
                    for (LONG y = 0; y < client.bottom; ++y)
                      for (LONG x = 0; x < client.right; ++x) out.px.push_back(KrtBitmapColor(bm, x, y));
                  }),
                  Click(IDCANCEL)});
    QVDLGPARAM param{&dm, model_->model, u"KRT", 0, printer_, nullptr, 0, 0, 0};
    QVDialogBoxParam(QVModule(), QV_DLG_STAMP, nullptr, Holder, reinterpret_cast<LPARAM>(&param));
    return out;
  }
  ModelBlock* model_ = nullptr;
};

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

TEST_F(StampDraw, PageFollowsThePaperAndItsOrientation) {
  const Drawn portrait = Draw(nullptr);
  const Drawn landscape = Draw([](QVDEVMODE351* d) {
    d->dm.dmOrientation = 2;
    d->Stamp.source[0] = 0;
  });
  for (const Drawn* p : {&portrait, &landscape}) {
    const RECT& r = p->page;
    ASSERT_GT(r.right, r.left);
    // Equal margins from the smaller 10 % one: the page touches them on one axis.
    const LONG m = std::min(p->frame.cx - p->frame.cx * 90 / 100, p->frame.cy - p->frame.cy * 90 / 100);
    if (p == &portrait) {
      EXPECT_EQ(r.bottom - r.top, p->frame.cy - m);
    } else {
      EXPECT_EQ(r.right - r.left, p->frame.cx - m);
    }
    EXPECT_EQ(r.left, (p->frame.cx - (r.right - r.left)) / 2);
    // The edges are black, the frame around them white.
    EXPECT_EQ(p->at(r.left, (r.top + r.bottom) / 2), kBlack);
    EXPECT_EQ(p->at(r.right, (r.top + r.bottom) / 2), kBlack);
    EXPECT_EQ(p->at((r.left + r.right) / 2, r.bottom), kBlack);
    EXPECT_EQ(p->at(r.left - 1, r.top - 1), kWhite);
  }
  EXPECT_LT(portrait.page.right - portrait.page.left, portrait.page.bottom - portrait.page.top);
  EXPECT_GT(landscape.page.right - landscape.page.left, landscape.page.bottom - landscape.page.top);
  // A paper of no size: the white frame alone.
  const Drawn none = Draw([](QVDEVMODE351* d) {
    d->dm.dmPaperSize = QV_PAPER_USER;
    d->dm.dmPaperWidth = d->dm.dmPaperLength = 0;
  });
  RECT box;
  EXPECT_EQ(none.Box(kWhite, &box), (none.frame.cx - 2) * (none.frame.cy - 2));  // inside its border
}

TEST_F(StampDraw, TextTakesItsDensityAngleAndSize) {
  // Black text at full density; a lighter grey at 40 %.
  const Drawn full = Draw(nullptr);
  RECT box;
  const RECT& page = full.page;
  const int onPage = [&] {
    int n = 0;
    for (LONG y = page.top + 1; y < page.bottom; ++y)
      for (LONG x = page.left + 1; x < page.right; ++x) n += full.at(x, y) == kBlack;
    return n;
  }();
  EXPECT_GT(onPage, 20);
  const COLORREF grey = RGB(153, 153, 153);
  const Drawn light = Draw([](QVDEVMODE351* d) { d->Stamp.density = 40; });
  EXPECT_GT(light.Box(grey, &box), 20);
  EXPECT_EQ(full.Box(grey, &box), 0);
  // Upright at the centre: taller than wide, its box about the page centre.
  const Drawn up = Draw([](QVDEVMODE351* d) {
    d->Stamp.angle = 90;
    d->Stamp.density = 40;
  });
  ASSERT_GT(up.Box(grey, &box), 20);
  EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));
  const LONG cx = (up.page.left + up.page.right) / 2, cy = (up.page.top + up.page.bottom) / 2;
  EXPECT_NEAR((box.left + box.right) / 2, cx, 3);
  EXPECT_NEAR((box.top + box.bottom) / 2, cy, 3);
  // Size 0 and an empty text draw nothing but the page.
  for (auto edit : {std::function<void(QVDEVMODE351*)>([](QVDEVMODE351* d) { d->Stamp.size = 0; }),
                    std::function<void(QVDEVMODE351*)>([](QVDEVMODE351* d) { d->Stamp.source[0] = 0; })}) {
    const Drawn none = Draw(edit);
    const Drawn plain = Draw([](QVDEVMODE351* d) { d->Stamp.kind = 7; });
    EXPECT_EQ(none.px, plain.px);
  }
}

TEST_F(StampDraw, PaletteScreenShowsTheExactLightenedColour) {
  KrtSetScreenDepth(8);
  const Drawn light = Draw([](QVDEVMODE351* d) { d->Stamp.density = 37; });
  RECT box;
  // 255 - 255 x 37 / 100: a grey no static colour of the screen has.
  EXPECT_GT(light.Box(RGB(161, 161, 161), &box), 20);
}

TEST_F(StampDraw, BitmapIsLightenedOnlyForAShippedEntry) {
  const std::string path = KrtStateRoot() + "/KRTMARK-copy.BMP";
  std::filesystem::copy_file(KrtDriverDir() + "/KRTMARK.BMP", path, std::filesystem::copy_options::overwrite_existing);
  auto bitmap = [&](QVDEVMODE351* d) {
    d->Stamp.kind = QVSTAMP_KIND_BITMAP;
    d->Stamp.density = 40;
    std::memset(d->Stamp.source, 0, sizeof d->Stamp.source);
    std::memcpy(d->Stamp.source, path.c_str(), path.size());
  };
  RECT box;
  const Drawn user = Draw(bitmap, FALSE, path.c_str());
  const Drawn shipped = Draw(bitmap, TRUE, path.c_str());
  // The mark's black pixels turn grey; the page's own edges stay black.
  const int edges = shipped.Box(kBlack, &box), black = user.Box(kBlack, &box);
  EXPECT_GT(black - edges, 200);
  EXPECT_EQ(shipped.Box(RGB(153, 153, 153), &box), black - edges);
  EXPECT_EQ(user.Box(RGB(153, 153, 153), &box), 0);
  std::filesystem::remove(path);
}

}  // namespace
