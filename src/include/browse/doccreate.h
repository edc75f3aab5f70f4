/* Ledger documents made for what the ledgers post: so far the document of a
 * posted nominal-ledger journal, and whether a journal posts to projects.
 * Both are called from below (browse_services.h). */
#ifndef BROWSE_DOCCREATE_H
#define BROWSE_DOCCREATE_H

#include "browse_services.h"

#endif
