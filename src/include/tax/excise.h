/* Excise codes ("ceexcod.m", table 191) and the excise of a value, and the
 * state-tax amounts of a fiscal-document line. */
#ifndef EXCISE_H
#define EXCISE_H

#include "oprecs.h"
#include "vatrecs.h"
#include "coreuprecs.h"   /* the records core passes up */

#ifdef __cplusplus
extern "C" {
#endif

/* 1 found (row copied to record when given); 0 for a blank or missing code,
 * with the pop-up "exc_code_missing" for a missing one when show is set. */
int    CeReadExciseCode(const char *code, CeexcodRec *record, int show);
/* The code's rate; 0 for a blank or missing code. */
double CeExciseCodeRate(const char *code);
/* The excise of a value: 0 when exempt is exactly 'Y'; else the rate of the
 * code taken out of the value when included is 'Y' or 'y', added on it
 * otherwise, rounded. */
double CeExciseTaxAmount(double value, const LineExcise *excise, int decimals);

/* State-tax amount and second (substitution) amount of a line under its
 * tax situation ("1" and "4" are taxed); with "4" the second amount comes
 * off the line's net value. Answers -1. */
int LpCalcTaxAmount(const char *situation, double state_rate, double second_rate, double *state_amount,
                    double *second_amount, double base, double addition, const char *addition_flag,
                    double *net_value, const char *warehouse, const char *product, double quantity,
                    LpLastValues *last, int decimals);

#ifdef __cplusplus
}
#endif
#endif
