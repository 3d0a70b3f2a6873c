// Test support for the settings dialogs: a case opens one dialog on a
// model's default settings (a shipped model record or one changed for the
// branch under test), plays a script and gives the result, the messages met
// and the exact devmode bytes. Every case starts from fresh module state.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nt351/ui/common/dlghelp.h"
#include "nt351/ui/tests/host.h"
#include "platform/base/globalmem.h"
#include "resources/res351.h"
#include "resources/ressetup351.h"
#include "settings/devmode.h"
#include "settings/qvres.h"

using ModelPatch = std::function<void(std::vector<BYTE>*)>;
using DevPatch = std::function<void(QVDEVMODE351*)>;

// A model record in a global block, as QVGetResource gives it.
struct ModelBlock {
  QVMODELINFO* model = nullptr;
  ModelBlock(INT id, const ModelPatch& patch) {
    std::vector<BYTE> m = *KrtRes351Image(QVRES_MODELINFO, static_cast<WORD>(id));
    if (patch) patch(&m);
    model = static_cast<QVMODELINFO*>(GlobalAlloc(GPTR, m.size()));
    std::memcpy(model, m.data(), m.size());
  }
  ~ModelBlock() { GlobalFree(model); }
  ModelBlock(const ModelBlock&) = delete;
  ModelBlock& operator=(const ModelBlock&) = delete;
};

template <typename T>
void PutAt(std::vector<BYTE>* m, size_t at, T v) {
  std::memcpy(m->data() + at, &v, sizeof v);
}
// Appends words to the record's pool; their pool index.
inline SHORT AppendWords(std::vector<BYTE>* m, std::initializer_list<WORD> words) {
  if (m->size() % 2) m->push_back(0);
  const SHORT index = static_cast<SHORT>((m->size() - QVMODEL_POOL_OFFSET) / 2);
  for (WORD w : words) {
    m->push_back(static_cast<BYTE>(w));
    m->push_back(static_cast<BYTE>(w >> 8));
  }
  return index;
}

inline std::vector<BYTE> DevBytes(const QVDEVMODE351& d) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&d);
  return std::vector<BYTE>(p, p + sizeof d);
}

// Offsets where two records differ, for the failure message.
inline std::string DiffOffsets(const QVDEVMODE351& a, const QVDEVMODE351& b) {
  const BYTE* x = reinterpret_cast<const BYTE*>(&a);
  const BYTE* y = reinterpret_cast<const BYTE*>(&b);
  std::string s;
  for (size_t i = 0; i < sizeof a; ++i)
    if (x[i] != y[i]) s += std::to_string(i) + " ";
  return s;
}

// The texts of the message boxes shown, in either language, as string ids
// of the Spanish set.
inline std::vector<UINT> MessagesShown() {
  std::vector<UINT> ids;
  for (const KrtEvent& e : KrtUiEventsOf(KrtEventKind::MessageBox)) {
    // 10301 and 10303 say the same ("Printer setup error!"): a text that
    // several messages share is named by the last of them, the dialogs'
    // command failure.
    UINT found = 0;
    for (UINT id = 10200; id < 10320; ++id) {
      for (UINT lang : {0u, 10000u}) {
        const char16_t* s = KrtResSetup351String(static_cast<WORD>(id + lang));
        if (s != nullptr && e.text == s) found = id;
      }
    }
    ids.push_back(found);
  }
  return ids;
}

// A scripted case of one dialog: the model, the changes to its default
// record before, the user's steps, and the result, record and messages
// expected after.
struct DialogCase {
  const char* name;
  int model;
  DevPatch before;
  std::vector<KrtStep> steps;
  INT_PTR result;
  DevPatch expect;
  std::vector<UINT> messages = {};
  ModelPatch modelPatch = {};
};

// The same with the model change third, for the tables whose cases
// mostly change the model.
struct ModelDialogCase {
  const char* name;
  int model;
  ModelPatch modelPatch;
  DevPatch before;
  std::vector<KrtStep> steps;
  INT_PTR result;
  DevPatch expect;  // the devmode afterwards, from the record the dialog was given
  std::vector<UINT> messages;
};

class DialogHost : public Setup351Host {
 protected:
  void SetUp() override {
    Setup351Host::SetUp();
    QVResetDialogState();
  }
  // The model's default record, validated, as the entry points give it.
  QVDEVMODE351 Default(const QVMODELINFO* model) {
    QVDEVMODE351 d{};
    EXPECT_EQ(QVGetDefDevmode(&d, model, printer_), 1);
    EXPECT_EQ(QVValidateDevMode(model, &d, printer_), 1);
    return d;
  }
  INT_PTR Run(UINT id, DLGPROC proc, const QVMODELINFO* model, QVDEVMODE351* dm,
              const std::vector<KrtStep>& steps) {
    KrtUiReset();
    KrtSetScript(steps);
    QVDLGPARAM param{dm, model, u"KRT", 0, printer_, nullptr, 0, 0, 0};
    return QVDialogBoxParam(QVModule(), id, nullptr, proc, reinterpret_cast<LPARAM>(&param));
  }
  // Plays one scripted case from fresh module state: the model (changed by
  // patch), its default record changed by the case's before, the dialog run
  // by run; then the case's result, messages met and exact record bytes.
  template <typename Case>
  void PlayCase(const Case& c, const ModelPatch& patch,
                const std::function<INT_PTR(const QVMODELINFO*, QVDEVMODE351*, const std::vector<KrtStep>&)>& run) {
    SCOPED_TRACE(c.name);
    QVResetDialogState();
    ModelBlock model(c.model, patch);
    QVDEVMODE351 dm = Default(model.model);
    if (c.before) c.before(&dm);
    QVDEVMODE351 want = dm;
    if (c.expect) c.expect(&want);
    EXPECT_EQ(run(model.model, &dm, c.steps), c.result);
    EXPECT_EQ(MessagesShown(), c.messages);
    EXPECT_EQ(DevBytes(dm), DevBytes(want)) << "differ at " << DiffOffsets(dm, want);
    EXPECT_TRUE(KrtUiEventsOf(KrtEventKind::ScriptError).empty());
    EXPECT_EQ(KrtScriptLeft(), 0u);
  }
  // PlayCase with dialog template id and its procedure run on the record.
  template <typename Case>
  void PlayDialog(const Case& c, const ModelPatch& patch, UINT id, DLGPROC proc) {
    PlayCase(c, patch, [&](const QVMODELINFO* m, QVDEVMODE351* dm, const std::vector<KrtStep>& steps) {
      return Run(id, proc, m, dm, steps);
    });
  }
};

// Probes and control states the dialog tests share.
namespace dlgcase {
inline KrtStep Expect(std::function<bool(HWND)> cond, const char* what) {
  return krtui::Probe([cond, what](HWND dlg) { EXPECT_TRUE(cond(dlg)) << what; });
}
inline bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }
inline bool Visible(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) != FALSE; }
inline bool On(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
inline int Selected(HWND d, int id) { return static_cast<int>(SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0)); }
inline std::u16string Text(HWND d, int id) {
  char16_t buf[128] = {};
  GetDlgItemTextW(d, id, buf, 128);
  return buf;
}
}  // namespace dlgcase

// The record of the dialog a probe runs in.
inline PQVDLGPARAM RecordOf(HWND dlg) { return reinterpret_cast<PQVDLGPARAM>(GetWindowLongPtrW(dlg, GWLP_USERDATA)); }

inline std::u16string ItemText(HWND dlg, INT id, INT i) {
  char16_t buf[128] = {};
  SendDlgItemMessageW(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
  return buf;
}

inline std::vector<std::u16string> Items(HWND dlg, INT id) {
  std::vector<std::u16string> v;
  const LRESULT n = SendDlgItemMessageW(dlg, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) v.push_back(ItemText(dlg, id, static_cast<INT>(i)));
  return v;
}
