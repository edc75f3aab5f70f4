/* The audit row table of an audited table: its dictionary definition and its
 * file, made on demand, and who may see the row images it keeps. */
#ifndef AUDITDICT_H
#define AUDITDICT_H

#include "coreuprecs.h"   /* the records core passes up */

#ifdef __cplusplus
extern "C" {
#endif

/* table_name: the dictionary name, blank-padded to 20. Non-zero when the
 * definition exists afterwards; a failed definition leaves no row behind. */
int CreateAuditDictionary(const char *table_name);
/* Non-zero when the audit row table's file exists or could be made. */
int CreateAuditRowTable(const char *table_name);
/* Non-zero when a row image of the table may be shown to the user: the user
 * can open the table itself and its row-level rights let the image through. */
int AuditRowImageVisible(int file, const char *image);

#ifdef __cplusplus
}
#endif
#endif
