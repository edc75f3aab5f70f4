// VAT of ledger documents: the VAT of a net amount, the check of the VAT
// entered, tolerances, the rebuild of the VAT slots (paging into a new line
// record) and non-recoverable VAT, over a ledger of line records kept by the
// test's callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cwin.h"
#include "korel.h"
#include "vatcalc.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// ---- the test's ledger: line records keyed "DOC1 001", page at offset 20 ----

constexpr int kPageAt = 20;
// read_next stops at the first key that does not begin with this name, which ends the walk after
// the document's last page.
const char kDocument[] = "DOC1";

// The map keeps its keys sorted, and the zero-padded page makes text order equal page order up to
// 999, so the next key is the next page.
std::map<std::string, std::vector<char>> g_lines;
// Key of the line read last. rewrite is given no key, so it depends on read_next having set this.
std::string g_current;
int g_rewrites = 0;

// Makes an empty line record, replacing one with the same page. The reference stays good while
// other pages are added, because map entries do not move; clearing the ledger ends it.
std::vector<char> &new_line(int page)
{
    char key[16];
    std::snprintf(key, sizeof key, "%s %03d", kDocument, page);
    std::vector<char> &r = g_lines[key] = std::vector<char>(VATDOC_RECORD_MAX, '\0');
    std::snprintf(r.data(), 16, "%s", key);
    std::memcpy(r.data() + kPageAt, &page, sizeof page);
    return r;
}

// A record keeps each column as its own run of slots: 18 bytes for an account, 2 for a type, 4 for
// a code and 8 for an amount. Slot 2's code is therefore 8 bytes into the code run. Amounts are
// copied bytewise because their place need not be aligned for a double.
void put_slot(std::vector<char> &r, int slot, char type, const char *code, double amount, const char *account = "4000")
{
    std::snprintf(r.data() + VATDOC_ACCOUNT + 18 * slot, 18, "%s", account);
    r[VATDOC_TYPE + 2 * slot] = type;
    std::snprintf(r.data() + VATDOC_CODE + 4 * slot, 4, "%s", code);
    std::memcpy(r.data() + VATDOC_AMOUNT + 8 * slot, &amount, sizeof amount);
}

double slot_amount(const std::vector<char> &r, int offset, int slot)
{
    double v;
    std::memcpy(&v, r.data() + offset + 8 * slot, sizeof v);
    return v;
}

// Finds the first key strictly after the one given, copies that record out and writes its key
// back, so repeated calls step through the document. From "DOC1" the first answer is "DOC1 001".
// Returns 0 at the end and then leaves record, key and g_current alone.
int read_next(int, void *record, char *key)
{
    auto it = g_lines.upper_bound(key);
    if (it == g_lines.end() || it->first.compare(0, std::strlen(kDocument), kDocument) != 0) return 0;
    std::memcpy(record, it->second.data(), VATDOC_RECORD_MAX);
    // The limit is the length of the key found, not the size of the caller's buffer, so the buffer
    // needs at least 9 bytes for "DOC1 001".
    std::snprintf(key, it->first.size() + 1, "%s", it->first.c_str());
    g_current = it->first;
    return 1;
}

// Replaces the line that read_next returned last. A write in between does not change which line
// that is.
int rewrite(int, const void *record)
{
    ++g_rewrites;
    std::memcpy(g_lines[g_current].data(), record, VATDOC_RECORD_MAX);
    return 1;
}

// Adds a record under the key text at its start, so set_page must have put the new page there
// first. A key already in the ledger is refused with 0 and its record is kept.
int write(int, const void *record, char *key)
{
    const std::string k(static_cast<const char *>(record));
    if (g_lines.count(k)) return 0;
    g_lines[k].assign(static_cast<const char *>(record), static_cast<const char *>(record) + VATDOC_RECORD_MAX);
    std::snprintf(key, k.size() + 1, "%s", k.c_str());
    return 1;
}

// Sets the page number and the key text together; were only the number changed, write would still
// see the old key and refuse the record.
void set_page(void *record, void *field, int number)
{
    std::memcpy(field, &number, sizeof number);
    std::snprintf(static_cast<char *>(record), 16, "%s %03d", kDocument, number);
}

// Hands out an address inside the caller's record, so it is good only as long as that record is.
void page_field(void *record, void **field) { *field = static_cast<char *>(record) + kPageAt; }

void page_number(void *record, int *number) { std::memcpy(number, static_cast<char *>(record) + kPageAt, sizeof *number); }

// The functions are matched to the members by position, so their order here must follow the
// struct.
const VatDocCallbacks kCallbacks = {read_next, rewrite, write, set_page, page_field, page_number};

// Without a page, the name sorts before "DOC1 001", so a walk that starts from it includes page 1.
char g_first_key[16] = "DOC1";

// Describes DOC1 with no discount, no rounding method and no non-recoverable VAT, so expected
// amounts are plain net times rate; tests change single fields on their copy. The handle can be -1
// because the callbacks ignore it.
VatDocument document(char kind = 'I')
{
    VatDocument d{};
    d.handle = -1;
    d.decimals = 2;
    d.base_decimals = 2;
    d.ledger_prefix = "";
    d.first_key = g_first_key;
    d.total = 0;
    d.discount = 0;
    d.discount_vat = "YES";
    d.non_recoverable = 0;
    d.rounding_method = "NONE";
    d.kind = kind;
    d.default_account = "";
    d.callbacks = &kCallbacks;
    return d;
}

// Gives each test an empty ledger, code S at 20% and code L at 5%, with no project installed;
// tests that need one install it themselves. TearDown is needed because the node list and the
// allocator are shared by the whole program: some tests end with nodes still listed, and one sets
// an allocator that returns nothing.
class VatCalc : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        install({});
        g_lines.clear();
        g_rewrites = 0;
        put_vat_code("S", 20.0);
        put_vat_code("L", 5.0);
        scr_script_push("");
        scr_log_clear();
    }
    void TearDown() override
    {
        VatCodeNodesFree();
        VatCodeNodeAllocator(nullptr);
        VatRegFixture::TearDown();
    }
};

// The discount is shared out by net over total, and that share is taxed only when the flag is
// "YES". For net 100 of 200 with discount 20 the share is 10, so "NO" gives 10% of 90, or 9. A
// negative net works alike: -50 of 100 with discount 10 becomes -45, and 20% of that is -9.
TEST(VatOfNet, RateDiscountAndFlag)
{
    const struct {
        double net, rate, total, discount;
        const char *flag;
        double vat;
    } table[] = {
        {100, 10, 200, 20, "NO", 9.0},    // the discount's share comes off first
        {100, 10, 200, 20, "YES", 10.0},
        {100, 10, 0, 20, "NO", 10.0},     // no total: nothing to share
        {0, 10, 200, 20, "NO", 0.0},
        {100, 0, 200, 20, "NO", 0.0},
        {-50, 20, 100, 10, "NO", -9.0},
    };
    for (const auto &c : table)
        EXPECT_DOUBLE_EQ(VatAmountOfNet(c.net, c.rate, c.total, c.discount, c.flag), c.vat)
            << c.net << " " << c.rate << " " << c.flag;
}

// 100.00 at 20% is 20.00, and one cent either way is already refused when no tolerance is in play.
// The calculation builds the node list and the check uses it up, so each case must calculate
// again.
TEST_P(VatCalc, EnteredVatAgainstTheCalculation)
{
    const struct {
        double entered;
        const char *popup;
        int answer;
    } table[] = {{20.00, "vat_check_success", -1}, {19.99, "vat_check_incorrect", 0}, {20.01, "vat_check_incorrect", 0}};
    for (const auto &c : table) {
        g_lines.clear();
        auto &r = new_line(1);
        put_slot(r, 0, 'G', "S", 100.0);
        put_slot(r, 1, 'V', "S", c.entered, "2200");
        scr_log_clear();
        const VatDocument d = document();
        VatDocumentCalculate(&d, 0);
        ASSERT_NE(VatCodeNodes(), nullptr);
        EXPECT_EQ(VatCheckAmounts(2, 0, 'I'), c.answer) << c.entered;
        EXPECT_TRUE(fakekeys::popped(c.popup)) << c.entered;
        if (c.answer == 0) {
            EXPECT_FALSE(fakekeys::popped("vat_check_success")) << c.entered;
        }
        EXPECT_EQ(VatCodeNodes(), nullptr) << "the check empties the list";
    }
}

// Goods and VAT are added up by code over the whole document, not line by line: S has 60 + 40 at
// 20%, L has 200 at 5%, and both VAT amounts stand on the second line.
TEST_P(VatCalc, CheckOverSeveralLinesAndCodes)
{
    auto &a = new_line(1);
    put_slot(a, 0, 'G', "S", 60.0);
    put_slot(a, 1, 'G', "L", 200.0);
    auto &b = new_line(2);
    put_slot(b, 0, 'G', "S", 40.0);
    put_slot(b, 1, 'V', "S", 20.0, "2200");
    put_slot(b, 2, 'V', "L", 10.0, "2200");
    const VatDocument d = document();
    VatDocumentCheck(&d);
    EXPECT_TRUE(fakekeys::popped("vat_check_success"));
    EXPECT_FALSE(fakekeys::popped("vat_check_incorrect"));
}

// An unknown code does not stop the calculation. It gets a node with a blank account and a rate of
// 1 percent, so 100.00 yields 1.00.
TEST_P(VatCalc, CodeNotOnFileCountsAtRateOne)
{
    auto &r = new_line(1);
    put_slot(r, 0, 'G', "ZZ", 100.0);
    const VatDocument d = document();
    VatDocumentCalculate(&d, 0);
    const VatCodeNode *n = VatCodeNodes();
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->code, "ZZ");
    EXPECT_STREQ(n->account, "");
    EXPECT_DOUBLE_EQ(n->rate, 1.0);
    EXPECT_DOUBLE_EQ(n->calculated, 1.0);
    EXPECT_EQ(n->next, nullptr);
}

// The stored row is packed: code in the first 4 bytes, percentage straight after, 12 bytes in all.
void put_tolerance(const char *code, double percent)
{
    char row[12] = {};
    std::snprintf(row, 4, "%s", code);
    std::memcpy(row + 4, &percent, sizeof percent);
    testco::put_row(path(TABLE_CEVATTL), row, sizeof row, code);
}

TEST_P(VatCalc, ToleranceOfEachCode)
{
    put_tolerance("S", 1.0);   // 1% of 20.00: 19.80 to 20.20
    put_tolerance("L", 0.0);   // any VAT
    const struct {
        double s_vat, l_vat;
        int answer;
        const char *failing;
    } table[] = {{20.10, 99.0, -1, ""}, {19.80, 0.0, -1, ""}, {20.30, 10.0, 0, "S"}, {19.70, 10.0, 0, "S"}};
    for (const auto &c : table) {
        g_lines.clear();
        auto &r = new_line(1);
        put_slot(r, 0, 'G', "L", 200.0);
        put_slot(r, 1, 'G', "S", 100.0);
        put_slot(r, 2, 'V', "L", c.l_vat, "2200");
        put_slot(r, 3, 'V', "S", c.s_vat, "2200");
        const VatDocument d = document();
        char code[4] = "";
        EXPECT_EQ(VatDocumentToleranceCheck(&d, code), c.answer) << c.s_vat;
        EXPECT_STREQ(code, c.failing) << c.s_vat;
        if (c.answer == 0) {
            ASSERT_NE(VatCodeNodes(), nullptr);
            EXPECT_STREQ(VatCodeNodes()->code, "S") << "the failing node stays at the head";
        }
        // A failing check leaves its nodes listed, so they are freed before the next case
        // calculates its own.
        VatCodeNodesFree();
    }
    // A negative VAT: the band lies the other way round.
    VatCodeNode n{};
    std::snprintf(n.code, sizeof n.code, "S");
    n.calculated = -20.0;
    n.entered = -20.15;
    // One percent of -20.00 gives a band from -20.20 to -19.80, so -20.15 passes and -20.25 below
    // does not.
    EXPECT_EQ(VatToleranceOk(&n), -1);
    n.entered = -20.25;
    EXPECT_EQ(VatToleranceOk(&n), 0);
}

TEST_P(VatCalc, RebuildClearsOldVatAndPagesIntoANewLineRecord)
{
    auto &r = new_line(1);
    // Five S and four L goods slots with the old VAT in slot 9 leave no slot free. Clearing that
    // VAT gives one back, which S takes, so L must go to page 2.
    for (int slot = 0; slot < 9; ++slot) put_slot(r, slot, 'G', slot < 5 ? "S" : "L", 10.0);
    put_slot(r, 9, 'V', "S", 99.0, "2200");   // old VAT: cleared, its slot taken again
    VatDocument d = document();
    d.ledger_prefix = "9";
    VatDocumentRebuild(&d);
    ASSERT_EQ(g_lines.size(), 2u);
    const auto &first = g_lines["DOC1 001"];
    // A type takes 2 bytes, so offset 18 is slot 9.
    EXPECT_EQ(first[VATDOC_TYPE + 18], 'V');
    EXPECT_STREQ(first.data() + VATDOC_CODE + 4 * 9, "S");
    EXPECT_DOUBLE_EQ(slot_amount(first, VATDOC_AMOUNT, 9), 10.0);   // 50 at 20%
    EXPECT_DOUBLE_EQ(slot_amount(first, VATDOC_RATE, 9), 20.0);
    EXPECT_STREQ(first.data() + VATDOC_ACCOUNT + 18 * 9, "9ATS");   // the ledger's letter first
    const auto &second = g_lines["DOC1 002"];
    int page = 0;
    std::memcpy(&page, second.data() + kPageAt, sizeof page);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(second[VATDOC_TYPE], 'V');
    EXPECT_STREQ(second.data() + VATDOC_CODE, "L");
    EXPECT_DOUBLE_EQ(slot_amount(second, VATDOC_AMOUNT, 0), 2.0);    // 40 at 5%
    for (int slot = 1; slot < VATDOC_SLOTS; ++slot) {
        EXPECT_EQ(second[VATDOC_ACCOUNT + 18 * slot], '\0') << slot;
        EXPECT_EQ(slot_amount(second, VATDOC_AMOUNT, slot), 0.0) << slot;
    }
    // The goods slots of the new record were cleared, not copied.
    EXPECT_EQ(second[VATDOC_TYPE + 2], '\0');
    // The slot signs of the run hold the codes' goods totals.
    double goods = 0;
    EXPECT_EQ(VatSlotSignFind("DOC1", 9, &goods), -1);
    EXPECT_DOUBLE_EQ(goods, 50.0);
    // A check of the rebuilt document agrees.
    scr_log_clear();
    VatDocumentCheck(&d);
    EXPECT_TRUE(fakekeys::popped("vat_check_success"));
}

// A code at rate zero gets no VAT slot. The VAT of S therefore goes into slot 2, right behind the
// goods, and slot 3 stays empty. The rebuild also leaves the node list empty.
TEST_P(VatCalc, RebuildSkipsCodesWithoutVat)
{
    put_vat_code("Z", 0.0);
    auto &r = new_line(1);
    put_slot(r, 0, 'G', "Z", 100.0);
    put_slot(r, 1, 'G', "S", 100.0);
    const VatDocument d = document();
    VatDocumentRebuild(&d);
    ASSERT_EQ(g_lines.size(), 1u);
    const auto &line = g_lines["DOC1 001"];
    EXPECT_STREQ(line.data() + VATDOC_CODE + 8, "S");
    EXPECT_EQ(line[VATDOC_ACCOUNT + 18 * 3], '\0');
    EXPECT_EQ(VatCodeNodes(), nullptr);
}

// Half of the 10% VAT is added to each goods slot: 100 has VAT 10 and becomes 105, 300 has VAT 30
// and becomes 315. Of the 40 in total, 20 is left for the VAT slot, and the other 20 is noted
// beside it as non-recoverable.
TEST_P(VatCalc, NonRecoverableVatIsTakenIntoTheGoods)
{
    install({"DA0370"});
    // "N": 10%, half of it not recoverable.
    put_vat_code("N", 10.0);
    char ledger[55] = {};
    std::snprintf(ledger, 4, "N");
    const double half = 50.0;
    // The percentage fills the last 8 bytes of the 55-byte row and is copied bytewise because
    // offset 47 is not aligned for a double.
    std::memcpy(ledger + 47, &half, sizeof half);
    testco::put_row(path(TABLE_CEVATG), ledger, sizeof ledger, "N");
    auto &r = new_line(1);
    put_slot(r, 0, 'G', "N", 100.0);
    put_slot(r, 1, 'G', "N", 300.0);
    VatDocument d = document();
    d.non_recoverable = 1;
    VatDocumentRebuild(&d);
    const auto &line = g_lines["DOC1 001"];
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_AMOUNT, 0), 105.0);
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_NONREC, 0), 5.0);
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_AMOUNT, 1), 315.0);
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_NONREC, 1), 15.0);
    EXPECT_EQ(line[VATDOC_TYPE + 4], 'V');
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_AMOUNT, 2), 20.0);   // the recoverable half
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_NONREC, 2), 20.0);
    // Rebuilt again, the goods keep their nets: nothing grows twice.
    VatDocumentRebuild(&d);
    // Had the second run taken 105 as the net, it would have added 5.25 and stored 110.25.
    const auto &again = g_lines["DOC1 001"];
    EXPECT_DOUBLE_EQ(slot_amount(again, VATDOC_AMOUNT, 0), 105.0);
    EXPECT_DOUBLE_EQ(slot_amount(again, VATDOC_AMOUNT, 2), 20.0);
}

// A contra document needs its VAT twice, once with each sign: 100 at 20% wants both 20 and -20.
// With the negative one absent the check shows a message of its own.
TEST_P(VatCalc, ContraDocumentsCarryBothSigns)
{
    install({"DA0370"});
    const struct {
        double plus, minus;
        const char *popup;
    } table[] = {{20.0, -20.0, "vat_check_success"}, {20.0, 0.0, "contra_vat_incorrect"}};
    for (const auto &c : table) {
        g_lines.clear();
        auto &r = new_line(1);
        put_slot(r, 0, 'G', "S", 100.0);
        put_slot(r, 1, 'V', "S", c.plus, "2200");
        // Zero stands for no slot at all, not for a slot holding a zero amount.
        if (c.minus != 0.0) put_slot(r, 2, 'V', "S", c.minus, "2200");
        scr_log_clear();
        const VatDocument d = document('C');
        VatDocumentCheck(&d);
        EXPECT_TRUE(fakekeys::popped(c.popup)) << c.minus;
    }
}

// For kind 'C' the rebuild writes two VAT slots for the code: 20.00 in slot 1, then -20.00 on the
// contra account in slot 2, so the pair adds up to nothing.
TEST_P(VatCalc, ContraNodesFollowEachCodeInARebuild)
{
    install({"DA0370"});
    put_vat_ledger("S", 0, "PEND", "CONTRA");
    auto &r = new_line(1);
    put_slot(r, 0, 'G', "S", 100.0);
    const VatDocument d = document('C');
    VatDocumentRebuild(&d);
    const auto &line = g_lines["DOC1 001"];
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_AMOUNT, 1), 20.0);
    EXPECT_STREQ(line.data() + VATDOC_ACCOUNT + 18 * 2, "CONTRA");
    EXPECT_DOUBLE_EQ(slot_amount(line, VATDOC_AMOUNT, 2), -20.0);
}

void *no_memory(size_t) { return nullptr; }

// When the allocator returns null the run ends with code 3 and a message instead of going on
// without the node. The exit happens in a child process, so the allocator set here stays in force
// in the parent until TearDown.
TEST_P(VatCalc, NoMemoryForANodeEndsTheRun)
{
    auto &r = new_line(1);
    put_slot(r, 0, 'G', "S", 100.0);
    const VatDocument d = document();
    VatCodeNodeAllocator(no_memory);
    disconnect();
    EXPECT_EXIT(VatDocumentCalculate(&d, 0), ::testing::ExitedWithCode(3), "not enough memory");
}

ORDFEED_ON_BOTH_BACKENDS(VatCalc);

} // namespace
