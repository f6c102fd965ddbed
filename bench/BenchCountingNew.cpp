// The counting operator new and delete of the benchmark program whose files count heap
// allocations (KestCountingBench): its files include KestCountingNew.h for the counter only.
#include "tests/Support/KestCountingNew.h"
