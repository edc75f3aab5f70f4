// The transaction enquiry run headless with scripted keys: its pages, the
// page asked for, the currency modes, rows of accounts the user may not see
// and a reference whose transactions lie in two groups; on both backends.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korprint.h"
#include "tables.h"
#include "nlenquiry.h"
#include "nominal_company.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

using nominal_test::NominalCompany;
using testco::seed_rows;
using testco::set_key;

// Each test seeds rows, plays a comma-separated key script through run and then searches the
// screen log. The log is emptied by every run, so checks belong before the next one.
class TransactionEnquiry : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so it has to
        // be tested here before keys are set in a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        set_key("NLBASECURR", "GBP");
        set_key("NLYEAR", "26");
    }
    // count transactions of the group under the reference, amounts 1, -2, 3...
    static void transactions(const char *group, const char *reference, int count, int from = 1,
                             const char *code = "1000")
    {
        std::string rows = "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,"
                           "origin,base_amount,reporting_amount,transaction_amount,currency_code\n";
        // Odd numbers give positive base amounts and even ones negative, while the other two
        // amounts stay positive: row 2 has base -2, reporting 20 and transaction 200. A second
        // call for the same group passes a higher from, so that the sequence numbers do not
        // repeat.
        for (int i = from; i < from + count; ++i)
            rows += fieldtext::printed("26,%s,03,%s,%010d,%s,NJ,%d,%d,%d,EUR\n", code, group, i, reference,
                                       i % 2 ? i : -i, i * 10, i * 100);
        seed_rows(rows);
    }
    // Project links in use (DA1170 with the ledgers installed).
    static void project_links(fakekeys::Projects &projects)
    {
        set_key("NL_INSTAL", "YES");
        set_key("PR_INSTAL", "YES");
        projects.install({"DA1170"});
        // The reset follows the keys and the project list, so that the next enquiry starts from
        // the new settings. A test that changes the list later has to reset again.
        ResetRunState();
    }
    // The document link's key of transaction n of transactions("G1", ...).
    static std::string link_key(int n)
    {
        // The key is 40 characters: year 2, account 16, period 2, group 10 and sequence 10. The
        // sequence is zero-filled as in transactions, and the account is fixed at 1000, so rows
        // seeded under another code or group need a key of their own.
        return testco::seed_value(fieldtext::printed("%-2.2s%-16.16s%-2.2s%-10.10s%010d", "26", "1000", "03", "G1", n));
    }
    static void run(const char *keys, const char *group = "G1", const char *reference = "")
    {
        // The keys are pushed after the reset and the enquiry then reads them without waiting for
        // anyone, so a script has to end with the keys that close whatever it has opened.
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        // A reference takes precedence and the group is then ignored. The last argument, 0, opens
        // the enquiry without the right to reverse; the F4 test passes 1.
        if (*reference) NlEnquiryOpen("", "", reference, 0, -1, "GBP", NL_ENQ_BASE, "", "", 0, 0);
        else NlTransactionGroupEnquiry(group, -1);
    }
    // The search gives the index of the line found, or a negative number. Passing an earlier index
    // as from limits the check to what was shown after that point.
    static bool logged(const std::string &text, int from = 0) { return scr_log_find(text.c_str(), from) >= 0; }
    // The last value put into a header field.
    static std::string last(const char *field)
    {
        // Later lines overwrite earlier ones, so the value left is the one the user saw last. A
        // field that was never written gives an empty string.
        std::string value;
        const std::string prefix = std::string("FIELD group_enquiry.") + field + "=";
        for (int i = 0; i < scr_log_count(); ++i) {
            const std::string line = scr_log_line(i);
            if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
        }
        return value;
    }
};

TEST_P(TransactionEnquiry, TwentyFiveRowsMakeThreePagesOfTen)
{
    transactions("G1", "J1", 25);
    // Two F6 go from page 1 to page 3, the third raises the pop-up, RETURN dismisses it and F1
    // leaves. Ten rows a page make 25 rows two full pages and one of five.
    run("F6,F6,F6,RETURN,F1");
    EXPECT_EQ(last("total_pages"), "00003");
    EXPECT_EQ(last("nitems"), "000025");
    EXPECT_EQ(last("page"), "00003");
    EXPECT_TRUE(logged("POPUP last_page")) << "F6 on the last page";
    EXPECT_TRUE(logged("FIELD group_enquiry.posting_code[5]=1000")) << "the last page holds rows 21 to 25";
}

TEST_P(TransactionEnquiry, APageOutsideTheEnquiryIsAskedForAgain)
{
    transactions("G1", "J1", 25);
    // F7 asks for a page, =4 fills it in and F9 accepts. Pages 4 and 0 lie just outside 1 to 3 and
    // each needs a RETURN for its pop-up; page 2 is then taken and the last F1 leaves.
    run("F7,=4,F9,RETURN,=0,F9,RETURN,=2,F9,F1");
    EXPECT_TRUE(logged("POPUP invalid_page"));
    EXPECT_EQ(last("page"), "00002");
    // The first F1 closes only the page prompt and the second leaves the enquiry, so the page is
    // still the one F6 reached.
    run("F6,F7,F1,F1");
    EXPECT_EQ(last("page"), "00002") << "F1 keeps the page";
    // F3 goes from page 3 straight back to page 1.
    run("F6,F6,F3,F1");
    EXPECT_EQ(last("page"), "00001");
}

TEST_P(TransactionEnquiry, EachCurrencyModeShowsItsAmountAndF11ComesBackToBase)
{
    transactions("G1", "J1", 2);
    // Three F11 go round the whole cycle: base, reporting, transaction and base again.
    run("F11,F11,F11,F1");
    // The positions in the log are kept rather than plain yes or no answers, because the order of
    // the modes is what is being checked.
    int base = scr_log_find("FIELD group_enquiry.currency=Base", 0);
    int reporting = scr_log_find("FIELD group_enquiry.currency=Reporting", 0);
    int trans = scr_log_find("FIELD group_enquiry.currency=Transaction", 0);
    EXPECT_GE(base, 0);
    EXPECT_GT(reporting, base);
    EXPECT_GT(trans, reporting);
    // Searching from the transaction line onwards finds the return to base; a search from the
    // start would find the opening screen instead.
    EXPECT_GE(scr_log_find("FIELD group_enquiry.currency=Base", trans), 0);
    // Row 2 moves from credit to debit here, since its base amount is -2 but its reporting amount
    // is 20.
    EXPECT_GE(scr_log_find("FIELD group_enquiry.debit[2]=20.00", reporting), 0) << "reporting amounts";
    EXPECT_GE(scr_log_find("FIELD group_enquiry.debit[1]=100.00", trans), 0) << "transaction amounts";
    EXPECT_TRUE(logged("FIELD group_enquiry.debit[1]=1.00"));
    EXPECT_TRUE(logged("FIELD group_enquiry.credit[2]=2.00"));
}

TEST_P(TransactionEnquiry, RowsOfAHiddenAccountShowNoAmountsOrCodes)
{
    // Hiding needs all of this together: a user group, the SECURITY key, a security code on the
    // account and a matrix row that refuses enquiry to that group.
    std::snprintf(Get_ugroup(), 8, "GRP1");
    set_key("SECURITY", "YES");
    nominal_test::put_master("2000");
    seed_rows("[nlmast.m]\npost_code,security\n2000,SEC1\n"
              "[cesec.m]\nuser_group,sec_code,enquiry,posting\nGRP1,SEC1,n,y\n");
    transactions("G1", "J1", 1, 1, "1000");
    // The hidden row is number 2, so its base amount of -2 would appear as 2.00 in the credit
    // column if it were shown.
    transactions("G1", "J1", 1, 2, "2000");
    run("F1");
    EXPECT_TRUE(logged("FIELD group_enquiry.debit[1]=1.00"));
    EXPECT_TRUE(logged("FIELD group_enquiry.posting_code[1]=1000"));
    EXPECT_FALSE(logged("FIELD group_enquiry.credit[2]=2.00")) << "level 3: posting only";
    EXPECT_FALSE(logged("FIELD group_enquiry.posting_code[2]=2000"));
}

// An account that is not on file has the blank security code; an account
// master that cannot be read hides the row.
TEST_P(TransactionEnquiry, ARowWhoseAccountCannotBeReadIsHidden)
{
    std::snprintf(Get_ugroup(), 8, "GRP1");
    set_key("SECURITY", "YES");
    NltranRec row;
    // The record's text fields have a fixed width and are padded with blanks, so only the four
    // characters of the code are laid over them.
    std::memset(&row, ' ', sizeof row);
    std::memcpy(row.posting_code, "1000", 4);
    EXPECT_EQ(NlEnquiryRowHidden(&row), 0) << "no master, no row of the matrix: every right";
    // Slots still open on the account master are closed before its table is dropped, so that the
    // next read has to open it again and fail.
    FileCloseAllSlots();
    ASSERT_EQ(dbi_drop(testco::table_path(TABLE_NLMAST).c_str(), 0, 0), 0);
    EXPECT_EQ(NlEnquiryRowHidden(&row), -1) << *Geterrcode();
}

// The text of the last spooled enquiry.
std::string last_print() { return testco::last_spool_titled("Transaction Group Enquiry"); }

TEST_P(TransactionEnquiry, ThePrintHoldsEveryRowAndHidesWhatTheScreenHides)
{
    std::snprintf(Get_ugroup(), 8, "GRP1");
    set_key("SECURITY", "YES");
    seed_rows("[nlmast.m]\npost_code,security\n2000,SEC1\n"
              "[cesec.m]\nuser_group,sec_code,enquiry,posting\nGRP1,SEC1,n,y\n");
    transactions("G1", "J1", 12, 1, "1000");
    // Thirteen rows run on to a second page. Row 12 shows that the print is not limited to the
    // page on the screen, and row 13 would print 13.00 if it were not hidden.
    transactions("G1", "J1", 1, 13, "2000");
    run("F10,F1");
    const std::string text = last_print();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("Transaction Group Enquiry G1"), std::string::npos) << text;
    EXPECT_NE(text.find("12.00"), std::string::npos) << "rows of every page: " << text;
    EXPECT_EQ(text.find("13.00"), std::string::npos) << "the hidden row's amount: " << text;
    EXPECT_EQ(text.find("2000 "), std::string::npos) << "the hidden row's code: " << text;
}

// A printed row carries every field of its transaction; a hidden row's
// element fields and amounts stay blank; the print marks only the opening
// ("O") and adjustments ("A") periods.
TEST_P(TransactionEnquiry, APrintedRowCarriesItsFieldsAndAHiddenRowNoElements)
{
    std::snprintf(Get_ugroup(), 8, "GRP1");
    set_key("SECURITY", "YES");
    // The second row is the hidden one, in period 20, while the first is visible and in period 00.
    // Every text and amount is unique, so a match in the print can come from one row only.
    seed_rows("[nlmast.m]\npost_code,security\n2000,SEC1\n"
              "[cesec.m]\nuser_group,sec_code,enquiry,posting\nGRP1,SEC1,n,y\n"
              "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
              "base_amount,element1,nl_contra,analysis1,source1,prev_base_amount,history_reference\n"
              "26,1000,00,G1,0000000001,J1,NJ,5,SEG-VIS,9999,AN-1,SRC-TEXT,44.5,HREF-1\n"
              "26,2000,20,G1,0000000002,J1,NJ,-5,SEG-HID,,,,77.25,\n");
    run("F10,F1");
    const std::string text = last_print();
    ASSERT_FALSE(text.empty());
    // The amount 44.5 is sought with three decimals, as it is printed. The last entry is the
    // hidden row's sequence number, which shows that the row itself is still printed.
    for (const char *seen : {"SEG-VIS", "9999", "AN-1", "SRC-TEXT", "44.500", "HREF-1", "0000000002"})
        EXPECT_NE(text.find(seen), std::string::npos) << seen << ": " << text;
    for (const char *hidden : {"SEG-HID", "77.250"}) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    EXPECT_NE(text.find("O  26"), std::string::npos) << "the opening period: " << text;
    EXPECT_NE(text.find("20 26"), std::string::npos) << "period 20 printed as it is: " << text;
}

TEST_P(TransactionEnquiry, AReferenceOverTwoGroupsShowsVarious)
{
    transactions("G1", "J7", 1, 1);
    transactions("G2", "J7", 1, 2);
    // The empty group makes run open by reference, which is what brings rows of both groups into
    // one enquiry.
    run("F1", "", "J7");
    EXPECT_EQ(last("group"), "Various");
    EXPECT_EQ(last("nitems"), "000002");
}

TEST_P(TransactionEnquiry, AGroupWithoutTransactionsSaysSo)
{
    // RETURN answers the pop-up, and no F1 follows because no form is opened that would need
    // closing.
    run("RETURN", "NOSUCH");
    EXPECT_TRUE(logged("POPUP no_trans_for_gr"));
    EXPECT_FALSE(logged("FORM OPEN"));
}

// With project links a line picked on the page opens the history of the
// project transaction its link names; a line without one says so.
TEST_P(TransactionEnquiry, F14OpensTheProjectHistoryOfALinkedLine)
{
    fakekeys::Projects projects;
    project_links(projects);
    transactions("G1", "J1", 2);
    seed_rows("[nltranlk.m]\nkey_text,project_code,expense_group,expense_code,pr_period,pr_sequence_number,"
              "prev_pr_sequence\n" + link_key(1) + ",P1,GRP,LAB-01,202603,S000000001,T00000001\n");
    run("F14,F1,F1");
    // The position of the form's opening is the starting point for the checks below, so that they
    // look only at what came after it.
    const int history = scr_log_find("FORM OPEN pr/trans_history_enq/main", 0);
    ASSERT_GE(history, 0) << "the first line is linked";
    EXPECT_TRUE(logged("FIELD main.project=P1", history));
    EXPECT_TRUE(logged("FIELD main.trans_reference[1]=J1", history));
    run("DOWN,F14,RETURN,F1");
    EXPECT_TRUE(logged("POPUP no_pr_tran_reference"));
    EXPECT_FALSE(logged("FORM OPEN pr/trans_history_enq/main"));
}

// Under project links F5 shows the project view; its array of 12 rows still
// takes 10 rows a page, and only a line whose link names a project
// transaction shows the project, on the screen and in the print.
TEST_P(TransactionEnquiry, TheProjectViewAndThePrintShowLinkedProjectsTenRowsAPage)
{
    fakekeys::Projects projects;
    project_links(projects);
    transactions("G1", "J1", 12);
    // The two links differ in the first letter of their sequence number: S marks a project
    // transaction, T a provisional reference that must show no project even though P2 is stored
    // with it.
    seed_rows("[nltranlk.m]\nkey_text,project_code,expense_code,pr_sequence_number,pr_trans_status\n" + link_key(1) +
              ",P1,LAB-01,S000000001,C\n" + link_key(2) + ",P2,LAB-02,T000000002,C\n");
    run("F5,F1");
    const int view = scr_log_find("FORM OPEN nl/transaction_enquiry/group_project", 0);
    ASSERT_GE(view, 0) << "F5 opens the project view";
    // If the page followed the twelve-row array, these rows would fit on one page and the total
    // would be 00001.
    EXPECT_TRUE(logged("FIELD group_project.total_pages=00002", view)) << "12 rows: two pages of 10";
    EXPECT_TRUE(logged("FIELD group_project.project[1]=P1", view));
    EXPECT_TRUE(logged("FIELD group_project.expense_code[1]=LAB-01", view));
    EXPECT_TRUE(logged("FIELD group_project.project[2]=", view)) << "a provisional reference shows no project";
    EXPECT_FALSE(logged("FIELD group_project.project[2]=P2", view));
    // The descriptions are seeded only now because the screen checks above use codes alone; the
    // print looks up the names.
    seed_rows("[prpj.m]\nprpjkey_string,description\nP1,Pump house\n"
              "[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,description\nLAB-01,GRPLAB,E,Fitters\n");
    run("F10,F1");
    const std::string text = last_print();
    EXPECT_NE(text.find("Pump house"), std::string::npos) << "the linked line's project printed: " << text;
    EXPECT_NE(text.find("Fitters"), std::string::npos) << text;
    EXPECT_EQ(text.find("P2"), std::string::npos) << "no project for a provisional reference";
}

// F4 opens the reversal menu of the page's journal only for an enquiry opened
// for reversal, with the register's reversal marks, on a page of journal
// lines of this year; F1 on the menu leaves without reversing.
TEST_P(TransactionEnquiry, F4ReversesOnlyAJournalPageOfThisYear)
{
    fakekeys::Projects projects;
    projects.install({"DA1176"});
    ResetRunState();
    transactions("G1", "J1", 3);
    // This does what run does for a reference, except that the last argument is 1, which opens the
    // enquiry for reversal.
    const auto open_for_reversal = [](const char *keys, const char *reference) {
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        NlEnquiryOpen("", "", reference, 0, -1, "GBP", NL_ENQ_BASE, "", "", 0, 1);
    };
    // F4 opens the menu, so two F1 are needed, one for the menu and one for the enquiry. The
    // scripts below expect no menu and therefore have only one.
    open_for_reversal("F4,F1,F1", "J1");
    EXPECT_TRUE(logged("F4 Reverse")) << "the key is offered";
    EXPECT_TRUE(logged("FORM OPEN nl/transaction_enquiry/reverse")) << "F4 opens the menu";
    run("F4,F1", "G1");
    EXPECT_FALSE(logged("F4 Reverse")) << "an enquiry not opened for reversal";
    EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/reverse"));
    // Each row breaks one condition only: J2 is a journal of year 25 while NLYEAR is 26, and P3 is
    // of this year but has origin PI instead of NJ.
    seed_rows("[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,base_amount\n"
              "25,1000,03,G2,0000000001,J2,NJ,5\n26,1000,03,G3,0000000001,P3,PI,5\n");
    for (const char *reference : {"J2", "P3"}) {
        open_for_reversal("F4,F1", reference);
        EXPECT_FALSE(logged("F4 Reverse")) << reference << ": last year's journal, or not a journal";
        EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/reverse")) << reference;
    }
    // J1 is the journal that opened the menu above, so the emptied project list is the only thing
    // that can take the key away.
    projects.install({});
    ResetRunState();
    open_for_reversal("F4,F1", "J1");
    EXPECT_FALSE(logged("F4 Reverse")) << "without the register's reversal marks";
}

// Parameterised tests need an instantiation to supply their values; this one runs the tests above
// on each backend.
ORDFEED_ON_BOTH_BACKENDS(TransactionEnquiry);

}  // namespace
