/* Batch details and inspection of a receipt before its layer is written:
 * inspection of every n-th receipt or by a purchase sample plan, the
 * "batch_inspection" form (lot, bin, dates, inspection result, held stock),
 * the unattended check of given details, and the memo of the details of the
 * previous serial number of a transfer. Answers -1 accepted, 0 abandoned. */
#ifndef STINSPECT_H
#define STINSPECT_H

#include "stock_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A purchase sample plan as the purchase caller keeps it. */
typedef struct StPoSamplePlan {
    char code[11];
    double frequency;        /* sample every n-th receipt; -1 none */
    double since_last;       /* receipts since the last sample */
    double percent;
    double receipts;
    double quantity;
} StPoSamplePlan;

/* A works order's sample plan. */
typedef struct StWoSample {
    char plan_code[11];
    double percent;
    double receipts;
    double quantity;
} StWoSample;

/* The details of the form, in field order. */
typedef struct InspectDetails {
    char warehouse[3];
    char stock_key[23];
    char lotno[11];
    char bin[11];
    char expiry_date[9];
    char sell_by[9];
    char best_before[9];
    char passed[2];
    char inspector[5];
    char inspection_date[9];
    char conformity[21];
    char status_code[11];
    char held_flag[2];
    char held_reason[11];
} InspectDetails;

int  StBatchInspect(int hide, StqueRec *layer, int unattended, StockRec *stock, const char *plan_code,
                    StPoSamplePlan *po_plan, StWoSample *wo, char movement, const char *module, int memo,
                    const char *context);
int  StInspectByFrequency(const char *module, StockRec *stock, StWoSample *wo, StqueRec *layer, char movement,
                          int memo, const char *context);
int  StInspectBySamplePlan(const char *plan_code, StPoSamplePlan *po_plan, StqueRec *layer, char movement,
                           const char *module, StockRec *stock, StWoSample *wo, int memo, const char *context);
/* 0 clears (answers 0); 1 stores record; 2 -1 when record equals the memo
 * from the stock key on, else 0. */
int  StInspectMemo(int operation, const InspectDetails *record);
void StInspectMemoClear(void);
/* The unattended check of given details: codes 5, 6, 7 to the "ai" list. */
void StInspectCheckAi(const InspectDetails *details);
/* The form's check on F9 (0 accepts, else the field to go back to: its
 * number in the form's input order). */
int  StInspectFieldCheck(InspectDetails *details, int hide, int held_stock, int bins_controlled, int *bin_on_file,
                         StkbinRec *bin);
/* What the form shows of a receipt's sampling. */
typedef struct StInspectSample {
    char movement;
    const char *module;
    const char *plan_code;
    const StPoSamplePlan *po_plan;
    const StWoSample *wo;
} StInspectSample;
/* Puts the layer's texts, the bin's, the prompts of held stock and (sampling
 * on, sample may be null) the sample plan, percentage and quantity. */
void StInspectShowFields(const StqueRec *layer, const StkbinRec *bin, int held_stock, const StInspectSample *sample);
/* Declares the form's input items over details: lot, bin, the three dates,
 * the held-stock items, the inspection items unless hidden. Answers their
 * number. */
int  StInspectFieldSetup(InspectDetails *details, int hide, int held_stock, int lot_shown_only);
/* Key 2 on the item in hand: the status or reason codes, the bins, else
 * "no_browse". */
void StInspectFieldHelp(InspectDetails *details, int held_stock, int bins_controlled, StkbinRec *bin);
/* One round of input: 1 abandoned, 9 accepted (checked), 0 another round. */
int  StInspectInput(InspectDetails *details, int hide, int held_stock, int bins_controlled, int lot_shown_only,
                    int *bin_on_file, StkbinRec *bin);
/* The sample quantity of a receipt: percent of quantity rounded up at the
 * decimals. */
double StInspectSampleQuantity(double percent, double quantity, int decimals);

#ifdef __cplusplus
}
#endif
#endif
