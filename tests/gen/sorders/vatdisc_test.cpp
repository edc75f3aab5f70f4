// VAT on a sales order's discount: the rate by the order's fixed rate and
// the changeover rules, the discount VAT added to the totals less the VAT
// on settlement discount, and whether settlement discount counts for VAT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "vatdisc.h"

namespace {

using testco::set_key;

// Checks the VAT functions for an order's discount, from choosing a rate to adding the amount to
// the totals. The rate, the split and the treatment of settlement discount depend on system keys,
// so SetUp empties all those used here and each test sets what it needs. Where order() builds the
// header, a test passes it to the function with the totals by pointer and reads the changed values
// back. Keys set within a test stay in force for its later steps.
class DiscountVat : public BackendCompany {
protected:
    OpheadRec header_{};
    OpheadX ext_{};

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *k : {"OPDISCVDAT", "OPDISCVNEW", "OPDISCVOLD", "OPSPLITVAT", "OPSMTDISC", "CESETTDISC",
                              "OPVATCALC", "OPDISCVAT", "OPVATCODE"})
            set_key(k, "");
    }
    // The record starts zeroed, so its fixed discount rate is 0 unless the test sets one.
    OpheadRec order(char status, const char *entered, const char *status8 = "")
    {
        OpheadRec h{};
        h.status[0] = status;
        fieldtext::copy(h.date_entered, entered);
        fieldtext::copy(h.status8_date, status8);
        return h;
    }
};

TEST_P(DiscountVat, RateByFixedRateAndChangeover)
{
    set_key("OPDISCVDAT", "01/06/26");
    set_key("OPDISCVOLD", "15");
    set_key("OPDISCVNEW", "20");
    OpheadRec fixed = order('3', "01/01/26");
    fixed.disc_vat_rate = 17.5;
    // With the flag on, the order's own 17.5 wins over both changeover rates.
    EXPECT_DOUBLE_EQ(OpDiscountVatRate(&fixed, &ext_, 1), 17.5);
    EXPECT_DOUBLE_EQ(OpDiscountVatRate(&fixed, &ext_, 0), 15);   // without the flag the keys decide
    // The changeover day itself already takes the new rate. Status 8 goes by its despatch date:
    // both such orders were entered on 01/01/26, yet one gets 20 and the other 15.
    const struct {
        const char *why;
        OpheadRec header;
        double rate;
    } cases[] = {
        {"status 3 entered before the changeover", order('3', "31/05/26"), 15},
        {"status 3 entered on it", order('3', "01/06/26"), 20},
        {"status 8 despatched after it", order('8', "01/01/26", "02/06/26"), 20},
        {"status 8 despatched before it", order('8', "01/01/26", "30/05/26"), 15},
        {"a quote entered after it", order('Q', "10/06/26"), 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_DOUBLE_EQ(OpDiscountVatRate(&c.header, &ext_, 1), c.rate);
    }
    set_key("OPDISCVDAT", "");
    EXPECT_DOUBLE_EQ(OpDiscountVatRate(&cases[0].header, &ext_, 1), 0);   // the matrix, which names no code
}

TEST_P(DiscountVat, AddedToTheTotals)
{
    OpheadRec h = order('3', "01/01/26");
    // At 20 per cent this gives 20.0008; the totals must rise by exactly 20.00 at two decimals.
    h.discount_value = 100.004;
    double gross = 500, vat = 80;
    EXPECT_DOUBLE_EQ(OpAddDiscountVat(&h, &gross, &vat, 2, &ext_, 20), 520);
    EXPECT_DOUBLE_EQ(vat, 100);
    set_key("OPSMTDISC", "YES");
    set_key("CESETTDISC", "NO");
    // Five per cent of 100 is 5, and 20 per cent VAT on that is 1, so 19 is added instead of 20.
    h.settlement_disc_pct = 5;
    gross = 500, vat = 80;
    OpAddDiscountVat(&h, &gross, &vat, 2, &ext_, 20);
    EXPECT_DOUBLE_EQ(vat, 99);   // 20 less 1 on the settlement discount
    EXPECT_DOUBLE_EQ(gross, 519);
    // The settlement percentage is still 5, but with this key at YES nothing is taken off and the
    // full 20 is added.
    set_key("CESETTDISC", "YES");
    gross = 500, vat = 80;
    OpAddDiscountVat(&h, &gross, &vat, 2, &ext_, 20);
    EXPECT_DOUBLE_EQ(vat, 100);
    set_key("OPSPLITVAT", "YES");
    gross = 500, vat = 80;
    // An answer of 0 means no split was made, so both totals must come back untouched.
    EXPECT_EQ(OpDiscountVatSplit(&h, &gross, &vat, 2, &ext_), 0);
    EXPECT_DOUBLE_EQ(gross, 500);
    EXPECT_DOUBLE_EQ(vat, 80);
    set_key("OPSPLITVAT", "NO");
    // The totals are still 500 and 80 from the refused split, so 10 per cent of 100 brings the VAT
    // to 90.
    h.disc_vat_rate = 10;
    EXPECT_EQ(OpDiscountVatSplitFixed(&h, &gross, &vat, 2, &ext_), 1);
    EXPECT_DOUBLE_EQ(vat, 90);
}

TEST_P(DiscountVat, SettlementDiscountForVat)
{
    // A filled CESETTDISC decides alone, even against OPVATCALC. When it is empty OPVATCALC
    // decides instead, and the pop-up appears whichever way that goes.
    const struct {
        const char *cesettdisc;
        const char *opvatcalc;
        int answer;
        bool warned;
    } cases[] = {
        {"YES", "", -1, false}, {"NO", "YES", 0, false}, {"", "YES", -1, true}, {"", "NO", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.cesettdisc) + "/" + c.opvatcalc);
        set_key("CESETTDISC", c.cesettdisc);
        set_key("OPVATCALC", c.opvatcalc);
        scr_log_clear();
        EXPECT_EQ(OpSettlementVatMode(), c.answer);
        EXPECT_EQ(scr_log_find("POPUP cesettdisc_missing", 0) >= 0, c.warned);
    }
    EXPECT_EQ(OpIsQuoteOrTemplate("T"), -1);
    EXPECT_EQ(OpIsQuoteOrTemplate("3"), 0);
}

ORDFEED_ON_BOTH_BACKENDS(DiscountVat);

}  // namespace
