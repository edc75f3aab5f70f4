/* Services of the payroll library: what the libraries below it call.
 * A library below this one calls it only through this header; the rest of
 * the library is in payroll.h, which includes this one. */
#ifndef PAYROLL_SERVICES_H
#define PAYROLL_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* value rounded to decimals places towards zero (flag 1) or away from zero
 * (any other flag); a value on the last place, or within 1e-8 of it, stays;
 * never a minus zero. */
double PyRoundDirected(int flag, double value, int decimals);

#ifdef __cplusplus
}
#endif
#endif
