/* Units of measure of the stock library: unit descriptions with their decimal
 * places, and the conversion of a quantity between two units through the
 * standard conversions and a stock item's own conversions. */
#ifndef CONVUNIT_H
#define CONVUNIT_H

#include "unitrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 found (or blank), 0 not on file. Formats: "%-20.<d>f" and "N20.<d>f". */
int StGetUnitDesc(const char *unit, StunitdRec *record, const char *decimals_override,
                  char *quantity_format, char *field_format, int *decimals);
int StOpenUnitConv(void);
/* -1 converted (result written), 0 not. from and to are unit records that
 * begin with the code; they receive the units' descriptions and decimals.
 * caller 'b' never prompts; 'c' prompts only without DA0514 / DA0743+DA0326. */
int StConvertUnitQty(StunitdRec *from, StunitdRec *to, const char *from_decimals,
                     const char *to_decimals, const char *qualifier, double quantity,
                     StunitcRow *conversion, const char *stock_key, int caller, double *result,
                     int check);
int StApplyUnitConv(double quantity, const StunitcRow *conversion, double *result);
int StAskUnitConv(StunitdRec *from, StunitdRec *to, StunitcRow *conversion, double quantity,
                  double *result, char check_mode, const char *stock_key, const char *qualifier,
                  int caller);
int StReadProductUnitConv(const char *stock_key, const char *from, const char *to,
                          const char *qualifier, StunitcRow *conversion, int conv_handle);
int StDeriveProductUnitConv(const char *key, StunitpRow *out, int conv_handle, int item_handle);
void StCombineUnitConv(StunitpRow *out, const char *key, char method1, char method2, double factor1,
                       double factor2, double leg2_from_break, double leg1_to_break, const char *from,
                       const char *to, const char *stage);

/* ---- distribution units of documents ---- */

/* A document's five distribution units; entry i of each group belongs to
 * unit i, and a blank code leaves the entry unused. */
#define ST_DIST_UNITS 5
typedef struct StDistUnitSet {
    char unit[ST_DIST_UNITS][7];
    double quantity[ST_DIST_UNITS];
    char decimals_text[ST_DIST_UNITS][2];
    int decimals[ST_DIST_UNITS];
} StDistUnitSet;

/* The line "missing_conversion" on the system print form. */
void StReportMissingConv(const char *order_number, const char *stock_key, const char *from, const char *to);
/* The quantity (in the stocking unit) in each distribution unit; a unit
 * without a conversion gets 0 and is reported, unless keep is non-zero. */
void StDistUnitQuantities(const char *stocking_unit, double quantity, int decimals, const char *stock_key,
                          StDistUnitSet *set, const char *order_number, int keep);
/* The stocking units in one of each distribution unit, "%-20.*f" in
 * factors (unused units ""), and with a second unit its factor the same
 * way; -1, or 0 when the stocking unit or a given second unit is blank or
 * not on file. */
int StDistUnitFactors(const char *stocking_unit, const char *second_unit, const char *stock_key,
                      const char units[ST_DIST_UNITS][7], char factors[ST_DIST_UNITS][23],
                      const char *order_number, char *second_factor, int precision);
/* Each used unit checked: one not on file is reported and blanked, one on
 * file gets its decimal places. */
void StCheckDistUnits(StDistUnitSet *set, int default_decimals, int flag);

#ifdef __cplusplus
}
#endif
#endif
