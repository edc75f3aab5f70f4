// Generic table maintenance run headless with scripted keys, on the invoice
// history table of the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_log.h"
#include "file_text.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "filea.h"
#include "form_home.h"
#include "genmnt.h"
#include "genmnt_forms.h"
#include "korel.h"
#include "korprint.h"
#include "rbrecs.h"
#include "tables.h"

namespace {


// Each test plays a comma-separated key script through one maintenance session and then checks the
// rows on file and the screen's log. The fixture writes the main and list forms to a home of its
// own, fixes the date at 05/06/26 and starts the table with K1 "first" and K2 "second". run()
// prepares the context and plays the keys; a test that installs a callback or option calls
// GenMntInit itself, sets the member and then calls run_set_up. The row helpers are static so that
// callbacks without captures can call them during a session.
class GenMnt : public testco::CompanyTest {
protected:
    testco::FormHome home_;
    // A member rather than a local of run(), so that a test can still read the slot, handle and
    // enquiry flag after the session has closed.
    GenMntContext ctx_;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(home_.make());
        home_.form("rw/rb_inv_history/main.frm", kMainForm);
        home_.form("rw/rb_inv_history/list.prt", kListForm);
        setenv("ORDFEED_DATE", "05/06/26", 1);
        scr_reset();
        scr_log_clear();
        testco::clear_table(testco::table_path(TABLE_RBIHIST));
        put("K1", "first");
        put("K2", "second");
    }
    void TearDown() override
    {
        scr_reset();
        unsetenv("ORDFEED_DATE");
        testco::CompanyTest::TearDown();
    }
    static void put(const char *key, const char *description)
    {
        RbihistRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.invoice_key, sizeof r.invoice_key, "%s", key);
        std::snprintf(r.description, sizeof r.description, "%s", description);
        testco::put_row(testco::table_path(TABLE_RBIHIST), &r, sizeof r, key);
    }
    // A row that is absent gives "<missing>" while a row with a blank description gives "", and
    // the reserved-key test depends on telling the two apart.
    static std::string description(const char *key)
    {
        RbihistRec r;
        std::memset(&r, 0, sizeof r);
        if (!testco::row_exists(testco::table_path(TABLE_RBIHIST), key, &r, sizeof r)) return "<missing>";
        return r.description;
    }
    // One maintenance run over the scripted keys.
    void run(const char *option, const std::string &keys)
    {
        GenMntInit(&ctx_, nullptr, "rb_inv_history", "V1", option);
        run_set_up(keys);
    }
    void run_set_up(const std::string &keys)
    {
        // The keys are queued before the loop starts, as the loop takes its input from them.
        scr_script_push(keys.c_str());
        GenMntOpenScreen(&ctx_);
        // A fatal assertion leaves only this function, which is why callers wrap the run in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(GenMntDescribeTable(&ctx_), 1);
        GenMntLoop(&ctx_, nullptr);
        GenMntClose(&ctx_);
        // Keys left over mean that the session ended earlier than the script expected, even if the
        // rows look right.
        EXPECT_EQ(scr_script_left(), 0);
    }
    static bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
};

// K1 opens, then F4, F5 and F9 are each refused, F1 goes back to the key, K3 is not found and the
// last F1 ends the run.
TEST_F(GenMnt, EnquiryReadsInSlotThreeAndOffersNoChanges)
{
    ASSERT_NO_FATAL_FAILURE(run("2 enquiry", "=K1,F9,F4,F5,F9,F1,=K3,F9,F1"));
    EXPECT_EQ(ctx_.enquiry, 1);
    EXPECT_EQ(ctx_.slot, 3);
    EXPECT_EQ(ctx_.handle, TABLE_RBIHIST);
    EXPECT_TRUE(logged("FIELD main.description=first"));
    for (const char *key : {"REFUSED F4", "REFUSED F5", "REFUSED F9"}) EXPECT_TRUE(logged(key)) << key;
    EXPECT_TRUE(logged("POPUP record_not_found"));   // K3: enquiry makes nothing new
    EXPECT_EQ(description("K3"), "<missing>");
}

// The first F9 accepts the key K9 and fills the description from the form's "?" initial value,
// here the fixed date; the second writes the record.
TEST_F(GenMnt, ANewRecordTakesTheFormsInitialValues)
{
    ASSERT_NO_FATAL_FAILURE(run("1", "=K9,F9,F9,F1"));
    EXPECT_EQ(ctx_.slot, 4);
    EXPECT_TRUE(logged("FIELD main.description=05/06/26"));
    EXPECT_EQ(description("K9"), "05/06/26");
    EXPECT_FALSE(logged("REFUSED"));
}

TEST_F(GenMnt, AnExistingRecordIsRewrittenAndFiveIsNotOfferedForANewOne)
{
    // After K2 is rewritten the screen asks for a key again. K8 is then entered, F5 is refused,
    // the first F1 drops the unwritten record and the second ends the run.
    ASSERT_NO_FATAL_FAILURE(run("1", "=K2,F9,=changed,F9,=K8,F9,F5,F1,F1"));
    EXPECT_EQ(description("K2"), "changed");
    EXPECT_TRUE(logged("REFUSED F5"));   // K8 is new: nothing to erase
    EXPECT_EQ(description("K8"), "<missing>");
}

// The list prints every record the filter keeps, and their count.
TEST_F(GenMnt, F10PrintsTheKeptRecordsAndTheirCount)
{
    put("K3", "third");
    GenMntInit(&ctx_, nullptr, "rb_inv_history", "V1", "1");
    // A result of 0 leaves the record out. The comparison works on the record's start, where the
    // key stands as a terminated text.
    ctx_.record_filter = [](const char *record, int) { return std::strcmp(record, "K2") != 0 ? 1 : 0; };
    ASSERT_NO_FATAL_FAILURE(run_set_up("F10,F1"));
    std::vector<SpoolEntry> spools(64);
    int n = spool_list(spools.data(), (int)spools.size());
    ASSERT_GT(n, 0);
    char path[512];
    // The last entry of the spool list is taken as the print just made.
    ASSERT_EQ(spool_path(spools[n - 1].spool_id, path, sizeof path), 0);
    const std::string s = testco::file_text(path);
    EXPECT_NE(s.find("K1"), std::string::npos) << s;
    EXPECT_NE(s.find("K3"), std::string::npos) << s;
    EXPECT_EQ(s.find("second"), std::string::npos) << s;
    // The count field is four wide and right-aligned, so 2 follows the form's single blank with
    // three more.
    EXPECT_NE(s.find("Records    2"), std::string::npos) << s;
    EXPECT_TRUE(logged("POPUP Printing in progress"));
}

// Another user takes the key while the record is entered: the operator is
// asked for another, with only F1 and F9 offered.
TEST_F(GenMnt, ADuplicateNewKeyAsksForAnother)
{
    GenMntInit(&ctx_, nullptr, "rb_inv_history", "V1", "1");
    // The check runs between the entry and the write, so storing K5 here makes the coming write
    // meet a duplicate. Returning 0 lets the record go on.
    ctx_.record_check = [](char *, void *, char *) {
        put("K5", "theirs");
        return 0;
    };
    // RETURN closes the popup, F2 is refused, and K6 then takes the description already typed,
    // without a second entry.
    ASSERT_NO_FATAL_FAILURE(run_set_up("=K5,F9,=mine,F9,RETURN,F2,=K6,F9,F1"));
    EXPECT_TRUE(logged("POPUP already_used: Key K5 is already used"));
    EXPECT_TRUE(logged("REFUSED F2"));
    EXPECT_EQ(description("K5"), "theirs");
    EXPECT_EQ(description("K6"), "mine");
}

// An erased record leaves its key in the run log, not its contents.
TEST_F(GenMnt, AnErasedRecordIsLoggedByItsKeyOnly)
{
    put("K4", "secret text");
    // F5 asks for the erase and the F9 after it confirms.
    ASSERT_NO_FATAL_FAILURE(run("1", "=K4,F9,F5,F9,F1"));
    EXPECT_EQ(description("K4"), "<missing>");
    const std::string log = testco::run_log();
    EXPECT_NE(log.find("Record erased from rb_inv_history: K4"), std::string::npos);
    EXPECT_EQ(log.find("secret text"), std::string::npos);
}

TEST_F(GenMnt, ABlankKeyStepsThroughTheRecordsToTheEnd)
{
    // Each F9 on the blank key reads the next record and F1 returns to the key: K1, then K2, then
    // the end of the file.
    ASSERT_NO_FATAL_FAILURE(run("2", "F9,F1,F9,F1,F9,F1"));
    EXPECT_TRUE(logged("FIELD main.description=first"));
    EXPECT_TRUE(logged("FIELD main.description=second"));
    EXPECT_TRUE(logged("POPUP end_of_file"));
}

// F4 and F9 in the browse: the fields come from the chosen record, the key stays.
TEST_F(GenMnt, CopyTakesTheChosenRecordsFieldsAndKeepsTheKey)
{
    // UP moves the browse from K2 to K1, the next F9 chooses it and the one after writes K2 with
    // K1's description.
    ASSERT_NO_FATAL_FAILURE(run("1", "=K2,F9,F4,UP,F9,F9,F1"));
    EXPECT_TRUE(logged("BROWSE"));
    EXPECT_EQ(description("K2"), "first");
    EXPECT_EQ(description("K1"), "first");
}

// A reserved key is on file while its record is entered, and goes again
// when the operator leaves it.
TEST_F(GenMnt, AReservedKeyIsHeldDuringEntryAndDroppedOnLeaving)
{
    // Static, so that the callback can reach it without a capture; cleared because the value
    // outlives the test body.
    static std::string seen;
    seen.clear();
    // The first script writes K7; the second leaves K8 with F1 before it is written.
    for (const char *keys : {"=K7,F9,F9,F1", "=K8,F9,F1,F1"}) {
        GenMntInit(&ctx_, nullptr, "rb_inv_history", "V1", "1");
        ctx_.reserve = 1;
        ctx_.record_check = [](char *, void *, char *) {
            seen = description("K7");
            return 0;
        };
        ASSERT_NO_FATAL_FAILURE(run_set_up(keys));
    }
    EXPECT_EQ(seen, "");   // on file, blank, before its entry was written
    EXPECT_EQ(description("K7"), "05/06/26");
    EXPECT_EQ(description("K8"), "<missing>");
}

TEST_F(GenMnt, TheKeyBrowseTakesTheChosenKey)
{
    // F9 in the browse both takes K2 and opens its record, so one F1 leaves the record and the
    // other ends the run.
    ASSERT_NO_FATAL_FAILURE(run("2", "F2,DOWN,F9,F1,F1"));
    EXPECT_TRUE(logged("FIELD main.description=second"));
}

TEST_F(GenMnt, SetUpRefusesKeysTheScreensUseThemselves)
{
    // Key 6 is refused on the key screen only while numbering is on; 9 is refused there without
    // it, and 5 and 10 are refused on the record screen.
    struct Case {
        int key_extra, record_extra, numbering;
        const char *popup;   // null: accepted
    } cases[] = {{9, 0, 0, "POPUP bad_kefkey"}, {6, 0, 1, "POPUP bad_kefkey"}, {6, 0, 0, nullptr},
                 {0, 5, 0, "POPUP bad_defkey"}, {0, 10, 0, "POPUP bad_defkey"}, {0, 7, 0, nullptr}};
    for (const Case &c : cases) {
        // A popup left from the case before would fail the accepted cases, which expect none.
        scr_log_clear();
        GenMntInit(&ctx_, nullptr, "rb_inv_history", "V1", "1");
        ctx_.numbering = c.numbering;
        ctx_.key_extra_key = c.key_extra;
        ctx_.key_extra = c.key_extra ? GenMntKeyExtraFn([](int, char *, void *) { return 0; }) : nullptr;
        ctx_.record_extra_key = c.record_extra;
        ctx_.record_extra = c.record_extra ? GenMntRecordExtraFn([](char *, void *, int) { return 0; }) : nullptr;
        GenMntOpenScreen(&ctx_);
        const std::string what = std::to_string(c.key_extra) + "/" + std::to_string(c.record_extra);
        EXPECT_EQ(GenMntDescribeTable(&ctx_), c.popup ? 0 : 1) << what;
        if (c.popup) {
            EXPECT_TRUE(logged(c.popup)) << what;
        }
        else EXPECT_FALSE(logged("POPUP")) << what;
        GenMntClose(&ctx_);
    }
}

}  // namespace
