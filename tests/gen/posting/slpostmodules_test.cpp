// The sales invoice posting with its modules on, on both backends. Projects:
// each line with a project becomes a project transaction of its base amount
// with the sign reversed, converted into the nominal ledger's base currency;
// SLPRREMAP remaps the lines' accounts and keeps out invoices whose projects
// fail; a short code's shares each get their own nominal and project line; a
// run killed part way posts nothing, and the rerun posts each line once.
// Group account control keeps out the invoices that break it. Under ledger
// documents each invoice is a document of its own, coded by its origin. An
// advance paid on the invoice's sales order is taken off what is open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "../nominal/nominal_company.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "keyformats.h"
#include "nlrecs.h"
#include "numbered.h"
#include "prpost.h"
#include "currency_services.h"
#include "run_log.h"
#include "project_rows.h"
#include "sl_posting_company.h"
#include "slpost.h"
#include "syskeys_fake.h"

namespace {

using nominal_test::master;
using slrows::invoice;
using slrows::invoice_projects;

// A project transaction as the tests compare it.
struct ProjectTx {
    std::string project, expense, document, customer, account;
    double amount;
    bool operator<(const ProjectTx &o) const
    {
        return std::tie(document, project, expense, amount) < std::tie(o.document, o.project, o.expense, o.amount);
    }
    bool operator==(const ProjectTx &o) const
    {
        return std::tie(project, expense, document, customer, account, amount) ==
               std::tie(o.project, o.expense, o.document, o.customer, o.account, o.amount);
    }
};

std::ostream &operator<<(std::ostream &out, const ProjectTx &t)
{
    return out << t.document << " " << t.project << "/" << t.expense << " " << t.customer << " " << t.account << " "
               << t.amount;
}

class SlPostModules : public SlPostingCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("VATREG", "NO", 1);
        SetUpLedger("SLCONTPOST,ITEM\nBASECURR,GBP\n",
                    {"4000-100", "4000-200", "2200-100", "2000-100", "2000-200", "9999-999"});
        slrows::control_account(kControl);
        testco::set_key("PR_INSTAL", "YES");
        testco::set_project_posting_keys();
        testco::set_key("WORKDD", Get_wdname());
        testco::set_key("PRPOSTMISS", "ERROR");
        testco::seed_labour_expenses();
        // OPEN and OTHER map their lines to 2000-100 and 2000-200 (groups
        // GB and GC); NOMAP's group lays out no code.
        testco::seed_rows("[prig.m]\nprigkey_string,mapping_0\nGB,2000-100\nGC,2000-200\n"
                          "[prpj.m]\nprpjkey_string,post_status,integration_code,project_status\n"
                          "PROJ1,O,GB,CURRENT\nPROJ2,O,GB,CURRENT\nOPEN,O,GB,CURRENT\nOTHER,O,GC,CURRENT\n"
                          "NOMAP,O,XX,CURRENT\n");
        fresh();
    }
    void TearDown() override
    {
        unsetenv("VATREG");
        unsetenv("ORDFEED_TEST_KILL_SL_AFTER_INVOICE");
        SlPostingCompany::TearDown();
    }
    static int post(const char *batch)
    {
        const int result = SlPostChargeInvoices(batch, "", 0, "sl", 1);
        fresh();
        return result;
    }
    static std::vector<ProjectTx> project_transactions()
    {
        std::vector<ProjectTx> out;
        for (const PrtrRec &r : testco::stored_rows<PrtrRec>(TABLE_PRTR)) {
            PrKey41Parts key{};
            PrKey41Split(r.prtrkey_string, &key);
            out.push_back({fieldtext::trimmed(key.part1), fieldtext::trimmed(r.expense_code2),
                           fieldtext::trimmed(r.prtrkey3_string), fieldtext::trimmed(r.prtrkey4_string),
                           fieldtext::trimmed(r.glcode), r.amount});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // What a run said: its print and its log.
    static std::string logs() { return system_log() + testco::run_log(); }
    static std::vector<SlinvRec> pages() { return testco::stored_rows<SlinvRec>(TABLE_SLINV); }
    static SlinvRec page_of(const char *number)
    {
        for (const SlinvRec &p : pages())
            if (fieldtext::trimmed(p.invoice_no) == number) return p;
        ADD_FAILURE() << "no page of " << number;
        return SlinvRec{};
    }
};

TEST_P(SlPostModules, EachLineWithAProjectBecomesAProjectTransaction)
{
    testco::set_key("NLBASECURR", "GBP");
    invoice("B00001", "C1", "INV1", 1, {{"4000-100", 100}, {"4000-100", 40}, {"2200-100", 28, 'V'}});
    invoice_projects("B00001", "C1", "INV1", 1, {{"PROJ1", "LAB-01"}, {"PROJ2", "LAB-02"}, {"", ""}});
    invoice("B00001", "C1", "INV1", 2, {{"4000-100", 10}});
    invoice_projects("B00001", "C1", "INV1", 2, {{"PROJ1", "LAB-01"}});
    // An invoice without project rows has no project lines.
    invoice("B00001", "C2", "INV2", 1, {{"4000-100", 60}, {"2200-100", 12, 'V'}});
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    const std::vector<ProjectTx> expected = {
        {"PROJ1", "LAB-01", "INV1", "C1", "4000-100", -100},
        {"PROJ1", "LAB-01", "INV1", "C1", "4000-100", -10},
        {"PROJ2", "LAB-02", "INV1", "C1", "4000-100", -40},
    };
    EXPECT_EQ(project_transactions(), expected);
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, -(100 + 40 + 10 + 60));
    EXPECT_EQ(items().size(), 2u);
}

// The project amount is the line's base amount with its sign reversed in
// the nominal ledger's base currency: by the period rate ("*" multiplies,
// "/" divides; a rate that rounds to 0 at 9 decimals counts as 1). A line
// with a project but no expense code still gets its line; one with neither
// gets none.
TEST_P(SlPostModules, TheProjectLineOfALine)
{
    SlinvRec page = slrows::invoice_row("B00001", "C1", "INV1", 1, {{"4000-100", 100}, {"4000-100", 7}});
    fieldtext::copy(page.reference, "ORD1");
    PrsiRec project{};
    fieldtext::copy(project.project_0, "PROJ1");
    fieldtext::copy(project.expense_0, "LAB-01");
    const char analysis[3][11] = {"AN1", "", "AN3"};
    const struct {
        double rate;
        const char *oper;
        int line;
        const char *project, *expense;
        double value;  // 0: nothing written
    } cases[] = {
        {1, "*", 0, "PROJ1", "LAB-01", -100},  {2, "*", 0, "PROJ1", "LAB-01", -200},
        {4, "/", 0, "PROJ1", "LAB-01", -25},   {0, "*", 0, "PROJ1", "LAB-01", -100},
        {1e-10, "/", 0, "PROJ1", "LAB-01", -100}, {1, "*", 1, "PROJ2", "", -7},
        {1, "*", 1, "", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + c.oper + " line " + std::to_string(c.line));
        fieldtext::copy(numbered::text(project, &PrsiRec::project_0, c.line), sizeof project.project_0, c.project);
        fieldtext::copy(numbered::text(project, &PrsiRec::expense_0, c.line), sizeof project.expense_0, c.expense);
        PeriodRateRec rate{};
        rate.rate = c.rate;
        fieldtext::copy(rate.oper, c.oper);
        FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        SlinvRec copy = page;
        const int written = SlWriteProjectLine(&copy, &project, c.line, "GRP1", "INV1", "Invoice INV1", analysis,
                                               &rate, file, nullptr, nullptr, nullptr);
        std::rewind(file);
        char text[1024] = "";
        const bool read = std::fgets(text, sizeof text, file) != nullptr;
        std::fclose(file);
        if (c.value == 0) {
            EXPECT_EQ(written, 0);
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_EQ(written, 1);
        ASSERT_TRUE(read);
        PrTransferLine line;
        ASSERT_EQ(PrReadTransferLine(text, &line, nullptr), -1) << text;
        EXPECT_DOUBLE_EQ(line.value, c.value);
        EXPECT_EQ(fieldtext::trimmed(line.project), c.project);
        EXPECT_EQ(fieldtext::trimmed(line.expense_code), c.expense);
        EXPECT_EQ(fieldtext::trimmed(line.period), "2605");
        EXPECT_EQ(fieldtext::trimmed(line.group_ref), "GRP1");
        EXPECT_EQ(fieldtext::trimmed(line.account), "4000-100");
        EXPECT_EQ(fieldtext::trimmed(line.document), "INV1");
        EXPECT_EQ(fieldtext::trimmed(line.second_ref), "ORD1");
        EXPECT_EQ(fieldtext::trimmed(line.resource), "C1");
        EXPECT_EQ(fieldtext::trimmed(line.narrative), "Invoice INV1");
        EXPECT_EQ(fieldtext::trimmed(line.ledger), "SL");
        EXPECT_EQ(fieldtext::trimmed(line.analysis[0]), "AN1");
        EXPECT_EQ(fieldtext::trimmed(line.analysis[2]), "AN3");
        EXPECT_EQ(fieldtext::trimmed(line.date), "10/05/26");
    }
}

// With order line references (DA0589) a line's text holds the key of the
// sales-order line it came from: the project line takes the document type
// and the two fields after the order line's key (its kind and warehouse),
// and the line's text is cleared.
TEST_P(SlPostModules, AProjectLineNamesItsSalesOrderLine)
{
    fakekeys::Projects switches;
    switches.install({"DA0589"});
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse\nORD1,0001,S,W1\n");
    fresh();
    const struct {
        double amount;
        const char *type;
    } cases[] = {{100, "INV"}, {-100, "CRN"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        SlinvRec page = slrows::invoice_row("B00001", "C1", "INV1", 1, {{"4000-100", c.amount}});
        fieldtext::copy(page.nl_desc_0, "ORD1      0001");
        PrsiRec project{};
        fieldtext::copy(project.project_0, "PROJ1");
        fieldtext::copy(project.expense_0, "LAB-01");
        const char analysis[3][11] = {"", "", ""};
        PeriodRateRec rate{};
        rate.rate = 1;
        fieldtext::copy(rate.oper, "*");
        FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(SlWriteProjectLine(&page, &project, 0, "GRP1", "INV1", "Invoice INV1", analysis, &rate, file,
                                     nullptr, nullptr, nullptr),
                  1);
        std::rewind(file);
        char text[1024] = "";
        ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
        std::fclose(file);
        PrTransferLine line;
        ASSERT_EQ(PrReadTransferLine(text, &line, nullptr), -1) << text;
        EXPECT_EQ(fieldtext::trimmed(line.doc_type), c.type);
        EXPECT_EQ(fieldtext::trimmed(line.source_account), "S");
        EXPECT_EQ(fieldtext::trimmed(line.source_narrative), "W1");
        EXPECT_EQ(fieldtext::trimmed(line.line_narrative), "ORD1      0001") << "the line as it was";
        EXPECT_TRUE(fieldtext::blank(page.nl_desc_0)) << "the page's line text is cleared";
    }
}

// Without a rate of the nominal ledger's base currency for the invoice's
// period the invoice stays out, said in the log, and the run ends saying
// some invoices failed their project checks.
TEST_P(SlPostModules, AnInvoiceWithoutAProjectRateStaysOut)
{
    testco::set_key("NLBASECURR", "CHF");
    invoice("B00001", "C1", "INV1", 1, {{"4000-100", 100}});
    invoice_projects("B00001", "C1", "INV1", 1, {{"PROJ1", "LAB-01"}});
    fresh();
    post("B00001");
    EXPECT_TRUE(project_transactions().empty());
    EXPECT_EQ(page_of("INV1").posting_ind[0], 'N');
    const std::string key = fieldtext::printed("%-6.6s%-8.8s%-10.10s", "B00001", "C1", "INV1");
    EXPECT_NE(logs().find("No rate of the nominal ledger's base currency for invoice " + key), std::string::npos)
        << logs();
    EXPECT_NE(logs().find("failed their project checks"), std::string::npos);
}

// With SLPRREMAP each line's account becomes the one its project maps to;
// an invoice whose project maps to nothing stays unposted and uncounted.
TEST_P(SlPostModules, TheRemapSetsAccountsAndKeepsOutInvoicesThatFail)
{
    testco::set_key("SLPRREMAP", "YES");
    invoice("B00001", "C1", "INV1", 1, {{"9999-999", 100}});
    invoice_projects("B00001", "C1", "INV1", 1, {{"OPEN", "LAB-01"}});
    invoice("B00001", "C2", "INV2", 1, {{"9999-999", 50}});
    invoice_projects("B00001", "C2", "INV2", 1, {{"NOMAP", "LAB-01"}});
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    EXPECT_EQ(fieldtext::trimmed(page_of("INV1").nl_code_0), "2000-100");
    EXPECT_EQ(page_of("INV1").posting_ind[0], 'Y');
    EXPECT_EQ(page_of("INV2").posting_ind[0], 'N');
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, -100);
    EXPECT_DOUBLE_EQ(master("9999-999").current_balance, 0);
    const std::vector<ProjectTx> expected = {{"OPEN", "LAB-01", "INV1", "C1", "2000-100", -100}};
    EXPECT_EQ(project_transactions(), expected);
    EXPECT_NE(logs().find("failed their project checks"), std::string::npos);
    EXPECT_EQ(logs().find("Some invoices were not posted"), std::string::npos) << "the invoice is not counted";
}

// A line on a short code with shares of 33, 33 and 34 percent: 10.01 gives
// 3.30, 3.30 and what is left, 3.41; a share with a project takes the
// account its project maps to, one without the short code's account.
TEST_P(SlPostModules, AShortCodesSharesEachGetTheirOwnLines)
{
    fakekeys::Projects switches;
    switches.install({"DA1171"});
    testco::set_key("NLBASECURR", "GBP");
    testco::seed_rows("[nlcode.m]\nshort_code,seq_no,account_0,percent_0,account_1,percent_1,account_2,percent_2\n"
                      "SPLIT,0001,4000-100,33,4000-200,33,4000-100,34\n"
                      "[nlcodepr.m]\nshort_code,seq_no,project_0,expense_0,project_2,expense_2\n"
                      "SPLIT,0001,OPEN,LAB-01,OTHER,LAB-02\n");
    invoice("B00001", "C1", "INV1", 1, {{"SPLIT", 10.01}});
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, -3.30);
    EXPECT_DOUBLE_EQ(master("4000-200").current_balance, -3.30);
    EXPECT_DOUBLE_EQ(master("2000-200").current_balance, -3.41);
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 0) << "the shares' own accounts are not used with a project";
    EXPECT_DOUBLE_EQ(master(kControl).current_balance, 10.01);
    const std::vector<ProjectTx> expected = {
        {"OPEN", "LAB-01", "INV1", "C1", "2000-100", -3.30},
        {"OTHER", "LAB-02", "INV1", "C1", "2000-200", -3.41},
    };
    EXPECT_EQ(project_transactions(), expected);
}

TEST_P(SlPostModules, ARunKilledPartWayPostsNoProjectLineAndTheRerunPostsEachOnce)
{
    testco::set_key("NLBASECURR", "GBP");
    for (const char *number : {"INV1", "INV2", "INV3"}) {
        invoice("B00001", "C1", number, 1, {{"4000-100", 30}});
        invoice_projects("B00001", "C1", number, 1, {{"PROJ1", "LAB-01"}});
    }
    fresh();
    for (const char *point : {"2", "nominal"}) {
        SCOPED_TRACE(point);
        const int status = post_in_child("ORDFEED_TEST_KILL_SL_AFTER_INVOICE", point, [] {
            return SlPostChargeInvoices("B00001", "", 0, "sl", 1) == 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_TRUE(project_transactions().empty());
        EXPECT_TRUE(items().empty());
        EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 0);
    }
    ASSERT_EQ(post("B00001"), 0) << system_log();
    ASSERT_EQ(post("B00001"), 0);
    const std::vector<ProjectTx> expected = {
        {"PROJ1", "LAB-01", "INV1", "C1", "4000-100", -30},
        {"PROJ1", "LAB-01", "INV2", "C1", "4000-100", -30},
        {"PROJ1", "LAB-01", "INV3", "C1", "4000-100", -30},
    };
    EXPECT_EQ(project_transactions(), expected);
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, -90);
}

// Under "VALUE" the lines on group accounts (or a short code's share of
// them) must balance over the whole invoice; under "FULL" no line may post
// to a group account at all.
TEST_P(SlPostModules, GroupAccountControlKeepsOutTheInvoicesThatBreakIt)
{
    fakekeys::Projects switches;
    switches.install({"DA1159"});
    testco::set_key("PR_INSTAL", "NO");
    nominal_test::put_master("5000-GRP", "", 'G');
    testco::seed_rows("[nlcode.m]\nshort_code,seq_no,account_0,percent_0,account_1,percent_1\n"
                      "GSHARE,0001,5000-GRP,50,4000-100,50\n");
    struct Page {
        std::vector<slrows::Slot> lines;
    };
    const struct {
        const char *batch, *mode;
        std::vector<Page> pages;
        const char *refusal;  // null: posted
    } cases[] = {
        {"B00001", "VALUE", {{{{"4000-100", 100}}}}, nullptr},
        {"B00002", "VALUE", {{{{"5000-GRP", 100}}}}, "the group account lines do not balance"},
        {"B00003", "VALUE", {{{{"5000-GRP", 50}}}, {{{"5000-GRP", -50}, {"4000-100", 30}}}}, nullptr},
        {"B00004", "VALUE", {{{{"GSHARE", 100}}}}, "the group account lines do not balance"},
        {"B00005", "FULL", {{{{"5000-GRP", 50}, {"5000-GRP", -50}}}}, "a line posts to a group account"},
        {"B00006", "FULL", {{{{"4000-100", 100}}}}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.batch);
        testco::set_key("SLGRPCTRL", c.mode);
        const std::string number = std::string("I") + c.batch;
        for (size_t n = 0; n < c.pages.size(); ++n)
            invoice(c.batch, "C1", number.c_str(), static_cast<int>(n) + 1, c.pages[n].lines);
        fresh();
        const long from = testco::run_log_size();
        ASSERT_EQ(post(c.batch), 0) << system_log();
        const std::string log = testco::run_log_since(from);
        const std::string breach = fieldtext::printed("Batch %s customer C1 invoice %s: ", c.batch, number.c_str());
        if (!c.refusal) {
            EXPECT_EQ(page_of(number.c_str()).posting_ind[0], 'Y');
            EXPECT_EQ(log.find(breach), std::string::npos);
            continue;
        }
        EXPECT_EQ(page_of(number.c_str()).posting_ind[0], 'N');
        EXPECT_NE(log.find(breach + c.refusal), std::string::npos) << log;
    }
    EXPECT_DOUBLE_EQ(master("5000-GRP").current_balance, 0) << "the balanced invoice's group lines net to nothing";
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, -(100 + 30 + 100));
}

// Under ledger documents each invoice takes the next number from NLLASTDOC
// before its item is written; its header's codes come from its origin kind
// and credit marker (plain invoice "146", credit note "142", an order's
// invoice marked "R" "073", a bill's credit "172", the bill and order
// origins on ledgers "817" and "807"); the nominal posting totals the
// invoice's linked lines into it: 120 on each side for 100 + 20 VAT.
TEST_P(SlPostModules, EachInvoiceIsALedgerDocument)
{
    fakekeys::Projects switches;
    switches.install({"DA1169"});
    testco::set_key("PR_INSTAL", "NO");
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    slrows::invoice_of_origin("B00001", "C1", "INV1", ' ', "", {{"4000-100", 100}, {"2200-100", 20, 'V'}});
    slrows::invoice_of_origin("B00001", "C1", "INV2", ' ', "", {{"4000-100", -50}});
    slrows::invoice_of_origin("B00001", "C1", "INV3", 'o', "R", {{"4000-100", 30}});
    slrows::invoice_of_origin("B00001", "C1", "INV4", 'b', "C", {{"4000-100", -40}});
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    const auto headers = testco::all_rows<NldochRec>(TABLE_NLDOCH);
    ASSERT_EQ(headers.size(), 4u);
    const struct {
        const char *number, *invoice, *type, *code, *ledger;
        double total;
    } expected[] = {
        {"000000000000101", "INV1", "INV", "146", "814", 120},
        {"000000000000102", "INV2", "CRN", "142", "814", 50},
        {"000000000000103", "INV3", "INV", "073", "807", 30},
        {"000000000000104", "INV4", "CRN", "172", "817", 40},
    };
    for (size_t i = 0; i < 4; ++i) {
        const NldochRec &h = headers[i];
        const auto &e = expected[i];
        SCOPED_TRACE(e.invoice);
        EXPECT_EQ(fieldtext::trimmed(h.document_number), e.number);
        EXPECT_EQ(fieldtext::trimmed(h.line_counter), "0001");
        EXPECT_EQ(fieldtext::trimmed(h.source_account), "C1");
        EXPECT_EQ(fieldtext::trimmed(h.source_item), e.invoice);
        EXPECT_EQ(fieldtext::trimmed(h.source_ledger), "814");
        EXPECT_EQ(fieldtext::trimmed(h.source_batch), "B00001");
        EXPECT_EQ(fieldtext::trimmed(h.transaction_type), e.type);
        EXPECT_EQ(fieldtext::trimmed(h.transaction_code), e.code);
        EXPECT_EQ(fieldtext::trimmed(h.actual_ledger), e.ledger);
        EXPECT_EQ(fieldtext::trimmed(h.project_flag), "N");
        EXPECT_EQ(fieldtext::trimmed(h.status), "L");
        EXPECT_DOUBLE_EQ(h.base_debit, e.total);
        EXPECT_DOUBLE_EQ(h.base_credit, e.total);
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey("C1", e.invoice));
        SelectExtensions(TABLE_SLITEM, 1299);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x));
        EXPECT_EQ(fieldtext::trimmed(x.document_number), e.number);
    }
}

// An invoice of a sales order with an advance paid: the item stays open for
// the rest (120 less 30); no advance, an order not on file, or a customer
// that keeps its balance by open item ("O") leave the whole 120 open.
TEST_P(SlPostModules, AnAdvancePaidOnTheOrderIsTakenOffWhatIsOpen)
{
    fakekeys::Projects switches;
    switches.install({"DA0688"});
    testco::set_key("PR_INSTAL", "NO");
    SlcustRec balance{};
    fieldtext::fill(balance.account, "C3");
    balance.balance_type[0] = 'O';
    testco::put_row(testco::table_path(TABLE_SLCUST), &balance, sizeof balance, balance.account);
    testco::seed_rows("[ophead.m]\norder_no,account\nORD1,C1\nORD2,C1\nORD3,C3\n"
                      "[ophadv.m]\nkey_text,advance_amnt\nORD1,30\nORD2,0\nORD3,30\nORD9,30\n");
    const struct {
        const char *number, *order;
        double open;
    } cases[] = {{"INV1", "ORD1", 90}, {"INV2", "ORD2", 120}, {"INV3", "ORD3", 120}, {"INV4", "ORD9", 120}};
    for (const auto &c : cases) {
        SlinvRec r = slrows::invoice_row("B00001", "C1", c.number);
        fieldtext::copy(r.reference, c.order);
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    const auto posted = items();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        const auto item = posted.find(std::string("C1/") + c.number);
        ASSERT_NE(item, posted.end());
        EXPECT_DOUBLE_EQ(item->second.base_value, 120);
        EXPECT_DOUBLE_EQ(item->second.value, c.open);
        EXPECT_DOUBLE_EQ(item->second.outstanding, c.open);
    }
}

// Under EMU an item keeps the rates of its invoice, and is marked "F" when
// its currency converts from the base currency at a fixed rate: a currency
// with itself always does; an item without currency names no pair.
TEST_P(SlPostModules, UnderEmuTheItemKeepsItsInvoicesRates)
{
    fakekeys::Projects switches;
    switches.install({"DA0659"});
    testco::set_key("PR_INSTAL", "NO");
    testco::set_key("BASECURR", "GBP");
    const struct {
        const char *number, *currency;
        double rate1, rate2;
        const char *op1, *op2, *mark;
    } cases[] = {{"INV1", "GBP", 1, 0, "*", "", "F"}, {"INV2", "", 1.95583, 0.5, "/", "*", ""}};
    for (const auto &c : cases) {
        SlinvRec r = slrows::invoice_row("B00001", "C1", c.number);
        fieldtext::copy(r.currency, c.currency);
        SlinvX x{};
        x.exrate1 = c.rate1;
        x.exrate2 = c.rate2;
        fieldtext::copy(x.exop1, c.op1);
        fieldtext::copy(x.exop2, c.op2);
        SelectExtensions(TABLE_SLINV, -1);
        ASSERT_TRUE(FileWriteX(TABLE_SLINV, 2, -1, &r, &x, 0, sizeof r, sizeof x)) << *Geterrcode();
    }
    fresh();
    ASSERT_EQ(post("B00001"), 0) << system_log();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey("C1", c.number));
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x))
            << system_log() << testco::run_log_since(0);
        EXPECT_DOUBLE_EQ(x.exrate1, c.rate1);
        EXPECT_DOUBLE_EQ(x.exrate2, c.rate2);
        EXPECT_EQ(fieldtext::trimmed(x.exop1), c.op1);
        EXPECT_EQ(fieldtext::trimmed(x.exop2), c.op2);
        EXPECT_EQ(fieldtext::trimmed(item.emu_fixed_rate), c.mark);
    }
}

// The EMU line: the two rates and operators, then two zero rates and two
// blank operators.
TEST(SlNlEmuLines, RatesAndOperatorsThenZeros)
{
    SlNlLine l{};
    l.emu_rate1 = 1.95583;
    l.emu_rate2 = 0.5;
    fieldtext::copy(l.emu_op1, "/");
    fieldtext::copy(l.emu_op2, "*");
    char text[256];
    SlNlEmuLine(text, sizeof text, &l);
    EXPECT_STREQ(text, " EMU         1.955830000         0.500000000/*         0.000000000         0.000000000  \n");
}

// The LINK line of a distribution line names the document and, when the
// line has a project posting, its expense group and sequence; a control
// line's names the document with kind "C" and no project posting.
TEST(SlNlLinkLines, DistributionAndControlLines)
{
    SlNlLine l{};
    fieldtext::copy(l.document, "000000000000101");
    fieldtext::copy(l.doc_line, "0001");
    fieldtext::copy(l.doc_type, "INV");
    fieldtext::copy(l.doc_code, "146");
    fieldtext::copy(l.expense_group, "GRPLAB");
    fieldtext::copy(l.sequence, "0000000007");
    fieldtext::copy(l.kind, "C");
    char text[256];
    SlNlLinkLine(text, sizeof text, &l);
    EXPECT_STREQ(text, " LINK0000000000001010001INV146GRPLAB    0000000007          0000000007           \n");
    l.summary = 1;
    SlNlLinkLine(text, sizeof text, &l);
    EXPECT_STREQ(text, (" LINK0000000000001010001INV146" + std::string(50, ' ') + "C\n").c_str());
}

ORDFEED_ON_BOTH_BACKENDS(SlPostModules);

}  // namespace
