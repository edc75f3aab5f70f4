/* Vote-ledger work not built yet: reaching one ends the run naming it. */
#ifndef VOTE_PENDING_H
#define VOTE_PENDING_H

#include "vote_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A vote-ledger company whose nominal ledger lies in another directory than
 * this company's (VLFILESDD naming another company's directory). */
void VlOtherCompanyPostingPending(void);

#ifdef __cplusplus
}
#endif

#endif
