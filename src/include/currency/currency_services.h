/* Services of the currency library. Currencies, rates, prices and units of measure.
 * A library below this one calls it only through this header. */
#ifndef CURRENCY_SERVICES_H
#define CURRENCY_SERVICES_H

#include "currency.h"
#include "prices.h"
#include "pcunits.h"
#include "convunit.h"
#include "priceentry.h"
#include "pricelists.h"
#include "sumcurr.h"
#include "cerecords.h"
#include "altcurr.h"

#endif
