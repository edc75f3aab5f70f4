/* Project validation: the reporter every project check reports through, the
 * expense/revenue code structure and filters, and the validation of a
 * project and expense pair with the nominal posting code mapped from it. */
#ifndef PRVALID_H
#define PRVALID_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the reporter (prreport.cpp) ---- */
#define PR_VALID_MAX_ARGS 20
#define PR_VALID_ARG_SIZE 81

/* One finding: its code, message id and argument texts (the list ends at
 * the first empty slot past arg_count). */
typedef struct PrValidationRecord {
    int code;
    char message[82];
    int arg_count;
    char args[PR_VALID_MAX_ARGS][PR_VALID_ARG_SIZE];
} PrValidationRecord;

/* (0,0) store only, (1,0) system log, (0,1) pop-up, (1,1) log then pop-up;
 * every reporter keeps the finding as the last one. Non-zero means set. */
void PrSetValidationReporter(int log, int popup);
/* Hands the finding (arguments: texts up to a null, the first 20 kept) to
 * the current reporter; returns code. */
int PrValidationError(int code, const char *message, ...);
const PrValidationRecord *PrLastValidation(void);
int PrLastValidationCode(void);
void PrStoreValidation(const PrValidationRecord *finding);
/* Reports 37 "warn_level" when the level's digit is not below the first
 * character of the set-up warning level. */
void PrCheckWarnLevel(int level, const char *warn_level);
void PrValidationSetUp(int level, const char *warn_level, int log, int popup);
/* The message on a pop-up and/or the system log (at most ten arguments up
 * to a null); the log's result when logging, else the pop-up's. */
int PrReportMessage(int popup, int log, const char *message, ...);
int PrSetupErrorCode(int set, int code);
void PrShowSetupError(int code);
/* The nine one-character structure fields of a group joined (10 bytes). */
void NlCodeStructureString(const PrigRec *group, char *text_out);

/* ---- expense/revenue codes (prexprev.cpp) ---- */
/* -1 when the structure "N-M" is sound (N, M > 0, N + M + 1 <= 20) and kept;
 * without set only the kept lengths are returned. */
int PrExpCodeStructure(int set, const char *structure, int *type_length, int *detail_length);
/* Loads PREXPSTR into the structure: -1 sound, 0 not. */
int PrLoadExpCodeStructure(void);
/* 1 when the record passes the type and level filters, else 0. */
int PrExpRevSelect(const PrerRec *record);
/* The type part (before '-') of the code as a 20-character key; key_out is
 * left as it is for a code without '-'. */
void PrExpenseParentKey(const char *code, char *key_out);

/* Browse windows (-1 or 1 chosen, 0 left; the code or project copied back):
 * type codes only, detail codes only, several codes (count 20-character
 * fields of 21 bytes in codes); projects of the global table; projects of
 * one customer when the operator asks for them (DA1197). */
int PrBrowseExpRevTypes(char *code);
int PrBrowseExpRevDetails(char *code);
int PrBrowseExpRevMulti(char *codes, int count);
int PrBrowseGlobalProjects(char *project, const char *kinds);
int PrBrowseCustomerProjects(char *project, const char *kinds, const char *customer);
/* The code list on the spooled report "report": the record's code, or
 * (null) every code the filters pass with their number; codes printed. */
int PrPrintExpRev(const PrerRec *record);
/* A browse's read over the project companions of nominal code shares
 * ("ponlext.m", its project index). mode 'F' starts at key (a project code),
 * 'N' goes on. A kind other than 'O' gives that kind's rows of the one
 * project named by key; kind 'O' gives each project's distinct orders in
 * turn, project by project, its record holding only the kind, the order
 * number and the project. key_out (31 bytes) receives the row's key: the
 * project, for kind 'O' followed by the order number; 20 high characters at
 * the end. 1 read, 0 none left (status word ENDFILE). */
int PoNlExtBrowseRead(char *key, char kind, char mode, PonlextRec *record);

/* ---- project and expense validation (prvalid.cpp) ---- */
typedef struct PrMappingAttributes {
    char project_type[11];
    char project[21];
    char attribute3[11];
    char status[11];
    char attribute5[17];
    char expense_group[11];
    char expense_head[21];
    char expense[21];
    char integration[11];
} PrMappingAttributes;

int PrValidateProjectExpenseMode(const char *project, const char *expense, char *posting_code_out, int log,
                                 int popup, const char *period, const char *date, char kind,
                                 const char *mode);
int PrValidateProject(const PrMappingAttributes *attributes, char *posting_code_out, int log, int popup,
                      const char *period);
int PrValidatePostingMap(const PrpjRec *project, const PrMappingAttributes *attributes, char *posting_code_out,
                         int log, int popup);
int PrValidateMappedCode(const char *posting_code, const char *missing_mode, const char *indicator,
                         int group_index, int *try_next, int log, int popup);
void PrDescribeProjectExpense(const char *project, const char *expense, PrMappingAttributes *out,
                              const char *date);
/* The key of "prvt.m": project, the kind digit, expense code. */
void PrvtKeyOf(char *key, const char *project, int kind_digit, const char *expense);
int PrvtRecordExists(const PrpjRec *project, const PrerRec *expense, int kind_digit);
/* Appends attribute number (1-9) of the record to text (another number
 * appends nothing); text holds at least 64 bytes. */
void PrMappingAttribute(int number, const PrMappingAttributes *attributes, char *text);
/* The status in force at the date ("dd/mm/yy"); status_io kept when no
 * history row counts. */
void PrStatusAtDate(const char *project, const char *date, char *status_io);
/* Lays the segment into the code (17 bytes) through the mask. */
void NlFormatCode(char *code, const char *segment, const char *mask);
/* -1 or 1 valid, 0 not: every project line of the posting code. */
int NlValidateShortCodeProjects(const char *posting_code, const char *date, const char *period,
                                const char *year, const char *vat_indicator, int log, int popup,
                                const char *company, int mode);

#ifdef __cplusplus
}
#endif
#endif
