/* Services of the posting library: what the libraries below it call.
 * Amounts in words, the cross-references of ledger items, the control
 * accounts of a ledger, the VAT code browse, the level codes of an
 * integration group.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef POSTING_SERVICES_H
#define POSTING_SERVICES_H

#include "cerecs.h"
#include "general.h"   /* TEXT_LINE_SIZE */
#include "plrecs.h"
#include "recnames.h"  /* RligRec, CevatRec */
#include "slrecs.h"
#include "xstructs.h"

#include "amountlines.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- amounts in words (langtext.h; LANG_LINES in amountlines.h) ---- */

/* Fills lines with the amount in words. language: up to four characters,
 * blank for "LOC". amount: "%20.*f" text, trimmed in place and given the
 * language's decimal mark. form: the print form whose fields "line1" to
 * "line10" give the widths. first_line: where the text starts under the
 * fiscal-document mode INDIA. Answers 1 written, 0 when the form has no line
 * field, -1 when the language file is missing, empty or faulty (the lines
 * are then asterisks and the run log names the file and the cause). */
int  LangAmountInWords(char lines[][TEXT_LINE_SIZE], const char *language, char *amount,
                       const char *form, int first_line);

/* ---- cross-references of ledger items (ledgerxref.h) ---- */
/* The item key of an account and reference, "%-8.8s%-10.10s", in a buffer
 * the next call overwrites. */
const char *LedgerItemKey(const char *account, const char *reference);

/* The first (with *first set, which is then cleared) or next sales
 * cross-reference of the item, read through the slot given: from
 * "slxrefr.m" with numbered cross-references (DA0167), else from
 * "slxref.m", laid out as a numbered row. 1 a row, 0 no more. */
int SlXrefNext(int *first, int slot, const char *item_key, SlxrefrRec *row);
/* The same over "plxref.m". */
int PlXrefNext(int *first, int slot, const char *item_key, PlxrefRec *row);

/* ---- control accounts (controlaccounts.h) ---- */
/* Reads the row of the key that ControlAccountKey (controlaccounts.h) makes
 * of the ledger and the codes, or the ledger's default row (its letter and
 * nine blanks) when that key has none: -1 found, 0 neither. base is cleared
 * first; extension (may be null) receives the extension columns when the
 * row was found and they are in use. */
int ReadControlAccounts(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                        CecontX *extension);

/* ---- the VAT code browse (vatbrowse.h) ---- */
/* Lets the operator choose a code of "cevat.m" (handle), starting at the
 * code in row: of one direction ("I" or "O"; blank any), only zero-rate
 * codes (zero_rate "Z"), only codes whose ledger indicator is among the two
 * of ledgers while VAT protocols are on (blank: any; a blank indicator is
 * always allowed). 1 when one was accepted with F9 (row then holds it),
 * else 0. Only the first character of direction and zero_rate count. */
int BrowseVatCode(int handle, CevatRec *row, const char *direction, const char *zero_rate, const char *ledgers);


#ifdef __cplusplus
}
#endif
#endif
