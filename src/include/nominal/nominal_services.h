/* Services of the nominal library. Nominal ledger: posting-code checks, account creation and security.
 * A library below this one calls it only through this header. */
#ifndef NOMINAL_SERVICES_H
#define NOMINAL_SERVICES_H

#include "nlgeneral.h"
#include "nlpostfile.h"
#include "postsupport.h"
#include "transini.h"
#include "nlpost.h"
/* Journals: the page and its slots, numbering and register, analysis codes,
 * creation from a transfer file, totals, purge and the open-journal test,
 * posting and reversal. */
#include "journalpage.h"
#include "nljreg.h"
#include "analysis.h"
#include "nlcrjrn.h"
#include "journaltotals.h"
#include "nlmastaudit.h"
#include "nluactfns.h"
#include "iefiles.h"
/* posting-code checks and pick lists, code-structure helpers, enquiries */
#include "postcodes.h"
#include "nlutils.h"
#include "nlenquiry.h"
/* posting checks: reporting balance, dual-currency rates, currency records */
#include "postchecks.h"
#include "ccbrowse.h"
#include "iegcmap.h"
#include "iecompany.h"
#include "intcopost.h"
/* the documents a posting updates */
#include "nldoclink.h"
#include "nljpst.h"
#include "nlrevjrn.h"
#include "nltext.h"
/* journal authorisation: line checks, disputes, the release and its log */
#include "nljrnauth.h"
/* the inter-company details of a journal: their screen and checks */
#include "iedetails.h"
#include "prdefaults.h"
/* the journal posting's work table, read by the project postings of a journal */
#include "nljwork.h"
/* inter-company routes, staging-table codes and browses */
#include "ieroute.h"
#include "iecolmap.h"
#include "iebrowse.h"
#include "ieexport.h"

#endif
