// Why a module of the package could not be loaded from the driver
// directory: where it was looked for, and the system's reason; the
// system's words for an error.
#pragma once
#include <cstdlib>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/paths.h"

namespace krttools {

// The system's words for an error, with its number.
inline std::string ErrorReason(DWORD err) { return std::string(KrtErrorText(err)) + " (error " + std::to_string(err) + ")"; }

inline std::string DriverLoadFailure(const std::string& module, DWORD err) {
  const char* set = std::getenv("KRT_DRIVER_DIR");
  return module + " cannot be loaded from " + KrtDriverDir() + (set && *set ? " (KRT_DRIVER_DIR)" : "") + ": " +
         ErrorReason(err);
}

}  // namespace krttools
