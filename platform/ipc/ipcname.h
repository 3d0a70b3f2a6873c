// Internal to platform/ipc: names shared between processes (sections and
// windows) live in one namespace per KRT_IPC_PREFIX, so that parallel test
// programs cannot see each other's replay programs. Processes that talk to
// each other must see the same value (children inherit the environment).
#pragma once
#include <cstdlib>
#include <string>

namespace krt_ipc {

inline std::string Prefix() {
  const char* p = std::getenv("KRT_IPC_PREFIX");
  return p ? std::string(p) : std::string();
}

}  // namespace krt_ipc
