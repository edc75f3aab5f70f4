/* Landed costs of a purchase receipt: up to four cost elements (ten in the
 * extended form), each a fixed amount or a percentage of a base built from
 * the goods value and earlier elements, posted as a pair of movement rows
 * (the cost to the element's first account, the cost negated to its
 * second). */
#ifndef LANDCOST_H
#define LANDCOST_H

#include "porecs.h"
#include "stpost.h"
#include "worksrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LC_ELEMENTS 4
#define LC_ELEMENTS_10 10

typedef struct LandedCostContext {
    int decimals;                        /* every cost is rounded to these */
    int active;                          /* landed costs apply to the receipt */
    StlcdefRec definition;               /* its def_key is set before a read */
    double costs[LC_ELEMENTS];
    double posted[LC_ELEMENTS_10];       /* amounts of the ten-element form */
    double second[LC_ELEMENTS_10];
    char first_accounts[LC_ELEMENTS_10 - LC_ELEMENTS][17];   /* elements 5-10 */
    char second_accounts[LC_ELEMENTS_10 - LC_ELEMENTS][17];
    int ten_elements;
} LandedCostContext;

/* The process-wide context the movement posting reads. */
LandedCostContext *StLandedCostContext(void);
void StLandedCostContextReset(void);

/* Reads the definition of the context's key from the table (handle): -1
 * found, 0 not (the costs stay). Mode "CALC" computes the costs, "READ"
 * asks the operator for actual costs, anything else only reads. */
int  StLandedCostCalc(int handle, LandedCostContext *context, double goods_value, const char *mode);
/* The four costs of the context's definition on goods_value. */
void StLandedCostCompute(LandedCostContext *context, double goods_value);
/* The "actual_costs" form: F9 takes the costs typed, F1 keeps them. */
void StLandedCostEntry(LandedCostContext *context);
/* Posts the process-wide context's elements (the ten-element amounts when
 * its form says so) as pairs of rows in the posting's kind of row; takes
 * them off value when the receipt's value excludes them. 1 when every row
 * was written (or none was due), 0 when one was not. */
/* The texts a landed-cost record keeps of its receipt: the caller's texts
 * and the purchase order whose reference and transaction codes it copies. */
typedef struct LandedCostTexts {
    const char *first, *second, *third;
    const PoheadRec *order;
    const char *fourth;                  /* its first two characters go apart */
    const char *fifth, *sixth;
} LandedCostTexts;
/* Writes the context's four-element record (numeric_text read with nine
 * decimals) or its ten-element record (with a second value) to the table
 * (handle), locked. 1 written or nothing due (the context not active), 0
 * when the write failed (the status word says why). */
int  StLandedCostRecord(int handle, const LandedCostTexts *texts, double value, const char *numeric_text,
                        const LandedCostContext *context);
int  StLandedCostRecord10(int handle, const LandedCostTexts *texts, double value, double second_value,
                          const LandedCostContext *context);
int  StLandedCostPost10(StMovementPosting *posting, StockSettings *settings, const StockRec *stock);

#ifdef __cplusplus
}
#endif
#endif
