/* An amount as words for a letter or bill of exchange, every word from the
 * installation's message file: millions, thousands and hundreds in words,
 * the two cent digits and the currency word. */
#ifndef LETTERS_AMOUNTWORDS_H
#define LETTERS_AMOUNTWORDS_H

#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { AMOUNT_WORDS_MAX = 118, AMOUNT_WORD_SIZE = 20, AMOUNT_WORD_SLOTS = 50 };

/* The words of 0.00 to 999,999,999.99 into out (AMOUNT_WORDS_MAX + 1
 * bytes): -1. An amount outside that range is refused: out empty, 0. */
int LetterAmountInWords(double amount, char *out);
/* The hundreds, tens and units words of three digits, each followed by a
 * blank. */
void GroupWords(const char *digits, char table[AMOUNT_WORD_SLOTS][AMOUNT_WORD_SIZE],
                char words[3][AMOUNT_WORD_SIZE]);

#ifdef __cplusplus
}
#endif
#endif
