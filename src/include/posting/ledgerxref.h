/* Cross-references of ledger items: the rows that record which items were
 * set against which, read by the item key (account 8 and reference 10). */
#ifndef LEDGERXREF_H
#define LEDGERXREF_H

#include "posting_services.h"

#endif
