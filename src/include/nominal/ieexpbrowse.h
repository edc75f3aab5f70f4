/* Browses of the inter-company transaction headers waiting to be exported
 * ("ieauhdr.m"), the print fields of one header, and the check of a
 * machine of the register. */
#ifndef IEEXPBROWSE_H
#define IEEXPBROWSE_H

#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IE_EXPORT_SELECTIONS 20
#define IE_EXPORT_FILE_NAME 17

/* 1 when a header can be exported: transaction status 'P', route status
 * 'S' or 'E'. */
int IeTransactionExportable(const IeauhdrRec *header);
/* The output files of the headers with status 'P', one row per name (its
 * first 12 characters); name: IE_EXPORT_FILE_NAME + 1 bytes in and out,
 * the long name with the extended inter-company functions. -1 when one was
 * chosen, else 0. */
int IeBrowseExportFiles(char *name);
/* The exportable headers, up to IE_EXPORT_SELECTIONS chosen: on F9 the
 * numbers of the chosen ones (10 characters each, the rest blank) go into
 * selection. -1 when chosen, else 0. */
int IeBrowseExportTransactions(char selection[IE_EXPORT_SELECTIONS][11]);
/* The header's columns as numbered print fields from *counter + 1 on, in
 * column order, then "route_position" (the text of "en_route", "source" or
 * "target" for route status 'E', 'S' or 'T'); *counter ends at the last
 * number used. The header must outlive the print. */
void IeTransactionFields(const IeauhdrRec *header, int *counter);
/* 0 only when the machine is not in "iemcdet.m" (slot: the table layer's
 * slot); a read that fails otherwise answers 1. */
int IeMachineExists(int slot, const char *machine);

#ifdef __cplusplus
}
#endif
#endif
