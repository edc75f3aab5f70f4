/* The audit row of a nominal master, the department segment of the nominal
 * code, and the row selections of the cost-centre browse. */
#ifndef NLMASTAUDIT_H
#define NLMASTAUDIT_H

#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The print flag that also prints the audit row on "aud_form". */
#define NL_AUDIT_PRINT 628

/* Writes the master's audit row (audit type: its first character) into the
 * audit table "nlamast.m" open on audit_handle; 0 written, -1 not. */
int NlWriteMasterAudit(int audit_handle, const NlmastRec *master_rec, int print_flag,
                       const char *post_type, const char *audit_type);

/* The segment (0..2) of the nominal code that holds the department, from
 * PODEPTCODE "1".."3"; -1 for none. Read once per run. */
int PoDepartmentSegment(void);

/* What the cost-centre browse selects by: mode 'D' detail codes, second
 * letter 'C' only codes that may be created, the code its first segment is
 * compared with, the structure's segment lengths. */
typedef struct NlCostCentreSelection {
    char mode;
    char second;
    char compare[17];
    int segments[5];
    int last_answer;   /* the structure check of the last row looked at */
} NlCostCentreSelection;

void NlCostCentreSelectionSet(char mode, char second, const char *compare, const int *segments);
/* 1 show, 0 hide. */
int NlCostCentreDetailSelect(const NlcostRec *row);
int NlCostCentreHeaderSelect(const char *code);

#ifdef __cplusplus
}
#endif
#endif
