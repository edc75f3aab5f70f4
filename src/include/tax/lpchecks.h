/* Checks of fiscal-document data: the reference codes (operation codes,
 * tax-operation codes, states), the transit code that suits the place of
 * delivery, the time of shipment and the company registration number. */
#ifndef LPCHECKS_H
#define LPCHECKS_H

#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 when the code is on file, else 0 (with the pop-up when show is set):
 * operation code ("invalid_op_code"), tax-operation code
 * ("invalid_tax_op_code"), state ("invalid_state_code"). */
int LpValidateOpCode(const char *code, int show);
/* -1 when some operation code has the use code (its last two characters),
 * else 0 (with the pop-up "invalid_use_code" when show is set). */
int LpValidateUseCode(const char *code, int show);
int LpValidateTaxOp(const char *code, int show);
int LpValidateState(const char *code, int show);

/* The transit code a place of delivery calls for: the company's own state
 * (LPLOCSTATE) '1' incoming, '5' outgoing; directed, the export state
 * (LPEXPORT) '3' or '7', undirected the import state (LPIMPORT) '3'; any
 * other state '2' or '6' (directed), '2' (undirected). */
char LpExpectedTransitCode(const char *state, int directed, int incoming);
/* -1 when the transit code suits the state, else 0 after the pop-up
 * "invalid_transit_code" naming the kind of place and the expected digit. */
int  LpCheckTransitCode(const char *transit_code, const char *state, int directed, int incoming);
/* Sets the first document's transit code from its delivery state. */
void LpDefaultTransitCode(OpheadlRec *fiscal_header, int incoming);

/* -1 when the text is an hour of the day (0 to 23), else 0; likewise a
 * minute (0 to 59). Digits only, blanks around them allowed. */
int LpValidHour(const char *text);
int LpValidMinute(const char *text);

/* -1 when the first 18 characters hold exactly 14 digits whose last two are
 * the check digits of a company registration number; punctuation is
 * ignored. */
int LpValidCnpj(const char *text);

#ifdef __cplusplus
}
#endif
#endif
