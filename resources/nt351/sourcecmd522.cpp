// Paper-source selection commands (resource 522, one per model): the source
// ids, then for each source its page-language parameter and its job-control
// value.
#include "resources/res351.h"
#include "settings/qvres.h"

namespace {

struct SourceCmd {
  WORD id;
  const char* param;  // page-language parameter
  const char* value;  // job-control value
};

const SourceCmd kModel1[] = {{1, "1;1", "1"}, {7, "e;e", "AU"}, {3, "0;0", "MF"}, {2, "2;1", "2"}};
const SourceCmd kModel2[] = {{1, "1;1", "1"}, {7, "e;e", "AU"}, {2, "2;1", "2"}, {3, "3;1", "3"}};

template <size_t N>
void Put(KrtRes351Set* set, WORD model, const SourceCmd (&cmds)[N]) {
  KrtResWriter w;
  KrtResPutU16(&w, static_cast<WORD>(N));
  for (const SourceCmd& c : cmds) KrtResPutU16(&w, c.id);
  for (const SourceCmd& c : cmds) {
    KrtResPutStr(&w, c.param);
    KrtResPutStr(&w, c.value);
  }
  KrtRes351Add(set, QVRES_SOURCECMD, model, w);
}

}  // namespace

KRT_RES351_PART(sourcecmd522) {
  Put(set, QV_MODEL_KRT4100, kModel1);
  Put(set, QV_MODEL_KRT2200, kModel2);
}
