// setup40's module, the resources it carries and its message boxes.
#include "nt40/ui/setup40.h"

#include "platform/base/module.h"
#include "resources/res40.h"
#include "resources/ressetup40.h"
#include "settings/nt40/qvsvc40.h"

// The model data and paper names of the NT 4.0 set that the settings need
// (model, paper and substitution tables, font directory and metrics,
// default devmode and property), with the same bytes as in the graphics
// DLL; setup40's own strings beside them.
KRT_RES40_CARRY_TYPES(QV40RES_PAPER, QV40RES_MODEL, QV40RES_SUBST, QV40RES_FONTDIR, QV40RES_FONTMETRICS,
                      QV40RES_DEVMODE, QV40RES_PROPERTY)
KRT_RESSETUP40_CARRY()

namespace {

constexpr INT kTitleChars = 20;
constexpr INT kTextChars = 256;

}  // namespace

INT ThrowMessage(HWND hwnd, BOOL localised, UINT titleId, UINT textId, UINT style) {
  WCHAR title[kTitleChars] = {}, text[kTextChars] = {};
  const BOOL english = localised ? FALSE : TRUE;
  if (QVLoadString(QVModule40(), static_cast<INT>(titleId), title, kTitleChars, english) <= 0 ||
      QVLoadString(QVModule40(), static_cast<INT>(textId), text, kTextChars, english) <= 0)
    return -1;
  return MessageBoxW(hwnd, text, title, style);
}
