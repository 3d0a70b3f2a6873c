// Engine semaphores and the driver's printer output of the NT 4.0
// kernel-mode services.
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/eng40.h"
#include "platform/spooler/spooler.h"

namespace {

// A semaphore handle is the lock itself.
struct Semaphore {
  // Recursive, so a thread that already holds it may acquire it again; each acquire then needs its
  // own release.
  std::recursive_mutex lock;
};

std::atomic<LONG> g_failSemaphore{0};

// Kept only while a test has asked for it: a job's bytes go to the spooler
// and nowhere else, so a long job holds no more than one write at a time.
struct WriteLog {
  std::mutex lock;
  bool on = false;
  std::vector<KRT_ENGWRITE> calls;
  std::vector<BYTE> bytes;
};

WriteLog& Log() {
  // Never deleted, so the log stays usable while static objects are being destroyed at exit.
  static WriteLog* log = new WriteLog;
  return *log;
}

}  // namespace

KRT_API HSEMAPHORE EngCreateSemaphore(VOID) {
  LONG n = g_failSemaphore.load();
  // A failed exchange reloads n, so concurrent callers each take a different step of the
  // countdown. n ends as the value before the decrement: armed with 3, two calls see 3 and 2 and
  // go on, the third sees 1 and fails, and later calls see 0.
  while (n > 0 && !g_failSemaphore.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* s = new (std::nothrow) Semaphore;
  if (s == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HSEMAPHORE>(s);
}

KRT_API VOID EngAcquireSemaphore(HSEMAPHORE hsem) {
  if (hsem) reinterpret_cast<Semaphore*>(hsem)->lock.lock();
}

KRT_API VOID EngReleaseSemaphore(HSEMAPHORE hsem) {
  if (hsem) reinterpret_cast<Semaphore*>(hsem)->lock.unlock();
}

// No thread may still hold or wait for the lock here; a null handle does nothing.
KRT_API VOID EngDeleteSemaphore(HSEMAPHORE hsem) { delete reinterpret_cast<Semaphore*>(hsem); }

KRT_API VOID KrtEngFailSemaphoreAfter(LONG n) { g_failSemaphore.store(n > 0 ? n : 0); }

KRT_API BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  DWORD taken = 0;
  const BOOL ok = WritePrinter(hPrinter, pBuf, cbBuf, &taken);
  // Read at once, since the logging below may change the thread's last error before it is restored
  // for the caller.
  const DWORD err = GetLastError();
  // A failed write counts as 0 bytes, and a success never as more than was asked: 120 reported for
  // 100 becomes 100. This also bounds the copy from pBuf below.
  if (!ok || taken > cbBuf) taken = ok ? cbBuf : 0;
  {
    WriteLog& log = Log();
    std::lock_guard<std::mutex> g(log.lock);
    if (log.on) {
      log.calls.push_back({hPrinter, cbBuf, taken, ok});
      if (ok && pBuf) log.bytes.insert(log.bytes.end(), static_cast<BYTE*>(pBuf), static_cast<BYTE*>(pBuf) + taken);
    }
  }
  if (pcWritten) *pcWritten = taken;
  if (!ok) SetLastError(err);
  return ok;
}

KRT_API ULONG KrtEngWriteCount(VOID) {
  WriteLog& log = Log();
  std::lock_guard<std::mutex> g(log.lock);
  return static_cast<ULONG>(log.calls.size());
}

KRT_API BOOL KrtEngWriteCall(ULONG i, KRT_ENGWRITE* out) {
  WriteLog& log = Log();
  std::lock_guard<std::mutex> g(log.lock);
  if (i >= log.calls.size() || out == nullptr) return FALSE;
  *out = log.calls[i];
  return TRUE;
}

KRT_API ULONG KrtEngWrittenBytes(LPBYTE out, ULONG cbMax) {
  WriteLog& log = Log();
  std::lock_guard<std::mutex> g(log.lock);
  // The full size is returned even when cbMax cuts the copy short, so a call with null out asks
  // for the size.
  const ULONG n = static_cast<ULONG>(log.bytes.size());
  if (out)
    for (ULONG i = 0; i < n && i < cbMax; ++i) out[i] = log.bytes[i];
  return n;
}

KRT_API VOID KrtEngWriteRecord(BOOL on) {
  WriteLog& log = Log();
  std::lock_guard<std::mutex> g(log.lock);
  log.on = on != FALSE;
  log.calls.clear();
  log.bytes.clear();
  // clear() keeps the capacity, so switching off also asks for the memory to be given back.
  if (!log.on) {
    log.calls.shrink_to_fit();
    log.bytes.shrink_to_fit();
  }
}

KRT_API VOID KrtEngWriteReset(VOID) {
  WriteLog& log = Log();
  std::lock_guard<std::mutex> g(log.lock);
  log.calls.clear();
  log.bytes.clear();
}
