/* Small services the whole library leans on: allocation that ends the run when
 * memory runs out, trimming, fixed-width key parts, rounded products,
 * sequence-number texts, captions, the standard entry checks, three small
 * system screens and the debug pop-ups and debug log.
 * Waits go through the runtime's SleepSeconds / SleepMillis (korel.h). */
#ifndef GENERIC_H
#define GENERIC_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- memory and strings ---- */
/* count < 1: size bytes, not cleared; else count * size bytes zero-filled.
 * No memory: aborterr with "out_of_memory" formatted with the tag. */
void *SafeAlloc(int count, int size, const char *tag);
char *StrCopyTrim(char *dest, const char *src);       /* without trailing blanks */
char *StrCopyLeftTrim(char *dest, const char *src);   /* from the first non-blank */
char *GroupByFour(char *dest, const char *src);       /* "abcd efgh ij" */
int   NotHelpMarker(const char *text);                /* 1 unless it begins "%%" */
/* Audit table name: trailing blanks trimmed, then 'a' appended (append set) or
 * put in place of the last character; at most 18 characters. Static buffer. */
char *AuditTableName(const char *name, int append);

/* ---- keys of fixed-width parts; position counted from 0, advanced by width ---- */
void  SplitKeyPart(char *dest, const char *key, int *position, int width);
void  JoinKeyPart(char *key, const char *text, int *position, int width);

/* ---- numbers ---- */
/* total = round(quantity * rate); answers new total minus old. */
double RoundProduct(double rate, double quantity, double *total, int decimals);
/* round(rate * (quantity + increment)) - round(rate * quantity); quantity grows by
 * the increment. table != -1 also passes both through RoundToMinimumUnit. */
double RoundedDelta(double rate, double increment, double *quantity, int decimals,
                    int table, const char *key);
char  *EncodeSequenceNumber(double value, int width); /* "%*.0f", width <= 20; static */
char  *MaxSequenceNumber(int width);                  /* width nines */
int    SixDigitMax(void);

/* ---- program and dates ---- */
const char *ProgramName(void);
const char *ProgramDesc(const char *program);
int   DateWithCentury(const char *date);  /* a date after today is taken a century earlier */

/* ---- captions ---- */
char *ColumnCaption(const char *column);              /* message "c_<column>" */
char *FieldLabelName(const char *field);              /* "<field>_:"; ring of 20 */
char *FieldCaption(const char *form, const char *field); /* ring of 20; "" without label */
void  PutFieldCaption(const char *form, const char *field);
void  AccessScreenCaption(int item, const char *field);

/* ---- entry checks: 1 accepted, 0 refused (reported by ValidationError) ---- */
#define CHECK_QUIET 1      /* no pop-up */
#define CHECK_BLANK_OK 2   /* blank or zero accepted */
#define CHECK_POPLIST 64   /* failure shown as a pop-up list */
int   CheckYesNo(char *entry, const char *field, const char *field2, int *fieldno, int flags);
int   CheckDate(int day, const char *field, const char *field2, int *fieldno, int flags);
int   CheckRange(const char *from, const char *to, const char *field, const char *field2,
                 int *fieldno, int flags);
int   CheckDateRange(int from, int to, const char *field, const char *field2, int *fieldno,
                     int flags);
void  ValidationError(const char *id, const char *field, const char *field2, int *fieldno,
                      int flags);
int   InTextRange(const char *from, const char *to, const char *value);
int   IntInRange(int from, int to, int value);
int   ConfirmPopList(const char *text);                /* true when answered F9 */

/* ---- small system screens ---- */
/* choice: 1 add (F4, result = current key), 2 F5, 3 amend (F9), 0 otherwise. */
void  GotoLineKey(char *result, const char *current, int *choice);
void  ApiInformation(const char *text);
void  ApiInformationText(const char *text);
void  ApiInformationInt(int value);
void  ApiInformationReal(double value);
int   RequestPageNumber(int current, int last);

/* ---- debug aids: level from POP_DEBUG (unset 1; 0 none, 1 pop-ups, 2 log, 3 both).
 * Pop-ups are left out in automatic or headless runs (the run log gets the
 * text instead), so a debug call never holds up an unattended run. ---- */
int   DebugLevel(void);
int   DebugShow(const char *first, const char *second, int level, int flag);
int   DebugText(const char *where, int flag);
int   DebugChar(const char *name, char c, const char *where, int flag);
int   DebugString(const char *name, const char *text, const char *where, int flag);
int   DebugLong(const char *name, long value, const char *where, int flag);
int   DebugReal(const char *name, double value, const char *where, int flag);
int   DebugDate(const char *name, int day, const char *where, int flag);
int   DebugBool(const char *name, int value, const char *where, int flag);
int   DebugStatus(const char *where, int flag);
void  DebugLog(const char *text);
int   DebugLogFile(int letter);     /* opens "deb<n>.log" once; 'C' closes; 1 when open */

#ifdef __cplusplus
}
#endif
#endif
