// pgreplay: started by the thunk bridge with the job id as its command line.
#include "win95/replay/replay.h"

namespace {
CReplayApp theApp;
}

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
