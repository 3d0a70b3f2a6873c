// Paper sizes (resource 513) and the paper names of both languages.
#include "resources/res351.h"
#include "settings/qvres.h"

namespace {

// Sizes given in inches are converted and cut, not rounded: 7.25 in is 184.15 mm and is stored as
// 1841, 4.125 in is 104.775 mm and is stored as 1047.
struct PaperRow {
  WORD id, width, length;  // 0.1 mm
  const char16_t* english;
  const char16_t* spanish;
};

// Each id may appear once, since it also forms the string ids of the two names. Size does not
// identify a paper: 9 and 518 are both 2100 x 2970. The user-defined paper, 256 in
// paperstr300.cpp, has no fixed size and so no row.
const PaperRow kPapers[] = {
    {1, 2159, 2794, u"LT 8.5 x 11 in", u"LT 8.5 x 11 pulg"},
    {3, 2794, 4318, u"B 11 x 17 in", u"B 11 x 17 pulg"},
    {5, 2159, 3556, u"LGL 8.5 x 14 in", u"LGL 8.5 x 14 pulg"},
    {6, 1397, 2159, u"HLT 5.5 x 8.5 in", u"HLT 5.5 x 8.5 pulg"},
    {7, 1841, 2667, u"EXE 7.25 x 10.5 in", u"EXE 7.25 x 10.5 pulg"},
    {8, 2970, 4200, u"A3 297 x 420 mm", u"A3 297 x 420 mm"},
    {9, 2100, 2970, u"A4 210 x 297 mm", u"A4 210 x 297 mm"},
    {11, 1480, 2100, u"A5 148 x 210 mm", u"A5 148 x 210 mm"},
    {12, 2570, 3640, u"B4 257 x 364 mm", u"B4 257 x 364 mm"},
    {13, 1820, 2570, u"B5 182 x 257 mm", u"B5 182 x 257 mm"},
    {14, 2159, 3302, u"GLG 8.5 x 13 in", u"GLG 8.5 x 13 pulg"},
    {20, 1047, 2413, u"C10 4.125 x 9.5 in", u"C10 4.125 x 9.5 pulg"},
    {27, 1100, 2200, u"DL 110 x 220 mm", u"DL 110 x 220 mm"},
    {28, 1620, 2290, u"C5 162 x 229 mm", u"C5 162 x 229 mm"},
    {31, 1140, 1620, u"C6 114 x 162 mm", u"C6 114 x 162 mm"},
    {34, 1760, 2500, u"IB5 176 x 250 mm", u"IB5 176 x 250 mm"},
    {37, 984, 1905, u"MON 3.875 x 7.5 in", u"MON 3.875 x 7.5 pulg"},
    {66, 4200, 5940, u"A2 420 x 594 mm", u"A2 420 x 594 mm"},
    {513, 1000, 1480, u"Hagaki 100 x 148 mm", u"Hagaki 100 x 148 mm"},
    {515, 2032, 2667, u"GLT 8 x 10.5 in", u"GLT 8 x 10.5 pulg"},
    {516, 2100, 3300, u"F4 210 x 330 mm", u"F4 210 x 330 mm"},
    {517, 3290, 4830, u"A3 Plus 329 x 483 mm", u"A3 Plus 329 x 483 mm"},
    {518, 2100, 2970, u"Wide A4 210 x 297 mm", u"A4 Ancho 210 x 297 mm"},
    {519, 3280, 4530, u"A3 Wide 328 x 453 mm", u"A3 Ancho 328 x 453 mm"},
};
static_assert(sizeof kPapers / sizeof kPapers[0] == 24);

}  // namespace

// Spanish strings take the plain id and English ones the same id plus 10000, a rule kept by every
// pair below.
KRT_RES351_PART(paper513) {
  KrtResWriter w;
  for (const PaperRow& p : kPapers) KrtResPutRecord(&w, QVPAPERSIZE{p.id, p.width, p.length});
  // The resource carries no row count, so this zero row is what marks its end; 0 therefore cannot
  // be the id of a real paper. With it the image holds 25 records.
  KrtResPutRecord(&w, QVPAPERSIZE{0, 0, 0});  // end row
  KrtRes351Add(set, QVRES_PAPERSIZE, 1, w);

  // Paper 9 puts its Spanish name at QVSTR_PAPER_BASE + 9 and its English name at QVSTR_PAPER_BASE
  // + 10009. PaperRow holds the English name first, the reverse of the order used here. The sums
  // are cast to WORD, so a new id must keep the larger one within 65535.
  for (const PaperRow& p : kPapers) {
    KrtRes351AddString(set, static_cast<WORD>(QVSTR_PAPER_BASE + p.id), p.spanish);
    KrtRes351AddString(set, static_cast<WORD>(QVSTR_PAPER_BASE + 10000 + p.id), p.english);
  }
  // Id 0, free because no row uses it, names the absence of a paper.
  KrtRes351AddString(set, QVSTR_PAPER_BASE, u"Sin Papel");
  KrtRes351AddString(set, QVSTR_PAPER_BASE + 10000, u"No paper");
  KrtRes351AddString(set, QVSTR_SYSTEM_FORM_DLG, u"Página de sistema...");
  KrtRes351AddString(set, QVSTR_SYSTEM_FORM_DLG + 10000, u"System Registered Form...");
  KrtRes351AddString(set, QVSTR_USER_SIZE_DLG, u"Definido por el Usuario...");
  KrtRes351AddString(set, QVSTR_USER_SIZE_DLG + 10000, u"User Defined Size...");
  // The first item of the equipment lists (nothing installed): in the
  // string block of the paper dialog items.
  KrtRes351AddString(set, 10000, u"Sin fuentes opcionales");
  KrtRes351AddString(set, 20000, u"No Optional Font");
  KrtRes351AddString(set, 10001, u"Sin bandeja opcional");
  KrtRes351AddString(set, 20001, u"No Optional Paper Source");
  // The first item of the substitution dialog's printer-font list.
  KrtRes351AddString(set, 10002, u"Sin Fuentes Sustitutas");
  KrtRes351AddString(set, 20002, u"No Substitution for The Font");
  KrtRes351AddString(set, 10003, u"Sin bandeja de salida opcional");
  KrtRes351AddString(set, 20003, u"No Option OutputTray");
  // The same wording as QVSTR_USER_SIZE_DLG but without the trailing dots, under an id of its own;
  // a change of wording has to be made in both pairs.
  KrtRes351AddString(set, QVSTR_USER_SIZE, u"Definido por el Usuario");
  KrtRes351AddString(set, QVSTR_USER_SIZE + 10000, u"User Defined Size");
}
