/* Amounts of money in words, in the language of a language file
 * ("<code>lang.m" in the master data path): its number rows say which words
 * make a number and how multipliers and connectors combine, its word rows
 * give the unit, sub-unit and decimal-mark words. */
#ifndef LANGTEXT_H
#define LANGTEXT_H

#include "posting_services.h"
#include "general.h"   /* TextLimitRec, TEXT_LINE_SIZE */

#ifdef __cplusplus
extern "C" {
#endif

#define LANG_WORDS 5
#define LANG_WORD_SIZE 51

/* The file's path for a language code (static buffer). */
const char *LangFilePath(const char *language);
/* Trailing blanks dropped; a '.' at the end stands for a blank, one at the
 * start too. target holds at least LANG_WORD_SIZE bytes. */
void LangCleanText(char *target, const char *source);
/* One test of an entry: '<', '=', '>', 'X'/'x' (not equal); others never hold. */
int  LangLimitTest(const char *op, int operand, long long number);
/* The entry with the largest value not above number; NULL when there is none. */
const TextLimitRec *LangFindEntry(const TextLimitRec *list, long long number);
/* Drops the loaded language so the next call reads its file again. */
void LangForget(void);
/* Loads the language's file (its number rows in value order, its first
 * five word rows) in place of the language loaded before; a file that
 * cannot be opened ends the run ("no_file"). */
void LangLoadFile(const char *language);
/* The widths of the form's fields "line1".."line10" (from first_line only
 * under LEGALPAPER "INDIA") into capacities, *last_line the index of the
 * last one found (-1 none); lines without a field keep their capacities. 1
 * when any was found, else 0. */
int  LangLineLimits(int capacities[LANG_LINES], int *last_line, const char *form, int first_line);
/* The amount (its mark replaced by the language's) in words of the loaded
 * language into the lines up to last_line, each as wide as its capacity: 1
 * done, -1 with the lines starred (words that do not fit, a faulty file, no
 * language loaded). */
int  LangAmountToLines(char lines[][TEXT_LINE_SIZE], char *amount, const int capacities[LANG_LINES], int last_line,
                       int first_line);

#ifdef __cplusplus
}
#endif
#endif
