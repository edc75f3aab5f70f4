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

#ifdef __cplusplus
}
#endif
#endif
