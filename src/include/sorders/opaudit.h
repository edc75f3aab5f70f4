// The sales-order header's own audit trail: the columns named in
// "opaudd.m" are audited for creation, amendment and deletion of the order
// header (table 44) and its EC extension (table 37), one "opaud.m" row per
// changed column and, where the column demands it, one "opaudr.m" reason.
// The entry points are declared in sorders_services.h; this header adds what
// tests need. A run with nobody to answer the reason a column demands
// (automatic, or headless with its scripted keys used up) records that none
// was given.
#ifndef SORDERS_OPAUDIT_H
#define SORDERS_OPAUDIT_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next audit sequence number (13 bytes: 12 characters): from system key
 * CEAUSEQNO stepped under its row lock, or the runtime's when the key is
 * missing or holds "SEQNO". 1 given, 0 not. */
int OpAuditNextSequence(char *out);

/* The reason of one audit row asked at a terminal: reason code and two
 * lines of notes into reason (an OpAuditReasonRec) for the audit row (an
 * OpAuditRec) of a column of the type, old value null but for amendments. */
void OpAuditReasonForm(void *reason, const void *audit_row, int column_type, const char *old_value,
                       const char *new_value);

/* Forgets the column list, the table descriptions and the before-images. */
void OpAuditReset(void);

#ifdef __cplusplus
}
#endif
#endif
