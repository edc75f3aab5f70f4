/* The cost-centre browse by purpose (header codes, detail codes, codes that
 * may be created) and the run-wide flag of the stock browses' branch column. */
#ifndef CCBROWSE_H
#define CCBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Browses the cost centres of the handle's table: mode "H" header codes
 * whose leading part differs from code, "D" full codes whose leading part is
 * code (second letter "C": only those that may be created; it forces "D"),
 * any other mode every code. count > 0 lets that many be chosen. The row
 * under the cursor is left in record (its code is also the start). 0. */
int NlCostCentreBrowse(int handle, char *record, int count, int code_width, const char *mode,
                       const char *second, const char *code);
/* 1 sets the flag, 0 clears it, any other value only reads it; the flag. */
int BranchColumnMode(int argument);

#ifdef __cplusplus
}
#endif
#endif
