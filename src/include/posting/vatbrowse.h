/* The VAT code browse of the posting screens: its row filter, its rate
 * column and the flag that the prepayment window raises while it chooses a
 * code. */
#ifndef POSTING_VATBROWSE_H
#define POSTING_VATBROWSE_H

#include "posting_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The filter of the last BrowseVatCode: 1 shows the row (a "cevat.m" row,
 * 258 bytes), 0 hides it. */
int VatCodeBrowseFilter(const char *row);
/* The row's rate as "%20.9f" into text (at least 21 bytes). */
void VatRateText(char *text, const char *row);
/* The browse was opened from a prepayment window: mode 1 sets the flag, 2
 * clears it and answers 0, any other mode answers it. */
int PrepaymentBrowseFlag(int mode);

#ifdef __cplusplus
}
#endif
#endif
