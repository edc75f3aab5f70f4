/* The lines an amount in words takes at most. The VAT reports print amounts
 * in words; the posting library writes them. */
#ifndef TAX_AMOUNTLINES_H
#define TAX_AMOUNTLINES_H

#define LANG_LINES 10

#endif
