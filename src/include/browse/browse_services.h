/* Services of the browse library: what the libraries below it call. General
 * browse windows over codes and the hyphenated form of a code; ledger
 * document keys, links and enquiries; the documents of posted journals.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef BROWSE_SERVICES_H
#define BROWSE_SERVICES_H

#include "nlrecs.h"
#include "xstructs.h"

#include "nldockey.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- browse windows and codes (gbrowse.h) ---- */
/* The code rewritten with one hyphen between segments: hyphens and blanks
 * removed, then cut into the segment lengths. type "S": lengths is a text
 * such as "4-4-2"; any other type: lengths is a list of at most five ints, a
 * 0 ending it sooner. result may be the code itself (at least 50 bytes).
 * Answers 1 when the code had characters beyond the last segment (dropped). */
int  HyphenateCode(char *result, char *code, const void *lengths, const char *type);
/* Browse windows: the exit key in *Getfnkey() (9 chosen); the choice in the
 * row (short codes, first 10 characters) or the code. */
int  BrowseShortCodes(int handle, char *row, int no_filter);
int  JcJobBrowse(int handle, char *code);
int  JcExpRevCodeBrowse(int handle, char *code, const char *kind);
/* The customer window of "slcust.m": 1 when one was chosen (code, 12 bytes,
 * and row, 1759 bytes, hold it). */
int  SlCustomerBrowse(int handle, char *code, const char *title, int order, int mode, const char *company,
                      int other_company, int ec, int multi_select, char *row);
/* A shipper picked among the suppliers and general addresses into code
 * (its address into address); -1 picked, 0 not. */
int  ShipPickAddress(char *code, void *address);

/* The short country code of a general address ("ceaddr.m"); kind 0. */
const char *CeAddressCountryCode(int kind, const char *address_code);

/* ---- ledger document headers (docheader.h) ---- */
/* The key of the header of number under company ("%-8.8s%-15.15s"), in a
 * buffer of its own that the next call overwrites; "" when the company's
 * name is longer than its 8 characters. */
const char *NlDocKey(const char *company, const char *number);
/* The working company as documents name it: its directory's name. */
const char *NlDocCurrentCompany(void);
/* Document enquiries: what a ledger's code says, the document itself. */
/* The text of the message "ledger_" + the code in the current context; ""
 * for a blank code or one without a message. */
const char *LedgerDescription(const char *ledger);
/* The ledger document enquiry of company's document number. */
void DocEnquiry(const char *company, const char *number);

/* ---- document links of nominal transactions (doclinks.h) ---- */
/* The document line key of company, number and line ("%-8.8s%-15.15s%-4.4s")
 * into key_out (NL_DOC_KEY + 1 bytes). */
void NlDocLineKey(const char *company, const char *number, const char *line, char *key_out);
/* Fills the link block of x from a link line (" LINK", its 81 columns), the
 * detail line's project (columns 208-227) and expense code (228-247) and the
 * header's link company; the document number (16 bytes) and line (5 bytes)
 * read. The source ledger and the transaction status are left alone. */
void NlTranFillDocLink(NltranX *x, const char *link_line, const char *detail_line, const char *company,
                       char *number_out, char *line_out);
/* Completes the link of a transaction about to be written: a period stamp
 * when it names a project, provisional references ("T" and its sequence
 * number) where the document number or project sequences are blank. 1 when
 * the transaction is written with its link row; 0 when it has none (or the
 * links are not in use). */
int NlTranSetDocRefs(NltranX *x, const NltranRec *tran);
/* true when the reference is given and not provisional (begins 'T'). */
int IsPrRefAssigned(const char *reference);
/* Sets the totals (the base ones rounded to the local decimals, the others to
 * the header's currency's) and the project flag ("Y"/"N") of the working
 * company's document. 1 when written, or when there is no such header; 0
 * when it is held elsewhere (LOCKED, never waited for inside a transaction)
 * or could not be written. */
int NlDocSetAmounts(const char *number, double base_debit, double base_credit, double transaction_debit,
                    double transaction_credit, int project);
/* The VAT register (4 bytes) and the authoriser (9 bytes) of the header of
 * the company's document number: 1 found, 0 not. */
int NlDocHeaderRegisterAndAuthoriser(const char *company, const char *number, char *vat_register, char *authoriser);
/* Document enquiries: a transaction's link read back, assigned numbers. */
/* true when the document number is given and not provisional (begins 'T'). */
int IsDocNumberAssigned(const char *number);
/* Reads the link row of tran ("nltranlk.m", by the transaction's own key)
 * into the document block of x: 1 found, 0 not (x left alone). */
int NlTranLinkLoad(const NltranRec *tran, NltranX *x);

/* ---- ledger documents of posted journals (doccreate.h) ---- */
/* The document of the journal (its records read on slot): filed under the
 * journal's source company (blank: the working company), its ledger,
 * transaction type and code, totals and date from the journal's first
 * record, project flag "Y" when project is nonzero; with update set, every
 * record of the journal then names the document and its line "0001" (a
 * blank source company becoming the working company). 1 written, 0 not (the
 * journal cannot be read, the header cannot be written, or a record cannot
 * be marked; the status word says why). Marks are written without a
 * transaction of their own: a caller that needs header and marks together
 * keeps them in its transaction. */
int NlDocCreateForJournal(const char *journal, int slot, int project, int update);
/* 1 when the journal (read on slot) will post to projects: projects are
 * installed, no accrual of the journal posts its lines instead (DA1218),
 * and a line of one of its records is kept for project posting. 0
 * otherwise, and for a journal that cannot be read. */
int NlJournalHasProjectLines(const char *journal, int slot);

#ifdef __cplusplus
}
#endif
#endif
