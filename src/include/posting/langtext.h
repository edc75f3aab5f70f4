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

#ifdef __cplusplus
}
#endif
#endif
