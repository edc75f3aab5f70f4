/* The printing and screen services of the capital-allowance depreciation
 * report: the tick and progress forms, the sort-level headers, the totals
 * lines in their five layouts and the run's start and end entries on the
 * system log. The figures come from the calling program; nothing here does
 * depreciation arithmetic. */
#ifndef ASSETS_CCAREPORT_H
#define ASSETS_CCAREPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* One level of the report's sort sequence. */
typedef struct CcaSortLevel {
    char code[3];          /* "1": no caption printed */
    char value[12];        /* the group's sort value */
    char caption[14];      /* the sort field's caption */
    int32_t firstOnPage;   /* -1 when the group starts a page */
    int32_t pageBreak;     /* non-zero: a new outermost group starts a page */
    int32_t depth;         /* 0 for the outermost level */
} CcaSortLevel;

/* One totals line. */
typedef struct CcaTotalsLine {
    int32_t layout;        /* 1..5: which amounts print */
    char code[3];          /* "1": a blank line instead of the totals */
    char caption[22];
    char shortText[2];
    char analysisKey[14];  /* not set for the grand total */
    double periods;        /* shown in layouts 2 and 3 */
    double amounts[7];
    char valueFormat[30];  /* printf format of one amount */
    int32_t level;         /* 11: the grand total */
    int32_t lastLevel;     /* depth of the innermost sort level */
} CcaTotalsLine;
#pragma pack(pop)

#define CCA_GRAND_TOTAL_LEVEL 11

void CcaTickShow(int *openFlag, const char *text);
void CcaTickClose(int *openFlag);
void CcaCreatingReportShow(const char *text);
void CcaCreatingReportClose(void);
/* Shows the six lines and waits for F1 or F9; answers the key. */
int CcaProgressConfirm(const char *t1, const char *t2, const char *t3, const char *t4, const char *t5,
                       const char *t6);

void CcaSortLevelInit(CcaSortLevel *level);
void CcaSortLevelWithFlag(CcaSortLevel *level, int firstOnPage);
void CcaSortLevelSet(CcaSortLevel *level, const char *code, const char *caption, const char *value,
                     double pageBreak, int depth);

void CcaTotalsClear(CcaTotalsLine *line);
void CcaTotalsInit(CcaTotalsLine *line, const char *shortText, const char *valueFormat, int lastLevel, int layout);
/* figures: the periods and the seven amounts, in that order. */
void CcaTotalsSet(CcaTotalsLine *line, const char *code, const char *caption, const char *analysisKey,
                  const double figures[8], int level);

/* Print on the current print channel and form; 0, or -1 when a print failed. */
int CcaPrintSortHeader(const CcaSortLevel *level, int pageNumber);
int CcaPrintTotals(const CcaTotalsLine *line);
/* kind 1 the start of the run, 2 its end; reportType -1 year to date, 0 a
 * period, other values none; "U" leaves a flag out. */
int CcaSystemLog(int kind, const char *title, int reportType, const char *sortSequence, const char *summary,
                 const char *background, const char *printZeroes, const char *consolidate,
                 const char *selectionStart, const char *selectionEnd);

#ifdef __cplusplus
}
#endif
#endif
