// The sales-ledger journal batch posting: its transfer lines (HEADER, the
// 177- and 247-column detail lines); and on both backends a batch posted
// into items, allocated items and the nominal ledger, an empty batch, the
// checks that refuse a journal (with nothing of it posted, however many
// pages it has), the transfer mode, a transfer file or nominal posting that
// fails and keeps nothing, a run killed part way and rerun, two processes
// posting one batch, a batch held by another process, a key held elsewhere
// at the end of the run, the screen, and the letter status read with
// hostile letter numbers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "../nominal/nominal_company.h"
#include "../tax/vat_register_company.h"
#include "child_process.h"
#include "cmrecs.h"
#include "currency_rows.h"
#include "fieldtext.h"
#include "filex.h"
#include "held_row.h"
#include "itemletters.h"
#include "journal_rows.h"
#include "korel.h"
#include "lock_sleeps.h"
#include "nlrecs.h"
#include "prepayrecs.h"
#include "predicates.h"
#include "row_holder.h"
#include "run_log.h"
#include "runstate.h"
#include "sales_posting_rows.h"
#include "sl_posting_company.h"
#include "sljournal.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "traced_reads.h"
#include "typedrow.h"
#include "line_columns.h"

namespace {

// ---- the lines ----

SlJournalNlLine sample_line()
{
    SlJournalNlLine l{};
    std::snprintf(l.account, sizeof l.account, "1100-100");
    std::snprintf(l.reference, sizeof l.reference, "JRN1");
    std::snprintf(l.period, sizeof l.period, "05");
    l.home_amount = -130;
    l.second_amount = -130;
    l.rate = 1;
    std::snprintf(l.rate_operator, sizeof l.rate_operator, "/");
    std::snprintf(l.analysis[0], sizeof l.analysis[0], "AN1");
    std::snprintf(l.analysis[2], sizeof l.analysis[2], "AN3");
    return l;
}

TEST(SlJournalLines, OneContraPerBatchEndsAtColumn177)
{
    SlJournalNlLine l = sample_line();
    char text[SLJ_LINE_SIZE];
    SlJournalDetailLine(text, sizeof text, &l, "12/05/26", "04", "01", 0);
    const std::string s = text;
    ASSERT_EQ(s.size(), static_cast<size_t>(SLJ_LINE_BATCH) + 1) << s;
    EXPECT_EQ(s.back(), '\n');
    const struct {
        size_t first, last;
        std::string value;
    } cases[] = {
        {1, 16, "1100-100        "},  {17, 26, "JRN1      "},           {27, 34, "12/05/26"},
        {55, 74, "-130.00000          "}, {75, 92, std::string(18, ' ')}, {93, 93, "N"},
        {94, 95, "SJ"},               {96, 97, "05"},                   {98, 99, "04"},
        {100, 119, "          -130.00000"}, {120, 139, "             0.00000"},
        {140, 147, "12/05/26"},       {148, 150, "   "},                  {151, 152, "01"},
        {153, 172, "            1.000000"}, {173, 173, "O"},             {174, 174, "/"},
        {175, 177, "   "},
    };
    for (const auto &c : cases) EXPECT_EQ(columns(s, c.first, c.last), c.value) << c.first << "-" << c.last;
}

TEST(SlJournalLines, AContraPerItemCarriesTheAnalysisCodesTo247)
{
    SlJournalNlLine l = sample_line();
    std::snprintf(l.date, sizeof l.date, "11/05/26");
    char text[SLJ_LINE_SIZE];
    SlJournalDetailLine(text, sizeof text, &l, "12/05/26", "05", "01", 1);
    const std::string s = text;
    ASSERT_EQ(s.size(), static_cast<size_t>(SLJ_LINE_ITEM) + 1) << s;
    EXPECT_EQ(columns(s, 27, 34), "12/05/26") << "the batch date";
    EXPECT_EQ(columns(s, 140, 147), "11/05/26") << "the entry's own date";
    EXPECT_EQ(columns(s, 178, 187), "AN1       ");
    EXPECT_EQ(columns(s, 188, 197), std::string(10, ' '));
    EXPECT_EQ(columns(s, 198, 207), "AN3       ");
    EXPECT_EQ(columns(s, 208, 247), std::string(40, ' '));
}

TEST(SlJournalLines, HeaderLinesOfBothKinds)
{
    char text[256];
    SlJournalHeaderLine(text, sizeof text, "SJA001", "12/05/26", 'T', "GRP1", 0, "");
    std::string s = text;
    ASSERT_EQ(s.size(), 59u);
    EXPECT_EQ(columns(s, 1, 6), "HEADER");
    EXPECT_EQ(columns(s, 7, 16), "SJA001    ");
    EXPECT_EQ(columns(s, 17, 24), "12/05/26");
    EXPECT_EQ(columns(s, 25, 44), "S/L journal batch   ");
    EXPECT_EQ(columns(s, 45, 48), "N Y ");
    EXPECT_EQ(columns(s, 49, 58), "GRP1      ");
    SlJournalHeaderLine(text, sizeof text, "SJA001", "12/05/26", 'N', "GRP1", 1, "acme");
    s = text;
    EXPECT_EQ(columns(s, 45, 48), "NNY ") << "an N file says so in column 46";
    EXPECT_EQ(columns(s, 59, 73), "LINKacme    814");
}

// ---- runs on a company ----

using nominal_test::master;

constexpr const char *kJournal = "1200-100";

class SlJournalPosting : public SlPostingCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetUpLedger("SLCONTPOST,ITEM\nSLJRNPOST,NO\n", {kJournal, "1100", "1200", "9999", "9999-999"});
        slrows::control_account(kControl, kJournal);
        fresh();
    }
    // At the screen F9 starts the run.
    static int screen_post(const char *batch)
    {
        scr_script_push("F9");
        return post(batch, "");
    }
    static int post(const char *batch, const char *mode = "XFR")
    {
        const int result = SlJournalBatchPost(batch, mode, "", "", "");
        fresh();
        return result;
    }
    static void journal(const jrnrows::Journal &j)
    {
        ASSERT_TRUE(jrnrows::put(j));
        fresh();
    }
    static std::vector<SlJournalLine> rows()
    {
        std::vector<SlJournalLine> out;
        for (const SljrnRec &r : testco::stored_rows<SljrnRec>(TABLE_SLJRN))
            out.push_back(typedrow::record_of<SlJournalLine>(&r));
        return out;
    }
    static int unposted()
    {
        int n = 0;
        for (const SlJournalLine &l : rows()) n += l.posted[0] == 'N';
        return n;
    }
    // The ledgers agree: what the items have outstanding moved as the
    // control account did, and the journal account took the other side.
    void expect_ledgers_agree(double outstanding_before)
    {
        const double moved = outstanding_sum() - outstanding_before;
        EXPECT_NEAR(master(kControl).current_balance, moved, 1e-9);
        EXPECT_NEAR(master(kJournal).current_balance, -moved, 1e-9);
    }
    int post_in_child(const char *batch, const char *kill_at)
    {
        return SlPostingCompany::post_in_child("ORDFEED_TEST_KILL_SL_JOURNAL", kill_at, [batch] {
            return SlJournalBatchPost(batch, "XFR", "", "", "") == 0;
        });
    }
};

TEST_P(SlJournalPosting, AnEmptyBatchPostsNothingAndSetsSljrnpost)
{
    journal({.batch = "SJA002", .amount = -10});
    ASSERT_EQ(post("SJA001"), 0);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1) << "another batch is left alone";
    EXPECT_EQ(testco::key_value("SLJRNPOST").substr(0, 3), "YES");
    EXPECT_DOUBLE_EQ(master(kControl).current_balance, 0);
    EXPECT_NE(system_log().find("Journals posted               0"), std::string::npos) << system_log();
}

TEST_P(SlJournalPosting, AJournalBecomesAnItemAndSettlesWhatItIsAllocatedTo)
{
    open_item("C1", "INV1", 100);
    open_item("C1", "INV2", 200);
    journal({.amount = -130, .slots = {{"INV1", 100}, {"INV2", 30}}});
    journal({.reference = "JRN2", .amount = -50, .slots = {{"INV2", 20}}});
    const double before = outstanding_sum();
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    auto all = items();
    ASSERT_EQ(all.size(), 4u);
    const SlitemRec &j1 = all["C1/JRN1"];
    EXPECT_EQ(fieldtext::trimmed(j1.doc_type), "JRN");
    EXPECT_EQ(fieldtext::trimmed(j1.status), "C") << "nothing left of it";
    EXPECT_DOUBLE_EQ(j1.base_value, -130);
    EXPECT_EQ(fieldtext::trimmed(j1.item_date), "10/05/26") << "the batch date";
    EXPECT_EQ(fieldtext::trimmed(j1.control_account), kControl);
    const SlitemRec &j2 = all["C1/JRN2"];
    EXPECT_EQ(fieldtext::trimmed(j2.status), "O");
    EXPECT_DOUBLE_EQ(j2.outstanding, -30);
    EXPECT_DOUBLE_EQ(j2.value, -30) << "a home-currency journal: its currency value follows";

    // An allocation equal to what is outstanding closes the item and its
    // invoice extension goes; a part allocation leaves it open.
    EXPECT_EQ(fieldtext::trimmed(all["C1/INV1"].status), "C");
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 0);
    EXPECT_FALSE(cross_row("C1", "INV1"));
    EXPECT_EQ(fieldtext::trimmed(all["C1/INV2"].status), "O");
    EXPECT_DOUBLE_EQ(all["C1/INV2"].outstanding, 150);
    EXPECT_DOUBLE_EQ(all["C1/INV2"].value, 150);
    EXPECT_TRUE(cross_row("C1", "INV2"));

    for (const SlJournalLine &l : rows()) {
        EXPECT_EQ(fieldtext::trimmed(l.posted), "Y");
        EXPECT_EQ(fieldtext::trimmed(l.control_used), kControl);
    }
    EXPECT_EQ(testco::key_value("SLJRNPOST").substr(0, 3), "YES");
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kControl).current_balance, -180, 1e-9);

    const double after = outstanding_sum();
    ASSERT_EQ(screen_post("SJA001"), 0) << "a second run finds nothing to post";
    EXPECT_EQ(items().size(), 4u);
    EXPECT_DOUBLE_EQ(outstanding_sum(), after);
    EXPECT_NEAR(master(kControl).current_balance, -180, 1e-9);
}

// A journal costs the run the same reads however many come before it: runs
// of 2, 4 and 8 journals for each of two fresh customers, each settling one
// open invoice of its customer in full.
TEST_P(SlJournalPosting, EachJournalCostsTheRunTheSameReads)
{
    std::vector<int> reads;
    for (const int each : {2, 4, 8}) {
        const std::string batch = "SJR00" + std::to_string(each);
        for (const char *prefix : {"A", "B"}) {
            const std::string code = prefix + std::to_string(each);
            slrows::customer(code.c_str());
            for (int n = 1; n <= each; ++n) {
                const std::string invoice = "I" + code + "-" + std::to_string(n);
                const std::string reference = "J" + code + "-" + std::to_string(n);
                open_item(code.c_str(), invoice.c_str(), 10);
                journal({.batch = batch.c_str(), .account = code.c_str(), .reference = reference.c_str(),
                         .amount = -10, .slots = {{invoice.c_str(), 10}}});
            }
        }
        TracedReads traced;
        ASSERT_EQ(post(batch.c_str()), 0);
        traced.stop();
        reads.push_back(traced.reads());
    }
    EXPECT_EQ(unposted(), 0);
    EXPECT_TRUE(ReadsGrowAsTheDocuments(reads));
}

TEST_P(SlJournalPosting, TransferModeAcceptsAClosedItemAndLeavesItAlone)
{
    open_item("C1", "OLD1", 100, "C");
    journal({.amount = -40, .slots = {{"OLD1", 40}}});
    ASSERT_EQ(screen_post("SJA001"), 0);
    EXPECT_EQ(items().size(), 1u) << "at the screen a closed item refuses the journal";
    EXPECT_EQ(unposted(), 1);
    EXPECT_NE(system_log().find("customer C1       item OLD1       is not an open item"), std::string::npos)
        << system_log();

    ASSERT_EQ(post("SJA001", "XFR"), 0);
    auto all = items();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(fieldtext::trimmed(all["C1/OLD1"].status), "C");
    EXPECT_DOUBLE_EQ(all["C1/OLD1"].outstanding, 0) << "not updated in transfer mode";
    EXPECT_EQ(unposted(), 0);
    EXPECT_NEAR(master(kControl).current_balance, -40, 1e-9) << "the item's posting account";
    EXPECT_NEAR(master(kJournal).current_balance, 40, 1e-9);
}

// A part allocation of a euro item keeps its currency value in proportion;
// a home item's follows its home value.
TEST_P(SlJournalPosting, OutstandingCurrencyValuesFollowTheHomeValue)
{
    open_item("C1", "EUR1", 100, "O", 120);
    open_item("C1", "GBP1", 100);
    journal({.reference = "J1", .amount = -33.33, .slots = {{"EUR1", 33.33}}, .currency = "EUR"});
    journal({.reference = "J2", .amount = -10, .slots = {{"GBP1", 10}}});
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    auto all = items();
    EXPECT_DOUBLE_EQ(all["C1/EUR1"].value, 66.67);
    EXPECT_DOUBLE_EQ(all["C1/EUR1"].outstanding, 80.0) << "66.67 / 100 x 120, at the currency's two decimals";
    EXPECT_EQ(fieldtext::trimmed(all["C1/EUR1"].status), "O");
    EXPECT_DOUBLE_EQ(all["C1/GBP1"].outstanding, 90);
    EXPECT_DOUBLE_EQ(all["C1/GBP1"].value, 90);
}

// With letters installed an item that is paid closes with its letter status
// closed too; one whose letter is honoured closes as it is.
TEST_P(SlJournalPosting, LetterStatusOfThePaidItems)
{
    testco::set_key("CM_INSTAL", "YES");
    open_item("C1", "CP00000001", 100);
    open_item("C1", "CP00000002", 100, "O", 0, 'H');
    open_item("C1", "CP00000003", 100, "O", 0, 'A');
    journal({.amount = -250, .slots = {{"CP00000001", 100}, {"CP00000002", 100}, {"CP00000003", 50}}});
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    auto all = items();
    const struct {
        const char *item, *status, *letter_status;
    } cases[] = {{"C1/CP00000001", "C", "C"}, {"C1/CP00000002", "C", "H"}, {"C1/CP00000003", "O", "A"}};
    for (const auto &c : cases) {
        EXPECT_EQ(fieldtext::trimmed(all[c.item].status), c.status) << c.item;
        EXPECT_EQ(std::string(1, all[c.item].cop_status[0]), c.letter_status) << c.item;
    }
}

// With payment details (DA0417) a slot is spread over its item's open
// instalments in key order: 120 takes INV1's 100 and 20 of its 50; an item
// without instalments is only reduced.
TEST_P(SlJournalPosting, ASlotIsSpreadOverTheItemsInstalments)
{
    testco::set_key("CM_INSTAL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA0417"});
    testco::seed_rows("[cmilett.m]\nkey_text,payment_type,amount,open_amount\n"
                      "RC1      INV1      01 ,PT1,100,100\n"
                      "RC1      INV1      02 ,PT1,50,50\n");
    fresh();
    open_item("C1", "INV1", 150);
    open_item("C1", "INV2", 80);
    journal({.amount = -150, .slots = {{"INV1", 120}, {"INV2", 30}}});
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    ItemLetterRec r[4];
    ASSERT_EQ(CmItemLetters("C1      INV1      ", "R", r, 4), 2);
    EXPECT_DOUBLE_EQ(r[0].open_amount, 0);
    EXPECT_DOUBLE_EQ(r[1].open_amount, 30);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 30);
    EXPECT_DOUBLE_EQ(items()["C1/INV2"].outstanding, 50);
    projects.install({});
}

// Journals the checks refuse: nothing of each is posted, whatever page the
// check failed on, and the other journals of the batch are.
TEST_P(SlJournalPosting, RefusedJournalsLeaveNothingBehind)
{
    open_item("C1", "INV1", 100);
    open_item("C1", "INV2", 100);
    open_item("C2", "INV3", 100);
    // Page 1 is good, page 2 names an item C1 does not have.
    journal({.reference = "LATER", .amount = -60, .slots = {{"INV1", 60}}});
    journal({.reference = "LATER", .page = 2, .slots = {{"NOSUCH", 5}}});
    // Above what is outstanding, alone or by two slots together.
    journal({.reference = "OVER", .amount = -101, .slots = {{"INV2", 101}}});
    journal({.reference = "TWICE", .amount = -120, .slots = {{"INV2", 60}, {"INV2", 60}}});
    // A customer not on file; a journal whose item is already there.
    journal({.account = "NOCUST", .reference = "X1", .amount = -5});
    journal({.account = "C2", .reference = "INV3", .amount = -5});
    // The one good journal.
    journal({.account = "C2", .reference = "GOOD", .amount = -25, .slots = {{"INV3", 25}}});
    const double before = outstanding_sum();
    const long from = testco::run_log_size();
    ASSERT_EQ(screen_post("SJA001"), 0);
    auto all = items();
    EXPECT_EQ(all.count("C1/LATER") + all.count("C1/OVER") + all.count("C1/TWICE"), 0u);
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 100) << "page 1 of the refused journal is not posted";
    EXPECT_DOUBLE_EQ(all["C1/INV2"].outstanding, 100);
    EXPECT_DOUBLE_EQ(all["C2/INV3"].outstanding, 75);
    ASSERT_EQ(all.count("C2/GOOD"), 1u);
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kControl).current_balance, -25, 1e-9) << "only the good journal reached the ledger";
    const std::string log = system_log();
    EXPECT_NE(log.find("item NOSUCH     is not an open item"), std::string::npos) << log;
    EXPECT_NE(log.find("customer C1       item INV2      : the allocation exceeds"), std::string::npos) << log;
    EXPECT_NE(log.find("journal INV3       of customer C2       is already"), std::string::npos) << log;
    EXPECT_EQ(testco::run_log_count(from, "Customer NOCUST is not on file"), 1) << testco::run_log_since(from);
    EXPECT_NE(log.find("Errors                        4"), std::string::npos) << log;
    EXPECT_EQ(unposted(), 6) << "every refused page waits for the next run";
}

TEST_P(SlJournalPosting, ContraLinesPerItemOrPerBatch)
{
    const struct {
        const char *method;
        size_t control_lines;
    } cases[] = {{"ITEM", 2}, {"BATCH", 1}};
    for (const auto &c : cases) {
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        testco::set_key("SLCONTPOST", c.method);
        const std::string batch = std::string("SJ") + (c.method[0] == 'I' ? "I001" : "B001");
        const std::string a = std::string(c.method) + "A", b = std::string(c.method) + "B";
        journal({.batch = batch.c_str(), .reference = a.c_str(), .amount = -10});
        journal({.batch = batch.c_str(), .reference = b.c_str(), .amount = -20});
        const long from = testco::run_log_size();
        ASSERT_EQ(post(batch.c_str()), 0) << c.method << testco::run_log_since(from);
        ASSERT_EQ(unposted(), 0) << c.method;
        size_t control = 0;
        for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN))
            if (fieldtext::trimmed(t.posting_code, sizeof t.posting_code) == kControl) ++control;
        EXPECT_EQ(control, c.control_lines) << c.method;
    }
}

TEST_P(SlJournalPosting, AFailedNominalPostingKeepsNothing)
{
    open_item("C1", "INV1", 100);
    {
        // The item posts to an account the nominal ledger does not have.
        char key[SLITEM_M_KEY1_LEN + 1];
        SlitemRecKey1(key, "C1      ", "INV1      ");
        SlitemRec item{};
        ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_SLITEM), key, &item, sizeof item));
        fieldtext::copy(item.control_account, "3000-100");
        testco::put_row(testco::table_path(TABLE_SLITEM), &item, sizeof item, key);
        fresh();
    }
    journal({.amount = -100, .slots = {{"INV1", 100}}});
    EXPECT_EQ(screen_post("SJA001"), -1);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 100);
    EXPECT_TRUE(cross_row("C1", "INV1"));
    EXPECT_EQ(unposted(), 1);
    EXPECT_EQ(testco::key_value("SLJRNPOST").substr(0, 2), "NO");
    EXPECT_DOUBLE_EQ(master(kControl).current_balance, 0);
}

TEST_P(SlJournalPosting, ATransferFileThatCannotBeWrittenPostsNothing)
{
    journal({.amount = -10});
    // The run's file of period 05 cannot be made: a directory has its name.
    const std::string name = fieldtext::printed("sln%05d.T05", uniqueno() % 100000);
    const std::string path = rmc(name.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    const long from = testco::run_log_size();
    EXPECT_EQ(post("SJA001"), -1);
    rmdir(path.c_str());
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1);
    EXPECT_DOUBLE_EQ(master(kControl).current_balance, 0);
    EXPECT_EQ(testco::run_log_count(from, "Journal batch SJA001 rolled back: Nominal transfer file"), 1)
        << testco::run_log_since(from);
}

TEST_P(SlJournalPosting, ARunKilledPartWayPostsNothingAndTheRerunPostsEachJournalOnce)
{
    open_item("C1", "INV1", 100);
    open_item("C2", "INV2", 100);
    journal({.reference = "J1", .amount = -30, .slots = {{"INV1", 30}}});
    journal({.reference = "J2", .amount = -40, .slots = {{"INV1", 40}}});
    journal({.account = "C2", .reference = "J3", .amount = -50, .slots = {{"INV2", 50}}});
    const double before = outstanding_sum();
    for (const char *at : {"2", "nominal"}) {
        const int status = post_in_child("SJA001", at);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(items().size(), 2u) << at;
        EXPECT_EQ(unposted(), 3) << at;
        EXPECT_DOUBLE_EQ(outstanding_sum(), before) << at;
        EXPECT_DOUBLE_EQ(master(kControl).current_balance, 0) << at;
    }
    ASSERT_EQ(post("SJA001"), 0);
    ASSERT_EQ(post("SJA001"), 0);
    EXPECT_EQ(items().size(), 5u);
    EXPECT_EQ(unposted(), 0);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 100) << "transfer mode leaves the items alone";
    EXPECT_NEAR(master(kJournal).current_balance, 120, 1e-9) << "each journal once";
    EXPECT_NEAR(master(kControl).current_balance, -120, 1e-9);
}

TEST_P(SlJournalPosting, AKilledRunAtTheScreenRerunsToAgreeingLedgers)
{
    open_item("C1", "INV1", 100);
    journal({.reference = "J1", .amount = -30, .slots = {{"INV1", 30}}});
    journal({.reference = "J2", .amount = -40, .slots = {{"INV1", 40}}});
    const double before = outstanding_sum();
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_SL_JOURNAL", "1", [] {
        ResetRunState();
        scr_script_push("F9");
        return SlJournalBatchPost("SJA001", "", "", "", "") == 0;
    });
    fresh();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(unposted(), 2);
    ASSERT_EQ(screen_post("SJA001"), 0);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 30);
    expect_ledgers_agree(before);
}

TEST_P(SlJournalPosting, TwoProcessesPostingOneBatchPostEachJournalOnce)
{
    constexpr int kJournals = 8;
    open_item("C1", "INV1", 1000);
    for (int i = 1; i <= kJournals; ++i) {
        const std::string ref = std::string("J").append(std::to_string(i));
        journal({.reference = ref.c_str(), .amount = -10, .slots = {{"INV1", 10}}});
    }
    const double before = outstanding_sum();
    FileCloseAllSlots();
    const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        scr_script_push("F9");
        testco::write_text(fd, std::to_string(SlJournalBatchPost("SJA001", "", "", "", "")) + "\n");
        return 0;
    });
    EXPECT_EQ(answers.size(), 2u);
    fresh();
    if (unposted() > 0) {
        ASSERT_EQ(screen_post("SJA001"), 0) << "what one left while the other held it";
    }
    EXPECT_EQ(items().size(), static_cast<size_t>(kJournals) + 1);
    EXPECT_EQ(unposted(), 0);
    EXPECT_DOUBLE_EQ(items()["C1/INV1"].outstanding, 1000 - 10 * kJournals);
    expect_ledgers_agree(before);
}

TEST_P(SlJournalPosting, ABatchHeldByAnotherProcessIsLeftToIt)
{
    journal({.amount = -10});
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_SLJRN, fieldtext::printed("%-6.6s%-8.8s%-10.10s/001", "SJA001", "C1",
                                                                       "JRN1")));
    const long from = testco::run_log_size();
    EXPECT_EQ(post("SJA001"), -1);
    held.release();
    EXPECT_EQ(testco::run_log_count(from, "Journal batch SJA001 is in use by another user"), 1)
        << testco::run_log_since(from);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(unposted(), 1);
    ASSERT_EQ(post("SJA001"), 0);
    EXPECT_EQ(items().size(), 1u);
}

// SLJRNPOST held by another process when the run ends: the run does not wait
// for it inside its transaction; it rolls back, waits, and posts once.
TEST_P(SlJournalPosting, TheKeyHeldAtTheEndIsWaitedForOutsideTheTransaction)
{
    open_item("C1", "INV1", 100);
    journal({.amount = -10, .slots = {{"INV1", 10}}});
    const double before = outstanding_sum();
    static int waits_in_lock;
    waits_in_lock = 0;
    FileLockSetSleep([](int seconds) {
        if (dbi_holds_write_lock()) ++waits_in_lock;
        if (seconds > 0) usleep(300000);
    });
    unsetenv("SLEEP");
    FileCloseAllSlots();
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold("sysdir.m", "SLJRNPOST", 512, 700));
    scr_script_push("F9");
    const int result = post("SJA001", "");
    holder.release();
    FileLockSetSleep(nullptr);
    ASSERT_EQ(result, 0) << system_log();
    EXPECT_EQ(waits_in_lock, 0);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(testco::key_value("SLJRNPOST").substr(0, 3), "YES");
    expect_ledgers_agree(before);
    EXPECT_NEAR(master(kJournal).current_balance, 10, 1e-9) << "posted once";
}

TEST_P(SlJournalPosting, TheScreenPostsOnF9AndLeavesTheBatchOnF1)
{
    journal({.amount = -12.5});
    scr_script_push("F1");
    EXPECT_EQ(post("SJA001", ""), -1);
    EXPECT_TRUE(items().empty());
    EXPECT_GE(scr_log_find("F9 post the batch, F1 abandon", 0), 0);
    scr_log_clear();
    scr_script_push("F9,RETURN");
    EXPECT_EQ(post("SJA001", ""), 0);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_GE(scr_log_find("-12.50000", 0), 0) << "the total amount on the form";
}

// Under the euro lines each journal's item carries the fixed-rate mark of
// its currency against the base currency and its euro rates: NLG is fixed
// to GBP and converts by "/", so 100 home against 220 NLG is the rate 2.2
// "/"; a home-currency journal has the rate 1 "*" and no mark. The nominal
// lines then carry their rates in euro lines, and the ledgers still agree.
TEST_P(SlJournalPosting, UnderTheEuroLinesTheItemCarriesItsFixedRateAndEuroRates)
{
    testco::set_key("BASECURR", "GBP");
    testco::seed_rows("[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv\n"
                      "GBP,,NLG,,,/\n"
                      "[cencure.m]\nbase_key,currency_pair_key,fixed_indicator\nGBP  NLG,GBPNLG,Y\n");
    fakekeys::Projects projects;
    projects.install({"DA0659"});
    fresh();
    SlJournalLine foreign = jrnrows::line_of({.amount = -100, .currency = "NLG"});
    foreign.currency_amount = -220;
    SlcashRec rec;
    std::memcpy(&rec, &foreign, sizeof rec);
    ASSERT_GE(SlcashSqlWrite(FileHandle(TABLE_SLJRN, 2), &rec, nullptr, 0), 0);
    fresh();
    journal({.reference = "JRN2", .amount = -50});
    const double before = outstanding_sum();
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    const struct {
        const char *reference, *mark;
        double rate;
        const char *op;
    } cases[] = {{"JRN1", "F", 2.2, "/"}, {"JRN2", "", 1, "*"}};
    for (const auto &c : cases) {
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey("C1", c.reference));
        SelectExtensions(TABLE_SLITEM, 905);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x))
            << c.reference;
        EXPECT_EQ(fieldtext::trimmed(item.emu_fixed_rate), c.mark) << c.reference;
        EXPECT_NEAR(x.exrate1, c.rate, 1e-9) << c.reference;
        EXPECT_STREQ(x.exop1, c.op) << c.reference;
        EXPECT_DOUBLE_EQ(x.exrate2, 0) << c.reference;
        fresh();
    }
    EXPECT_EQ(unposted(), 0);
    expect_ledgers_agree(before);
    projects.install({});
}

// The status a letter had before its last change, read by the letter number
// as a bound parameter: quotes and LIKE wildcards in the number are only
// characters of it.
TEST_P(SlJournalPosting, TheLetterStatusBeforeItsLastChange)
{
    const auto audit = [](const char *letter, char state, const char *group) {
        SlLetterAuditRec a{};
        fieldtext::copy(a.audit_key, fieldtext::printed("%-10.10s%c", letter, state).c_str());
        fieldtext::copy(a.posting_group, group);
        ASSERT_TRUE(FileWriteRow(TABLE_SLLETAUD, 2, a, 0));
    };
    audit("00000001", 'A', "G001");
    audit("00000001", 'P', "G002");
    audit("00000001", 'H', "G003");
    audit("0000'0_2", 'A', "G001");
    audit("0000'0_2", 'D', "G002");
    audit("0000'0x2", 'P', "G009");
    audit("0000%003", 'A', "G001");
    audit("00001003", 'U', "G002");
    fresh();
    const auto status_of = [](const char *letter) {
        SlitemRec item{};
        fieldtext::copy(item.item_ref, fieldtext::printed("CP%-8.8s", letter).c_str());
        return SlLetterStatusBefore(&item);
    };
    const struct {
        const char *letter;
        char status;
    } cases[] = {
        {"00000001", 'P'},   // the second latest of three
        {"0000'0_2", 'A'},   // a quote and an underscore: the letter's own two rows only
        {"0000%003", 'C'},   // one row of its own; the other letter is not matched by '%'
        {"09999999", 'C'},   // none
        {"x' OR '1", 'C'},
    };
    for (const auto &c : cases) EXPECT_EQ(status_of(c.letter), c.status) << c.letter;
    fresh();
}

// Under ledger documents each journal has a header of its own, numbered in
// turn from NLLASTDOC; its item names it, and the nominal posting totals its
// linked lines into it: JRN1's 130 on each side; JRN2's 20 allocated and
// its 30 left open, 50 on each side.
TEST_P(SlJournalPosting, EachJournalIsALedgerDocument)
{
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    fakekeys::Projects projects;
    projects.install({"DA1169"});
    fresh();
    open_item("C1", "INV1", 100);
    open_item("C1", "INV2", 200);
    journal({.amount = -130, .slots = {{"INV1", 100}, {"INV2", 30}}});
    journal({.reference = "JRN2", .amount = -50, .slots = {{"INV2", 20}}});
    const long from = testco::run_log_size();
    ASSERT_EQ(post("SJA001"), 0) << testco::run_log_since(from);
    const auto headers = testco::all_rows<NldochRec>(TABLE_NLDOCH);
    ASSERT_EQ(headers.size(), 2u);
    const struct {
        const char *number, *reference;
        double total;
    } expected[] = {{"000000000000101", "JRN1", 130}, {"000000000000102", "JRN2", 50}};
    for (size_t i = 0; i < 2; ++i) {
        const NldochRec &h = headers[i];
        const auto &e = expected[i];
        EXPECT_EQ(fieldtext::trimmed(h.document_number), e.number);
        EXPECT_EQ(fieldtext::trimmed(h.line_counter), "0001");
        EXPECT_EQ(fieldtext::trimmed(h.source_account), "C1");
        EXPECT_EQ(fieldtext::trimmed(h.source_item), e.reference);
        EXPECT_EQ(fieldtext::trimmed(h.source_ledger), "814");
        EXPECT_EQ(fieldtext::trimmed(h.actual_ledger), "814");
        EXPECT_EQ(fieldtext::trimmed(h.transaction_type), "JRN");
        EXPECT_EQ(fieldtext::trimmed(h.transaction_code), "147");
        EXPECT_EQ(fieldtext::trimmed(h.source_batch), "SJA001");
        EXPECT_EQ(fieldtext::trimmed(h.status), "L");
        EXPECT_DOUBLE_EQ(h.base_debit, e.total) << e.reference;
        EXPECT_DOUBLE_EQ(h.base_credit, e.total) << e.reference;
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey("C1", e.reference));
        SelectExtensions(TABLE_SLITEM, 1299);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x));
        EXPECT_EQ(fieldtext::trimmed(x.document_number), e.number);
        fresh();
    }
    projects.install({});
}

// The euro rates of a new item: the pair GBP to USD converts by "/", so
// USD to GBP by "*".
TEST_P(SlJournalPosting, TheEuroRatesOfANewItemFollowThePairOperator)
{
    testco::seed_rows("[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv\n"
                      "GBP,,USD,,,/\n");
    fresh();
    const struct {
        const char *base, *currency;
        double home, value;
        double rate;
        const char *op;
    } cases[] = {
        {"GBP", "", 100, 100, 1, "*"},                   // no currency
        {"GBP", "USD", 100, 150, 1.5, "/"},              // currency / home
        {"USD", "GBP", 150, 100, 1.5, "*"},              // home / currency
        {"GBP", "USD", -300, -100, 0.333333333, "/"},    // made positive, 9 decimals
        {"GBP", "USD", 0, 150, 0, " "},                  // no home value
        {"GBP", "USD", 100, 0, 0, " "},                  // no currency value
        {"GBP", "JPY", 100, 150, 1.5, "/"},              // no pair: not "*"
    };
    for (const auto &c : cases) {
        SlitemRec item{};
        SlitemX x{};
        fieldtext::copy(item.currency, c.currency);
        item.base_value = c.home;
        item.doc_value = c.value;
        x.exrate2 = 7;
        fieldtext::copy(x.exop2, "*");
        SlItemEmuRates(&item, &x, c.base);
        const std::string label = std::string(c.base) + "/" + c.currency + " " + std::to_string(c.home);
        EXPECT_DOUBLE_EQ(x.exrate1, c.rate) << label;
        EXPECT_STREQ(x.exop1, c.op) << label;
        EXPECT_DOUBLE_EQ(x.exrate2, 0) << label;
        EXPECT_STREQ(x.exop2, " ") << label;
    }
}

// Only a missing protocol number refuses the journal and counts.
TEST(SlJournalVatProtocol, OnlyAMissingNumberRefusesTheJournal)
{
    const struct {
        int code, answer, errors, abort_flag;
    } cases[] = {{1, 0, 1, 1}, {2, 1, 0, 0}, {3, 1, 0, 0}, {0, 1, 0, 0}, {9, 1, 0, 0}};
    for (const auto &c : cases) {
        int errors = 0, abort_flag = 0;
        EXPECT_EQ(SlVatProtocolError(c.code, &errors, &abort_flag, "C1", "J1"), c.answer) << c.code;
        EXPECT_EQ(errors, c.errors) << c.code;
        EXPECT_EQ(abort_flag, c.abort_flag) << c.code;
    }
}

ORDFEED_ON_BOTH_BACKENDS(SlJournalPosting);

// ---- dual currencies (DA0814) ----

// A EUR item of 100 home (120 EUR) that also carries 150 USD: a journal
// paying 25 of it leaves 75 home, 90 EUR (75 / 100 x 120) and 112.50 USD
// (75 / 100 x 150); one paying all of it leaves nothing in any currency.
// The item keeps its second currency, and the slot's currency row pairs the
// base currency's 25 with the USD the slot pays (150 x 25 / 100 = 37.50).
TEST_P(SlJournalPosting, ADualCurrencyItemKeepsItsSecondCurrencyInProportion)
{
    testco::set_key("BASECURR", "GBP");
    fakekeys::Projects projects;
    projects.install({"DA0659", "DA0814"});
    fresh();
    const auto dual_item = [](const char *reference) {
        SlitemRec item{};
        SlitemX x{};
        fieldtext::fill(item.account, "C1");
        fieldtext::copy(item.item_ref, reference);
        fieldtext::copy(item.doc_type, "INV");
        fieldtext::copy(item.status, "O");
        fieldtext::copy(item.item_date, "01/05/26");
        fieldtext::copy(item.control_account, kControl);
        fieldtext::copy(item.currency, "EUR");
        item.base_value = item.value = 100;
        item.doc_value = item.outstanding = 120;
        fieldtext::copy(x.mc_extension, "Y");
        fieldtext::copy(x.trn_currency, "USD");
        x.trn_amount = x.trn_uamount = 150;
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileWriteX(TABLE_SLITEM, 2, -1, &item, &x, 0, sizeof item, sizeof x)) << reference;
        fresh();
    };
    dual_item("INV1");
    dual_item("INV2");
    journal({.reference = "J1", .amount = -25, .slots = {{"INV1", 25}}, .currency = "EUR"});
    journal({.reference = "J2", .amount = -100, .slots = {{"INV2", 100}}, .currency = "EUR"});
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    const struct {
        const char *reference, *status;
        double home, currency, second;
    } cases[] = {{"INV1", "O", 75, 90, 112.5}, {"INV2", "C", 0, 0, 0}};
    for (const auto &c : cases) {
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey("C1", c.reference));
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x))
            << c.reference;
        EXPECT_EQ(fieldtext::trimmed(item.status), c.status) << c.reference;
        EXPECT_DOUBLE_EQ(item.value, c.home) << c.reference;
        EXPECT_DOUBLE_EQ(item.outstanding, c.currency) << c.reference;
        EXPECT_EQ(fieldtext::trimmed(x.mc_extension), "Y") << c.reference;
        EXPECT_EQ(fieldtext::trimmed(x.trn_currency), "USD") << c.reference;
        EXPECT_DOUBLE_EQ(x.trn_amount, 150) << c.reference;
        EXPECT_DOUBLE_EQ(x.trn_uamount, c.second) << c.reference;
        fresh();
    }
    const auto rows = testco::stored_rows<SlxrefmcRec>(TABLE_SLXREFMC);
    const SlxrefmcRec *j1 = nullptr;
    for (const SlxrefmcRec &r : rows)
        if (fieldtext::trimmed(r.reference, sizeof r.reference) == "J1") j1 = &r;
    ASSERT_NE(j1, nullptr) << rows.size();
    EXPECT_EQ(fieldtext::trimmed(j1->alloc_ref), "INV1");
    EXPECT_EQ(fieldtext::trimmed(j1->currency_1), "GBP");
    EXPECT_DOUBLE_EQ(j1->amount_1, 25);
    EXPECT_EQ(fieldtext::trimmed(j1->currency_2), "USD");
    EXPECT_DOUBLE_EQ(j1->amount_2, 37.5);
    EXPECT_EQ(unposted(), 0);
    projects.install({});
}

// ---- prepaid items (DA1236) ----

constexpr const char *kPrepayControl = "2200-100", *kVatPayable = "2201-100", *kPrepaid = "2202-100";

class SlJournalPrepayments : public SlJournalPosting {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        SlJournalPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {kPrepayControl, kVatPayable, kPrepaid}) nominal_test::put_master(code);
        testco::set_key("CEPROTBLK", "0000000100");
        testco::set_key("SLLASTVPR", "000000");
        projects.install({"DA0370", "DA1236"});
        fresh();
        ASSERT_TRUE(cashrows::put_vat_code({"S21", 21, 'R', kPrepayControl, kVatPayable, kPrepaid}));
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlJournalPosting::TearDown();
    }
    // A receipt of 121 kept as a prepayment of 21 VAT (S21), all of it open.
    static void prepaid_receipt(const char *reference, const char *vat_code = "S21")
    {
        open_item("C1", reference, -121);
        SlitempreRec row{};
        fieldtext::copy(row.account, "C1");
        fieldtext::copy(row.item_ref, reference);
        fieldtext::copy(row.vat_code, vat_code);
        fieldtext::copy(row.kind, "P");
        fieldtext::copy(row.prepayment_control, kPrepayControl);
        fieldtext::copy(row.vat_payable, kVatPayable);
        fieldtext::copy(row.prepayment_account, kPrepaid);
        fieldtext::copy(row.vat_protocol, "0000000099");
        row.vat_base = row.vat_tran = row.open_vat_base = row.open_vat_tran = -21;
        row.gross_base = row.gross_tran = -121;
        ASSERT_TRUE(FileWriteRow(TABLE_SLITEMPRE, 2, row));
        fresh();
    }
    static SlitempreRec prepayment(const char *reference, const char *matching = "")
    {
        SlitempreRec row{};
        char key[SLITEMPRE_M_KEY1_LEN + 1];
        SlitempreRecKey1(key, "C1", reference, matching);
        FileReadRow(TABLE_SLITEMPRE, 1, 'D', 1, key, 0, row);
        fresh();
        return row;
    }
};

// Journals matching half of the prepaid receipt (60.50 of 121) reverse
// half of its VAT each: the receipt's open VAT falls to -10.50, then to 0;
// each journal's reversal row carries 10.50 VAT of 60.50; the control
// account takes back 60.50, the VAT account 10.50 and the prepayment
// account the other 50, each time.
TEST_P(SlJournalPrepayments, MatchingAPrepaidReceiptReversesItsVatInProportion)
{
    prepaid_receipt("R1");
    const struct {
        const char *batch, *reference;
        double open_vat, control, vat, prepaid;
    } cases[] = {{"SJA001", "J1", -10.5, 60.5, -10.5, -50}, {"SJB001", "J2", 0, 121, -21, -100}};
    for (const auto &c : cases) {
        journal({.batch = c.batch, .reference = c.reference, .amount = 60.5, .slots = {{"R1", -60.5}}});
        ASSERT_EQ(screen_post(c.batch), 0) << system_log();
        EXPECT_DOUBLE_EQ(prepayment("R1").open_vat_base, c.open_vat) << c.reference;
        const SlitempreRec reversal = prepayment(c.reference, "R1");
        EXPECT_EQ(fieldtext::trimmed(reversal.kind), "R") << c.reference;
        EXPECT_DOUBLE_EQ(reversal.vat_base, 10.5) << c.reference;
        EXPECT_DOUBLE_EQ(reversal.gross_base, 60.5) << c.reference;
        EXPECT_NEAR(master(kPrepayControl).current_balance, c.control, 1e-9) << c.reference;
        EXPECT_NEAR(master(kVatPayable).current_balance, c.vat, 1e-9) << c.reference;
        EXPECT_NEAR(master(kPrepaid).current_balance, c.prepaid, 1e-9) << c.reference;
    }
    EXPECT_EQ(unposted(), 0);
    EXPECT_EQ(fieldtext::trimmed(items()["C1/R1"].status), "C");
}

// An item without a prepayment row, or one whose row has no VAT code,
// reverses nothing.
TEST_P(SlJournalPrepayments, NoVatCodeNoReversal)
{
    prepaid_receipt("R1", "");
    open_item("C1", "R2", -50);
    journal({.amount = 110.5, .slots = {{"R1", -60.5}, {"R2", -50}}});
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 1) << "no reversal row";
    EXPECT_DOUBLE_EQ(prepayment("R1").open_vat_base, -21);
    EXPECT_NEAR(master(kVatPayable).current_balance, 0, 1e-9);
    EXPECT_EQ(unposted(), 0);
}

// Killed after the journal was posted or after the nominal posting: no
// reversal, no changed prepayment; the rerun reverses once.
TEST_P(SlJournalPrepayments, AKilledRunReversesNothingAndTheRerunReversesOnce)
{
    prepaid_receipt("R1");
    journal({.amount = 60.5, .slots = {{"R1", -60.5}}});
    for (const char *at : {"1", "nominal"}) {
        // At the screen: only there are the allocated items updated.
        const int status = SlPostingCompany::post_in_child("ORDFEED_TEST_KILL_SL_JOURNAL", at, [] {
            scr_script_push("F9");
            return SlJournalBatchPost("SJA001", "", "", "", "") == 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(unposted(), 1) << at;
        EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 1) << at;
        EXPECT_DOUBLE_EQ(prepayment("R1").open_vat_base, -21) << at;
        EXPECT_NEAR(master(kVatPayable).current_balance, 0, 1e-9) << at;
    }
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    ASSERT_EQ(screen_post("SJA001"), 0);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEMPRE), 2);
    EXPECT_DOUBLE_EQ(prepayment("R1").open_vat_base, -10.5);
    EXPECT_NEAR(master(kVatPayable).current_balance, -10.5, 1e-9);
}

ORDFEED_ON_BOTH_BACKENDS(SlJournalPrepayments);

// ---- VAT protocols (DA0370) ----

constexpr const char *kVatAccount = "2300-100", *kPendingVat = "2301-100";

class SlJournalVatRegister : public SlJournalPosting {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        SlJournalPosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {kVatAccount, kPendingVat}) nominal_test::put_master(code);
        testco::set_key("VATREGPART", "PART");
        projects.install({"DA0370"});
        fresh();
        ASSERT_NO_FATAL_FAILURE(vatreg_test::pending_vat_invoice("C1", "INV1", kControl, kVatAccount, kPendingVat));
        fresh();
    }
    void TearDown() override
    {
        projects.install({});
        SlJournalPosting::TearDown();
    }
    static std::vector<CevatrgRec> moved_lines()
    {
        std::vector<CevatrgRec> out;
        for (const CevatrgRec &l : vatreg_test::stored_register_lines())
            if (l.defer[0] != 'Y') out.push_back(l);
        fresh();
        return out;
    }
};

// A journal of 60 against the invoice of 120 (100 and 20 VAT, pending)
// moves half of its VAT, 10, into the normal register under the next
// number, 0000000006; the nominal ledger takes it from the pending account
// to the VAT account; the journal's item is marked "N", not pending.
TEST_P(SlJournalVatRegister, AJournalMovesItsShareOfThePendingVat)
{
    journal({.amount = -60, .slots = {{"INV1", 60}}});
    const double before = outstanding_sum();
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 0);
    const std::vector<CevatrgRec> moved = moved_lines();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_DOUBLE_EQ(moved[0].vatbase, 10);
    EXPECT_EQ(std::string(moved[0].reg_code), "VA1");
    EXPECT_EQ(std::string(moved[0].reg_protno), "0000000006");
    EXPECT_EQ(std::string(moved[0].batno), "SJA001");
    EXPECT_NEAR(master(kVatAccount).current_balance, -10, 1e-9);
    EXPECT_NEAR(master(kPendingVat).current_balance, 10, 1e-9);
    expect_ledgers_agree(before);
    SlitemRec item{};
    SlitemX x{};
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, LedgerItemKey("C1", "JRN1"));
    SelectExtensions(TABLE_SLITEM, -1);
    ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x));
    EXPECT_EQ(fieldtext::trimmed(x.vat_type), "N");
    fresh();

    ASSERT_EQ(screen_post("SJA001"), 0);
    EXPECT_EQ(moved_lines().size(), 1u) << "a second run moves nothing again";
}

// No protocol number in the normal register: each journal that would move
// VAT is refused with "bad_vat_protocol" and nothing of it is posted; the
// batch's other journals are.
TEST_P(SlJournalVatRegister, NoProtocolNumberLeavesTheJournalUnposted)
{
    FileCloseAllSlots();
    testco::erase_row(vatreg_test::path(TABLE_CEVPROT), "VA1");
    fresh();
    journal({.reference = "J1", .amount = -10, .slots = {{"INV1", 10}}});
    journal({.reference = "J2", .amount = -5});
    ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
    EXPECT_EQ(unposted(), 1);
    auto all = items();
    EXPECT_EQ(all.count("C1/J1"), 0u);
    EXPECT_EQ(fieldtext::trimmed(all["C1/J2"].doc_type), "JRN");
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 120);
    EXPECT_TRUE(moved_lines().empty());
    const std::string log = system_log();
    EXPECT_NE(log.find("Customer C1 journal J1: the VAT register gave no protocol number"), std::string::npos)
        << log;
    EXPECT_NEAR(master(kVatAccount).current_balance, 0, 1e-9);
}

ORDFEED_ON_BOTH_BACKENDS(SlJournalVatRegister);

// ---- bills of exchange: pending VAT taken over (DA1168) ----

class SlJournalBills : public SlJournalVatRegister {
protected:
    void SetUp() override
    {
        SlJournalVatRegister::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA0370", "DA1168"});
        fresh();
    }
    // The deferred line of the invoice: the VAT it still has pending.
    static double pending_left()
    {
        double left = 0;
        for (const CevatrgRec &l : vatreg_test::stored_register_lines())
            if (l.defer[0] == 'Y') left += l.vatbase;
        fresh();
        return left;
    }
};

// A bill-of-exchange journal ("W") takes over the whole pending VAT of the
// invoice it pays, however much of the invoice it allocates: the invoice's
// outstanding 120 over its value 120 is a share of 1, so the deferred line
// gives up all of its 20 and the pending account is debited the 20; the
// journal account takes the slot less that 20, so that the transfer
// balances. A slot already marked "y" moves no VAT and the journal account
// takes the slot alone. No line of the normal register is written.
TEST_P(SlJournalBills, ABillTakesOverThePendingVatOfTheInvoice)
{
    struct Case {
        const char *name;
        double slot;
        std::vector<int> done;
        double pending_moved, journal_account, invoice_left;
        const char *status;
    };
    const Case cases[] = {
        {"whole", 120, {}, 20, 100, 0, "C"},
        {"half", 60, {}, 20, 40, 60, "O"},
        {"marked", 120, {1}, 0, 120, 0, "C"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own pending-VAT invoice and journal.
        const std::string invoice = "INV" + std::to_string(++n), reference = "J" + std::to_string(n);
        if (n > 1) {
            ASSERT_NO_FATAL_FAILURE(
                vatreg_test::pending_vat_invoice("C1", invoice.c_str(), kControl, kVatAccount, kPendingVat));
            fresh();
        }
        const double control = master(kControl).current_balance, journal_account = master(kJournal).current_balance,
                     pending = master(kPendingVat).current_balance, left = pending_left();
        journal({.reference = reference.c_str(),
                 .amount = -c.slot,
                 .slots = {{invoice.c_str(), c.slot}},
                 .kind = "W",
                 .vat_done = c.done});
        ASSERT_EQ(screen_post("SJA001"), 0) << system_log();
        EXPECT_EQ(unposted(), 0);
        const SlitemRec paid = items()["C1/" + invoice];
        EXPECT_DOUBLE_EQ(paid.outstanding, c.invoice_left);
        EXPECT_EQ(fieldtext::trimmed(paid.status), c.status);
        EXPECT_NEAR(left - pending_left(), c.pending_moved, 1e-9);
        EXPECT_NEAR(master(kControl).current_balance - control, -c.slot, 1e-9);
        EXPECT_NEAR(master(kJournal).current_balance - journal_account, c.journal_account, 1e-9);
        EXPECT_NEAR(master(kPendingVat).current_balance - pending, c.pending_moved, 1e-9);
        EXPECT_NEAR(master(kVatAccount).current_balance, 0, 1e-9);
        EXPECT_TRUE(moved_lines().empty()) << "a bill writes no line of the normal register";

        ASSERT_EQ(screen_post("SJA001"), 0);
        EXPECT_NEAR(left - pending_left(), c.pending_moved, 1e-9) << "posted once";
    }
}

ORDFEED_ON_BOTH_BACKENDS(SlJournalBills);


}  // namespace
