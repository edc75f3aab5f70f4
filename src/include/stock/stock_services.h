/* Services of the stock library. Stock control: the stock audit trail.
 * A library below this one calls it only through this header. */
#ifndef STOCK_SERVICES_H
#define STOCK_SERVICES_H

#include "stkaudit.h"

#endif
