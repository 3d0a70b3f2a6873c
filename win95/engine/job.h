// The print job and the live engine instances, with the look-ups every PGE
// function starts with: a stale or foreign handle is refused, and a call
// that needs a page finds the open page and its top graphics state here.
#pragma once

#include "win95/engine/engine.h"

bool IsLiveInstance(const EngineInstance* inst);
// The open page of a live instance and its top state; null when there is
// none (the PGE functions answer PGE_ERR_PARAM).
PageObject* CurrentPage(EngineInstance* inst);
GraphicsState* TopGState(EngineInstance* inst);
// Takes an ended instance off the live list.
void ForgetInstance(EngineInstance* inst);
