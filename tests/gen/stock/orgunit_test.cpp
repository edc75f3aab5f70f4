// The organisational-unit interface: the numbering of its rows (also with two
// writers at once), the warehouse and bin filter, the trigger rule of each
// table and the rows it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "korel.h"
#include "orgunit.h"
#include "strecs.h"
#include "table_rows.h"
#include "tables.h"

namespace {

using testco::set_key;

// Fills a fixed-width record field: the rest is zeroed, and a longer text is cut at N bytes. A
// text of N bytes or more leaves no terminator, so such a field must be read back through text()
// below, not as a C string.
template <size_t N>
void put(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

// Stops at the first zero byte or at the field's end, so a field filled to its last byte is read
// without running past it. Trailing blanks are kept, which is why some expected texts below end in
// blanks.
template <size_t N>
std::string text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Clears the whole record, so a field a test does not set is zero or empty on both sides of a
// before-and-after comparison. Rec must be a plain record that memset may overwrite.
template <class Rec>
Rec zeroed()
{
    Rec r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// A stock layer as handed to OuChangeLog. The quantity goes into total_quantity only, and the
// serial number is longer than the twenty characters a recorded row keeps, so the cut shows in the
// tests.
StqueRec layer(const char *warehouse, const char *product, const char *bin, double quantity)
{
    StqueRec r = zeroed<StqueRec>();
    put(r.warehouse, warehouse);
    put(r.product, product);
    put(r.sequence_number, "000001");
    put(r.bin, bin);
    put(r.serial_number, "LAYER-CODE-0123456789X");
    r.total_quantity = quantity;
    return r;
}

// Collects the numbers in the order stored_rows returns the rows, without sorting, so a comparison
// also checks that order. Row must have a sequence_no field.
template <class Row>
std::vector<std::string> sequences(int table)
{
    std::vector<std::string> out;
    for (const Row &r : testco::stored_rows<Row>(table)) out.push_back(text(r.sequence_no));
    return out;
}

// Warehouse 01 is in the interface with any bin, warehouse 02 through bin B7 only.
const char *kWarehouses = R"(
[oupwhb.m]
warehouse,bin_code
01,
02,B7
)";

// Gives each test a company with the two warehouses above in the interface and recording switched
// on. Warehouse 03 is left out on purpose: the tests use it for changes that must not be recorded.
class OrgUnit : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before rows are seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kWarehouses));
        // Recording is turned on explicitly, so no test depends on the state the switch was left
        // in.
        OuLogSwitch(-1, 0);
    }
};

TEST_P(OrgUnit, NumbersStartAtZeroAndFollowTheLastRow)
{
    // Asking for a number does not use it up: no row is written here, so the first row recorded
    // below still gets 0000000000. Each request is followed by FileUnlock on the same table.
    EXPECT_STREQ(OuNextSequence(TABLE_OUPSTE, sizeof(OupsteRec)), "0000000000");
    FileUnlock(TABLE_OUPSTE, 2);
    const StqueRec taken = layer("01", "P1", "", -3);
    OuChangeLog(TABLE_OUPSTE, &taken, nullptr, 0);
    OuChangeLog(TABLE_OUPSTE, &taken, nullptr, 1);
    EXPECT_EQ(sequences<OupsteRec>(TABLE_OUPSTE), (std::vector<std::string>{"0000000000", "0000000001"}));
    EXPECT_STREQ(OuNextSequence(TABLE_OUPSTE, sizeof(OupsteRec)), "0000000002");
    FileUnlock(TABLE_OUPSTE, 2);

    // The count wraps after the largest 32-bit number.
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows("[ouprma.m]\nsequence_no,action\n2147483647,C\n"));
    // 2147483647 plus one would still fit in ten digits, but the count goes back to zero. A
    // different table is used, so the rows recorded above play no part.
    EXPECT_STREQ(OuNextSequence(TABLE_OUPRMA, sizeof(OuprmaRec)), "0000000000");
    FileUnlock(TABLE_OUPRMA, 2);
}

TEST_P(OrgUnit, WarehouseAndBinFilter)
{
    // An empty bin asks about the warehouse alone, so 02 passes without one although its row names
    // B7. Blanks after the bin code are ignored, as "B7   " shows, and a warehouse without a row
    // is refused.
    const struct {
        const char *warehouse, *bin;
        int allowed;
    } cases[] = {
        {"01", "", -1}, {"01", "A1", 0},   // a blank code: the warehouse, but no bin of it
        {"02", "", -1}, {"02", "B7", -1}, {"02", "B7   ", -1}, {"02", "B8", 0}, {"02", "A1", 0},
        {"03", "", 0},  {"00", "", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OuWarehouseAllowed(c.warehouse, c.bin), c.allowed) << c.warehouse << "/" << c.bin;
}

TEST_P(OrgUnit, StockTakenOutOfWarehousesInTheInterfaceIsRecorded)
{
    // The sign does not matter, since both -3 and 2.5 are recorded. The last case is less than
    // half of 1e-9, so it rounds to nothing although it is not exactly zero.
    const struct {
        StqueRec layer;
        bool recorded;
    } cases[] = {
        {layer("01", "P1", "", -3), true},
        {layer("02", "P1", "B7", 2.5), true},
        {layer("02", "P1", "B8", 2.5), false},
        {layer("03", "P1", "", 1), false},
        {layer("01", "P1", "", 4e-10), false},   // zero at 9 decimals
    };
    // A running count: each case must add exactly one row or none, so a wrong case is caught where
    // it happens and not only in the final total.
    size_t expected = 0;
    for (const auto &c : cases) {
        OuChangeLog(TABLE_OUPSTE, &c.layer, nullptr, 0);
        expected += c.recorded;
        EXPECT_EQ(testco::stored_rows<OupsteRec>(TABLE_OUPSTE).size(), expected) << text(c.layer.warehouse);
    }
    const auto rows = testco::stored_rows<OupsteRec>(TABLE_OUPSTE);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0].action), "C");
    EXPECT_EQ(text(rows[0].stock_key), "01P1");
    EXPECT_EQ(text(rows[0].warehouse), "01");
    // EXPECT_EQ takes its arguments by reference; the unary plus passes a copy of the value
    // instead of binding to the field inside the record.
    EXPECT_EQ(+rows[0].quantity, -3);
    EXPECT_EQ(text(rows[0].layer_code), "LAYER-CODE-012345678");   // twenty characters
    EXPECT_EQ(text(rows[1].bin), "B7");
    EXPECT_EQ(+rows[1].quantity, 2.5);
}

TEST_P(OrgUnit, SuspendedRecordingWritesNothingAndTheStatusWordStays)
{
    const StqueRec taken = layer("01", "P1", "", -1);
    // A first argument of -1 sets the switch and returns the new setting: -1 suspends recording, 0
    // resumes it.
    EXPECT_EQ(OuLogSwitch(-1, -1), -1);
    EXPECT_EQ(OuLogSwitch(0, 0), -1);   // only asked
    OuChangeLog(TABLE_OUPSTE, &taken, nullptr, 0);
    EXPECT_TRUE(testco::stored_rows<OupsteRec>(TABLE_OUPSTE).empty());
    // The 0 returned here marks the refused value and is not the current setting; the next line
    // asks and still gets -1.
    EXPECT_EQ(OuLogSwitch(-1, 7), 0);   // no such setting: nothing changes
    EXPECT_EQ(OuLogSwitch(0, 0), -1);
    EXPECT_EQ(OuLogSwitch(-1, 0), 0);
    // A status is planted first to show that recording a row leaves it alone. The value returned
    // is the pointer Geterrcode gives, so the comparison below is of addresses, and the one after
    // it checks the content.
    Seterrcode(MISSING);
    EXPECT_EQ(OuChangeLog(TABLE_OUPSTE, &taken, nullptr, 0), Geterrcode());
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_EQ(testco::stored_rows<OupsteRec>(TABLE_OUPSTE).size(), 1u);
}

// The base supplier for the before and after images. The address is too long for the recorded row,
// the currency is blank so that the base currency has to step in, and the amount is not -1, the
// value that counts as unset.
OuSupplierSource supplier()
{
    auto s = zeroed<OuSupplierSource>();
    put(s.supplier, "SUPP01");
    put(s.name, "Supplier One");
    put(s.address_1, "A street whose name runs well past thirty characters");
    put(s.currency, "");
    put(s.text_642, "GB");
    put(s.text_1283, "Seventy characters at most");
    s.amount_809 = 125.5;
    s.flag_875[0] = 'O';
    return s;
}

TEST_P(OrgUnit, SupplierChangesOfComparedFieldsOnly)
{
    set_key("BASECURR", "EUR");
    const OuSupplierSource before = supplier();
    // Amounts are compared at 6 decimals: 125.5 plus 1e-8 is still 125.500000, while 125.5 plus
    // 1e-5 becomes 125.500010 and is a change. Three of the seven cases are recorded.
    const struct {
        const char *why;
        void (*change)(OuSupplierSource &);
        bool recorded;
    } cases[] = {
        {"nothing", [](OuSupplierSource &) {}, false},
        {"copied, not compared", [](OuSupplierSource &s) { put(s.text_642, "FR"); }, false},
        {"trailing blanks", [](OuSupplierSource &s) { put(s.name, "Supplier One   "); }, false},
        {"compared, not copied", [](OuSupplierSource &s) { put(s.text_790, "X"); }, true},
        {"name", [](OuSupplierSource &s) { put(s.name, "Supplier Two"); }, true},
        {"amount past 6 decimals", [](OuSupplierSource &s) { s.amount_809 += 1e-8; }, false},
        {"amount", [](OuSupplierSource &s) { s.amount_809 += 1e-5; }, true},
    };
    size_t expected = 0;
    for (const auto &c : cases) {
        // Each case starts again from the untouched supplier, so an earlier change cannot make a
        // later one look recorded.
        OuSupplierSource now = before;
        c.change(now);
        OuChangeLog(TABLE_OUPPL, &now, &before, 1);
        expected += c.recorded;
        EXPECT_EQ(testco::stored_rows<OupplRec>(TABLE_OUPPL).size(), expected) << c.why;
    }
    // A new supplier: action C with today's day, the base currency for a blank one.
    const OuSupplierSource fresh = supplier();
    // With no before image there is nothing to compare, so the supplier is recorded although its
    // fields equal those of the earlier cases.
    OuChangeLog(TABLE_OUPPL, &fresh, nullptr, 0);
    const auto rows = testco::stored_rows<OupplRec>(TABLE_OUPPL);
    ASSERT_EQ(rows.size(), expected + 1);
    const OupplRec &row = rows.back();
    EXPECT_EQ(text(row.action), "C");
    EXPECT_EQ(text(row.supplier_code), "SUPP01");
    // Cut at thirty characters, which here falls just after a blank; text() keeps that blank.
    EXPECT_EQ(text(row.address_1), "A street whose name runs well ");
    EXPECT_EQ(text(row.currency), "EUR");
    EXPECT_EQ(text(row.text_426), "GB");
    EXPECT_EQ(text(row.text_254), "Seventy characters at most");
    EXPECT_EQ(text(row.amount_unset), "N");
    EXPECT_EQ(text(row.flag_403), "Y");
    EXPECT_EQ(text(row.amount_text), "125.50000           ");
    gettime();
    EXPECT_EQ(+row.created_day, datchk(Getsysdate()));
    // The first row comes from a change, not a new supplier, so it carries no creation day.
    EXPECT_EQ(+rows.front().created_day, 0);
    EXPECT_EQ(text(rows.front().action), "U");
}

TEST_P(OrgUnit, AmountFlagRowWhenTheAmountMovesToOrFromMinusOne)
{
    const OuSupplierSource before = supplier();
    // Only crossing -1 counts: 125.5 to -1 sets the flag and -1 to 3 clears it, while 125.5 to 126
    // and -1 to -1 write nothing.
    const struct {
        double was, now;
        bool recorded;
    } cases[] = {{125.5, -1, true}, {-1, 3, true}, {125.5, 126, false}, {-1, -1, false}};
    size_t expected = 0;
    for (const auto &c : cases) {
        OuSupplierSource a = before, b = before;
        b.amount_809 = c.was;
        a.amount_809 = c.now;
        OuChangeLog(TABLE_OUPCR, &a, &b, 0);
        expected += c.recorded;
        EXPECT_EQ(testco::stored_rows<OupcrRec>(TABLE_OUPCR).size(), expected) << c.was << " to " << c.now;
    }
    const auto rows = testco::stored_rows<OupcrRec>(TABLE_OUPCR);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0].action), "U");   // always, whatever the caller says
    EXPECT_EQ(text(rows[0].amount_unset), "Y");
    EXPECT_EQ(text(rows[1].amount_unset), "N");
}

// The alpha code and the stock unit are longer than the recorded row's fields, so the test below
// can see them cut to ALPHA123 and DOZE.
OuStockSource stock_source(const char *warehouse)
{
    auto s = zeroed<OuStockSource>();
    put(s.warehouse, warehouse);
    put(s.product, "WIDGET");
    put(s.alpha, "ALPHA12345");
    put(s.description, "Short");
    put(s.long_desc, "A long description");
    put(s.stock_unit, "DOZEN");
    s.flag_430[0] = 'K';
    s.stock_flag[0] = 'S';
    put(s.supplier_1, "SUPP01");
    put(s.buyer, "BUYER1");
    put(s.text_1602, "ABC");
    s.amount_1410 = 7.25;
    return s;
}

TEST_P(OrgUnit, StockItemChangesInWarehousesOfTheInterface)
{
    const OuStockSource before = stock_source("01");
    OuStockSource described = before, renamed = before, other_wh = stock_source("03");
    put(described.description, "Changed");   // copied elsewhere, not compared here
    put(renamed.long_desc, "Another long description");
    put(other_wh.long_desc, "Changed too");
    OuChangeLog(TABLE_OUPPT, &described, &before, 1);
    // The long description differs too, so only the warehouse can hold this row back. The before
    // image is in 01, which shows that the warehouse of the new image decides.
    OuChangeLog(TABLE_OUPPT, &other_wh, &before, 1);
    EXPECT_TRUE(testco::stored_rows<OupptRec>(TABLE_OUPPT).empty());
    OuChangeLog(TABLE_OUPPT, &renamed, &before, 1);
    const auto rows = testco::stored_rows<OupptRec>(TABLE_OUPPT);
    ASSERT_EQ(rows.size(), 1u);
    const OupptRec &r = rows[0];
    // The caller passes 1 here, which gives U in the supplier and memo rows, but a changed stock
    // item is recorded as X.
    EXPECT_EQ(text(r.action), "X");
    EXPECT_EQ(text(r.stock_key), "01WIDGET");
    EXPECT_EQ(text(r.long_desc), "Another long description");
    EXPECT_EQ(text(r.alpha), "ALPHA123");
    EXPECT_EQ(text(r.flag_110), "K");
    EXPECT_EQ(text(r.flag_112), "K");
    EXPECT_EQ(text(r.supplier), "SUPP01");
    EXPECT_EQ(text(r.buyer), "BUYER1");
    EXPECT_EQ(+r.amount_1410, 7.25);
    EXPECT_EQ(text(r.stock_unit), "DOZE");
    EXPECT_EQ(text(r.text_157), "ABC");
    EXPECT_EQ(text(r.stock_flag_s), "Y");
    EXPECT_GT(+r.changed_day, 0);
}

TEST_P(OrgUnit, MemoRowsOfLayersInBinsOfTheInterface)
{
    // Two layers of one item that differ only in sequence and bin: B7 is in the interface for
    // warehouse 02, B8 is not. The item row supplies the descriptions expected in the memo row.
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[stock.m]
warehouse,product,anal_a,description,long_desc
02,WIDGET,ANALYSIS,Short,Long widget
[stque.m]
warehouse,product,sequence_number,bin,total_quantity
02,WIDGET,000001,B7,10
02,WIDGET,000002,B8,10
)"));
    auto memo = zeroed<OuMemoSource>();
    // Each call overwrites the one shared memo and returns a copy, so the three sources below stay
    // independent and differ only in the layer they point to.
    auto memo_of = [&](const char *sequence) {
        char key[STQUE_M_KEY1_LEN + 1];
        StqueRecKey1(key, "02", "WIDGET", sequence);
        // The key is built in a buffer with room for a terminator, but only as many bytes as the
        // field holds are copied, so layer_key need not end in a zero byte.
        std::memcpy(memo.layer_key, key, sizeof memo.layer_key);
        put(memo.memo_ref, "MEMO-REF");
        put(memo.memo_text, "Memo text");
        memo.memo_amount = 4.5;
        return memo;
    };
    const OuMemoSource in_bin = memo_of("000001"), other_bin = memo_of("000002"), no_layer = memo_of("000009");
    // A memo names no bin itself; the bin is that of its layer. Layer 000002 lies in B8, and
    // 000009 does not exist, so neither memo is recorded.
    OuChangeLog(TABLE_OUPPM, &other_bin, nullptr, 0);
    OuChangeLog(TABLE_OUPPM, &no_layer, nullptr, 0);
    EXPECT_TRUE(testco::stored_rows<OuppmRec>(TABLE_OUPPM).empty());
    OuChangeLog(TABLE_OUPPM, &in_bin, nullptr, 1);
    const auto rows = testco::stored_rows<OuppmRec>(TABLE_OUPPM);
    ASSERT_EQ(rows.size(), 1u);
    const OuppmRec &r = rows[0];
    EXPECT_EQ(text(r.action), "U");
    EXPECT_EQ(text(r.memo_ref), "MEMO-REF");
    EXPECT_EQ(text(r.memo_ref_again), "MEMO-REF");
    EXPECT_EQ(+r.memo_amount, 4.5);
    // The warehouse and the product padded to its full width, 2 + 20 characters, as in the layer
    // key. The stock item's row above holds 01WIDGET without blanks because its product was filled
    // up with zero bytes.
    EXPECT_EQ(text(r.stock_key), "02WIDGET              ");
    EXPECT_EQ(text(r.stock_key_again), "02WIDGET              ");
    EXPECT_EQ(text(r.memo_text), "Memo text");
    EXPECT_EQ(text(r.analysis_desc), "ANALYSIS       Short");
    EXPECT_EQ(text(r.product), "WIDGET              ");
    EXPECT_EQ(text(r.long_desc), "Long widget");
}

TEST_P(OrgUnit, PreparationLineAndReturnRows)
{
    auto prep = zeroed<OuPrepSource>();
    put(prep.text_0, "01PREP");
    put(prep.text_58, "Preparation");
    put(prep.prep_date, "01/02/26");
    OuPrepSource moved = prep, other_wh = prep;
    // The warehouse is the first two characters of text_0, so 03PREP differs from the before image
    // and is still held back by the filter.
    put(moved.prep_date, "02/02/26");
    put(other_wh.text_0, "03PREP");
    OuChangeLog(TABLE_OUPPREP, &prep, &prep, 0);       // nothing changed
    OuChangeLog(TABLE_OUPPREP, &other_wh, &prep, 0);   // a warehouse not in the interface
    OuChangeLog(TABLE_OUPPREP, &moved, &prep, 0);
    const auto preps = testco::stored_rows<OupprepRec>(TABLE_OUPPREP);
    ASSERT_EQ(preps.size(), 1u);
    EXPECT_EQ(text(preps[0].action), "X");
    EXPECT_EQ(text(preps[0].text_0), "01PREP");
    EXPECT_EQ(text(preps[0].text_58), "Preparation");
    // The source holds the date as text; the row holds the day number datchk makes of it.
    EXPECT_EQ(+preps[0].prep_day, datchk("02/02/26"));

    auto line = zeroed<OuLineSource>();
    // Exactly four characters are copied, without a terminator; text() on the recorded row does
    // not need one.
    std::memcpy(line.line_code, "L001", 4);
    put(line.text_22, "Line text");
    put(line.text_86, "ABCDE");
    OuLineSource relined = line;
    put(relined.text_86, "WXYZ");
    OuChangeLog(TABLE_OUPLINE, &line, &line, 1);
    OuChangeLog(TABLE_OUPLINE, &relined, &line, 1);
    const auto lines = testco::stored_rows<OuplineRec>(TABLE_OUPLINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(text(lines[0].action), "U");
    EXPECT_EQ(text(lines[0].line_code), "L001");
    EXPECT_EQ(text(lines[0].text_86), "WXYZ");

    auto ret = zeroed<OuReturnSource>();
    std::memcpy(ret.text_14, "CHARS15-24", 10);
    put(ret.reference, "RMA00123");
    // This has to run before OUPREFIX is set below, as it checks that returns are not recorded
    // without a prefix.
    OuChangeLog(TABLE_OUPRMA, &ret, nullptr, 1);   // no prefix set: nothing
    EXPECT_TRUE(testco::stored_rows<OuprmaRec>(TABLE_OUPRMA).empty());
    set_key("OUPREFIX", "RMA");
    auto other = ret;
    put(other.reference, "XYZ00123");
    OuChangeLog(TABLE_OUPRMA, &other, nullptr, 1);
    OuChangeLog(TABLE_OUPRMA, &ret, nullptr, 1);
    const auto returns = testco::stored_rows<OuprmaRec>(TABLE_OUPRMA);
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(text(returns[0].action), "C");   // even when the caller says changed
    // The prefix RMA and the leading zeros are dropped from RMA00123.
    EXPECT_EQ(text(returns[0].ref_number), "123");
    EXPECT_EQ(text(returns[0].text_15), "CHARS15-24");
}

TEST_P(OrgUnit, SwitchAndRememberedCodes)
{
    set_key("OU_INSTAL", "YES");
    EXPECT_EQ(OuInstalled(), -1);
    set_key("OU_INSTAL", "NO");
    EXPECT_EQ(OuInstalled(), 0);   // asked on every call
    // As with recording, asking whether the interface is installed must not disturb a status the
    // caller has yet to read.
    Seterrcode(LOCKED);
    OuInstalled();
    EXPECT_EQ(*Geterrcode(), LOCKED);

    EXPECT_STREQ(OuCurrentCode(0, "ignored"), "");
    // Only a first argument of -1 stores a code; 0 and 1 return the one remembered and ignore the
    // text, which may then be null. The bin code is cut at eleven bytes.
    EXPECT_STREQ(OuCurrentCode(-1, "BIN-NUMBER-TOO-LONG"), "BIN-NUMBER-");
    EXPECT_STREQ(OuCurrentCode(1, "other"), "BIN-NUMBER-");
    // The layer code is remembered apart from the bin code, with room for 23 bytes, and storing it
    // leaves the bin code as it was.
    EXPECT_STREQ(OuCurrentCode2(-1, "A LAYER CODE OF TWENTY-FIVE"), "A LAYER CODE OF TWENTY-");
    EXPECT_STREQ(OuCurrentCode(0, nullptr), "BIN-NUMBER-");
    // Nine letters and the two-byte accent make exactly eleven bytes and fit. In the next line ten
    // letters and the accent would make twelve, so the accent is dropped whole instead of being
    // split.
    EXPECT_STREQ(OuCurrentCode(-1, "BIN-NUMBE\xc3\xa9X"), "BIN-NUMBE\xc3\xa9");   // ten characters, eleven bytes
    EXPECT_STREQ(OuCurrentCode(-1, "BIN-NUMBER\xc3\xa9"), "BIN-NUMBER");        // the accent would not fit whole
    EXPECT_STREQ(OuActionCode(0), "C");
    EXPECT_STREQ(OuActionCode(5), "U");
}

// Two processes recording stock taken out at once: every row gets a number of its
// own, and together they count up from zero without a gap.
TEST_P(OrgUnit, TwoWritersAtOnceNeverShareANumber)
{
    constexpr int kEach = 15;
    // Files and the database connection are closed before the child processes start, so that each
    // opens its own instead of sharing the parent's.
    FileCloseAllSlots();
    dbi_disconnect();
    setenv("SLEEP", "1", 1);   // retry a held row at once
    std::vector<testco::LineWriter> writers;
    for (const char *product : {"FIRST", "SECOND"}) {
        // The product is captured by value because the loop variable is gone once the loop moves
        // on; the string literal it points to stays valid.
        writers.push_back(testco::spawn_line_writer([product](int fd) {
            const StqueRec taken = layer("01", product, "", -1);
            for (int i = 0; i < kEach; ++i) OuChangeLog(TABLE_OUPSTE, &taken, nullptr, 0);
            return testco::write_text(fd, "done\n") ? 0 : 1;
        }));
    }
    for (auto &w : writers) {
        ASSERT_GT(w.pid, 0);
        // The output is read to its end before the wait, and the single line shows the writer got
        // through its whole loop. The exit status below then rules out a crash after it.
        EXPECT_EQ(testco::drain(w.from), std::vector<std::string>{"done"});
        int status = -1;
        waitpid(w.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    unsetenv("SLEEP");
    const auto numbers = sequences<OupsteRec>(TABLE_OUPSTE);
    // Two writers of 15 rows make 30, numbered 0000000000 to 0000000029. A repeated or skipped
    // number would put every later row out of step with i.
    ASSERT_EQ(numbers.size(), 2u * kEach);
    for (int i = 0; i < 2 * kEach; ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%010d", i);
        EXPECT_EQ(numbers[i], expected);
    }
    // Both products must appear, so the thirty rows cannot all have come from one writer.
    std::set<std::string> by_product;
    for (const OupsteRec &r : testco::stored_rows<OupsteRec>(TABLE_OUPSTE)) by_product.insert(text(r.stock_key));
    EXPECT_EQ(by_product, (std::set<std::string>{"01FIRST", "01SECOND"}));
}

// TEST_P only defines the tests; they run once this line instantiates them for the backends.
ORDFEED_ON_BOTH_BACKENDS(OrgUnit);

}  // namespace
