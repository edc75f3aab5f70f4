/* The list price and discount an operator types on an order line: checked,
 * and the line's prices recomputed in the price, line and stock units; the
 * texts that show a line's discount, list and net price; the account whose
 * price list a sales order uses. */
#ifndef PRICEENTRY_H
#define PRICEENTRY_H

#include "prices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pointers into the caller's line. The discount text is changed in place
 * (upper case, without leading blanks, "%" cut off, blanked for an amount). */
typedef struct PriceEntry {
    char *list_text;
    char *disc_text;
    double *percentage;          /* positive for a reduction */
    PriceLinePriceSet prices;    /* list, net, discount in the price, line and stock unit */
    double *further[3];          /* amounts a free-of-charge line sets to 0 */
    char *disc_kind;             /* "Y" amount, " " percentage ("M" kept) */
    int value_decs;
    int multi_units;
    int own_price_unit;
    int *error_field;            /* 2: the discount field was refused */
    double price_factor;
    char *price_op;
    double line_factor;
    char *line_op;
    char *stock_unit;
    char *price_unit;
} PriceEntry;

#define PRICE_ENTRY_DISCOUNT_FIELD 2

/* 1 accepted and prices recomputed; 0 refused with a pop-up. */
int ValidatePriceEntry(PriceEntry *entry);
int ValidateSalesPriceEntry(struct OpdetRec *line, char *disc_text, char *list_text,
                            double *percentage, const char *stock_unit, int multi_units,
                            int own_price_unit, int value_decs, int *error_field);
int ValidatePoPriceEntry(PodetRec *line, char *disc_text, char *list_text, double *percentage,
                         const char *stock_unit, int multi_units, int own_price_unit,
                         int value_decs, int *error_field);
int ValidatePriceEntryC(struct PoreqdRec *line, char *disc_text, char *list_text,
                        const char *stock_unit, int multi_units, int own_price_unit,
                        int value_decs, int *error_field);

/* Texts of the discount columns; every text out is at least 32 bytes. */
typedef struct DiscountColumns {
    char *disc, *list_a, *net_a;         /* first column */
    char *disc_pu, *list_pu, *net_pu;    /* price-unit level (three levels) */
    char *disc_b, *list_b, *net_b;       /* second column */
} DiscountColumns;
void DiscountColumnText(const DiscountColumns *out, double percentage, double net1, double list1,
                        double net2, double list2, double net_pu, double list_pu,
                        const char *disc_kind, const char *number_format, int both_columns,
                        int three_levels);
void DiscountColumnTextPu(char *disc, char *list, char *net, double percentage, double net_price,
                          double list_price, const char *disc_kind, const char *number_format,
                          const char *disc_so_far);
/* The special-price and free-of-charge words as typed (first four characters). */
const char *SpecialPriceWord(void);
const char *FreeOfChargeWord(void);

/* The account (9 bytes) whose price list the sales order uses (OPPLPOINT). */
void PriceListAccount(char *account, const struct OpheadRec *head);

#ifdef __cplusplus
}
#endif
#endif
