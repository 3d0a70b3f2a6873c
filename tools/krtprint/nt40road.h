// krtprint's NT 4.0 road: the page description printed through
// librendr40.so on a printer with the NT 4.0 driver, its settings an NT 4.0
// devmode (the two generations' records share a size, not a layout).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/ddi_host.h"
#include "tools/krtprint/forms.h"

namespace krtprint {

// What the job is printed with.
struct Nt40Printer {
  std::string name;                 // the spooler printer
  HANDLE printer = nullptr;         // open on it
  KRT_DDI_DRIVER* driver = nullptr; // librendr40.so at the NT 4.0 engine version
  std::vector<unsigned char> devmode;  // the job's QVDEVMODE40, validated
  bool raster = false;              // raster graphics mode
  NewForm newForm;                  // a form registered for the job to make
};

// Opens the printer (a model's printer "MODEL (NT4)" made on first use),
// loads the driver and builds the job's devmode: the
// printer's saved NT 4.0 settings (or the record in devmodeFile), then each
// --set field, brought within the model as the driver does it, each change
// named on stderr; the job prints in the devmode's own graphics mode. 0
// with *out filled, else the exit status (2 for a wrong setting or record,
// 1 for a failure) after the message. A new form asked for
// (overlay=create-file) is registered named after the document.
int PrepareNt40(const std::string& printer, const std::string& devmodeFile, const std::vector<std::string>& sets,
                const std::string& document, Nt40Printer* out);
// Lists each model's papers and paper sources as the NT 4.0 driver numbers
// them (for --help).
void ListNt40Model(FILE* f);
// Frees what PrepareNt40 made.
void ReleaseNt40(Nt40Printer* p);

}  // namespace krtprint
