/* The control accounts of a ledger ("cecont.m", with its extension
 * "cecontx.m"): the row of a ledger letter ('R' sales, 'P' purchase, 'I'
 * inter-company journals) and up to three 3-character codes, which of them
 * take part being the ledger's control method (SLCONTMETH, PLCONTMETH,
 * IECONTMETH), falling back to the ledger's default row. */
#ifndef POSTING_CONTROLACCOUNTS_H
#define POSTING_CONTROLACCOUNTS_H

#include "cerecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The key of a ledger and three codes by the ledger's control method: the
 * letter and each code in three places (right-aligned, cut to three; blank
 * when the method leaves it out); key of 11 bytes. */
void ControlAccountKey(char ledger, const char *code1, const char *code2, const char *code3, char *key);

/* Reads the row of the key, or the ledger's default row (its letter and nine
 * blanks) when that key has none: -1 found, 0 neither. base is cleared
 * first; extension (may be null) receives the extension columns when the
 * row was found and they are in use. */
int ReadControlAccounts(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                        CecontX *extension);

#ifdef __cplusplus
}
#endif
#endif
