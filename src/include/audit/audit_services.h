/* Services of the audit library. The audit trail and enquiries, as the table layer reaches them.
 * A library below this one calls it only through this header. */
#ifndef AUDIT_SERVICES_H
#define AUDIT_SERVICES_H

#include "auditenq.h"
#include "auditkeys.h"
#include "auditdict.h"
#include "auditnotes.h"
#include "auditreport.h"
#include "auditjoins.h"
#include "auditarch.h"
#include "auditbrowse.h"
#include "auditenqcfg.h"
#include "linkbrow.h"

#endif
