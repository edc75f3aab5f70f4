/* Stock movement posting: the nominal accounts of a movement's legs (item
 * account sets, system-key fallbacks and the wildcards filled from analysis
 * sources), the movement rows the nominal posting run later turns into
 * ledger entries, and the split of a value into its cost-element legs.
 * The rows are written in the caller's transaction, so a movement and its
 * postings are kept or undone together. */
#ifndef STPOST_H
#define STPOST_H

#include <stdio.h>

#include "fxrecs.h"
#include "porecs.h"
#include "stmove.h"
#include "stpostrecs.h"
#include "strecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StockSettings StockSettings;

/* ---- nominal accounts ---- */

/* Makes account (at least 17 bytes; its first 31 characters are read) a
 * 16-character account: a blank one from the system key named (a blank key
 * reads as the key's name and the "blank" text), then the wildcards filled
 * by the analysis of type 0, 1, 2 or 99. */
void StNlAccount(char *account, const char *key_name, int analysis_type);
void StNlApplyAnalysis(char *account, int analysis_type);
/* Fills the '?' of segment n from source. */
void StNlFillSegment(int n, char *account, const char *source);
/* Fills '?' and '!' from segment n to the end; a '-' of the source is
 * skipped. */
void StNlFillFromSegment(int n, char *account, const char *source);
/* Works sources 1 work centre, 2 machine, 3 stage, 4 operation (0 kept but
 * not read): a non-null text replaces the stored one; the stored one. */
const char *WiPSource(int type, const char *text);
/* Analysis A, B and C and the warehouse from record, the cost centre from
 * text (null: none). */
void StSetAnalysisSources(const StockRec *record, const char *cost_centre);
/* The cost-centre analysis flag callers set (department and cost-centre
 * structure filling apply only while it is on). */
void StNlSetCostCentreAnalysis(int on);
/* The movement's source module, for the department fill. */
void StNlSetSourceModule(const char *module);
/* The four accounts of BMNLSPMAT, BMNLSPLAB, BMNLSPOVH, BMNLSPSUB. */
void StBomSplitAccounts(char accounts[4][17]);

/* ---- movement posting ---- */

/* An item's account set: A0-A15 in the row, S0-S9 and the single accounts
 * in the extension. */
typedef struct StItemAccounts {
    StnlrefRec row;
    StnlrefX ext;
} StItemAccounts;
/* Reads the set of the item's nominal code: 1 found, 0 empty (blank). */
int  StReadItemAccounts(const StockRec *stock, StItemAccounts *set);
/* The account set of a works order's item (the order by its reference, its
 * item by the order's stock key, the set by the item's nominal code) into
 * row and ext; whatever is missing leaves them filled with '0', so its
 * accounts read as sixteen zeros. */
void StBomItemAccountSet(const char *reference, StnlrefRec *row, StnlrefX *ext);
/* Account n (0-15) of the row, 16 characters. */
const char *StItemAccount(const StItemAccounts *set, int n);
/* Account e (0 material, 1 labour, 2 overhead, 3 out-work) of set s. */
const char *StItemSetAccount(const StItemAccounts *set, int s, int e);

/* What a caller of a movement may add beyond the stock settings: the
 * purchase order of a receipt, an amount the legal paper takes off the
 * value, whether the receipt carries landed costs, and the project and
 * expense of a project issue. Cleared by StPostingContextReset. */
typedef struct StPostingContext {
    char order_number[11];
    char line_number[5];
    double legal_paper_amount;
    int  landed_cost_elements;  /* 0 none, else 5 or 10 */
    /* a project issue: the project, expense code and the texts of its
     * project transfer line; a negative quantity reverses the transfer */
    char project[21];
    char expense[21];
    char date[9];
    char reference[11];
    char group_ref[11];
    char resource[6];
    char narrative[41];
    char line_narrative[21];
    char analysis[3][11];
    char further_code[6];
    char unit[12];
    double quantity;
    /* the open transfer files the project issue writes to (the caller's) */
    FILE *nl_file;
    FILE *project_file;
    /* a purchase return's required batch: null takes no receipt's
     * variances, blank those of the receipts just before it, else those of
     * the receipts of that reference */
    const char *required_batch;
} StPostingContext;
StPostingContext *StPostingContextGet(void);
/* Adds amount's magnitude (at the local decimals) to both totals of
 * company's ledger document number; unless its line counter is still
 * "0001" its date becomes date when that is later. 1 written, 0 not (or no
 * such document). */
int  StUpdateNlDocument(const char *company, const char *number, double amount, const char *date);
void StPostingContextReset(void);
/* The transfer lines a movement writes inside a transaction are held back
 * until its commit decision. StTransferLinesMark is the number held now;
 * StTransferLinesSettle(kept, mark) writes those held since mark to their
 * files when kept (a line that cannot be written ends the run naming the
 * cause), and drops them when not. The stock movements settle their own; a
 * caller that runs movements inside a transaction of its own settles after
 * its commit. */
/* ---- receipt matching of purchase movements ---- */

/* The receipt row of the posting context's order line whose reference is
 * reference, read under lock: 1 found, 0 none, -1 it could not be read
 * (held by another process: the movement is undone and waited for). */
int  StFindReceiptRow(StockSettings *settings, const char *reference, PovhstRec *row);
/* A return's variances: the share of the receipts' (as the context's
 * required batch picks them) by the row's quantity, else the row's own;
 * rest = value less both. All three go into the row. */
void StReceiptVariances(double *value, double *price_variance, double *exchange_variance, double *rest,
                        PovhstRec *row);
/* Leg 2 of a purchase movement (the posting's amount) over the row: the
 * price and exchange variances on STNLPPVACC and STNLPEVACC, the rest on
 * A14 ('G') or A6 ('B'), each in the movement's kind of row (movement,
 * ledger or project rows, as its other legs): 1 when every one was written. */
int  StPostPriceVariances(StMovementPosting *posting, StockSettings *settings, const StItemAccounts *set,
                          PovhstRec *row, char movement, char nl_letter, const StockRec *stock);

size_t StTransferLinesMark(void);
void StTransferLinesSettle(int kept, size_t mark);

/* The nominal movement letter of a transaction letter ('\0': not posted). */
char StNlMovementLetter(char movement, const char *module, int direction);
/* Whether the movement's nominal letter is listed in STNLMOVTYP (SCNLMOVTYP
 * for "sc" under DA0553); an unmapped letter is shown and answers 0. */
int  ProcessThisType(char movement, const char *module, int direction);
/* Sets STMOVPOST to "YES" under its row lock: 1 done, 0 when it could not
 * be (the caller's transaction must then not be kept). */
int  StMarkMovementsPending(void);
/* Posts the movement's legs (direction 0 in, 1 out, 3 out with both legs
 * negative). 1 when every row was written (or nothing was due), 0 when one
 * was not: the caller undoes its transaction. */
int  StPostMovementRows(char movement, const char *module, const StockRec *stock, const char *reference,
                        const char *description, const char *date, int direction, StockSettings *settings,
                        const char *text_reference, double duty);

/* ---- legs ---- */

/* Writes the posting as one nominal movement row ("stnlmov.m", slot 2):
 * 1 written, 0 not. */
int  StWriteNlMovementRow(const StMovementPosting *posting);

/* Fills row for posting under nominal letter: account, letter, reference
 * (right-aligned) and the next sequence of the three. */
void StgltrBuild(StgltrRec *row, const StMovementPosting *posting, char nl_letter, const char *order_number,
                 const StockRec *stock);
/* Writes row, numbering again while another process took its sequence: 1
 * written, 0 not. */
int  StgltrWrite(StgltrRec *row);
/* The value of settings split into material, labour, overhead and out-work
 * legs on the four accounts (type 1 and 3 positive, others negative): 1
 * when every leg was written. */
int  StSplitPosting(const char *material, const char *labour, const char *overhead, const char *out_work, int type,
                    char nl_letter, StMovementPosting *posting, StockSettings *settings, const StockRec *stock);

/* The project transfer of a project issue: the project's account (from
 * its posting rules, else A1 of the item) into account_out (17 bytes), the
 * nominal pair from the stock account to it and the project transfer line.
 * 1 done (or nothing due), 0 when a line could not be written. */
int  StPostProjectTransfer(const StItemAccounts *set, const char *stock_account, double value, char *account_out);
/* The credit and debit lines of amount into the context's nominal transfer
 * file: 1 written, 0 not. */
int  StWriteNlTransferPair(const char *credit_account, const char *debit_account, double amount);
/* The project transfer line of amount on account into the context's project
 * transfer file, when the context carries a project and an expense code. */
int  StWriteProjectTransfer(const char *account, double amount);

/* -- legs of their own kind (landcost.cpp, wscost.cpp) -- */
/* The landed-cost legs of a purchase receipt; value loses the landed costs
 * when the receipt's value excludes them (POLANDEXCL, or a cost mode other
 * than stock cost). */
int  StLandedCostPost(StMovementPosting *posting, StockSettings *settings, const StockRec *stock, double *value);
/* The works project cost list (0) or resource cost list (1) as movement rows. */
int  WsProjectCostsToMovements(int list, int direction, const StMovementPosting *posting);
/* The material breakdown legs of a works-order movement ('Y', 'Z'). */
int  StPostOrderMaterialBreakdown(char movement, StMovementPosting *posting, StockSettings *settings,
                                  const StockRec *stock);
/* -- a call into stock work of a later issue (stqueue_pending.cpp: it ends
 * the run naming itself) -- */
/* The works order's cost split into variance and standard legs. */
int  StWorksOrderCostSplit(StockSettings *settings, const StockRec *stock, int direction, char nl_letter,
                           StMovementPosting *posting);

#ifdef __cplusplus
}
#endif
#endif
