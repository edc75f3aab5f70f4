// Calls into the sales-order subsystem that is not built yet: they end the
// run naming themselves rather than pretend the table exists.
#include "korel.h"
#include "sorders.h"

extern "C" {

void RbEnsureActualChargeTable(void) { aborterr("RbEnsureActualChargeTable: not available in this build"); }

void RbEnsureInvVatTable(void) { aborterr("RbEnsureInvVatTable: not available in this build"); }

}
