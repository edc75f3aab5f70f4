// The sales and purchase cash tables through their access functions: round
// trips with full and compact rows on both backends, the summary rows of a
// batch's first page kept only with the record itself, the journal switch
// and the extension files each function takes along.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "ansisql.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "row_holder.h"
#include "rowlayouts.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

// Places texts and amounts at fixed byte offsets in cash records, passes them through the sales,
// purchase and journal functions and compares what comes back by byte. The expected summary rows
// are worked out from a separate list of offsets, so a mistake in the row layouts cannot hide in
// the expectation. Each fixture test begins with no project installed and turns on what it needs
// through switches(). A rewrite follows a locked read on the same slot, kSlot. Row format and run
// state belong to the process, so the fixture resets them, and extension-file checks run in child
// processes.
constexpr int kSlot = 2;

// strcpy adds the terminator and leaves the rest of the field as it was: GBP at 40 fills 40 to 43,
// and in a longer field the pattern follows the text. The caller keeps the text within the record.
void put_text(std::vector<char> &rec, int at, const char *text) { std::strcpy(rec.data() + at, text); }
void put_double(std::vector<char> &rec, int at, double v) { std::memcpy(rec.data() + at, &v, sizeof v); }
double get_double(const char *at)
{
    double v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A cash record of the batch and page, every byte set: texts where the
// summary takes them from, the bytes between them a pattern, so that a byte
// moved, dropped or invented shows.
std::vector<char> cash_record(int size, const char *batch, int page)
{
    std::vector<char> rec((size_t)size);
    // Byte b holds the letter at b modulo 23, so byte 25 holds C. None is zero, so a zero found
    // later was written by the code and not left from here.
    for (int b = 0; b < size; ++b) rec[(size_t)b] = (char)('A' + b % 23);
    // Key of 29 bytes: 24 for the batch, blank-filled, then a slash, three digits and the
    // terminator. SCASH01 on page 1 gives the name, 17 blanks and /001.
    std::snprintf(rec.data(), 29, "%-24.24s/%03d", batch, page);
    put_text(rec, 30, "REF-1");
    put_text(rec, 40, "GBP");
    put_text(rec, 44, "Cash received in the shop");
    put_text(rec, 104, "Y");
    // The seven amounts differ, 100.5 to 106.5, so a swapped pair shows. The fourth, 103.5 at 130,
    // is the one that the two summaries treat differently.
    for (int k = 0; k < 7; ++k) put_double(rec, 106 + 8 * k, 100.5 + k);   // 106 .. 154
    put_text(rec, 844, "B");
    put_text(rec, 846, "ACC1");
    put_text(rec, 857, "ACC2");
    put_text(rec, 868, "ACC3");
    put_text(rec, 879, "0123456789");
    put_text(rec, 890, "20261213");
    put_text(rec, 899, "USER1");
    return rec;
}

// The sales record has a single character at 908, and its texts from 1467 to 1483 stand one byte
// later than their purchase counterparts. The characters at 908 and 1488 have no terminator.
std::vector<char> sales_record(const char *batch, int page)
{
    std::vector<char> rec = cash_record(SLCASH_RECORD_SIZE, batch, page);
    rec[908] = 'S';
    put_text(rec, 1467, "EUR");
    put_text(rec, 1471, "BANK1");
    put_text(rec, 1480, "XY");
    put_text(rec, 1483, "CODE");
    rec[1488] = 'M';
    put_double(rec, 1489, 1.25);
    put_text(rec, 1807, "bank reference");
    return rec;
}

std::vector<char> purchase_record(const char *batch, int page)
{
    std::vector<char> rec = cash_record(PLCASH_RECORD_SIZE, batch, page);
    put_text(rec, 1466, "USD");
    put_text(rec, 1470, "BANK2");
    put_text(rec, 1479, "PQ");
    put_text(rec, 1482, "PAYM");
    put_text(rec, 1797, "payment ref");
    return rec;
}

// What the summary row of a record must hold, byte for byte, built here
// from the table of fields rather than from the layout the code uses.
struct SummaryField {
    // The first number is the place in the row, the second the place in the record. For a text the
    // width counts the terminator too.
    int at, from, width;   // width: bytes the field takes in the row
    bool text;
};

// The ground is the character '0', not a zero byte. A text is copied up to its terminator and the
// rest of its field stays ground: the description of 25 characters fills row bytes 39 to 64 and
// leaves '0' in 65 to 72. Other fields are copied at full width, whatever bytes they hold.
std::string expected_summary(const std::vector<char> &rec, int size, const std::vector<SummaryField> &fields)
{
    std::string row((size_t)size, '0');
    for (const SummaryField &f : fields) {
        if (!f.text) {
            row.replace((size_t)f.at, (size_t)f.width, rec.data() + f.from, (size_t)f.width);
            continue;
        }
        const std::string text(rec.data() + f.from, strnlen(rec.data() + f.from, (size_t)f.width - 1));
        row.replace((size_t)f.at, text.size() + 1, text + '\0');
    }
    return row;
}

// Two gaps stay ground unless a caller adds to them: byte 24 after the key, and bytes 125 to 132,
// where the fourth amount would go.
const std::vector<SummaryField> kCommon = {
    {0, 0, 24, false},    {25, 30, 10, true},   {35, 40, 4, true},    {39, 44, 34, true},
    {73, 78, 10, true},   {83, 88, 4, true},    {87, 92, 12, true},   {99, 104, 2, true},
    {101, 106, 8, false}, {109, 114, 8, false}, {117, 122, 8, false}, {133, 138, 8, false},
    {141, 146, 8, false}, {149, 154, 8, false}, {157, 844, 2, true},  {159, 846, 11, true},
    {170, 857, 11, true}, {181, 868, 11, true}, {192, 879, 11, true}, {203, 890, 9, true},
    {212, 899, 9, true},
};

std::vector<SummaryField> sales_fields()
{
    std::vector<SummaryField> f = kCommon;
    f.insert(f.end(), {{221, 908, 1, false}, {222, 1467, 4, true}, {226, 1471, 9, true}, {235, 1480, 3, true},
                       {238, 1483, 5, true}, {243, 1488, 1, false}, {244, 1489, 8, false}, {252, 1807, 17, true}});
    return f;
}

std::vector<SummaryField> purchase_fields()
{
    std::vector<SummaryField> f = kCommon;
    f.insert(f.end(), {{125, 130, 8, false}, {221, 1466, 4, true}, {225, 1470, 9, true}, {234, 1479, 3, true},
                       {237, 1482, 5, true}, {242, 1797, 17, true}});
    return f;
}

TEST(CashSummaryRows, MadeFieldByFieldOnAGroundOfZeros)
{
    std::vector<char> sales = sales_record("SCASH01", 1);
    // The x filler shows that the summary writes its own ground and does not rely on a cleared
    // row.
    std::string row(SLCASHSUMMARY_ROW_SIZE, 'x');
    RowSummarize(&kSlcashSummaryLayout, row.data(), sales.data());
    EXPECT_EQ(row, expected_summary(sales, SLCASHSUMMARY_ROW_SIZE, sales_fields()));
    EXPECT_EQ(row.substr(24, 1), "0") << "the key has no terminator";
    EXPECT_EQ(row.substr(125, 8), "00000000") << "the sales summary leaves out the fourth amount";
    // The literal is in two pieces because a zero escape followed directly by digits would be read
    // as one octal number. The length is given because the text holds a zero byte.
    EXPECT_EQ(std::string(row.data() + 25, 8), std::string("REF-1\0" "00", 8));

    std::vector<char> purchase = purchase_record("PCASH01", 1);
    std::string prow(PLCASHSUMMARY_ROW_SIZE, 'x');
    RowSummarize(&kPlcashSummaryLayout, prow.data(), purchase.data());
    EXPECT_EQ(prow, expected_summary(purchase, PLCASHSUMMARY_ROW_SIZE, purchase_fields()));
    EXPECT_EQ(get_double(prow.data() + 125), 103.5);
}

class CashTables : public BackendCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        BackendCompany::SetUp();
        switches({});
    }
    // The row format is a setting of the process and not of the fixture, so it is put back to full
    // rows before the next test can see it.
    void TearDown() override
    {
        dbi_set_ansisql(0);
        BackendCompany::TearDown();
    }
    // Order matters: the reset after the install drops what the run had settled under the earlier
    // projects. It also clears the journal switch.
    void switches(std::initializer_list<const char *> on)
    {
        projects_.install(on);
        ResetRunState();
    }

    static int handle(int table) { return FileHandle(table, kSlot); }

    // The summary row of the batch, or "" when there is none.
    static std::string summary(int table, const char *batch, int size)
    {
        // The summary's key is the batch alone, 24 blank-filled characters, without the slash and
        // page that the record key has.
        char key[25];
        std::snprintf(key, sizeof key, "%-24.24s", batch);
        std::string row((size_t)size, '\0');
        // The error code is not looked at, so any failed read answers the empty string. A found
        // row comes back at full size with its zero bytes, which is why callers can point at
        // offset 39 in it.
        if (!FileRead(table, kSlot, 'D', 1, key, 0, row.data(), 0)) return "";
        return row;
    }
};

TEST_P(CashTables, SalesRowsFullAndCompact)
{
    for (int compact : {0, 1}) {
        SCOPED_TRACE(compact ? "compact rows" : "full rows");
        dbi_set_ansisql(compact);
        const char *batch = compact ? "SCOMPACT" : "SFULL";
        std::vector<char> rec = sales_record(batch, 2);
        ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLCASH), rec.data(), nullptr, 0), 0);
        std::vector<char> back(SLCASH_RECORD_SIZE, '\x01');
        std::vector<char> key(rec.begin(), rec.begin() + 29);
        ASSERT_GE(SlcashSqlReadEqual(handle(TABLE_SLCASH), key.data(), 0, back.data(), nullptr, 0), 0);
        if (!compact) {
            EXPECT_EQ(back, rec) << "a full row keeps every byte";
            continue;
        }
        EXPECT_EQ(0, std::memcmp(back.data(), rec.data(), 909));
        // A compact row drops the 558 bytes between the character at 908 and the text at 1467, and
        // the read returns them as zeros. ASSERT stops at the first wrong byte.
        for (int b = 909; b <= 1466; ++b) ASSERT_EQ(back[(size_t)b], '\0') << "byte " << b << " is not stored";
        EXPECT_STREQ(back.data() + 1467, "EUR");
        EXPECT_EQ(get_double(back.data() + 1489), 1.25);
        EXPECT_STREQ(back.data() + 1807, "bank reference");
        // A missing row leaves the caller's record as it was.
        char missing[29] = "NOSUCHBATCH";
        std::vector<char> before = back;
        EXPECT_LT(SlcashSqlReadEqual(handle(TABLE_SLCASH), missing, 0, back.data(), nullptr, 0), 0);
        EXPECT_EQ(*Geterrcode(), MISSING);
        EXPECT_EQ(back, before);
    }
}

TEST_P(CashTables, PurchaseRowsWalkedInKeyOrder)
{
    dbi_set_ansisql(1);
    for (const char *batch : {"PB2", "PB1", "PB3"}) {
        std::vector<char> rec = purchase_record(batch, 2);
        ASSERT_GE(PlcashSqlWrite(handle(TABLE_PLCASH), rec.data()), 0) << batch;
    }
    std::vector<char> rec(PLCASH_RECORD_SIZE);
    char key[29] = "";
    ASSERT_GE(PlcashSqlReadFirst(handle(TABLE_PLCASH), key, 0, rec.data()), 0);
    EXPECT_EQ(std::string(rec.data(), 3), "PB1");
    // One buffer is both the key to go on from and the place for the next record; this works
    // because a record begins with its key.
    ASSERT_GE(PlcashSqlReadNext(handle(TABLE_PLCASH), rec.data(), 0, rec.data()), 0);
    EXPECT_EQ(std::string(rec.data(), 3), "PB2");
    ASSERT_GE(PlcashSqlReadLastIdx(handle(TABLE_PLCASH), key, 1, 0, rec.data()), 0);
    EXPECT_EQ(std::string(rec.data(), 3), "PB3");
    for (int b = 908; b <= 1465; ++b) ASSERT_EQ(rec[(size_t)b], '\0') << "byte " << b << " is not stored";
    EXPECT_STREQ(rec.data() + 1797, "payment ref");

    // The cash journal has the same record, and its File functions take the
    // extension part along (none is present here).
    std::vector<char> jrn = purchase_record("PJ1", 2);
    std::vector<char> ext(999, '\0');
    ASSERT_GE(PljrnSqlFileWrite(handle(TABLE_PLJRN), jrn.data(), ext.data()), 0);
    std::vector<char> back(PLCASH_RECORD_SIZE);
    std::memcpy(key, jrn.data(), 29);
    ASSERT_GE(PljrnSqlFileReadEqual(handle(TABLE_PLJRN), key, 0, back.data(), ext.data()), 0);
    EXPECT_EQ(0, std::memcmp(back.data(), jrn.data(), 908));
    // Only a table with the cash record is walked with it.
    EXPECT_LT(PlcashSqlFileNextOf(TABLE_SLCASH, key, back.data(), ext.data()), 0);
    // The key still names PJ1, the one journal row written here, and a step from there would find
    // nothing. An empty key begins before the first row.
    key[0] = '\0';
    ASSERT_GE(PlcashSqlFileNextOf(TABLE_PLJRN, key, back.data(), ext.data()), 0);
    EXPECT_EQ(std::string(back.data(), 3), "PJ1");
}

TEST_P(CashTables, TheFirstPageKeepsTheBatchSummary)
{
    switches({"DA0848", "DA1132"});
    std::vector<char> first = sales_record("SBATCH", 1);
    ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLCASH), first.data(), nullptr, 0), 0);
    EXPECT_EQ(summary(TABLE_SLCASHH, "SBATCH", SLCASHSUMMARY_ROW_SIZE),
              expected_summary(first, SLCASHSUMMARY_ROW_SIZE, sales_fields()));

    // A rewrite keeps the summary in step.
    put_text(first, 44, "Corrected description");
    std::vector<char> key(first.begin(), first.begin() + 29), held(SLCASH_RECORD_SIZE);
    ASSERT_GE(SlcashSqlReadEqual(handle(TABLE_SLCASH), key.data(), 1, held.data(), nullptr, 0), 0);
    ASSERT_GE(SlcashSqlRewrite(handle(TABLE_SLCASH), first.data(), nullptr, 0), 0);
    EXPECT_STREQ(summary(TABLE_SLCASHH, "SBATCH", SLCASHSUMMARY_ROW_SIZE).c_str() + 39, "Corrected description");

    // Other pages and refunds keep none.
    std::vector<char> second = sales_record("SOTHER", 2), refund = sales_record("SREFUND", 1);
    ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLCASH), second.data(), nullptr, 0), 0);
    // The last argument 1 marks a refund and goes with TABLE_SLREFD. This record is a first page,
    // so its being a refund is what keeps the summary away.
    ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLREFD), refund.data(), nullptr, 1), 0);
    EXPECT_EQ(summary(TABLE_SLCASHH, "SOTHER", SLCASHSUMMARY_ROW_SIZE), "");
    EXPECT_EQ(summary(TABLE_SLCASHH, "SREFUND", SLCASHSUMMARY_ROW_SIZE), "");

    // Purchase batches: 'C' second in the key to one table, the rest to the other.
    std::vector<char> cash = purchase_record("PCASH", 1), other = purchase_record("PJOURNAL", 1);
    ASSERT_GE(PlcashSqlWrite(handle(TABLE_PLCASH), cash.data()), 0);
    ASSERT_GE(PlcashSqlWrite(handle(TABLE_PLCASH), other.data()), 0);
    EXPECT_EQ(summary(TABLE_PLCASHH, "PCASH", PLCASHSUMMARY_ROW_SIZE),
              expected_summary(cash, PLCASHSUMMARY_ROW_SIZE, purchase_fields()));
    EXPECT_EQ(summary(TABLE_PLJRNH, "PCASH", PLCASHSUMMARY_ROW_SIZE), "");
    EXPECT_EQ(summary(TABLE_PLJRNH, "PJOURNAL", PLCASHSUMMARY_ROW_SIZE),
              expected_summary(other, PLCASHSUMMARY_ROW_SIZE, purchase_fields()));
    // A write with flag 0 keeps none.
    std::vector<char> flag0 = purchase_record("PCFLAG0", 1);
    ASSERT_GE(PlcashSqlWriteFlag0(handle(TABLE_PLCASH), flag0.data()), 0);
    EXPECT_EQ(summary(TABLE_PLCASHH, "PCFLAG0", PLCASHSUMMARY_ROW_SIZE), "");

    // And the erasers remove them.
    EXPECT_EQ(SlcashHeaderErase(first.data()), 1);
    EXPECT_EQ(PlcashHeaderErase(cash.data()), 1);
    EXPECT_EQ(PljrnHeaderErase(other.data()), 1);
    EXPECT_EQ(summary(TABLE_SLCASHH, "SBATCH", SLCASHSUMMARY_ROW_SIZE), "");
    EXPECT_EQ(summary(TABLE_PLCASHH, "PCASH", PLCASHSUMMARY_ROW_SIZE), "");
    EXPECT_EQ(summary(TABLE_PLJRNH, "PJOURNAL", PLCASHSUMMARY_ROW_SIZE), "");
    // After the erase there is no row to replace, so the update has to add one.
    EXPECT_EQ(SlcashHeaderUpdate(first.data()), 1);
    EXPECT_NE(summary(TABLE_SLCASHH, "SBATCH", SLCASHSUMMARY_ROW_SIZE), "");
}

TEST_P(CashTables, WithoutTheirSwitchesNoSummaryIsKept)
{
    switches({"DA1132"});   // purchase summaries need DA0848 as well
    // Both are first pages with names that would get a summary, which leaves the projects as the
    // reason for none.
    std::vector<char> sales = sales_record("SNOSUM", 1), purchase = purchase_record("PCNOSUM", 1);
    ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLCASH), sales.data(), nullptr, 0), 0);
    ASSERT_GE(PlcashSqlWrite(handle(TABLE_PLCASH), purchase.data()), 0);
    EXPECT_EQ(summary(TABLE_SLCASHH, "SNOSUM", SLCASHSUMMARY_ROW_SIZE), "");
    EXPECT_EQ(summary(TABLE_PLCASHH, "PCNOSUM", PLCASHSUMMARY_ROW_SIZE), "");
}

TEST_P(CashTables, AWriteThatFailsKeepsNoSummary)
{
    // The batch's first page is on file from before the company kept summaries.
    std::vector<char> rec = sales_record("SDUP", 1);
    ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLCASH), rec.data(), nullptr, 0), 0);
    // Turned on after the first write, so the record exists and its summary does not; a summary
    // found later could come only from the failing write.
    switches({"DA0848", "DA1132"});
    put_text(rec, 44, "A second page one");
    EXPECT_LT(SlcashSqlWrite(handle(TABLE_SLCASH), rec.data(), nullptr, 0), 0);
    EXPECT_EQ(summary(TABLE_SLCASHH, "SDUP", SLCASHSUMMARY_ROW_SIZE), "")
        << "no summary of a record that was not written";

    std::vector<char> purchase = purchase_record("PCDUP", 1);
    ASSERT_GE(PlcashSqlWrite(handle(TABLE_PLCASH), purchase.data()), 0);
    // Here a summary exists from the good write. It must stay as it was: the changed description
    // would show at once if the failed write reached it.
    const std::string kept = summary(TABLE_PLCASHH, "PCDUP", PLCASHSUMMARY_ROW_SIZE);
    put_text(purchase, 44, "Not written");
    EXPECT_LT(PlcashSqlWrite(handle(TABLE_PLCASH), purchase.data()), 0);
    EXPECT_EQ(summary(TABLE_PLCASHH, "PCDUP", PLCASHSUMMARY_ROW_SIZE), kept);
}

TEST_P(CashTables, ASummaryThatCannotBeStoredTakesTheRecordBackWithIt)
{
    switches({"DA0848", "DA1132"});
    std::vector<char> rec = sales_record("SHELD", 1);
    ASSERT_GE(SlcashSqlWrite(handle(TABLE_SLCASH), rec.data(), nullptr, 0), 0);
    ASSERT_NE(summary(TABLE_SLCASHH, "SHELD", SLCASHSUMMARY_ROW_SIZE), "");

    // Another process holds the summary row while this one changes the batch.
    testco::RowHolder holder;
    // The record's own row stays free, so the summary is the part that fails, and the test sees
    // whether the record was changed without it.
    ASSERT_TRUE(holder.hold(std::string(FilePrefix(TABLE_SLCASHH)) + "slcashh.m", "SHELD",
                            SLCASHSUMMARY_ROW_SIZE, 20000));
    std::vector<char> changed = rec;
    put_text(changed, 44, "Changed while held");
    std::vector<char> key(rec.begin(), rec.begin() + 29), held(SLCASH_RECORD_SIZE);
    ASSERT_GE(SlcashSqlReadEqual(handle(TABLE_SLCASH), key.data(), 1, held.data(), nullptr, 0), 0);
    EXPECT_LT(SlcashSqlRewrite(handle(TABLE_SLCASH), changed.data(), nullptr, 0), 0);
    FileUnlock(TABLE_SLCASH, kSlot);
    std::vector<char> back(SLCASH_RECORD_SIZE);
    ASSERT_GE(SlcashSqlReadEqual(handle(TABLE_SLCASH), key.data(), 0, back.data(), nullptr, 0), 0);
    EXPECT_STREQ(back.data() + 44, "Cash received in the shop") << "the record went back with its summary";

    holder.release();
    ASSERT_GE(SlcashSqlReadEqual(handle(TABLE_SLCASH), key.data(), 1, held.data(), nullptr, 0), 0);
    ASSERT_GE(SlcashSqlRewrite(handle(TABLE_SLCASH), changed.data(), nullptr, 0), 0);
    EXPECT_STREQ(summary(TABLE_SLCASHH, "SHELD", SLCASHSUMMARY_ROW_SIZE).c_str() + 39, "Changed while held");
}

// Request 4 stores the second argument and answers 0, request 3 answers what is stored, and 5
// answers 0. Storing 7 and then asking gives 7.
TEST_P(CashTables, TheJournalSwitchAnswersOnlyWithItsProject)
{
    EXPECT_EQ(SlcashJournalSwitch(4, 1), 0);
    EXPECT_EQ(SlcashJournalSwitch(3, 0), 0) << "without DA1168 every request answers 0";
    switches({"DA1168"});
    EXPECT_EQ(SlcashJournalSwitch(3, 0), 0) << "zero at the start of a run";
    EXPECT_EQ(SlcashJournalSwitch(4, 7), 0);
    EXPECT_EQ(SlcashJournalSwitch(3, 0), 7);
    EXPECT_EQ(SlcashJournalSwitch(5, 0), 0);
    ResetRunState();
    EXPECT_EQ(SlcashJournalSwitch(3, 0), 0) << "kept for one run";
}

// The last test stands below this line and still runs on both backends, since gtest joins tests
// and parameters when the program starts.
ORDFEED_ON_BOTH_BACKENDS(CashTables);

// Which extension files a table has is settled once a run: these run in a
// process of their own with the projects installed from its start.
int extension_selections()
{
    // wtax_doc_ref lives in "slcasha.m" (DA0460), advxref in "slcashb.m"
    // (DA0688), jrn_type in the journal's "sljrnx.m" (DA1168).
    std::vector<char> rec = sales_record("SEXT", 2);
    SlcashX ext{}, back{};
    std::snprintf(ext.wtax_doc_ref, sizeof ext.wtax_doc_ref, "DOC-1");
    std::snprintf(ext.advxref, sizeof ext.advxref, "ADVANCE");
    const int cash = FileHandle(TABLE_SLCASH, kSlot);
    if (SlcashSqlWrite(cash, rec.data(), &ext, 0) < 0) return 10;
    std::vector<char> key(rec.begin(), rec.begin() + 29), got(SLCASH_RECORD_SIZE);
    if (SlcashSqlReadEqual(cash, key.data(), 0, got.data(), &back, 0) < 0) return 11;
    if (std::strcmp(back.wtax_doc_ref, "DOC-1") != 0) return 12;
    if (back.advxref[0]) return 13;   // the write leaves "slcashb.m" out
    if (SlcashSqlReadEqual(cash, key.data(), 1, got.data(), &back, 0) < 0) return 14;
    if (SlcashSqlRewrite(cash, rec.data(), &ext, 0) < 0) return 15;
    std::memset(&back, 0, sizeof back);
    if (SlcashSqlReadEqual(cash, key.data(), 0, got.data(), &back, 0) < 0) return 16;
    // This also shows that the equal read fetches advxref, so its absence a few lines above was
    // the write's doing.
    if (std::strcmp(back.advxref, "ADVANCE") != 0) return 17;   // the rewrite takes it
    std::memset(&back, 0, sizeof back);
    // The read by index leaves advxref out though it is on file by now: back was cleared just
    // before, so the empty column was not read.
    if (SlcashSqlReadEqualIdx(cash, key.data(), 1, 0, got.data(), &back, 0) < 0) return 18;
    if (back.advxref[0] || std::strcmp(back.wtax_doc_ref, "DOC-1") != 0) return 19;

    // With the journal switch set the sales functions work on the journal.
    SlcashJournalSwitch(4, 1);
    std::vector<char> jrn = sales_record("SJRN", 2);
    // The extension argument must match the table: with the switch on it is a SljrnX, not a
    // SlcashX.
    SljrnX jext{}, jback{};
    std::snprintf(jext.jrn_type, sizeof jext.jrn_type, "JT");
    const int journal = FileHandle(TABLE_SLJRN, kSlot);
    if (SlcashSqlWrite(journal, jrn.data(), &jext, 0) < 0) return 20;
    std::vector<char> jkey(jrn.begin(), jrn.begin() + 29);
    if (SlcashSqlReadEqual(journal, jkey.data(), 0, got.data(), &jback, 0) < 0) return 21;
    if (std::strcmp(jback.jrn_type, "JT") != 0) return 22;
    // Refunds go to their own table whatever the switch.
    std::vector<char> refund = sales_record("SREF", 2);
    if (SlcashSqlWrite(FileHandle(TABLE_SLREFD, kSlot), refund.data(), &jext, 1) < 0) return 23;
    std::vector<char> rkey(refund.begin(), refund.begin() + 29);
    char walk[29] = "";
    if (SlcashSqlFileNext(walk, got.data(), &jback, 1) < 0) return 24;
    if (std::memcmp(got.data(), rkey.data(), 28) != 0) return 25;
    return 0;
}

TEST_P(CashTables, EachFunctionTakesItsExtensionFiles)
{
    // The child starts afresh, so each row format meets tables whose extension files are not yet
    // settled. The projects go in before the first table call for the same reason.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int compact : {0, 1}) {
        SCOPED_TRACE(compact ? "compact rows" : "full rows");
        EXPECT_EXIT(
            {
                switches({"DA0460", "DA0688", "DA1168"});
                dbi_set_ansisql(compact);
                const int outcome = extension_selections();
                TearDown();   // the process's own company goes with it
                std::exit(outcome);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
