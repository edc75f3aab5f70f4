/* Services of the browse library. General browse windows over codes and the
 * hyphenated form of a code.
 * A library below this one calls it only through this header. */
#ifndef BROWSE_SERVICES_H
#define BROWSE_SERVICES_H

#include "gbrowse.h"
/* document links of nominal transactions */
#include "doclinks.h"
/* ledger document headers: keys and totals */
#include "docheader.h"
/* ledger documents of posted journals */
#include "doccreate.h"

#endif
