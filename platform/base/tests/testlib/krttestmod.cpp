// Test module: what a driver DLL does with the module registry.
#include "platform/base/module.h"

namespace {
// Registers a small binary table and one string under its own module handle while it loads, then
// exports functions that report that handle, a sum and the load count.
const BYTE kBlob[] = {'h', 'e', 'l', 'l', 'o'};
const KRT_RESOURCE kTable[] = {
    {600, 1, kBlob, sizeof kBlob},
    {0, 0, kBlob, 3, "PATTERN", "GRAY300"},
};
const KRT_STRING kStrings[] = {{100, u"de la biblioteca"}};
int g_loads = 0;

// The loader runs this before dlopen returns, so the first KrtTestModLoads call already reads 1.
__attribute__((constructor)) void register_resources() {
  ++g_loads;
  HMODULE self = KrtModuleOf(kTable);
  KrtRegisterResources(self, kTable, sizeof kTable / sizeof kTable[0]);
  KrtRegisterStrings(self, kStrings, 1);
}
}  // namespace

KRT_EXPORT HMODULE KrtTestModSelf(void) { return KrtModuleOf(reinterpret_cast<const void*>(&KrtTestModSelf)); }
KRT_EXPORT INT KrtTestModAdd(INT a, INT b) { return a + b; }
KRT_EXPORT INT KrtTestModLoads(void) { return g_loads; }
