/* Document links of nominal transactions: the block of the transaction's
 * extension that names the ledger document line it belongs to, filled from
 * a transfer file's link line and completed before the transaction is
 * written. */
#ifndef BROWSE_DOCLINKS_H
#define BROWSE_DOCLINKS_H

#include "browse_services.h"
#include "nlrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The company under which the header of document number is filed when it is
 * not under company (a blank company is the working one): 1 with
 * company_out (9 bytes), 0 when it is filed under company or nowhere. */
int NlDocHeaderCompany(const char *company, const char *number, char *company_out);

#ifdef __cplusplus
}
#endif
#endif
