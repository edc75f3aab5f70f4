// The prepayment window at a real terminal: a code typed and refreshed with
// F8 shows its VAT and net amounts; a code the check refuses keeps the
// window open; F9 takes the code into the line, F1 leaves it as it was. The
// enquiry of an item with several rows: its browse, a row's form, F1.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "cash_line_rows.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "tables.h"
#include "tmux_company.h"
#include "typedrow.h"

namespace {

class PrepayEntryTmux : public tmuxs::TmuxCompany {
protected:
    std::string projects_, out_;
    virtual const char *mode() const { return ""; }
    virtual const char *first_screen() const { return "Prepayment control"; }
    void SetUp() override
    {
        TmuxCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects_ = dir_ + "/projects";
        std::ofstream(projects_) << "DA0370\nDA1236\n";
        // The VAT code's prepayment columns are kept only while the projects
        // are installed.
        setenv("ORDFEED_PROJECTS", projects_.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows(std::string(testco::kSterlingTwoDecimals) + testco::kCurrencyCodes);
            ASSERT_TRUE(cashrows::put_vat_code({"S21", 21}));
            ASSERT_TRUE(cashrows::put_vat_code({"NC", 20, 'R', ""}));
            for (const char *matching : {"", "INV1"}) {
                SlitempreRec r{};
                fieldtext::fill(r.account, "CUST1");
                fieldtext::fill(r.item_ref, "REC1");
                fieldtext::copy(r.matching_ref, matching);
                fieldtext::copy(r.vat_code, "S21");
                fieldtext::copy(r.currency, "GBP");
                fieldtext::copy(r.kind, *matching ? "R" : "P");
                r.vat_base = r.vat_tran = *matching ? 10.5 : -21;
                r.gross_base = r.gross_tran = *matching ? 60.5 : -121;
                ASSERT_TRUE(FileWriteRow(TABLE_SLITEMPRE, 2, r));
            }
        }));
        unsetenv("ORDFEED_PROJECTS");
        out_ = dir_ + "/answer.txt";
        ASSERT_NO_FATAL_FAILURE(
            start_program("prepayentry_tmuxprog", out_ + " " + company_ + " " + projects_ + " " + mode(), 100));
        ASSERT_TRUE(shows(first_screen())) << pane();
    }
};

class PrepayEnquiryTmux : public PrepayEntryTmux {
protected:
    const char *mode() const override { return "enquiry"; }
    const char *first_screen() const override { return "Prepayments of item CUST1"; }
};

TEST_F(PrepayEntryTmux, ACodeRefreshedShowsItsAmountsAndF9TakesIt)
{
    EXPECT_TRUE(shows("F8 Refresh")) << pane();
    keys("NC F8");
    EXPECT_TRUE(shows("VAT code NC has no prepayment control account")) << pane();
    keys("Enter");
    keys("BSpace BSpace S21 F8");
    EXPECT_TRUE(shows("100.00")) << pane();
    EXPECT_TRUE(shows("PPCTRL")) << pane();
    keys("F9");
    EXPECT_EQ(first_line(out_), "accepted 1 code S21 vat 21.00 control PPCTRL");
}

TEST_F(PrepayEntryTmux, F1LeavesTheLineAsItWas)
{
    keys("S21 F8");
    EXPECT_TRUE(shows("21.00")) << pane();
    keys("F1");
    EXPECT_EQ(first_line(out_), "accepted 0 code  vat 0.00 control ");
}

TEST_F(PrepayEnquiryTmux, ARowOfTheBrowseIsShownAndTheBrowseComesBack)
{
    EXPECT_TRUE(shows("INV1")) << pane();
    keys("Down F9");
    EXPECT_TRUE(shows("Reversal")) << pane();
    EXPECT_TRUE(shows("-10.50")) << pane();
    keys("Enter");
    // The form closes and the browse is there again.
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        closed = pane().find("Transaction currency") == std::string::npos;
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(closed) << pane();
    EXPECT_TRUE(shows("Prepayments of item CUST1")) << pane();
    keys("F1");
    EXPECT_EQ(first_line(out_), "done");
}

}  // namespace
