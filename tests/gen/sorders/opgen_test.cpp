// Sales-order helpers: the document currency, empty lines, converted line
// prices, the value of an order's lines, purchasing users' restrictions,
// credit-check questions, settings and kept values, and the detail
// extension's delete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "acting_user.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filex.h"
#include "korel.h"
#include "opgen.h"
#include "po_rows.h"
#include "row_holder.h"
#include "sales_order_rows.h"
#include "sorders.h"
#include "syskeys_fake.h"
#include "sorecs.h"
#include "xstructs.h"

namespace {

using testco::set_key;

// Exercises the sales-order helpers on stored rows and settings: a case sets keys and rows, calls
// a helper, then checks its answer, its output fields, the stored rows or the screen log. The
// fixtures stack: the base case acts as the user buyer, and others add currency rates or the
// switch for purchasing users. Some answers are kept between calls, so a case that changes a key
// in mid-run may have to call ResetPredicateCells or ResetRunState first. Scripted keys are pushed
// before the call that asks the question.
class OrderHelpers : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here. Otherwise the rest would run on a company that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::act_as("buyer");
    }
    void TearDown() override
    {
        // The environment and the application context outlive a test object. Both are cleared here
        // so that the next case does not start with this one's user or program name.
        unsetenv("ORDFEED_USER");
        setapp("", "", 0);
        BackendCompany::TearDown();
    }
};

// ---- document currency ----

class DocCurrency : public OrderHelpers {
protected:
    OpCurrencyContext context{};
    void SetUp() override
    {
        OrderHelpers::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(testco::kPoundEuroMaster);
        for (auto [k, v] : {std::pair{"PLYEAR", "24"}, {"PLCURRTYPE", "01"}, {"BASECURR", "GBP"}, {"PLPERIOD", "03"}})
            set_key(k, v);
        // Three differs from the two decimals of GBP, so a 3 in the results can only come from
        // this default.
        context.default_decimals = 3;
    }
};

// One context serves both calls, so the blank currency must also replace the decimals and format
// that GBP left behind.
TEST_P(DocCurrency, CurrencyWithARateSetsItsDecimals)
{
    OpSetDocCurrency(&context, "GBP");
    EXPECT_STREQ(context.currency, "GBP");
    // The unary plus promotes the field to int, so a failure prints it as a number even if the
    // field is a character type.
    EXPECT_EQ(+context.decimals, 2);
    EXPECT_STREQ(context.display_format, "%20.2f");
    EXPECT_STREQ(context.entry_format, "N20.2");
    OpSetDocCurrency(&context, "   ");   // blank: the default decimals
    EXPECT_EQ(+context.decimals, 3);
    EXPECT_STREQ(context.display_format, "%20.3f");
}

// FORBIDDEN does not stop an enquiry: the message goes to the screen log, the currency is emptied
// and the decimals fall back to the default 3. The same key ends the run in invoice entry, so the
// program name given to setapp decides the outcome.
TEST_P(DocCurrency, MissingRateOutsideEntryIsShownAndBlanked)
{
    set_key("OPWARNCURR", "FORBIDDEN");
    setapp("op", "order_enquiry", 0);
    OpSetDocCurrency(&context, "JPY");
    // scr_log_find gives a position, or -1 when the text is not there, so 0 or more means the
    // message was shown.
    EXPECT_GE(scr_log_find("rate", 0), 0);
    EXPECT_STREQ(context.currency, "");
    EXPECT_EQ(+context.decimals, 3);
}

TEST_P(DocCurrency, MissingRateInInvoiceEntryEndsTheRun)
{
    set_key("OPWARNCURR", "FORBIDDEN");
    setapp("op", "invoice_entry", 0);
    // The call runs in a child process, so exit code 3 ends only the child. The parent goes on
    // with its context untouched, and the empty pattern accepts whatever error output there is.
    EXPECT_EXIT(OpSetDocCurrency(&context, "JPY"), ::testing::ExitedWithCode(3), "");
    set_key("OPWARNCURR", "WARN");   // allowed there: shown only
    OpSetDocCurrency(&context, "JPY");
    EXPECT_STREQ(context.currency, "");
}

// TEST_P only registers a pattern. Each fixture class needs its own line like this one, as a
// derived fixture is a suite of its own and does not run with its base.
ORDFEED_ON_BOTH_BACKENDS(DocCurrency);

// ---- order lines ----

TEST_P(OrderHelpers, ConvertedPrices)
{
    OpdetRec line = sorows::order_line("SO1", 1, 'P', "W1", 1);
    line.net_price = 10.123456;
    line.list_price = 12.5;
    line.discount = 3.3333;
    line.cost_value = 7.77777;
    // A factor of 1 skips the rounding as well as the conversion: 10.123456 stays whole although
    // two decimals are asked for.
    line.unit_factor = 1;   // copies, unrounded
    OpLineConvertPrices(&line, 2);
    EXPECT_DOUBLE_EQ(line.price_multiplier, 10.123456);
    EXPECT_DOUBLE_EQ(line.list_price_lu, 12.5);
    EXPECT_DOUBLE_EQ(line.discount_lu, 3.3333);
    EXPECT_DOUBLE_EQ(line.conv_amount_d, 7.77777);

    // With factor 4 and '*', 10.123456 becomes 40.493824 and rounds to 40.49, 12.5 becomes 50, and
    // 7.77777 becomes 31.11108 and rounds to 31.11.
    line.unit_factor = 4;
    line.unit_operator[0] = '*';
    OpLineConvertPrices(&line, 2);
    EXPECT_DOUBLE_EQ(line.price_multiplier, 40.49);
    EXPECT_DOUBLE_EQ(line.list_price_lu, 50);
    EXPECT_DOUBLE_EQ(line.conv_amount_d, 31.11);
    EXPECT_DOUBLE_EQ(line.discount_lu, 3.3333);   // no flag: copied
    // A filled disc_kind makes the discount convert like a price: 3.3333 x 4 = 13.3332, rounded to
    // 13.33. With the flag empty it was copied as it stood.
    line.disc_kind[0] = 'X';
    OpLineConvertPrices(&line, 2);
    EXPECT_DOUBLE_EQ(line.discount_lu, 13.33);
    // Division gives 12.5 / 4 = 3.125, and the half rounds up to 3.13.
    line.unit_operator[0] = '/';
    OpLineConvertPrices(&line, 2);
    EXPECT_DOUBLE_EQ(line.list_price_lu, 3.13);
}

// Only the P and S lines without the B mark count, so SO1 is worth 100 + 20 = 120. The lines to be
// left out carry 999, so that counting one by mistake shows plainly in the sum.
TEST_P(OrderHelpers, ValueOfAnOrdersLines)
{
    auto line = [](const char *order, int n, char type, double value, char mark = ' ') {
        OpdetRec r = sorows::order_line(order, n, type, "W1", 1);
        r.net_value = value;
        r.b2b_flag[0] = mark;
        sorows::put_line(r);
    };
    line("SO1", 1, 'P', 100);
    line("SO1", 2, 'S', 20);
    line("SO1", 3, 'C', 999);
    line("SO1", 4, 'b', 999);        // bundle component
    line("SO1", 5, 'P', 999, 'B');   // not counted
    line("SO2", 1, 'C', 5);
    line("O'NEIL", 1, 'P', 7);
    // Starting at -1 shows that the helper writes a 0 itself when an order has no countable lines,
    // or no lines at all.
    double value = -1;
    OpBundleValue("SO1", -1, &value);
    EXPECT_DOUBLE_EQ(value, 120);
    OpBundleValue("SO2", -1, &value);   // only comments
    EXPECT_DOUBLE_EQ(value, 0);
    OpBundleValue("NONE", -1, &value);
    EXPECT_DOUBLE_EQ(value, 0);
    OpBundleValue("O'NEIL", -1, &value);   // a quote is a parameter's text
    EXPECT_DOUBLE_EQ(value, 7);
    OpBundleValue("SO1", -1, &value);      // the kept statement again
    EXPECT_DOUBLE_EQ(value, 120);
}

TEST_P(OrderHelpers, ZeroStockLinesAreErased)
{
    const OpdetRec lines[] = {
        sorows::order_line("SO1", 1, 'P', "W1", 0), sorows::order_line("SO1", 2, 'P', "W1", 5),
        sorows::order_line("SO1", 3, 'C', "W1", 0), sorows::order_line("SO1", 4, 'P', "W1", 0),
        sorows::order_line("SO2", 1, 'P', "W1", 0),
    };
    for (const OpdetRec &l : lines) sorows::put_line(l);
    EXPECT_EQ(OpDeleteZeroLines("SO1"), 2);
    const bool kept[] = {false, true, true, false, true};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sorows::line_exists(lines[i]), kept[i]) << i;
    // Nothing left to erase gives 0, which a caller can tell from the -1 of a failed run.
    EXPECT_EQ(OpDeleteZeroLines("SO1"), 0);
}

TEST_P(OrderHelpers, ZeroLinesAllOrNothing)
{
    // Another user holds the second line: the first one, erased already,
    // comes back with it, and no line of the order is lost.
    const OpdetRec lines[] = {sorows::order_line("SO1", 1, 'P', "W1", 0), sorows::order_line("SO1", 2, 'P', "W1", 0)};
    for (const OpdetRec &l : lines) sorows::put_line(l);
    testco::RowHolder holder;
    // The hold has to succeed, or the delete would meet no lock and the -1 expected below would
    // prove nothing.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_OPDET), sorows::line_key(lines[1]), sizeof(OpdetRec)));
    EXPECT_EQ(OpDeleteZeroLines("SO1"), -1);
    holder.release();
    FileCloseAllSlots();
    for (const OpdetRec &l : lines) EXPECT_TRUE(sorows::line_exists(l)) << sorows::line_key(l);
    EXPECT_EQ(OpDeleteZeroLines("SO1"), 2);   // free again: both go
}

// Lines written with their extension columns: the return reason says which.
void put_line_x(const OpdetRec &line, const char *reason)
{
    // Zeroing the extension first gives the columns that are not set here known contents instead
    // of whatever was on the stack.
    OpdetX x;
    std::memset(&x, 0, sizeof x);
    fieldtext::copy(x.return_reason, reason);
    // The selection is made again right before each direct extended read, write or rewrite in
    // these tests. Keep the two calls together when adding another.
    SelectExtensions(TABLE_OPDET, -1);
    ASSERT_TRUE(FileWriteX(TABLE_OPDET, 2, -1, &line, &x, 0, sizeof line, sizeof x));
}

// Returns the lines in the order they were met, as text such as "1:R1 2:R2 ". Putting the return
// reason beside the number shows that each line came with its own extension columns.
std::string walk(int line_handle, int order_handle, const char *order)
{
    std::string seen;
    // The 1 asks for the start of the order. The helper sets it to 0 on the first line, and the
    // same variable must go into the following calls or the walk would start over.
    int first = 1;
    OpdetRec line;
    OpdetX x;
    OpdetlRec fiscal;
    while (OpNextOrderLine(line_handle, order_handle, order, &line, &x, &fiscal, &first)) {
        EXPECT_EQ(first, 0);
        // The line number is four characters with no terminator, so it is cut out by length before
        // atoi reads it.
        seen += std::to_string(std::atoi(std::string(line.line_no, 4).c_str())) + ":" + fieldtext::trimmed(x.return_reason) + " ";
    }
    return seen;
}

// The line of SO2 follows those of SO1 in key order, so the walk has to notice the change of order
// and stop. SO1's comment line with quantity 0 is still returned.
TEST_P(OrderHelpers, LinesOfAnOrderInTurn)
{
    put_line_x(sorows::order_line("SO1", 1, 'P', "W1", 1), "R1");
    put_line_x(sorows::order_line("SO1", 2, 'C', "W1", 0), "R2");
    put_line_x(sorows::order_line("SO1", 3, 'P', "W1", 1), "R3");
    put_line_x(sorows::order_line("SO2", 1, 'P', "W1", 1), "X");
    const int lines = FileHandle(TABLE_OPDET, 1);
    ASSERT_GE(lines, 0);
    // An order handle of -1 means there is no line-order table, and the lines come in key order.
    EXPECT_EQ(walk(lines, -1, "SO1"), "1:R1 2:R2 3:R3 ");
    // SO0 sorts just before SO1, so a search from its key would land on a line of SO1. That line
    // must not be returned.
    EXPECT_EQ(walk(lines, -1, "SO0"), "");

    // A line-order table: the line key, then the order and a sequence (index 2).
    const std::string path = std::string(Get_wdname()) + "/lineorder.t";
    ASSERT_GE(dbi_create(path.c_str(), 0, 56, -1, 0, 0, 14, 14, 14, 0, 0), 0);
    const int order = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(order, 0);
    for (auto [line, seq] : {std::pair{3, 1}, {1, 2}, {2, 3}}) {
        char row[56] = {};
        // The row starts with the 14-character line key, its number right-aligned, then repeats
        // the order with a zero-filled sequence. Zero filling makes text order agree with number
        // order. The first row reads "SO1", ten blanks, "3", "SO1", seven blanks, "0001".
        std::snprintf(row, sizeof row, "%-10.10s%4d%-10.10s%04d", "SO1", line, "SO1", seq);
        ASSERT_GE(dbi_write(order, row, sizeof row, 0), 0);
    }
    EXPECT_EQ(walk(lines, order, "SO1"), "1:R1 2:R2 3:R3 ");   // without DA0514: the line table's order
    porows::Switches switches{{TABLE_OPDET}};
    switches.install({"DA0514"});
    EXPECT_EQ(walk(FileHandle(TABLE_OPDET, 1), order, "SO1"), "3:R3 1:R1 2:R2 ");
    dbi_close(order, 0);
}

TEST_P(OrderHelpers, PriceReferenceOfALine)
{
    OpdetprRec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.line_key, "SO1          1");
    fieldtext::copy(r.price_ref, "CONTRACT 7");
    testco::put_row(testco::table_path(TABLE_OPDETPR), &r, sizeof r, r.line_key);
    // The row is stored already, so the empty answer comes from the settings and not from a
    // missing reference.
    EXPECT_STREQ(OpDetPriceRef("SO1          1"), "");   // references not in use
    set_key("PR_INSTAL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA0558"});
    // The call above may have left kept answers from before the keys changed. They are dropped so
    // that the next call sees the new settings.
    ResetPredicateCells();
    // A planted error code shows that the helper replaces it: if the code were left alone, the
    // check below would still find -4.
    Seterrcode(-4);
    EXPECT_STREQ(OpDetPriceRef("SO1          1"), "CONTRACT 7");
    EXPECT_GE(*Geterrcode(), 0);   // the close's outcome
    EXPECT_STREQ(OpDetPriceRef("SO1          2"), "");
    // Drops the answers kept under these settings before the next case runs in the same process.
    ResetPredicateCells();
}

// ---- the detail extension ----

void detail_ext(const char *order, const char *line)
{
    SosdetxRec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::pad(r.order_number, order);
    fieldtext::pad(r.line_no, line);
    // The key is the order padded to ten and the line left-aligned in four, unlike the
    // right-aligned number in an order line's key. detail_ext_exists must build it the same way to
    // find the row.
    testco::put_row(testco::table_path(TABLE_SOSDETX), &r, sizeof r,
                    fieldtext::printed("%-10.10s%-4.4s", order, line).c_str());
}

bool detail_ext_exists(const char *order, const char *line)
{
    return testco::row_exists(testco::table_path(TABLE_SOSDETX), fieldtext::printed("%-10.10s%-4.4s", order, line).c_str());
}

// The helper answers 1 when it deletes rows, when none match and when the module is switched off.
// The answer therefore says nothing about what was deleted, and the rows themselves have to be
// looked up.
TEST_P(OrderHelpers, DetailExtensionRowsOfOneOrder)
{
    set_key("SO_INSTAL", "YES");
    const char *orders[] = {"SO1", "O'BRIEN", "X"};
    for (const char *o : orders) {
        detail_ext(o, "1");
        detail_ext(o, "2");
    }
    EXPECT_EQ(SoDeleteOrderDetailExt("O'BRIEN"), 1);
    EXPECT_FALSE(detail_ext_exists("O'BRIEN", "1"));
    EXPECT_FALSE(detail_ext_exists("O'BRIEN", "2"));
    EXPECT_TRUE(detail_ext_exists("SO1", "1"));
    // A value built to widen the condition deletes nothing.
    EXPECT_EQ(SoDeleteOrderDetailExt("X' or 'a'<>'"), 1);
    EXPECT_TRUE(detail_ext_exists("X", "1"));
    EXPECT_TRUE(detail_ext_exists("SO1", "2"));
    EXPECT_EQ(SoDeleteOrderDetailExt("SO1"), 1);
    EXPECT_FALSE(detail_ext_exists("SO1", "1"));
    EXPECT_TRUE(detail_ext_exists("X", "2"));

    set_key("SO_INSTAL", "NO");   // not installed: nothing is touched
    EXPECT_EQ(SoDeleteOrderDetailExt("X"), 1);
    EXPECT_TRUE(detail_ext_exists("X", "1"));
}

// ---- purchasing users ----

class PurchasingUser : public OrderHelpers {
protected:
    porows::Switches switches_{{TABLE_POUSER}};
    void SetUp() override
    {
        OrderHelpers::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        switches_.install({"DA0432"});
    }
    // Gives buyer a row with the two check flags, whether or not one exists, so a test can call it
    // repeatedly. The first call in a case takes the write branch and a later one the rewrite
    // branch.
    void restrict(const char *location_check, const char *group_check)
    {
        PouserRec u;
        PouserX x;
        std::memset(&u, 0, sizeof u);
        std::memset(&x, 0, sizeof x);
        fieldtext::copy(u.user_code, "buyer");
        fieldtext::copy(x.location_check, location_check);
        fieldtext::copy(x.prod_grp_check, group_check);
        SelectExtensions(TABLE_POUSER, -1);
        char key[FILE_KEY_LEN + 1];
        PouserRecKey1(key, "buyer");
        PouserRec old;
        PouserX old_x;
        if (FileReadX(TABLE_POUSER, 2, -1, 'D', 1, key, 1, &old, &old_x, 0, sizeof old, sizeof old_x)) {
            SelectExtensions(TABLE_POUSER, -1);
            ASSERT_TRUE(FileRewriteX(TABLE_POUSER, 2, -1, &u, &x, nullptr, sizeof u, sizeof x));
        } else {
            SelectExtensions(TABLE_POUSER, -1);
            ASSERT_TRUE(FileWriteX(TABLE_POUSER, 2, -1, &u, &x, 0, sizeof u, sizeof x));
        }
        // Closes the slots this set-up opened, so that the helper under test does not start from
        // one of them.
        FileCloseAllSlots();
    }
    // Stores one value that buyer may use. Rec must begin with the user in 8 characters and the
    // value in 10, because those 18 bytes are copied over its front without a terminator and also
    // serve as the row's key.
    template <class Rec>
    static void allowed(int table, const char *value)
    {
        Rec r;
        std::memset(&r, 0, sizeof r);
        const std::string key = fieldtext::printed("%-8.8s%-10.10s", "buyer", value);
        std::memcpy(&r, key.c_str(), 18);
        testco::put_row(testco::table_path(table), &r, sizeof r, key.c_str());
    }
};

// The two helpers say yes differently: the location one answers -1 and the groups one 1, while 0
// means refused in both. A user without a row, or with the flag at n, is not restricted.
TEST_P(PurchasingUser, LocationsAndGroups)
{
    EXPECT_EQ(PoUserLocationAllows("LONDON"), -1);   // no user row
    EXPECT_EQ(PoUserGroupsAllow("G1", "", ""), 1);
    restrict("n", "n");
    EXPECT_EQ(PoUserLocationAllows("LONDON"), -1);   // not restricted
    EXPECT_EQ(PoUserGroupsAllow("G1", "", ""), 1);
    restrict("y", "y");
    allowed<PouserlocRec>(TABLE_POUSERLOC, "LEEDS");
    allowed<PouserpgRec>(TABLE_POUSERPG, "G2");
    // One permitted group among the three is enough, in whichever place it stands, and blank ones
    // are passed over. Three blanks leave nothing to refuse, so the answer is 1.
    struct Case {
        const char *g1, *g2, *g3;
        int answer;
    } const groups[] = {{"", "", "", 1}, {"G1", "", "", 0}, {"G1", "G9", "G2", 1}, {"", "G2", "", 1}};
    for (const Case &c : groups) EXPECT_EQ(PoUserGroupsAllow(c.g1, c.g2, c.g3), c.answer) << c.g1 << c.g2 << c.g3;
    EXPECT_EQ(PoUserLocationAllows("LEEDS"), -1);
    EXPECT_EQ(PoUserLocationAllows("LONDON"), 0);
    testco::act_as("other");
    EXPECT_EQ(PoUserGroupsAllow("G1", "", ""), 1);   // another user has no row
}

ORDFEED_ON_BOTH_BACKENDS(PurchasingUser);

// ---- settings, questions and kept values ----

TEST_P(OrderHelpers, ItemVolume)
{
    StockRec item = sorows::stock_item("W1", "BOX");
    item.measure_1 = 2;
    item.measure_2 = 3;
    item.measure_3 = 0.5;
    // 2 x 3 x 0.5 = 3. The record handed in is enough by itself: no stock row has been written yet
    // and the keys are blank.
    EXPECT_DOUBLE_EQ(StItemVolume(&item, -1, "", ""), 3);
    sorows::put_stock(item);
    EXPECT_DOUBLE_EQ(StItemVolume(nullptr, -1, "W1", "BOX"), 3);
    EXPECT_DOUBLE_EQ(StItemVolume(nullptr, -1, "W1", "NONE"), 0);
}

// With OPPARTREL at NO only the answer counts, y or n. With YES the selection decides: 1 wants the
// check even after an n, 2 wants it with status 3 but not with 4, 3 is valid without a check, and
// 4 is invalid.
TEST_P(OrderHelpers, CreditCheckQuestions)
{
    struct Case {
        const char *partial;
        char answer, selection, status;
        int wanted, valid;
    } const cases[] = {
        {"NO", 'y', ' ', ' ', 1, 1},  {"NO", 'n', '1', ' ', 0, 1},  {"NO", 'x', '1', ' ', 0, 0},
        {"YES", 'n', '1', ' ', 1, 1}, {"YES", 'y', '2', '3', 1, 1}, {"YES", 'y', '2', '4', 0, 1},
        {"YES", 'y', '3', ' ', 0, 1}, {"YES", 'y', '4', ' ', 0, 0},
    };
    set_key("OP_INSTAL", "YES");
    for (const Case &c : cases) {
        set_key("OPPARTREL", c.partial);
        ResetPredicateCells();
        // Without clearing, the message of an earlier invalid case would still be found and a
        // valid one would seem to have shown it.
        scr_log_clear();
        EXPECT_EQ(OpCreditCheckWanted(c.answer, c.selection, c.status), c.wanted) << c.partial << c.answer << c.selection;
        EXPECT_EQ(OpCreditCheckAnswerValid(c.answer, c.selection), c.valid) << c.partial << c.answer << c.selection;
        const bool shown = scr_log_find("credit", 0) >= 0 || scr_log_find("1, 2 or 3", 0) >= 0;
        EXPECT_EQ(shown, c.valid == 0) << c.partial << c.answer << c.selection;
    }
}

TEST_P(OrderHelpers, StampedUser)
{
    OpheadX x;
    // Filling the record with z makes untouched fields stand out, so the empty ones below must
    // have been cleared by the stamp.
    std::memset(&x, 'z', sizeof x);
    OpStampUser(&x);
    // Compared by length, because a string comparison would stop at the first zero byte and miss
    // anything left behind it.
    EXPECT_EQ(std::string(x.hold_reason, 8), std::string(8, '\0'));
    EXPECT_EQ(fieldtext::trimmed(x.carriage_crn), "");
    EXPECT_STREQ(x.entered_by, "buyer");
}

TEST_P(OrderHelpers, StockTransferModeAskedOnceARun)
{
    set_key("AI_INSTAL", "YES");
    set_key("STCOSTTYPE", "STANDARD");
    set_key("ATSTKTRAN", "ASK");
    char text[32] = "";
    EXPECT_EQ(OpAiStockTransferMode(text), 1);
    EXPECT_STREQ(text, "ASK");
    set_key("ATSTKTRAN", "NO");
    EXPECT_EQ(OpAiStockTransferMode(nullptr), 1);   // kept for the run
    ResetRunState();
    EXPECT_EQ(OpAiStockTransferMode(text), 0);
    EXPECT_STREQ(text, "NO");
    // The switch is at YES here, so the 0 that follows comes from the AVERAGE cost type and not
    // from a refusal in ATSTKTRAN.
    set_key("ATSTKTRAN", "YES");
    set_key("STCOSTTYPE", "AVERAGE");
    ResetRunState();
    EXPECT_EQ(OpAiStockTransferMode(nullptr), 0);
}

TEST_P(OrderHelpers, KeptTexts)
{
    char text[41] = "LAYER1";
    OpAllocLayerFilter(OP_KEEP_SET, text);
    char out[41] = "x";
    OpAllocLayerFilter(OP_KEEP_GET, out);
    EXPECT_STREQ(out, "LAYER1");
    OpAllocLayerFilter(OP_KEEP_CLEAR, nullptr);
    // out still holds LAYER1 from the read before, so the empty result shows that a read after a
    // clear writes an empty text.
    OpAllocLayerFilter(OP_KEEP_GET, out);
    EXPECT_STREQ(out, "");

    int number = 7;
    char a[] = "a text longer than twenty-three characters", b[] = "B";
    // Mode 2 keeps the values and mode 1 gives them back. The first text is cut to 23 characters,
    // "a text longer than twen", which with its terminator fills the 24-byte buffer.
    OpKeepPickContext(2, &number, a, b);
    int n = 0;
    char a_out[24] = "", b_out[24] = "";
    OpKeepPickContext(1, &n, a_out, b_out);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(std::string(a_out), std::string(a, 23));
    EXPECT_STREQ(b_out, "B");
}

TEST_P(OrderHelpers, FolioAccount)
{
    OpheadRec h;
    std::memset(&h, 0, sizeof h);
    fieldtext::copy(h.account, "CUST1");
    fieldtext::copy(h.doc_account_s, "SACC");
    fieldtext::copy(h.doc_account_i, "");
    fieldtext::copy(h.doc_account_g, "GACC");
    struct Case {
        const char *folio;
        char type;
        const char *account;
    } const cases[] = {{"NO", 'S', "CUST1"}, {"YES", 'S', "SACC"}, {"YES", 'I', "CUST1"},
                       {"YES", 'G', "GACC"}, {"YES", ' ', "CUST1"}, {"YES", 'X', "CUST1"}};
    for (const Case &c : cases) {
        set_key("OPFOLIOPNT", c.folio);
        char account[9] = "";
        OpFolioAccount(account, c.type, &h);
        EXPECT_STREQ(account, c.account) << c.folio << c.type;
    }
}

TEST_P(OrderHelpers, DespatchMovementDate)
{
    char date[9] = "";
    set_key("OPSTDELDAT", "");
    OpDespatchMovementDate(date, "01/02/24");   // no question
    EXPECT_STREQ(date, "01/02/24");
    EXPECT_EQ(scr_log_find("movement_date", 0), -1);

    set_key("OPSTDELDAT", "DELDATE");
    // F9 alone accepts the date on offer. It is today's and not the one passed in, so the argument
    // matters only when no question is asked.
    scr_script_push("F9");
    OpDespatchMovementDate(date, "01/02/24");   // today, accepted as shown
    gettime();
    EXPECT_STREQ(date, Getsysdate());

    set_key("OPSTDELDAT", "ASK");
    scr_script_push("=15/03/24,RETURN,F9");
    OpDespatchMovementDate(date, "01/02/24");
    EXPECT_STREQ(date, "15/03/24");
    EXPECT_GE(scr_log_find("Movement date", 0), 0);
}

// RETURN alone does not accept the date, so the question comes again until F9. An empty script
// afterwards shows that all the keys were needed.
TEST_P(OrderHelpers, MovementDateAskedUntilAccepted)
{
    char date[9] = "01/01/24";
    scr_script_push("RETURN,=02/02/24,F9");
    OpAskMovementDate(date);
    EXPECT_STREQ(date, "02/02/24");
    EXPECT_STREQ(Getc_appid(), "");   // the caller's context back
    EXPECT_EQ(scr_script_left(), 0);
    scr_script_push("=03/03/24,RETURN");   // keys used up without F9: no endless question
    OpAskMovementDate(date);
    EXPECT_STREQ(date, "03/03/24");
}

ORDFEED_ON_BOTH_BACKENDS(OrderHelpers);

} // namespace
