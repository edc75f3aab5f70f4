/* The control accounts of a ledger ("cecont.m", with its extension
 * "cecontx.m"): the row of a ledger letter ('R' sales, 'P' purchase, 'I'
 * inter-company journals) and up to three 3-character codes, which of them
 * take part being the ledger's control method (SLCONTMETH, PLCONTMETH,
 * IECONTMETH), falling back to the ledger's default row. */
#ifndef POSTING_CONTROLACCOUNTS_H
#define POSTING_CONTROLACCOUNTS_H

#include "posting_services.h"
#include "cerecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The key of a ledger and three codes by the ledger's control method: the
 * letter and each code in three places (right-aligned, cut to three; blank
 * when the method leaves it out); key of 11 bytes. */
void ControlAccountKey(char ledger, const char *code1, const char *code2, const char *code3, char *key);

#ifdef __cplusplus
}
#endif
#endif
