/* Services of the report-language library as the table layer reaches them:
 * typed column writing and the date text normaliser of parameter entry.
 * A library below this one calls it only through this header. */
#ifndef RSL_SERVICES_H
#define RSL_SERVICES_H

#include "colio.h"
#include "paramentry.h"
#include "rslvalue.h"

#endif
