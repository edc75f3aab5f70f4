/* The inter-company side of a vote posting that failed: the inter-company
 * pages ("I" on hold) of the journal whose posting it was. */
#ifndef VL_INTERCO_H
#define VL_INTERCO_H

#include "vote_services.h"

/* Erases the journal's inter-company pages together (one transaction). A
 * first page held elsewhere is waited for outside any transaction: asked at
 * a terminal, logged and bounded when unattended. True when none is left
 * (also for a blank number or a journal not on file); false, logged, when
 * the journal stayed held or an erase failed (nothing erased then). */
bool VlDeleteIntercompany(const char *journal_number);

#endif
