/* The filled texts and digit words of a refund cheque: a field of the cheque
 * form filled up to its width with the CHEQUEFILL text, so that nothing can
 * be written after the payee or the amount, and the one-word-per-digit
 * boxes of the digit layouts. */
#ifndef POSTING_SLCHEQUES_H
#define POSTING_SLCHEQUES_H

#include <stddef.h>

#include "posting_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CHEQUE_FILL_MAX = 240,     /* a filled text never passes this */
    CHEQUE_DIGITS = 7,         /* positions of the digit layout */
    CHEQUE_DIGITS_P = 9,       /* ... of the P layout */
    CHEQUE_WORD_SIZE = 10
};

/* The fill text repeated n times, cut at 240 characters (empty for n <= 0). */
void ChequeFillRepeat(const char *fill, int n, char *out, size_t size);

/* The payee field: the name without trailing blanks, the suffix, then the
 * fill up to width (none when it already reaches it); at_least_one: one
 * fill text even then. A width outside 1..240 or a name and suffix too long
 * give the name as it is. */
void ChequeFillNameWidth(const char *name, const char *suffix, const char *fill, int width, int at_least_one,
                         char *out, size_t size);

/* The whole part and fraction of an amount text, split at its first ".";
 * the fraction is empty without one. */
void SplitAmountText(const char *amount, char *whole, size_t whole_size, char *fraction, size_t fraction_size);

/* One word per digit position of the whole part, right-justified in 7
 * positions (9 in the P layout), a blank position taking the word for 0.
 * 1 made; 0 when the whole part has more digits than positions (or is not
 * digits): such a cheque would spell another amount and is refused. */
int ChequeDigitWords(const char *whole, int p_layout, const char table[10][CHEQUE_WORD_SIZE],
                     char words[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE]);

/* Removes every occurrence of c from text, in place. */
void RemoveChar(char *text, char c);

#ifdef __cplusplus
}
#endif
#endif
