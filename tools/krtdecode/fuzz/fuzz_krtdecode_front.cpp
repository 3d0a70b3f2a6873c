// krtdecode's front end on any byte stream: the reader hands out items one
// at a time, each after the last and inside the stream, and the checks of
// the job's wholeness and of what the drivers write answer for every item,
// never more than that, in a message of bounded size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/streamdecode/streamdecode.h"

namespace {

void ReadAll(const uint8_t* data, size_t size, bool driverStream) {
  krtdecode::StreamReader reader{data, size, 0, driverStream};
  krtdecode::JobCheck job;
  krtdecode::DriverCheck strict;
  krtdecode::Item it;
  std::string error;
  size_t last = 0;
  bool first = true;
  int got;
  while ((got = krtdecode::NextItem(&reader, &it, &error)) > 0) {
    // Every item starts inside the stream, after the one before, and the
    // reader moves on past it; records only in the driver's own stream.
    if (it.offset >= size || (!first && it.offset <= last) || reader.at <= it.offset || reader.at > size)
      __builtin_trap();
    if (it.kind == krtdecode::Kind::Record && !driverStream) __builtin_trap();
    first = false;
    last = it.offset;
    krtdecode::CheckJobItem(&job, it);
    std::string why;
    if (!krtdecode::CheckDriverItem(&strict, it, &why) && why.empty()) __builtin_trap();
    // A message quotes a bounded part of what it read.
    if (why.size() > 400) __builtin_trap();
    (void)krtdecode::PrintableText(it.name);
    for (const std::string& p : it.params) (void)krtdecode::PrintableText(p);
  }
  if (got < 0 && error.empty()) __builtin_trap();
  std::string why;
  if (got == 0 && !krtdecode::JobIsWhole(job, size, &why) && why.empty()) __builtin_trap();
}

}  // namespace

// The stream as a delivered job and as rendr40's own stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAll(data, size, false);
  ReadAll(data, size, true);
  return 0;
}
