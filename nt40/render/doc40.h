// Job and page control of rendr40: the page set-up, the paper commands, the
// panel items, the job end and the overlay re-initialisation.
#pragma once
#include "nt40/render/pdev40.h"

// Full set-up on the first page of a job and after a reset, else short;
// FALSE when the source or the paper command cannot be built.
BOOL QVPageSetUp(PQVPDEV40 pdev, BOOL full);
BOOL QVSetPaperSource(PQVPDEV40 pdev, BOOL jobControl);
BOOL QVSetPaperSize(PQVPDEV40 pdev, BOOL jobControl);
void QVSetPanelPage(PQVPDEV40 pdev);
void QVTermJob(PQVPDEV40 pdev);
INT QVOvlReinitPGI_HT(PQVPDEV40 pdev);
// The watermark record of the page, a bitmap or a text (stamp40.cpp). 1,
// whether it printed or not.
INT QVStampPrint(PQVPDEV40 pdev);
