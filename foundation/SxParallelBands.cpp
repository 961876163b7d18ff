// sxParallelBands on the processors the process may use.
#include "foundation/SxParallel.h"

#include "foundation/SxUtilities.h"

void sxParallelBands(int count, int minPerBand, const std::function<void(int, int)>& body, int alignment)
{
    sxParallelBandsOn(getCachedNumCpus(), count, minPerBand, body, alignment);
}
