/* What the contract-billing and service-billing charge runs read and write:
 * the payment terms of their charge documents ("rbacchp.m" under RBFILESDD,
 * "sbacchgp.m" under SBFILESDD) through handles kept for the run; their
 * spool work files are families of spoolfiles.h. */
#ifndef LETTERS_CHARGERUNS_H
#define LETTERS_CHARGERUNS_H

#include "cmrecs.h"
#include "letters_services.h"
#include "spoolfiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The handle of the charge documents' terms (LETTER_HANDLE_*; value the
 * open mode, or the handle to set). */
int RbAccChargeHandle(int operation, int value);
int SbAccChargeHandle(int operation, int value);

/* The next term of the document doc_key (78 / 104 characters) after row
 * (a row with a blank key: the document's first): 1 while it belongs to
 * the document, else 0. At the end of the file the table is put back at
 * its start and ENDFILE stays in the status word. */
int RbAccChargeRead(const char *doc_key, int lock, RbacchpRec *row);
int SbAccChargeRead(const char *doc_key, int lock, SbacchgpRec *row);
/* The term before row the same way (a blank row: the document's last); at
 * the start of the file the table is put at its end. */
int RbAccChargeReadPrev(const char *doc_key, int lock, RbacchpRec *row);

#ifdef __cplusplus
}
#endif
#endif
