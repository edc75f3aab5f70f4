/* Checks of posting codes, short codes and VAT codes, and the pick lists
 * over the account master and the account table. Each check takes an end
 * flag (1: a failure ends the run) and a pop-up flag (-1: the failure is
 * shown); -1 passes, 0 fails. */
#ifndef POSTCODES_H
#define POSTCODES_H

#ifdef __cplusplus
extern "C" {
#endif

int NlCheckPostingCodeKind(const char *code, const char *kind, int end, int popup);
int NlCheckPostingCodeVat(const char *code, const char *vat_code, int end, int popup);
/* -1 and the code's VAT code (4 bytes); 0 and a blank one. */
int NlPostingCodeVat(const char *code, char *vat_code_out, int end, int popup);
/* vat_code_io (4 bytes) takes the first revenue target's VAT code when blank. */
int NlCheckShortCodeKind(const char *posting_code, const char *kind, char *vat_code_io, int end, int popup);
/* -1 when the short-code table has rows of the code. */
int NlPostingCodeInUse(const char *code);
int NlCheckVatCode(const char *vat_code, int blank_allowed, const char *ledger, int end, int popup);
int IsModuleKeyModv(const char *module);
int IsModuleKeyModb(const char *module);

/* The pick lists: the chosen row is left in record. Flags: detail 'D'
 * complete codes only; direct 'D' direct-posting codes only; status 'S'
 * suspended codes too; create 'C' accounts that allow creation. The prefix
 * narrows to codes whose first segment it is. count > 0 lets that many rows
 * be marked (brselkey). */
/* The segment lengths (5) the next posting-code lists take their structure
 * from; null goes back to NLCODESTR. */
void NlPostingBrowseStructure(const int *segments);
int NlPostingCodeBrowse(int handle, char *record, int count, const char *detail, const char *direct,
                        const char *status, const char *prefix);
/* -1 when F9 chose a code (copied into code, 17 bytes). */
int NlBrowseRevenueCodes(char *code, const char *kind);
int NlBrowseRevenueCodesVat(char *code, const char *kind, const char *vat_code);
int NlAccountBrowse(int handle, char *record, int count, int width, const char *detail, const char *direct,
                    const char *status, const char *create, const char *prefix);

#ifdef __cplusplus
}
#endif
#endif
