/* Small services of the nominal ledger for programs that handle nominal
 * codes: the code structures' segment lengths and widths, a shared
 * validation context, dates, a results window, and the posting-code browse. */
#ifndef NLUTILS_H
#define NLUTILS_H

#ifdef __cplusplus
extern "C" {
#endif

struct NlValCtx;

/* Length of segment i (0-4) of NLACSTR, NLCCSTR or NLCODESTR. */
int NlAccountSegmentLength(int i);
int NlCostCentreSegmentLength(int i);
int NlCodeSegmentLength(int i);
int NlValSharedCostCentreWidth(void);
int NlValSharedAccountWidth(void);
/* account_out and cost_centre_out hold 17 bytes each. */
void NlSplitCostCentreAccount(const char *code, char *account_out, char *cost_centre_out);
/* "****-****-**" for 4, 4, 2; at most 5 lengths, ending at the first <= 0. */
void CodeStructureMask(const int *lengths, char *mask_out);
/* 1 when code (17 bytes, re-hyphenated in place) is a complete cost centre
 * on file. */
int NlCostCentreExists(char *code);
/* 0 and the account's currency (4 bytes), the account made when it may be;
 * -1 otherwise. */
int NlValSharedAccountCurrency(const char *code, char *currency_out);
/* Decimals of the nominal base currency: reload 1 reads them again. */
int NlBaseCurrencyDecimals(int reload);

/* Mode 1 (re)opens, 2 closes (null), others open on first use. */
struct NlValCtx *NlValShared(int mode);
int NlValSharedSetPopups(int flag);
int NlValSharedPopups(void);
const char *NlValSharedText(void);
void NlValSharedSetText(const char *text);
struct NlValCtx *NlValSharedReset(void);

const char *DateFromYymmdd(const char *text);   /* "yymmdd" -> "dd/mm/yy" */
const char *DateToYymmdd(const char *text);     /* "dd/mm/yy" -> "yymmdd" */
typedef void (*ResultsFill)(int *field, int argument);
void ShowResults(int argument, ResultsFill fill);
void NewRecordNoticeMode(int mode);
void SetNewRecordNotice(int *flag, int value);
void UtilSetFlag1(int value);
int UtilFlag1(void);
void UtilSetFlag2(int value);
int UtilFlag2(void);
int UtilFlag3Mode(int mode, int value);
void UtilSetFlag3(int value);
int UtilFlag3(void);

/* The posting-code browse with the context's structure: 1 and the chosen
 * code (17 bytes) on F9, else 0 and the code unchanged. */
int NlValBrowsePostCode(char *code, struct NlValCtx *ctx);
/* BrowsePostCode with the lengths of NLCODESTR: 1 on F9, else 0. */
int BrowsePostCodeDefault(int handle, char *record, int count, const char *detail, const char *direct,
                          const char *status, const char *prefix);

#ifdef __cplusplus
}
#endif
#endif
