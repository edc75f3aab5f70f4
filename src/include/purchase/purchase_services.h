/* Services of the purchase library. Purchase settings, order numbers, nominal and line codes, variance history and order rates.
 * A library below this one calls it only through this header. */
#ifndef PURCHASE_SERVICES_H
#define PURCHASE_SERVICES_H

#include "posettings.h"
#include "ponl.h"
#include "purchase.h"
#include "ponlvar.h"
#include "poexrate.h"

#endif
