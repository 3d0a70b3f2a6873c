// An output file name that reads as a setting: `-o media=A4`, as a user of
// the print system's lp types an option, would write a file so named and
// print with the settings unchanged. krtprint's settings go with --set.
#pragma once
#include <string>

#include "platform/base/quote.h"

namespace krttools {

// The --set that says what -o's value reads as, when it reads as a setting
// of krtprint or an option of the print system ("--set paper=A4" for
// media=A4); "" for a file name. One with a folder ("./media=A4") is
// always a file.
inline std::string SettingOfOutputName(const std::string& value) {
  const size_t eq = value.find('=');
  if (eq == std::string::npos || value.find('/') != std::string::npos) return "";
  const std::string name = value.substr(0, eq);
  // The print system's option names, with the setting of krtprint's that
  // says the same.
  static const struct {
    const char* option;
    const char* example;
  } kPrintOptions[] = {
      {"media", "--set paper=A4"},
      {"sides", "--set duplex=left (on --road nt40)"},
      {"number-up", "--set layout=2"},
      {"orientation-requested", "--set orientation=landscape"},
  };
  // krtprint's own settings, whose --set is the word itself: every one
  // krtprint --help lists.
  static const char* const kSettings[] = {
      "graphics-mode",      "paper",          "orientation",      "copies",          "source",
      "resolution",         "compression",    "fineshade",        "font-substitution", "overlay", "layout",
      "layout-order",       "booklet",        "duplex",           "duplex-unit",     "cache",
      "watermark",          "watermark-text", "watermark-bitmap", "watermark-first", "watermark-font",
      "watermark-size",     "watermark-angle", "watermark-density", "watermark-position",
      "watermark-offset",   "watermark-layer",
  };
  const std::string v = value.substr(eq + 1);
  // The values that say the same in both: pages on a sheet, and the
  // print system's orientation numbers (3 portrait, 4 landscape).
  if (name == "number-up" && (v == "2" || v == "3" || v == "4" || v == "6" || v == "8" || v == "16"))
    return "--set layout=" + v;
  if (name == "orientation-requested" && v == "3") return "--set orientation=portrait";
  for (const auto& o : kPrintOptions)
    if (name == o.option) return o.example;
  for (const char* s : kSettings)
    if (name == s) return "--set " + KrtQuoted(value, "");
  return "";
}

}  // namespace krttools
