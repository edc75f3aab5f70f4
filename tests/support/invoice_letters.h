// A sales letter of an invoice that the invoice posting finds waiting
// ("CPA") with its payment type, written through the letters' own writer with its extension, as
// the letter runs leave it.
#ifndef TESTS_SUPPORT_INVOICE_LETTERS_H
#define TESTS_SUPPORT_INVOICE_LETTERS_H

#include <gtest/gtest.h>

#include "cmrecs.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "letterio.h"

namespace letterrows {

inline void put_posting_letter(const char *number, const char *customer, const char *document, double amount,
                               const char *pay_type = "PT1")
{
    LetterRec l{};
    CmlettsX x{};
    fieldtext::copy(l.letter_no, number);
    fieldtext::copy(l.customer_inv, fieldtext::printed("%-8.8s%-10.10s", customer, document).c_str());
    fieldtext::copy(l.invoice_date, "10/05/26");
    fieldtext::copy(l.due_date, "10/07/26");
    fieldtext::copy(l.status, "CPA");
    l.letter_value = l.currency_value = l.base_value = amount;
    fieldtext::copy(x.pay_type, pay_type);
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
    ASSERT_EQ(WriteLetter(&l, &x, '1'), 1) << number;
    LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
}

}  // namespace letterrows

#endif
