// Linked into every fuzz target: libFuzzer calls LLVMFuzzerInitialize once
// before the first input, and by default a target starts in its scratch
// folder with the headless host and nothing more. A target that needs more
// set-up defines its own (calling fuzz::SetUp or fuzz::SetUpInterface first),
// which takes the place of this weak one.
#include "FuzzSupport.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}
