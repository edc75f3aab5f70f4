// The stock movement work area is not built yet: its reset ends the run
// naming itself rather than pretend to work. Kept apart from the other
// pending calls so that the settings tests can stand in for it alone.
#include "korel.h"
#include "stock_services.h"

extern "C" {

void StMovementSetAccountFields(StockSettings *)
{
    aborterr("StMovementSetAccountFields is not available yet (the stock movement work area, reset by every"
             " load of the stock settings)");
}

}
