/* Services of the commit library. Purchase commitments and the project services of the purchase code routines.
 * A library below this one calls it only through this header. */
#ifndef COMMIT_SERVICES_H
#define COMMIT_SERVICES_H

#include "nlcohis.h"
#include "pblinks.h"
#include "prcommit.h"
#include "ponlcom.h"
#include "poline.h"
/* project validation, expense/revenue codes and browses */
#include "prvalid.h"
/* The project budget structure, project postings and resource-ledger helpers. */
#include "pbtree.h"
#include "prpost.h"
#include "rlpost.h"
/* the project side of journals: line codes, accruals, the journal's project postings */
#include "prjournal.h"
/* resource-ledger set-up checks: codes in use, calendar ranges, analysis slots, the counter text */
#include "rlchecks.h"

#endif
