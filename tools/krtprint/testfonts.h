// The barcode test fonts the build makes, installed into a state folder
// krtprint meets for the first time, so that the demonstration's barcodes
// print as barcodes without a step of the user's.
#pragma once
#include <string>

namespace krtprint {

// When the state folder has no fonts folder yet: makes it and copies every
// .ttf of fromDir into it. A font that cannot be installed is named on
// stderr and the job goes on without it; a fonts folder that exists, empty
// or not, is left as the user keeps it.
void InstallTestFonts(const std::string& fromDir);
// Where the test fonts are: share/krt/fonts beside the running program's
// folder where the package is installed (PREFIX/bin/krtprint), else built,
// the build's folder of them.
std::string TestFontDir(const std::string& built);

}  // namespace krtprint
