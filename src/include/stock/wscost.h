/* Works and resource costing to projects: the works order's project codes
 * and their defaults, the material breakdown of a works-order movement,
 * the cost entries of a works operation (project and resource lists), the
 * mapping of a resource to a nominal-ledger code and the entries as stock
 * movement rows. */
#ifndef WSCOST_H
#define WSCOST_H

#include <stddef.h>

#include "fxrecs.h"
#include "linkedlist.h"
#include "prrecs.h"
#include "rlrecs.h"
#include "stpost.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- works-order project codes ---- */
/* The current works order's project row (project and its four expense
 * codes) that the breakdown and costing read. */
BmwohprRec *WsCurrentOrderProject(void);
/* Loads it for the order (its header row) and completes its codes from the
 * line row and, when blank, from the system keys. */
void BmLoadOrderProject(const char *order_key, const char *line_key);
/* Makes code (22 bytes) a posting code of the project for the current
 * posting period, or, when the check fails or it is blank, the stock
 * account of key_name filled into account (17 bytes) and copied in. 1 when
 * the project took it, 0 when the account stands in. */
int  BmOrderExpenseCode(const char *project, char *code, char *account, const char *key_name);
/* The later of PRPERIOD and STYEAR+STPERIOD: four characters. */
const char *PrCurrentPostingPeriod(void);
/* Writes the posting as one row unless its amount is exactly zero: a
 * ledger row under variances or standard costs, else a nominal movement
 * row. 1 written (or nothing due), 0 not. */
int  StWriteNlMovement(char nl_letter, StMovementPosting *posting, const StockRec *stock);

/* The project of the works order last asked for: with refresh set it is
 * read again from the order's project row and the project file (blank and
 * cleared when the order names none). The remembered code (21 bytes) and
 * project row are copied out (either may be null). */
void WsOrderProject(int refresh, const char *order_key, char *project_out, PrpjRec *project_row_out);
/* Makes the project the settings' line project with the four expense
 * accounts given (material, overhead, labour, subcontract; the last three
 * only when the material is not taken as a total), blank ones from the
 * system keys, and validates them: -1 valid, 0 not. */
int  StSetLineProject(const PrpjRec *project, const char *const codes[4], const char *date,
                      StockSettings *settings);
/* The same with the project's own default codes: the project row holds
 * none, so every code in use takes its system key. */
int  StSetLineProjectDefaults(const PrpjRec *project, const char *date, StockSettings *settings);
/* Validates the line project with each expense account in use for the
 * current posting period and date ("dd/mm/yy" or null), keeping the line
 * reference each validation returns: -1 when every one was valid, else 0. */
int  StValidateLineProject(const char *date, StockSettings *settings);

/* ---- works operation costs ---- */
#define WS_COST_ENTRY_SIZE 733
typedef struct WsCostEntry {
    StprtrRec row;
    char pb_reference[11];
} WsCostEntry;

/* The five expense codes of an operation (22 bytes each): machine 1-3,
 * setup labour, run labour. */
typedef struct WsCodeBlock {
    char code[5][22];
} WsCodeBlock;
#define WS_RESOURCE_SIZE 6       /* a resource code and its NUL */

/* One booked cost element, as its two list entries are made from it. */
typedef struct WsCostBooking {
    char posting_code[17];       /* what the project's validation returned */
    char works_ref[11];
    int  day;
    char project[21];
    char expense[21];
    char expense_type;           /* the expense code's one-character type */
    RlrsRec resource;            /* read only with resource posting */
    char period[6];              /* the resource's period code */
    char nl_code[17];
    int  minutes;
    double amount;
    char pb_reference[11];
} WsCostBooking;

void WsCostListsCreate(void);
void WsCostListsFree(void);
LinkedList *WsProjectCostList(void);
LinkedList *WsResourceCostList(void);

/* Messages: bit 1 pop-ups, bit 2 the run log. Kept for the run. */
void RlSetMessageMode(int mode);
/* Maps resource, project and expense code to a nominal code (17 bytes):
 * 1-5 the integration group that gave it, 0 or less not mapped. */
int  RlMapNlCode(const char *resource, const char *project, const char *expense, char *code_out, int message_mode);
/* The period code (6 bytes) of the resource's calendar covering day: -1
 * found, 0 not. */
int  RlResourcePeriodCode(const RlrsRec *resource, int day, char *period_out);
/* -1 valid (always without resource posting), 0 after a pop-up. */
int  WsCheckResource(RlrsRec *resource, const char *code, int day, char *period_out);

/* Recomputes the code block and the three resource codes (6 bytes each)
 * after the operator changed an operation's resources (types 'M' machine,
 * 'W' work centre, 'O' operator, 'S' skill): a changed resource blanks its
 * codes, which its project extension then fills; the company's defaults
 * fill what is still blank. */
void WsOperationCodes(const char *old_machine_type, const char *old_machine, const char *machine_type,
                      const char *machine, const char *old_setup_type, const char *old_setup, const char *setup_type,
                      const char *setup, const char *old_run_type, const char *old_run, const char *run_type,
                      const char *run, WsCodeBlock *codes, char *machine_code, char *setup_code, char *run_code);
/* Fills blank codes and resource codes with the company's defaults. */
void WsFillOperationDefaults(WsCodeBlock *codes, char *machine_resource, char *setup_resource, char *run_resource);
/* The machine or work-centre codes 1-3 (22 bytes each) of an operation:
 * blank when costs go by operation; by resource the company's defaults fill
 * the blank ones (a total in code 1 under WSPROVRBRK "TOTAL", codes 2 and 3
 * then blank). The resource code (6 bytes) takes WSRLMWRES when blank under
 * resource posting, and is blank without it. */
void WsMachineCodeDefaults(char *code1, char *code2, char *code3, char *machine_resource);
/* The setup and run labour codes the same way (WSPROSSET/WSPROSRUN, or
 * WSPROSLAB for both under WSPRLABBRK "TOTAL"); the resource code WSRLOSRES. */
void WsLabourCodeDefaults(char *setup_code, char *run_code, char *labour_resource);
/* The project-code browses offer expense codes without '-' only. */
void PrSetExpenseBrowseFilters(void);
/* Books one operation's overheads then its labour into the two lists:
 * -1 when every element was booked, 0 at the first that was not. */
int  WsPostOperationCosts(const char *project, WsCodeBlock *codes, char *machine_resource, char *setup_resource,
                          char *run_resource, int setup_minutes, int run_minutes, int delay_minutes,
                          double machine_setup, double machine_run, double machine_delay, double labour_setup,
                          double labour_run, const char *works_ref, int day, const char *pb_reference);
int  WsPostOperationCostsAsGiven(const char *project, const WsCodeBlock *codes, const char *machine_resource,
                                 const char *setup_resource, const char *run_resource, int setup_minutes,
                                 int run_minutes, int delay_minutes, double machine_setup, double machine_run,
                                 double machine_delay, double labour_setup, double labour_run,
                                 const char *works_ref, int day, const char *pb_reference);
/* The overhead elements of an operation, then its labour elements, by the
 * company's analysis and breakdown: -1 when every one was booked, 0 at the
 * first that was not (entries of earlier elements stay in the lists). */
int  WsPostOverheadCosts(const char *project, const WsCodeBlock *codes, const char *machine_resource,
                         int setup_minutes, int run_minutes, int delay_minutes, double machine_setup,
                         double machine_run, double machine_delay, const char *works_ref, int day,
                         const char *pb_reference);
int  WsPostLabourCosts(const char *project, const WsCodeBlock *codes, const char *setup_resource,
                       const char *run_resource, int setup_minutes, int run_minutes, double labour_setup,
                       double labour_run, const char *works_ref, int day, const char *pb_reference);
/* The booking's entry of the project list, and its mirror in the resource
 * list (amount and rate negated, posting kind 'R' with resource posting,
 * else blank and without project and expense code); an entry whose amount
 * is zero is not added. */
void WsProjectCostEntry(const WsCostBooking *booking);
void WsResourceCostEntry(const WsCostBooking *booking);
/* Plain copies: six texts into buffers of size bytes; a code block and its
 * three resource codes. */
void WsCopyOperationCodes(char *const to[6], const char *const from[6], size_t size);
void WsCopyCodeBlock(WsCodeBlock *to, char *to_machine, char *to_setup, char *to_run, const WsCodeBlock *from,
                     const char *machine, const char *setup, const char *run);
/* One element (family 0 reports a missing project or expense code with a
 * pop-up; the others fail silently): -1 booked, 0 not. */
int  WsPostCostElement(int family, const char *project, const char *resource, const char *expense,
                       const char *account_key, const char *works_ref, int day, int minutes, double amount,
                       const char *pb_reference);

#ifdef __cplusplus
}
#endif
#endif
