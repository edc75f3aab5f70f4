/* Services of the core library. The table layer, system keys and extension columns: what every library above calls.
 * A library below this one calls it only through this header. */
#ifndef CORE_SERVICES_H
#define CORE_SERVICES_H

#include "filea.h"
#include "filex.h"
#include "filelock.h"
#include "linkedlist.h"
#include "generic.h"
#include "dbfuncs.h"
#include "ddtables.h"
#include "company.h"
#include "syskeys.h"
#include "general.h"
#include "narrative.h"
#include "calendar.h"
#include "periodunits.h"
#include "fieldtext.h"

#endif
