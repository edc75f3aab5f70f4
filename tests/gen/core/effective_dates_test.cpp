// Effective dates of documents against the document date and the last
// effective date kept per document type, on both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "backend_company.h"
#include "dbihdr.h"
#include "enqrecs.h"
#include "periods.h"
#include "syskeys.h"

namespace {

// Checks the effective-date functions on both backends. The tests write document type rows
// straight through the dbi runtime, call the function under test, and then look at its answer, at
// the pop-ups in the screen log or at the row read back. A checking function answers -1 for an
// accepted date and 0 for a refused one. Rows have to be in place before the call, and the log has
// to be cleared between cases because it gathers the pop-ups of all of them.
class EffectiveDates : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so this one
        // has to stop by itself before it uses the company.
        if (IsSkipped() || HasFatalFailure()) return;
        scr_script_push("");
        ResetSysKeyGetters();
    }
    static std::string path()
    {
        return std::string(evalpath(GetSysKey("CEFILESDD", "01"), "cedoctype.m"));
    }
    // A type row with its rule, last date and the bytes after the rule.
    static void put_type(const char *type, const char *rule, const char *last, const char *further = "")
    {
        int h = dbi_open(path().c_str(), 1, 0, 1);
        // An ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_GE(h, 0) << path();
        CedoctypeRec r{};
        std::snprintf(r.document_type, sizeof r.document_type, "%s", type);
        std::snprintf(r.last_eff_date, sizeof r.last_eff_date, "%s", last);
        std::snprintf(r.eff_date_rule, sizeof r.eff_date_rule, "%s", rule);
        std::snprintf(r.filler_1, sizeof r.filler_1, "%s", further);
        ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
        dbi_close(h, 0);
    }
    static bool read_type(const char *type, CedoctypeRec *r)
    {
        int h = dbi_open(path().c_str(), 0, 0, 1);
        // False means either that the table did not open or that the row is absent. A test that
        // expects false should therefore also read a row that exists.
        if (h < 0) return false;
        char key[DBI_KEY_SIZE + 1];
        CedoctypeRecKey1(key, type);
        const bool found = dbi_read(h, 1, key, 1, 0, r, sizeof *r) >= 0;
        dbi_close(h, 0);
        return found;
    }
    static bool shown(const char *id) { return scr_log_find((std::string("POPUP ") + id).c_str(), 0) >= 0; }
};

TEST_P(EffectiveDates, EffectiveDateAgainstTheDocumentDateByTheTypesRule)
{
    ASSERT_NO_FATAL_FAILURE(put_type("SIL", "2", ""));
    ASSERT_NO_FATAL_FAILURE(put_type("SIQ", "3", ""));
    ASSERT_NO_FATAL_FAILURE(put_type("SIR", "1", ""));
    const struct {
        const char *type, *effective, *document;
        int popup;
        int answer;
        bool warned;
    } cases[] = {
        {"SIR", "10/05/20", "10/05/20", 1, -1, false},   // the same day is not before
        {"SIR", "11/05/20", "10/05/20", 1, -1, false},
        {"SIL", "09/05/20", "10/05/20", 1, -1, true},    // "2": accepted with the warning
        {"SIQ", "09/05/20", "10/05/20", 1, -1, false},   // "3": accepted silently
        {"SIR", "09/05/20", "10/05/20", 1, 0, true},     // any other rule refuses
        {"SIR", "09/05/20", "10/05/20", 0, 0, false},    // without pop-up nothing is shown
        {"XXX", "09/05/20", "10/05/20", 1, 0, true},     // a type not on file has no rule
        {"SIL", "31/12/99", "01/01/00", 0, -1, false},   // day numbers, not texts, are compared
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.effective + " " + c.document);
        // Without this, a pop-up from an earlier case would still be found by shown().
        scr_log_clear();
        // With 09/05/20 against 10/05/20, SIL (rule "2") gives -1 and a pop-up, while SIR (rule
        // "1") gives 0 and a pop-up.
        EXPECT_EQ(CheckEffectiveDate(c.effective, c.document, c.type, c.popup), c.answer);
        EXPECT_EQ(shown("eff_lt_doc"), c.warned);
    }
}

TEST_P(EffectiveDates, EffectiveDatesOfATypeKeepTheirOrder)
{
    ASSERT_NO_FATAL_FAILURE(put_type("SIL", "1", "10/05/20"));
    ASSERT_NO_FATAL_FAILURE(put_type("SIB", "1", ""));
    const struct {
        const char *type, *effective;
        int answer;
    } cases[] = {
        {"SIL", "09/05/20", 0}, {"SIL", "10/05/20", -1}, {"SIL", "01/01/21", -1},
        {"SIB", "01/01/90", -1},   // no last date yet
        {"XXX", "01/01/90", -1},   // no row
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.effective);
        scr_log_clear();
        EXPECT_EQ(CheckEffectiveDateOrder(c.effective, c.type), c.answer);
        // The last date for SIL is 10/05/20, so 09/05/20 is refused with a pop-up. The same day
        // passes, and an accepted date shows nothing.
        EXPECT_EQ(shown("eff_out_of_order"), c.answer == 0);
    }
}

TEST_P(EffectiveDates, StoringTheLastEffectiveDateAddsOrRewritesTheTypesRow)
{
    ASSERT_NO_FATAL_FAILURE(put_type("SIL", "2", "01/01/20", "kept as read"));
    StoreLastEffectiveDate("15/06/20", "SIL");
    CedoctypeRec r{};
    ASSERT_TRUE(read_type("SIL", &r));
    EXPECT_STREQ(r.last_eff_date, "15/06/20");
    EXPECT_STREQ(r.eff_date_rule, "2");
    // The row is rewritten from what was read, so columns other than the date survive.
    EXPECT_STREQ(r.filler_1, "kept as read");

    StoreLastEffectiveDate("16/06/20", "NEW");
    ASSERT_TRUE(read_type("NEW", &r));
    EXPECT_STREQ(r.document_type, "NEW");
    EXPECT_STREQ(r.last_eff_date, "16/06/20");
    // The date just stored already counts: 15/06/20 is one day before 16/06/20 and is refused.
    EXPECT_EQ(CheckEffectiveDateOrder("15/06/20", "NEW"), 0);

    // A blank date changes nothing.
    StoreLastEffectiveDate("   ", "SIL");
    StoreLastEffectiveDate("", "BLK");
    ASSERT_TRUE(read_type("SIL", &r));
    EXPECT_STREQ(r.last_eff_date, "15/06/20");
    // The read of SIL just above shows that the table opens, so false here means that no BLK row
    // was added.
    EXPECT_FALSE(read_type("BLK", &r));
}

ORDFEED_ON_BOTH_BACKENDS(EffectiveDates);

} // namespace
