// pgreplay: started by the thunk bridge with the job id as its command line.
#include "platform/base/say.h"
#include "win95/replay/replay.h"

namespace {
CReplayApp theApp;
}

// Its lines are its producer's: the user printed with that program and met
// no other.
int main(int argc, char** argv) {
  KrtSetProgramNameOfStarter("pgreplay");
  return AfxWinMain(argc, argv);
}
