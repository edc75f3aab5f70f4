// Calls of the layer writer into stock work that is not built yet end the
// run naming themselves rather than pretend to work.
#include "korel.h"
#include "stqueue.h"

extern "C" {

void PcUsedLayerList(int, const char *)
{
    aborterr("PcUsedLayerList is not available yet (the layers a date-coded transfer made, for issue selection)");
}

}
