// Initial values of a new record from its form, written through the typed
// column writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "ddinit.h"
#include "defs.h"
#include "korel.h"
#include "porecs.h"
#include "paramentry.h"
#include "form_home.h"

namespace {

// One form with initial values, in an installation of its own.
class DdInit : public ::testing::Test {
protected:
    // Holds the form file that the tests read; make() has to succeed before form() can write into
    // it.
    testco::FormHome home_;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(home_.make());
        // The lines cover plain values, the signs for today and now, a date that does not exist
        // and a text too long for its column. order_no has a value only to show that it is
        // skipped.
        home_.form("rw/po_header/main.frm", "field order_no 1 1 11 S11\n"
                                           "init order_no SHOULD-NOT\n"
                                           "init supp_ref ?\n"
                                           "init trans_code_1 =\n"
                                           "init order_date 3/7/2018\n"
                                           "init reqd_date 31/02/18\n"
                                           "init exch_rate 1.25\n"
                                           "init currency EURO\n"
                                           "init company ACME\n");
        // A fixed date and time, so that "?" and "=" have known results. The variables would
        // outlive the test, so TearDown removes them.
        setenv("ORDFEED_DATE", "05/06/26", 1);
        setenv("ORDFEED_TIME", "07:08:09", 1);
        scr_reset();
        scr_log_clear();
        scr_script_push(nullptr);
        setapp("rw", "po_header", 0);
    }
    void TearDown() override
    {
        scr_reset();
        unsetenv("ORDFEED_DATE");
        unsetenv("ORDFEED_TIME");
    }
};

TEST_F(DdInit, FormValuesFillTheColumnsFromTheFirstOn)
{
    PoheadRec r;
    std::memset(&r, 0, sizeof r);
    // Filled with 'x' so that the empty text expected below proves the column was really blanked,
    // which a zeroed field could not show.
    std::memset(r.reqd_date, 'x', sizeof r.reqd_date);
    // The 1 is the first column to fill, counted from 0, so order_no is passed over.
    ASSERT_EQ(DdInitRecord("po_header", "main", reinterpret_cast<char *>(&r), 1, 0), 1);
    EXPECT_STREQ(r.order_no, "");              // before the first column
    EXPECT_STREQ(r.supp_ref, "05/06/26");      // "?": today
    EXPECT_STREQ(r.trans_code_1, "07:08:09");  // "=": the time now
    EXPECT_STREQ(r.order_date, "03/07/18");
    EXPECT_STREQ(r.reqd_date, "");             // no such day: blank
    EXPECT_DOUBLE_EQ(r.exch_rate, 1.25);
    EXPECT_STREQ(r.company, "ACME");
    // Four characters do not fit a three-character column: refused, not cut.
    EXPECT_STREQ(r.currency, "");
    EXPECT_GE(scr_log_find("currency: \"EURO\" is longer than the column's 3 characters", 0), 0);
}

TEST_F(DdInit, AlwaysBlanksColumnsWithoutAValueButNotDates)
{
    PoheadRec r;
    // No column starts out empty, so a blank one afterwards must have been written by the call.
    std::memset(&r, 'x', sizeof r);
    // With the last argument set, columns without an init line are blanked too, as supplier is;
    // last_grn_date has none either but keeps its bytes.
    ASSERT_EQ(DdInitRecord("po_header", "main", reinterpret_cast<char *>(&r), 1, 1), 1);
    EXPECT_STREQ(r.supplier, "");
    EXPECT_EQ(r.last_grn_date[0], 'x');   // a date without a value is left alone
}

TEST_F(DdInit, AnUnknownTableIsRefused)
{
    char record[16] = "";
    EXPECT_EQ(DdInitRecord("nonesuch", "main", record, 0, 0), 0);
    EXPECT_GE(scr_log_find("nonesuch", 0), 0);
}

TEST(NormaliseDateText, DatesInTheStandardForm)
{
    struct Case {
        const char *in, *out;
    } cases[] = {{"3/7/18", "03/07/2018"}, {"030718", "03/07/2018"}, {"31/12/1999", "31/12/1999"},
                 {"31/02/18", ""},         {"", ""}};
    for (const Case &c : cases) {
        // The text is rewritten in place and can grow: "3/7/18" has 6 characters and becomes the
        // 10 of "03/07/2018", so the buffer must have room for the longer form.
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.in);
        NormaliseDateText(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

}  // namespace
