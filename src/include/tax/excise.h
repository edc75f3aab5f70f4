/* Excise codes ("ceexcod.m", table 191) and the excise of a value, and the
 * state-tax amounts of a fiscal-document line. */
#ifndef EXCISE_H
#define EXCISE_H

#include "oprecs.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The excise fields a line carries: code, 'Y' when its value includes the
 * excise, 'Y' when it bears none, the amount, the rate, the value the
 * amount was taken on and the number in a pack (text, as the line keeps it). */
typedef struct LineExcise {
    char code[4];
    char included[2];
    char exempt[2];
    double amount;
    double rate;
    double base_value;
    char number_in_pack[4];
} LineExcise;

/* 1 found (row copied to record when given); 0 for a blank or missing code,
 * with the pop-up "exc_code_missing" for a missing one when show is set. */
int    CeReadExciseCode(const char *code, CeexcodRec *record, int show);
/* The code's rate; 0 for a blank or missing code. */
double CeExciseCodeRate(const char *code);
/* The excise of a value: 0 when exempt is exactly 'Y'; else the rate of the
 * code taken out of the value when included is 'Y' or 'y', added on it
 * otherwise, rounded. */
double CeExciseTaxAmount(double value, const LineExcise *excise, int decimals);

/* The last values a line's state-tax calculation left, so that a second
 * calculation of the same line does not take the second amount twice. */
typedef struct LpLastValues {
    double *net_value;
    char *warehouse;   /* 3 bytes */
    char *product;     /* 21 bytes */
    double *quantity;
} LpLastValues;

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
