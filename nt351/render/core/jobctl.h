// Job framing: job start and end, the VKT job-control header with the panel
// items, and the page set-up that opens every page.
#pragma once
#include "nt351/render/core/devrec.h"
#include "settings/qvres.h"

// Command templates.
#define GS "\x1d"
#define GS_C_rhE GS "rhE"
#define GS_C_dpsE GS "2dpsE"
#define GS_V_TmuE GS "%d;%TmuE"
#define GS_V_drE GS "%d;%d;%ddrE"
#define GS_C_1tsE GS "1tsE"
#define GS_C_2tsE GS "2tsE"
#define GS_C_1mmE GS "1mmE"
#define GS_V_isE GS "%disE"
#define GS_V_iaF GS "%diaF"
#define GS_V_ipP GS "%dipP"
#define GS_V_imM GS "%dimM"
#define GS_V_ibI GS "%dibI"
#define GS_V_PrepsE GS "%spsE"
#define GS_V_iuE GS "%siuE"
#define GS_V_poE GS "%dpoE"
#define GS_V_loE GS "%d;%dloE"
#define GS_V_X GS "%dX"
#define GS_V_Y GS "%dY"
#define GS_V_caE GS "%d;%d;%d;%dcaE"
#define GS_C_1cmE GS "1cmE"
#define GS_C_0alfP GS "0alfP"
#define GS_C_0affP GS "0affP"
#define GS_C_0boP GS "0boP"
#define GS_V_abP GS "%dabP"
#define GS_V_ilG GS "%dilG"
#define GS_V_bcI GS "%dbcI"
#define GS_V_sarG GS "%dsarG"
#define GS_C_1pmP GS "1pmP"
#define GS_C_ToKOLM GS "1pmE"
#define GS_C_FixKOLM "\x1bS\x1b\x1bS\x1c"
#define GS_C_FreeKOLM "\x1bS\x1b\x1bSK"
#define GS_C_ToPAGE "\x1bz\0\0"  // 4 bytes
#define GS_V_mfO GS "%dmfO"
#define GS_V_coO GS "%dcoO"
#define GS_C_FF "\x0c"
#define VKT_In "\x1b\x01"
#define VKT_SP "@VKT "
#define VKT_AC_SEL "SE "
#define VKT_AC_SET "SET"
#define VKT_AC_ENT "EN "
#define VKT_LANG "LA=VX/SHEET"
#define VKT_TERM_LF "\n"

#define VKT_SET_DX_OFF " DX=OFF"
#define VKT_SET_DX_ON " DX=ON"
#define VKT_SET_BD_SE " BD=SE"
#define VKT_SET_BD_LE " BD=LE"
#define VKT_SET_EC_ON " EC=ON"
#define VKT_SET_RS_QK " RS=QK"
#define VKT_SET_RS_FN " RS=FN"
#define VKT_SET_PU " PU="
#define VKT_SET_MF_ON " MF=ON"
#define VKT_SET_PS " PS="
#define VKT_SET_WIDEA4_ON " WIDEA4=ON"
#define VKT_SET_WIDEA4_OFF " WIDEA4=OFF"
#define VKT_SET_ZO " ZO="
#define VKT_SET_FORM_ON " FO=ON"
#define VKT_SET_FORM_NUM " FN="
#define VKT_SET_FORM_OFF " FO=OFF"
#define VKT_SET_DL " DL=%d"
#define VKT_SET_OU_FD " OU=FD"
#define VKT_SET_OU_FU " OU=FU"

// Resource ids of the job framing.
#define QVSTR_PAPER_CODE_BASE 300  // + paper id: "code;name"
#define QVSTR_ZOOM_KEYWORD 400
#define QV_PAPER_WIDE_A4 518

INT QVPageSetUp(QVDEV* dev, INT full);
void QVStartJob(QVDEV* dev);
// The job start sequence itself, for a driver without form files (rendr40):
// nothing when the printer takes job-control lines.
void QVStartJobChnl(QVCHNL* chnl, BOOL jobControl);
// The job's end; 0 when nothing is sent (a form created into a file), so
// the caller keeps what the job still needs.
INT QVTermJob(QVDEV* dev);
void QVSetPanelPage(QVDEV* dev);
// A sheet's copies and its form feed (nothing while a form is created);
// a plain sheet's end is both, then the manual feed's end.
void QVSendCopies(QVDEV* dev);
void QVSendFormFeed(QVDEV* dev);
void QVEndPlainSheet(QVDEV* dev);
// The job-control keyword of a paper type from the model's media list
// (model record of cbModel bytes) into out (cchOut bytes); 1, or 0 when the
// type is not listed or the list runs past the record.
INT QVGetPaperTypeVKT(const QVMODELINFO* model, DWORD cbModel, INT paperType, LPSTR out, INT cchOut);
INT QVSetPaperSource(QVDEV* dev, INT vkt);
INT QVSetPaperSize(QVDEV* dev, INT vkt, INT choice);
INT QVSetZoom(QVDEV* dev, INT vkt);
INT QVSendResfToDev(QVDEV* dev, INT id, INT type);
void OutputManualFeed(QVDEV* dev, INT atStart, LONG a, LONG b);
LONG GetWideA4MoveX(QVDEV* dev);
void AddFitOffset(QVDEV* dev, POINTL* pt);

// Model record of a model id as a fresh global block checked to hold the
// fixed head, or NULL; *cb gets its size.
PQVMODELINFO QVGetModelRecord(INT modelId, DWORD* cb);
