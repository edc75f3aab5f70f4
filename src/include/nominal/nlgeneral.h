/* Nominal ledger services asked by order entry and posting: automatic
 * creation of accounts from their parts, projects of short codes, the user's
 * security level, and the generation of master records. */
#ifndef NLGENERAL_H
#define NLGENERAL_H

#include "nominal_services.h"
#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NlValCtx;

/* Key 1 of "nlcode.m" for a short code's row line (its number right-justified
 * in four characters, as the rows are numbered); key holds NLCODE_M_KEY1_LEN + 1 bytes. */
char *NlCodeLineKey(char *key, const char *code, int line);
/* 0 may post to every account of the short code; the 1-based slot of the
 * first refused account; 1 when the short code is missing. */
int NlShortCodeAccess(struct NlValCtx *ctx, NlcodeRec *code_row, int single_row, int popups);
/* 0 and the currency (3 + NUL) of the account, creating it when it may be;
 * -1 when it is missing and cannot be created. */
int NlAccountCurrency(const char *code, int cc_width, int ac_width, const int *segments,
                      const char *nl_dir, char *currency_out);
/* Writes the master record of code and of its missing parents. */
void NlGenerateAccount(const char *code, const char *nl_dir, const NlcostRec *cost_centre_rec,
                       const NlaccRec *account_rec, int cc_length, int ac_length,
                       const int *segments);
/* The shorter codes of code's structure: count written into parents_out
 * (each 17 bytes), longest first, ending with the first segment. */
int NlParentCodes(const char *code, const int *segments, char parents_out[][17]);

/* ---- codes taken apart by their segments (outputs of 17 bytes) ---- */
/* e1 the code ("%-16.16s"), e2 the text after its first '-', e3 after the
 * next, and so on; an element with nothing in it is a single blank. */
void NlSplitCode(const char *code, char *e1, char *e2, char *e3, char *e4, char *e5);
/* The segments themselves by the structure's lengths (a length of 0 or less
 * ends it), padded to 16, 14, 12, 10 and 8 characters. */
void NlCodeElements(const char *code, const int *segments, char *e1, char *e2, char *e3, char *e4,
                    char *e5);
/* Segment number segment (from 1) of code, in one of eight buffers used in
 * turn, so a caller may hold eight results at once. */
const char *NlCodeSegment(const char *code, int segment);
/* Printed width of a structure text such as "4-4-2" (up to its first blank). */
int NlStructureTextWidth(const char *structure);
/* 0 when the mask (at most 16 characters of 'X', '*' and '-' unless
 * any_characters) fills the structure's segments; the mask is rewritten with
 * one '-' between segments. -1 otherwise, the mask unchanged. */
int NlCheckCodeMask(char *mask, const int *segments, int any_characters);
/* "XXXX-XXX-XX" for the lengths 4, 3, 2; empty without a length. */
void NlMaskFromStructure(const int *segments, char *out);
/* The account's description (30 characters, blank when it is not on file),
 * in a buffer the next call overwrites. */
const char *NlAccountDescription(const char *code);
/* Numbers a transaction row from its account's type ('G' group accounts:
 * NLGGROUPNO and NLSEQGROUP; others NLGROUPNO and NLSEQUENCE): the group
 * number (11 bytes, kept by the caller for the rows of one posting) taken
 * when blank, the row's own sequence number, a blank batch reference. The
 * type is read from the master through master_handle (the last code's type
 * kept), or is account_type when the handle is -1. -1 numbered; 0 when a
 * counter could not be read or stepped (the row unchanged). */
int NlAssignTransactionNumbers(int master_handle, char *group_number, char *group_account_number, NltranRec *row,
                               char account_type);
/* The transaction of the 40-character key (period key 20, transaction group
 * 10, then anything): -1 with the row and its 212-byte extension, 0 when
 * the group has no row of that period key. */
int NlFindTransaction(const char *key, NltranRec *row_out, void *extension_out);

/* The company a run posts into: mode 1 keeps company's first 8 characters,
 * 2 forgets it, 3 copies it into company (0 and company untouched when none
 * is kept). Answers -1 otherwise. */
int NlPostingCompany(char *company, int mode);

#ifdef __cplusplus
}
#endif
#endif
