// The company a letter's change of state posts in: accounts 1100-100
// (accepted letters) and 1200-100 (the bank), the ledgers in June 2001, bank
// B1 in the cash book, customer CUST1; and a letter of that customer.
#ifndef LETTER_POSTING_ROWS_H
#define LETTER_POSTING_ROWS_H

#include <cstdio>
#include <string>

#include "../core/backend_company.h"
#include "../nominal/nominal_company.h"
#include "cashbook_rows.h"
#include "cmrecs.h"
#include "currency_rows.h"
#include "fieldtext.h"
#include "letterio.h"
#include "syskeys_fake.h"

namespace letterposting {

// Accounts 1100-100 (accepted letters) and 1200-100 (the bank), the
// company's ledgers in June 2001 and bank B1 in the cash book.
inline std::string setup_rows()
{
    return nominal_test::ledger_keys("SLPERIOD,06\nSLYEAR,01\nSLCURRTYPE,01\nCB_INSTAL,YES\nCMCBPOST,YES\n"
                                     "CBBANKB1,BANK1\nCMLETTPOST,NO\n") +
           "\n" + cbrows::calendar_seed(2001, 6) + "\n[sysdir.m]\nkey_name,key_value\nNLYEAR,01\nNLPERIOD,06\n\n" +
           cbrows::bank_seed("BANK1", "", 1) + "\n[slcust.m]\naccount,name\nCUST1,First Customer\n" +
           testco::kPoundEuroMaster;
}

inline LetterRec letter_of(const char *number, char state, double amount)
{
    LetterRec l{};
    fieldtext::copy(l.letter_no, number);
    fieldtext::copy(l.customer_inv, "CUST1   INV1      ");
    fieldtext::copy(l.reference, "REF1");
    fieldtext::copy(l.invoice_date, "01/06/01");
    fieldtext::copy(l.due_date, "30/06/01");
    fieldtext::copy(l.bank_code, "B1");
    std::snprintf(l.status, sizeof l.status, "CP%c", state);
    l.letter_value = l.currency_value = l.base_value = amount;
    fieldtext::copy(l.vat_date, "15/06/01");
    fieldtext::copy(l.vat_period, "06");
    fieldtext::copy(l.vat_year, "2001");
    return l;
}

} // namespace letterposting

// A company per test on each backend in which letters' changes post:
// payment details on, retries without pauses, the rows above and accounts
// 1100-100, 1200-100, 1300-100 (dishonoured letters) and 9999-999.
class LetterPostingCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        projects.install({"DA0417"});
        testco::seed_rows(letterposting::setup_rows());
        for (const char *code : {"1100", "1100-100", "1200", "1200-100", "1300", "1300-100", "9999", "9999-999"})
            nominal_test::put_master(code);
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        LetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        BackendCompany::TearDown();
    }
};

#endif
