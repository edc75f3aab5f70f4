/* Quantities and prices between units of measure: factor pairs (a factor and
 * an operator "*", "/" or "R"), the pair between two units of a product,
 * decimal places of units, the despatch-unit check and pack multiples.
 * "*value" is the unit of the caller's value; "*CODE" names CODE. */
#ifndef PCUNITS_H
#define PCUNITS_H

#include "currency_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

double MultiplyByUnitFactor(double value, int decimals, double factor, const char *oper);
double DivideByUnitFactor(double value, int decimals, double factor, const char *oper);
double ConvertUnitMultiply(double value, int decimals, double factor, const char *oper);
double ConvertUnitDivide(double value, int decimals, double factor, const char *oper);
double MultiplyByUnitFactors(double value, int decimals, double factor1, const char *oper1,
                             double factor2, const char *oper2);
double DivideByUnitFactors(double value, int decimals, double factor1, const char *oper1,
                           double factor2, const char *oper2);
double RebaseByUnitFactors(double value, int decimals, double factor1, const char *oper1,
                           double factor2, const char *oper2);
char *InvertUnitOperator(char *oper);

/* Unit texts are at least 7 bytes; operator texts 2; decimal-places texts 2. */
int  ConvertUnitQtyChecked(const char *product, const StockRec *stock, char *line_unit, char *decimals_text,
                           int unit_use, char *oper, double *factor, int multiple_units, int default_decimals,
                           int report, double *from_to_break, double *to_from_break, int flags, int mode);
int  StockRecordUnitFactor(const StockRec *stock, int unit_use, const char *unit);
void DefaultUnitCode(char *unit);
const char *UnitDescription(int multiple_units, const char *unit);
int  IsUnitOnFile(int multiple_units, const char *unit);
int  UnitConversionExists(const char *from, const char *to, const char *method);
int  CheckDespatchConversion(double quantity, double *converted, int *decimals, int quiet, const StockRec *stock);
int  IsWholeMultiple(double quantity, double pack);
int  IsPackMultiple(double *quantity, double pack);
int  RoundQtyToMultiple(double *quantity, double pack, int decimals);

/* A unit (7 bytes, in and out) chosen from the units of measure with F9;
 * with a choice handler the chosen row (a StunitdRec) goes to it instead. */
typedef int (*UnitChoiceFn)(char *row);
void UnitBrowse(char *unit, UnitChoiceFn on_choice);

/* Rounding mode of order quantities in pack multiples: 0 asks, another value
 * sets it; -1 (the start) asks for rounding down. */
int  OpQtyRoundMode(int mode);

#ifdef __cplusplus
}
#endif
#endif
