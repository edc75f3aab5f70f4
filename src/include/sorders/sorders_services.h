/* Services of the sorders library. Sales orders: code structures, rebate tables, order audit and despatch hold.
 * A library below this one calls it only through this header. */
#ifndef SORDERS_SERVICES_H
#define SORDERS_SERVICES_H

#include "sorders.h"
#include "codestruct.h"
#include "hiergen.h"
#include "stocklist.h"
#include "listreg.h"

#endif
