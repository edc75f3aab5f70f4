/* Narrative types ("cenatype.m", table 1) and codes ("cenacode.m", table 2):
 * checks, lookups with per-type caches, and the browse windows to pick them.
 * Answers are -1 for true and 0 for false. */
#ifndef NARRATIVE_H
#define NARRATIVE_H

#ifdef __cplusplus
extern "C" {
#endif

#define NARRATIVE_TYPES 97          /* "001" .. "097" */
#define NARRATIVE_CODE_LEN 10
#define NARRATIVE_KEY_LEN 13        /* type 3 + code 10 */

typedef struct NarrativeTypeRec {   /* 20 bytes */
    char type[4];
    char validate[2];               /* 'n' not validated, 'm' mandatory, else optional */
    char code_format[7];
    char desc_format[7];
} NarrativeTypeRec;

typedef struct NarrativeCodeRec {   /* 75 bytes */
    char key[14];                   /* type (3) + code (10, blank-padded) */
    char description[61];
} NarrativeCodeRec;

int  IsNarrativeType(const char *type, int popup);
int  CheckNarrativeTypeCode(const char *text);
int  CheckNarrativeCode(const char *type, const char *code, int popup, int optional);
int  HasNarrativeCodes(const char *type);
int  NarrativeCodeRead(const char *type, const char *code, NarrativeCodeRec *record);
const char *NarrativeCodeDescription(const char *type, const char *code);
const char *NarrativeTypeDescription(const char *type);
const char *NarrativeCodeFormat(const char *type);
const char *NarrativeTextFormat(const char *type);
void ResetNarrativeCaches(void);
int  NarrativeCodeLookup(const char *type, char *code, char *description);
int  NarrativeTypeBrowse(NarrativeTypeRec *record);
int  NarrativeCodeBrowse(NarrativeCodeRec *record, const char *type);
void SetNarrativeCodeApp(const char *type);
void SelectNarrativeCodeForm(const char *type);
int  PadNarrativeCode(char *buffer);
typedef int (*NarrativeFilterFn)(const char *row);
NarrativeFilterFn NarrativeCodeSelectFilter(int flag, NarrativeFilterFn filter);
/* Browse field callbacks: characters 1-3 and 4-13 of a code key, and the
 * description of a type row. */
void NarrativeTypeField(char *field, const char *row);
void NarrativeCodeField(char *field, const char *row);
void NarrativeTypeDescField(char *field, const char *row);

#ifdef __cplusplus
}
#endif
#endif
