// The jobs of the printer-setting dialogs: the panel values of the settings
// and the counter clears, built by the shared job-text builder and sent as
// raw jobs to the record's printer.
#include "nt351/ui/common/paneljob.h"
#include "nt351/ui/setup351.h"
#include "platform/base/globalmem.h"

namespace {

constexpr UINT kPaperKeywordBase = 300;  // + paper id: "<code>;<keyword>"

QVPANELVALUES ValuesOf(const QVPANEL& p) {
  QVPANELVALUES v{};
  v.standby = p.wStandby;
  v.timeOut = p.wTimeOut;
  v.speed = p.wSpeed;
  v.bidi = p.wBidi;
  v.buffer = p.wBuffer;
  v.tonerError = p.lTonerError;
  v.autoContinue = p.lAutoContinue;
  v.pageProtect = p.lPageProtect;
  v.errorCode = p.wErrorCode;
  v.avoidError = p.lAvoidError;
  return v;
}

// Builds the text in a fresh zero-filled block of cap bytes and sends it.
template <typename Build>
BOOL BuildAndSend(HANDLE hPrinter, INT cap, Build build) {
  auto* text = static_cast<LPSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(cap)));
  if (text == nullptr) return FALSE;
  const INT n = build(text, cap);
  const BOOL sent = n >= 0 && QVSendPanelJob(hPrinter, text, static_cast<DWORD>(n));
  GlobalFree(text);
  return sent;
}

BOOL CounterClear(const QVDLGPARAM* record, INT counter) {
  if (record == nullptr || record->model == nullptr) return FALSE;
  const INT kind = record->model->sPanelKind;
  return BuildAndSend(record->hPrinter, QV_PANELJOB_LARGE,
                      [&](LPSTR text, INT cap) { return QVBuildCounterClearJob(kind, counter, text, cap); });
}

}  // namespace

BOOL QVWriteCmdTonerLevelClear(const QVDLGPARAM* record) { return CounterClear(record, QV_COUNTER_TONER); }

BOOL QVWriteCmdOPCLevelClear(const QVDLGPARAM* record) { return CounterClear(record, QV_COUNTER_OPC); }

BOOL QVWriteCmdPrintSet(INT kind, const QVDLGPARAM* record) {
  if (record == nullptr || record->pdm == nullptr) return FALSE;
  const QVPANEL& panel = record->pdm->Panel;
  char keyword[QV_PANEL_KEYWORD_CHARS] = {};
  QVPanelPaperKeyword(QVModule(), kPaperKeywordBase, panel.wTrayPaper, keyword);
  const QVPANELVALUES values = ValuesOf(panel);
  return BuildAndSend(record->hPrinter, kind == QV_PANEL_KIND1 ? QV_PANELJOB_SMALL : QV_PANELJOB_LARGE,
                      [&](LPSTR text, INT cap) { return QVBuildPanelJob(kind, &values, keyword, text, cap); });
}
