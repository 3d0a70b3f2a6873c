// Printable area per paper (resource 515), the same rows for both models:
// one row per paper of the model, standard papers then further papers, no
// end row (readers take the count from the model descriptor).
#include "resources/res351.h"
#include "settings/qvres.h"

namespace {

const QVPRINTAREA kAreas[] = {
    // standard papers
    {9, 4760, 6816}, {13, 4098, 5870}, {11, 3296, 4760}, {1, 4900, 6400}, {6, 3100, 4900},
    {5, 4900, 8200}, {7, 4150, 6100}, {14, 4900, 7600}, {37, 2124, 4300}, {20, 2274, 5500},
    {27, 2398, 4996}, {28, 3626, 5208}, {31, 2492, 3626}, {34, 3956, 5705}, {515, 4600, 6100},
    {516, 4760, 7596}, {518, 4800, 6816},
    // further papers
    {12, 5870, 8396}, {8, 6814, 9720}, {517, 7572, 11210}, {66, 9720, 13828}, {3, 6400, 10000},
    {QV_PAPER_USER, 4900, 8200},
};
static_assert(sizeof kAreas / sizeof kAreas[0] == 23);

}  // namespace

KRT_RES351_PART(printarea515) {
  KrtResWriter w;
  for (const QVPRINTAREA& a : kAreas) KrtResPutRecord(&w, a);
  for (WORD model = 1; model <= QV_MODEL_COUNT; ++model) KrtRes351Add(set, QVRES_PRINTAREA, model, w);
}
