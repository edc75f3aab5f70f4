/* The codes of payment letters: the operations of the letter tables'
 * handle functions, the letter states and the width of a matrix account.
 * The VAT letter shares and the posting read letters by them; the letters
 * library keeps the letters. */
#ifndef TAX_LETTERCODES_H
#define TAX_LETTERCODES_H

/* Operations of the handle functions: open (the argument is the open mode;
 * an open handle is only positioned at its start), close when open, answer
 * the handle, take the argument as the handle. */
enum { LETTER_HANDLE_OPEN = 1, LETTER_HANDLE_CLOSE = 2, LETTER_HANDLE_GET = 3, LETTER_HANDLE_SET = 4 };

/* Letter states. */
enum { LETTER_HONOURED = 'H', LETTER_DISHONOURED = 'D', LETTER_CLOSED = 'C' };

/* Letter matrix accounts take at least LETTER_ACCOUNT_SIZE bytes. */
enum { LETTER_ACCOUNT_SIZE = 17, LETTER_ACCOUNT_WORDS = 11 };

#endif
