/* Services of the posting library. Sales, purchase and cash-book posting: amounts in words,
 * the cross-references of ledger items, the VAT code browse, the level codes of
 * an integration group.
 * A library below this one calls it only through this header. */
#ifndef POSTING_SERVICES_H
#define POSTING_SERVICES_H

#include "langtext.h"
#include "controlaccounts.h"
#include "ledgerxref.h"
#include "vatbrowse.h"
/* the level codes of a resource-ledger integration group */
#include "levelcodes.h"

#endif
