// Calls of the layer writer into stock work that is not built yet end the
// run naming themselves rather than pretend to work.
#include "korel.h"
#include "stqueue.h"

extern "C" {

int StSerialMayBookIn(const StockRec *, const char *, char, const char *)
{
    aborterr("StSerialMayBookIn is not available yet (serial numbers at goods in, for a serial-tracked item)");
    return 0;
}

int StSerialLock(int, const StockRec *, const char *)
{
    aborterr("StSerialLock is not available yet (the serial-number lock of a serial-tracked item's new layer)");
    return 0;
}

void PcUsedLayerList(int, const char *)
{
    aborterr("PcUsedLayerList is not available yet (the layers a date-coded transfer made, for issue selection)");
}

}
