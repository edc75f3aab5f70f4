// The company of the prepayment tests, on each backend: VAT protocols and
// prepayments installed, and VAT codes for each case of the code check
// (sales, purchase with half the VAT not recoverable, rate -100, a blank
// ledger letter, each account missing, a supplementary code).
#ifndef TESTS_GEN_POSTING_PREPAY_COMPANY_H
#define TESTS_GEN_POSTING_PREPAY_COMPANY_H

#include <cstring>

#include "cash_company.h"
#include "cash_line_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "plrecs.h"
#include "prepayrecs.h"
#include "xstructs.h"

class PrepayCompany : public CashCompany {
protected:
    void SetUp() override
    {
        CashCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        use({"DA0370", "DA1236"});
        ASSERT_TRUE(cashrows::put_vat_code({"S21", 21}));
        ASSERT_TRUE(cashrows::put_vat_code({"P20", 20, 'P', "PPCTRL", "VATPAY", "PPACC", 50}));
        ASSERT_TRUE(cashrows::put_vat_code({"M", -100}));
        ASSERT_TRUE(cashrows::put_vat_code({"B", 20, ' '}));
        ASSERT_TRUE(cashrows::put_vat_code({"NC", 20, 'R', ""}));
        ASSERT_TRUE(cashrows::put_vat_code({"NV", 20, 'R', "PPCTRL", ""}));
        ASSERT_TRUE(cashrows::put_vat_code({"NP", 20, 'R', "PPCTRL", "VATPAY", ""}));
        ASSERT_TRUE(cashrows::put_vat_code({"SUP", 20, 'R', "PPCTRL", "VATPAY", "PPACC", 0, "X"}));
        scr_log_clear();
    }
    // A receipt line of amount with the VAT code.
    static cashrows::Line receipt(double amount, const char *code)
    {
        cashrows::Line l = cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", amount);
        fieldtext::copy(l.ext.vat_code, code);
        return l;
    }
    // A purchase payment line of amount in sterling.
    struct Payment {
        PlcashRec rec{};
        PlcashX ext{};
    };
    static Payment payment(double amount)
    {
        Payment p;
        PlCashLine view{};
        fieldtext::copy(view.batch_key, "PC0001SUPP1   PAY1      ");
        fieldtext::copy(view.currency, "GBP");
        view.currency_amount = amount;
        std::memcpy(&p.rec, &view, sizeof p.rec);
        return p;
    }
};

#endif
