/* The staging tables of the inter-company transfer by their codes
 * ("iecmtab.m"), held for the run in a list. */
#ifndef IECOLMAP_H
#define IECOLMAP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the run's list of staging tables: "ie_glj_header" and, with the
 * extended inter-company functions, "ie_glp_header", each read from
 * "iecmtab.m" by its name. A name missing there ends the run with
 * "ie_col_map_err" naming it. */
void IeColumnMapLoad(void);
/* -1 and the code (4 bytes) of a table name; 0 and "" when not listed. */
int IeColumnMapCode(const char *table_name, char *code_out);
/* -1 and the table name (21 bytes) of a code; 0 and "" when not listed. */
int IeColumnMapName(const char *code, char *name_out);
void IeColumnMapDestroy(void);
/* 1 and the code (4 bytes) of a staging table read from "iecmtab.m" by its
 * name; 0 and "" when there is none. */
int IeTransactionTypeCode(const char *table_name, char *code_out);

#ifdef __cplusplus
}
#endif
#endif
