/* State a unit keeps for the length of one run (settings read once, switch
 * cells, flags, counters) registers its reset here, so that one call forgets
 * it all as a new run would start: a test between cases, a program that
 * changes company. */
#ifndef GEN_RUNSTATE_H
#define GEN_RUNSTATE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*RunStateReset)(void);

/* Adds a reset; returns 1, so that a unit can register from a static
 * initialiser: const int registered = RegisterRunState(ResetMine); */
int  RegisterRunState(RunStateReset reset);
/* Calls every registered reset. */
void ResetRunState(void);

#ifdef __cplusplus
}
#endif

#endif
