/* The filled texts and digit words of a refund cheque: a field of the cheque
 * form filled up to its width with the CHEQUEFILL text, so that nothing can
 * be written after the payee or the amount, and the one-word-per-digit
 * boxes of the digit layouts. */
#ifndef POSTING_SLCHEQUES_H
#define POSTING_SLCHEQUES_H

#include <stddef.h>

#include "general.h"
#include "posting_services.h"
#include "slrecs.h"
#include "xstructs.h"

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

/* ---- the cheque itself (slchequeprint.cpp) ---- */

enum { CHEQUE_WORD_LINES = 10, CHEQUE_FILL_LINES = 13 };

/* The cheque print record, zero-filled before it is built (texts hold
 * their width and a NUL). */
typedef struct ChequeRec {
    char payee[34];
    char address[5][65];
    char town[65], county[65], state[65];
    char iso_country[3];
    char country[65];
    char amount[21];        /* "%20.*f", leading blanks removed */
    char date[10];          /* dd/mm/yy */
    char whole[10], fraction[10];
    char digit_words[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE];
    char word_lines[CHEQUE_WORD_LINES][TEXT_LINE_SIZE];
    char language[4];
    char words_form[21];
    int words;              /* non-zero: the amount in words */
    char cheque_name1[81], cheque_name2[81];
} ChequeRec;

/* The cheque form in use: set (with set non-zero) by the caller after it
 * chose "cheque_form1", "cheque_form2" or "cheque_form3"; the remembered
 * name is returned. */
const char *ChequeFormName(const char *name, int set);
/* The width of a field on the remembered form; 0 when it has none. */
int ChequeFieldWidth(const char *field);
/* CHEQUEFILL is not blank. */
int ChequeFillOn(void);
/* CHEQUEFILL n times, cut at 240 characters (a static buffer). */
const char *ChequeFillText(int n);
const char *ChequePayeeSuffix(void);     /* CHEQPAYSUF, trailing blanks removed */
const char *ChequeCurrencySymbol(void);  /* CHEQCURRS */
/* The payee filled to the field's width after the suffix, at least one
 * fill text (static buffer). */
const char *ChequeFillName(const char *name, const char *field);
/* The payee filled to the field's width after the suffix, into buffer (241
 * bytes). */
void ChequeFillNameField(char *buffer, const char *name, const char *field);
/* A word line (line 1..13) filled to its field's width, its trailing blanks
 * removed in place; the text itself when fill is off. */
const char *ChequeFillLine(char *text, const char *field, int line);
/* The amount text between the fill: two fill texts before it, then up to
 * the field's width (at least one); the text copied when fill is off or
 * the field has no width (static buffer). */
const char *ChequeFillAmount(const char *amount, const char *field, int decimals);
/* Payee, currency text, amount and suffix run together, then filled (empty
 * when the field has no width; static buffer). */
const char *ChequeSecurityLine(char *payee, char *amount, const char *field);

/* Prints section "cheques" of the remembered form from the record: the
 * amount in words (words set), else one word per digit, right-justified in
 * 7 boxes (9 in the P layout, payment method "P"). 1 printed; 0 refused when
 * the whole part has more digits than boxes (the run log names the cheque
 * and the amount): such a cheque would spell another amount. */
int PrintChequeForm(ChequeRec *cheque, const char words[10][CHEQUE_WORD_SIZE], const SlcashRec *row,
                    const char *cheque_number, const char *currency, int decimals);
/* A cancelled cheque: asterisks in its cancel fields (and the cheque-name
 * line when the form prints one). */
int PrintVoidCheque(void);
/* The customer named in the key of customer (its account), with its
 * extension, and the cheque-name block (164 bytes: the first cheque-name
 * line or the name, then the second line) when cheque names are printed.
 * A customer that cannot be read leaves its name and address blank. */
int ReadChequeCustomer(SlcustRec *customer, SlcustX *ext, char block[2][82]);
/* The cheque-name block of a payee: the first cheque-name line, or the
 * name when that line is blank, then the second line (each at most 81
 * characters). */
void ChequeNameBlock(const char *name, const char *cheque_name1, const char *cheque_name2, char block[2][82]);
/* ---- the remittance advice of a refund (slchequeprint.cpp) ---- */
enum { REMIT_UNALLOCATED = 98, REMIT_DISCOUNT = 99 };

/* Section "companyname": the six COMPADDR lines when SLREMPRNT is "YES"
 * (with SLMULTCOMP "YES" a company's own "<letter>COMPADDR<n>" lines, the
 * letter being the third of the batch number, in place of those it has),
 * else blank lines. */
int PrintCompanyHeading(const SlcashRec *row);
/* The company heading, then section "suppliername": the customer of the
 * row, its address, the refund's date and the cheque number. */
int PrintRemittanceHeading(const SlcashRec *row, const char *cheque_number);
/* One "rem_detail" line: slot 1..30 (the allocated item, with its date and
 * type from item), REMIT_UNALLOCATED or REMIT_DISCOUNT. */
int PrintRemittanceDetail(const SlcashRec *row, const SlitemRec *item, int line, int decimals);
/* Section "rem_total": with last set the refund's total (the repeating
 * detail ended first), else "continued"; the page number. */
int PrintRemittanceTotal(const SlcashRec *row, int decimals, int page, int last, const char *cheque_number);
/* A detail line with its page continuation: when the line finds the page
 * full, the page is closed ("continued", a cancelled cheque), the next
 * page gets its heading and the line is printed again there. *page counts
 * the pages. */
int PrintRemittanceLine(const SlcashRec *row, const SlitemRec *item, int line, int decimals, int *page,
                        const char *cheque_number);

/* The refund's cheque: its amount (in the currency's decimals), the
 * customer of the row, the date, words or digits. 1 printed, 0 refused (see
 * PrintChequeForm). */
int PrintRefundCheque(const SlcashRec *row, int words, int decimals, const char *language,
                      const char table[10][CHEQUE_WORD_SIZE], const char *cheque_number);

#ifdef __cplusplus
}
#endif
#endif
