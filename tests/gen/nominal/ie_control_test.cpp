// The control lines of an inter-company journal on both backends: masks
// filled from the line's account, lines of one kind, currency, rate and sign
// summed into one control line, pages begun when a page is full, a second
// export replacing the first one's lines, the control row by the ledger's
// method and its default row, conversions into the control account's
// currency, refusals that leave the journal as it was, and a killed export
// that leaves the journal with all of its control lines or none.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "controlaccounts.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "iecontrol.h"
#include "journal_company.h"
#include "nljrnauth.h"
#include "runstate.h"
#include "xstructs.h"

namespace {

using namespace journal_test;

const char kRates[] = R"(
[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,USD,,Dollar,,,,2
GBP,26,USD,01,Dollar,/,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP26USD01        05",1.25
)";

// What put_journal takes for one line: a positive amount is a debit, a negative one a credit.
struct Line {
    std::string account;
    double amount;
    char control = ' ';   // the kind of a control line already there
};

// Both halves of a stored page, the journal page and its extension, as NljrnReadX fills them in
// one read.
struct Page {
    NlJournalPage page;
    NljrnX ext;
};

// A control line cut down to what the tests compare. Amounts less than 0.001 apart count as equal,
// so that sums of doubles need not agree to the last bit.
struct ControlLine {
    char kind;
    std::string account;
    double amount;
    bool operator==(const ControlLine &o) const
    {
        return kind == o.kind && account == o.account && std::abs(amount - o.amount) < 0.001;
    }
};

// googletest picks this operator up by the argument's type and prints "B 1000-900 -175" instead of
// raw bytes when a comparison fails.
std::ostream &operator<<(std::ostream &os, const ControlLine &c)
{
    return os << c.kind << " " << c.account << " " << c.amount;
}

// The company of the export tests: the accounts journals are written on, the accounts their
// control lines go to, one default control row, and an open validation context that the exports of
// a test share.
class IeControl : public JournalCompany {
protected:
    NlValCtx ctx{};

    void SetUp() override
    {
        JournalCompany::SetUp();
        // The base set-up may have skipped the test or failed; without this return the rows below
        // would be written to a company that was not made.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kRates);
        testco::set_key("IE_INSTAL", "YES");
        for (int n = 1; n <= 40; ++n) put_master(account(n).c_str());
        for (const char *code : {"1000-900", "8000-100", "8000-200"}) put_master(code);
        put_master("7000-100", "USD");
        put_control("I         ", "1??\?-900", "8000-100", "8000-200");
        // Settings and rows come first, then the reset, then the context, so that the context is
        // opened on data that is already complete.
        ResetRunState();
        open_context();
        scr_script_push("");
        scr_log_clear();
    }
    void TearDown() override
    {
        NlValClose(&ctx);
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
    void open_context() { ASSERT_TRUE(context_opened()); }
    // Returns the outcome instead of asserting it, because the forked child of the kill test needs
    // it for its exit status. The sysdir handle serves the opening alone and is closed whether
    // that succeeds or not.
    bool context_opened()
    {
        std::memset(&ctx, 0, sizeof ctx);
        int sysdir = -1;
        AOpen("sysdir.m", "sysdir.m", DBI_MODE_ENQUIRY, 0, &sysdir, 0, 0);
        const bool opened = NlValOpen(sysdir, &ctx, 0) == 0;
        if (sysdir >= 0) dbi_close(sysdir, 0);
        return opened;
    }
    static std::string account(int n)
    {
        char code[17];
        std::snprintf(code, sizeof code, "1000-%03d", n);
        return code;
    }
    // The accounts b, c and d are those for control lines of kind 'B', 'C' and 'D'; an empty one
    // gives no line of that kind. The key is blank-filled to ten characters, and 'I' followed by
    // nine blanks is the default row.
    void put_control(const char *key, const char *b, const char *c, const char *d)
    {
        CecontRec row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.key_text, sizeof row.key_text, "%-10.10s", key);
        std::snprintf(row.control_account, sizeof row.control_account, "%s", b);
        std::snprintf(row.asd_account, sizeof row.asd_account, "%s", c);
        std::snprintf(row.usd_account, sizeof row.usd_account, "%s", d);
        testco::put_row(path(TABLE_CECONT), &row, sizeof row, row.key_text);
    }
    int per_page() const { return NlJournalSlotRange().count; }

    // A held inter-company journal of the lines, ten (or thirty) a page,
    // page 0 with the totals and the line count.
    void put_journal(const std::string &number, const std::vector<Line> &lines)
    {
        const NlJournalSlots slots = NlJournalSlotRange();
        // Rounds up: at ten a page, 8 lines take 7 / 10 + 1 = 1 page and 11 lines take 10 / 10 + 1
        // = 2. A journal without lines still gets page 0.
        const int pages = lines.empty() ? 1 : ((int)lines.size() - 1) / slots.count + 1;
        double debit = 0, credit = 0;
        // Both totals are kept as positive sums, the sign of the amount choosing the side. They
        // need not agree: the journals here are out of balance until their control lines are
        // added.
        for (const Line &l : lines) (l.amount > 0 ? debit : credit) += std::abs(l.amount);
        for (int p = 0; p < pages; ++p) {
            NlJournalPage page;
            NlJournalClearPage(&page);
            NljrnX ext;
            std::memset(&ext, 0, sizeof ext);
            NlJournalPageKey(page.head.journal_key, number.c_str(), p);
            std::strcpy(page.head.hold_indicator, "H");
            std::strcpy(page.head.description, "to BBB");
            std::strcpy(page.head.journal_date, "10/05/26");
            std::strcpy(page.head.posting_period, "05");
            std::strcpy(page.journal_kind, " ");
            page.head.debit_total = debit;
            page.head.credit_total = credit;
            std::snprintf(page.head.journal_lines, sizeof page.head.journal_lines, "%3d", (int)lines.size());
            // Account type AT1, short name ABC and the lines' currency GBP are the parts a control
            // row's key can be built from, as the method in IECONTMETH says.
            ext.ie_status[0] = 'S';
            std::strcpy(ext.orig_source_co, "AAA");
            std::strcpy(ext.orig_target_co, "BBB");
            std::strcpy(ext.short_name, "ABC");
            std::strcpy(ext.account_type, "AT1");
            int on_page = 0;
            for (int i = p * slots.count; i < (int)lines.size() && i < (p + 1) * slots.count; ++i) {
                // Slots start again at slots.first on each page: at ten a page the line with index
                // 12 goes to page 1, slot first + 2.
                const int slot = slots.first + i - p * slots.count;
                std::snprintf(page.account[slot], sizeof page.account[slot], "%s", lines[i].account.c_str());
                std::snprintf(page.narrative[slot], sizeof page.narrative[slot], "line %d", i + 1);
                std::strcpy(page.currency[slot], "GBP");
                std::strcpy(page.currency_type[slot], "01");
                std::strcpy(page.line_status[slot], "T");
                page.amount[slot] = page.txn_amount[slot] = page.account_amount[slot] = lines[i].amount;
                page.exchange_rate[slot] = 1.0;
                // An ordinary line's indicator stays a zero byte. Copying the blank would turn it
                // into a control line for control_lines, which takes any byte but zero as a kind.
                if (lines[i].control != ' ') ext.ie_indicator[slot][0] = lines[i].control;
                on_page = slot - slots.first + 1;
            }
            // A page holds fewer than a thousand lines: three digits.
            std::snprintf(page.head.line_count, sizeof page.head.line_count, "%3u", static_cast<unsigned>(on_page) % 1000u);
            // A failed ASSERT returns from this helper, not from the test that called it, so the
            // test body goes on after the failure is reported.
            ASSERT_TRUE(NljrnWriteX(&page, &ext, 2)) << number << " page " << p;
        }
    }
    // Reads page 0, 1, 2 and so on until a read fails, so an erased last page shows as a shorter
    // vector. An unknown journal gives an empty vector, and callers that take element 0 rely on
    // the journal being there.
    std::vector<Page> pages(const std::string &number)
    {
        std::vector<Page> out;
        for (int p = 0;; ++p) {
            Page pg;
            std::memset(&pg.ext, 0, sizeof pg.ext);
            char key[DBI_KEY_SIZE + 1];
            NlJournalPageKey(key, number.c_str(), p);
            if (!NljrnReadX(&pg.page, &pg.ext, 0, 3, 'D', 1, key)) break;
            out.push_back(pg);
        }
        return out;
    }
    // Collects in page order and then slot order, so a comparison with an expected vector checks
    // the sequence of the control lines as well as their content.
    std::vector<ControlLine> control_lines(const std::string &number)
    {
        std::vector<ControlLine> out;
        const NlJournalSlots slots = NlJournalSlotRange();
        for (const Page &pg : pages(number))
            for (int slot = slots.first; slot <= slots.last; ++slot)
                if (pg.ext.ie_indicator[slot][0])
                    out.push_back({pg.ext.ie_indicator[slot][0], text(pg.page.account[slot]), pg.page.amount[slot]});
        return out;
    }
    // Year 26 and period 05 select the rate row of kRates. With 1 as the last argument the export
    // runs without offering the choice that 0 brings up.
    int export_batch(const std::string &number)
    {
        return IeExportOnAuthorise(number.c_str(), &ctx, "26", "05", 1);
    }
    // The debits are 100 + 50 + 10 + 10 + 5 = 175 and the credits 30 + 20 + 5 = 55.
    const std::vector<Line> eight = {{account(1), 100}, {account(2), 50},  {account(3), -30}, {account(4), 10},
                                     {account(5), 10},  {account(6), -20}, {account(7), 5},   {account(8), -5}};
    // Kinds 'B' and 'D' take the opposite sign of the lines they sum, kind 'C' the same sign. The
    // six lines add 55 + 175 + 55 = 285 to the debits of 175 and 175 + 55 + 175 = 405 to the
    // credits of 55, which brings both totals to 460.
    const std::vector<ControlLine> eight_control = {{'B', "1000-900", -175}, {'B', "1000-900", 55},
                                                    {'C', "8000-100", 175},  {'C', "8000-100", -55},
                                                    {'D', "8000-200", -175}, {'D', "8000-200", 55}};
};

TEST(IeControlMask, QuestionMarksTakeTheAccountsCharacters)
{
    const struct {
        const char *mask, *account, *expected;
    } cases[] = {{"1?\?-99", "123-45", "123-99"},
                 {"9000-100", "123-45", "9000-100"},
                 {"????????????????", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},
                 {"12??", "1", "12??"},
                 {"", "123", ""}};
    for (const auto &c : cases) {
        char mask[20];
        std::snprintf(mask, sizeof mask, "%s", c.mask);
        IeFillMask(mask, c.account);
        EXPECT_STREQ(mask, c.expected) << c.mask << " with " << c.account;
    }
}

TEST_P(IeControl, ControlRowByTheLedgersMethodWithTheDefaultRowBehind)
{
    // The key is 'I' and three columns of three characters: account type, short name and currency.
    // Method 1 fills all three, 2 type and name, 3 type, 4 type and currency, 5 name and currency,
    // 6 currency. Method 0 and the values outside that range, 7 and -1, leave the columns blank,
    // which is the default row's key.
    const struct {
        const char *method, *key;
    } cases[] = {{"0", "I         "}, {"1", "I A1ABCGBP"}, {"2", "I A1ABC   "}, {"3", "I A1      "},
                 {"4", "I A1   GBP"}, {"5", "I   ABCGBP"}, {"6", "I      GBP"}, {"7", "I         "},
                 {"-1", "I         "}};
    for (const auto &c : cases) {
        testco::set_key("IECONTMETH", c.method);
        ResetRunState();
        char key[16];
        ControlAccountKey('I', "A1", "ABCD", "GBP", key);   // short codes right-aligned, long ones cut
        EXPECT_STREQ(key, c.key) << "method " << c.method;
    }
    testco::set_key("IECONTMETH", "1");
    ResetRunState();
    // Under method 1 this row answers for GBP, while USD has no row of its own and falls back to
    // the default one. ReadControlAccounts returns -1 when it has a row and 0 when it has none.
    put_control("IAT1ABCGBP", "5000-???", "", "");
    CecontRec row;
    ASSERT_EQ(ReadControlAccounts('I', "AT1", "ABC", "GBP", &row, nullptr), -1);
    EXPECT_EQ(text(row.control_account), "5000-???");
    ASSERT_EQ(ReadControlAccounts('I', "AT1", "ABC", "USD", &row, nullptr), -1) << "the default row";
    EXPECT_EQ(text(row.control_account), "1??\?-900");
    testco::erase_row(path(TABLE_CECONT), "I         ");
    EXPECT_EQ(ReadControlAccounts('I', "AT1", "ABC", "USD", &row, nullptr), 0);
    EXPECT_EQ(text(row.control_account), "") << "nothing left of an earlier row";
}

TEST_P(IeControl, LinesOfOneKindAndSignShareAControlLineAndFullPagesGoOn)
{
    put_journal("J000000001", eight);
    ASSERT_EQ(export_batch("J000000001"), 1);
    EXPECT_EQ(control_lines("J000000001"), eight_control);
    const std::vector<Page> after = pages("J000000001");
    const int lines = (int)eight.size() + (int)eight_control.size();
    // The lines are 8 + 6 = 14. At ten a page that is 13 / 10 + 1 = 2 pages with 13 % 10 + 1 = 4
    // lines on the last; at thirty it is one page with 14.
    ASSERT_EQ((int)after.size(), (lines - 1) / per_page() + 1);
    const NlJournalPage &first = after[0].page;
    EXPECT_DOUBLE_EQ(first.head.debit_total, 460);
    EXPECT_DOUBLE_EQ(first.head.credit_total, 460) << "the control lines balance the journal";
    EXPECT_EQ(std::atoi(first.head.journal_lines), lines);
    EXPECT_EQ(std::atoi(after.back().page.head.line_count), (lines - 1) % per_page() + 1);
    const NlJournalSlots slots = NlJournalSlotRange();
    // The first control line follows the journal's last own line. Its index is 8, which is slot
    // first + 8 of page 0 with ten lines a page as with thirty.
    const int first_control = (int)eight.size() % per_page() + slots.first;
    const NlJournalPage &holder = after[eight.size() / per_page()].page;
    EXPECT_EQ(text(holder.line_status[first_control]), "T");
    EXPECT_EQ(text(holder.narrative[first_control]), "line 1") << "the first contributing line's narrative";
    EXPECT_EQ(text(holder.account_currency[first_control]), "GBP");
    EXPECT_DOUBLE_EQ(holder.txn_amount[first_control], -175);
    EXPECT_EQ(text(after.back().page.head.description), "to BBB") << "a new page keeps the journal's header";
}

TEST_P(IeControl, ASecondExportReplacesTheFirstOnesLines)
{
    put_journal("J000000002", eight);
    ASSERT_EQ(export_batch("J000000002"), 1);
    const std::vector<Page> first = pages("J000000002");
    // If the second run summed the first run's control lines as journal lines, or kept them beside
    // its own, the totals would leave 460 and the line count 14.
    ASSERT_EQ(export_batch("J000000002"), 1);
    const std::vector<Page> second = pages("J000000002");
    EXPECT_EQ(control_lines("J000000002"), eight_control);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_DOUBLE_EQ(second[0].page.head.debit_total, first[0].page.head.debit_total);
    EXPECT_DOUBLE_EQ(second[0].page.head.credit_total, first[0].page.head.credit_total);
    EXPECT_EQ(std::atoi(second[0].page.head.journal_lines), std::atoi(first[0].page.head.journal_lines));

    // Control lines left over, also on a page of their own, go before the
    // new ones come; the lines after the journal's last line give their
    // slots to them.
    std::vector<Line> with_old = eight;
    // This makes 28 lines at ten a page and 68 at thirty, three pages either way. After the export
    // 14 lines are left, just as after a first export.
    for (int n = 0; n < 2 * per_page(); ++n) with_old.push_back({"8000-100", 1.0, 'C'});
    put_journal("J000000003", with_old);
    ASSERT_EQ(export_batch("J000000003"), 1);
    EXPECT_EQ(control_lines("J000000003"), eight_control);
    const std::vector<Page> replaced = pages("J000000003");
    EXPECT_EQ(replaced.size(), first.size()) << "the old control lines' last page is gone";
    EXPECT_DOUBLE_EQ(replaced[0].page.head.debit_total, 460);
    EXPECT_DOUBLE_EQ(replaced[0].page.head.credit_total, 460);
}

TEST_P(IeControl, StrippingLeavesTheJournalsOwnLinesAndTotals)
{
    std::vector<Line> lines = {{account(1), 40}, {"8000-100", 99, 'B'}, {account(2), -15}};
    // A full page's worth of 'D' lines after three others runs over to page 1, which then holds
    // control lines alone. The debit total starts at 40 + 99 = 139 and has to come down to 40.
    for (int n = 0; n < per_page(); ++n) lines.push_back({"8000-200", -7, 'D'});
    put_journal("J000000004", lines);
    ASSERT_EQ(IeStripControlLines("J000000004", 2), 1);
    const std::vector<Page> after = pages("J000000004");
    ASSERT_EQ(after.size(), 1u) << "the page of control lines alone is erased";
    const NlJournalPage &p = after[0].page;
    const int slot = NlJournalSlotRange().first + 1;
    EXPECT_EQ(text(p.account[slot]), NlJournalDeleteText()) << "a control line among the lines becomes deleted";
    EXPECT_DOUBLE_EQ(p.amount[slot], 0);
    EXPECT_EQ(after[0].ext.ie_indicator[slot][0], '\0');
    EXPECT_DOUBLE_EQ(p.head.debit_total, 40);
    EXPECT_DOUBLE_EQ(p.head.credit_total, 15);
    // The deleted line keeps its slot and is still counted: two lines of the journal and the
    // deleted one between them make 3.
    EXPECT_EQ(std::atoi(p.head.journal_lines), 3);
    EXPECT_EQ(std::atoi(p.head.line_count), 3);
    EXPECT_TRUE(control_lines("J000000004").empty());
}

TEST_P(IeControl, ControlAccountInAnotherCurrencyTakesItsConvertedAmount)
{
    put_control("I         ", "7000-100", "", "");
    put_journal("J000000005", {{account(1), 100}, {account(2), -20}});
    ASSERT_EQ(export_batch("J000000005"), 1);
    const NlJournalSlots slots = NlJournalSlotRange();
    const NlJournalPage p = pages("J000000005")[0].page;
    // The journal's own lines take slots first and first + 1, so this is the 'B' line for the
    // debit of 100. In the account's currency it is -100 * 1.25 = -125.
    const int slot = slots.first + 2;
    EXPECT_EQ(text(p.account[slot]), "7000-100");
    EXPECT_EQ(text(p.account_currency[slot]), "USD");
    EXPECT_DOUBLE_EQ(p.amount[slot], -100);
    EXPECT_DOUBLE_EQ(p.account_amount[slot], -125) << "base amount times the rate of operator '/'";
    EXPECT_EQ(text(p.rate_operator[slot]), "/");
    // Slots first + 2 and first + 3 hold the two 'B' lines, one for each sign, so first + 4 must
    // be empty. The unary plus hands EXPECT_EQ a value rather than a reference to the member.
    EXPECT_EQ(+p.amount[slot + 2], 0) << "one control line per line: no 'C' or 'D' accounts";

    // Without its rate row the control account cannot be converted, and the export returns 0 with
    // no control line written.
    testco::erase_row(path(TABLE_CERATE), "GBP26USD01        05");
    put_journal("J000000006", {{account(1), 100}});
    const long before = log_size();
    EXPECT_EQ(export_batch("J000000006"), 0);
    EXPECT_NE(log_since(before).find("7000-100"), std::string::npos) << "the message names the control account";
    EXPECT_TRUE(control_lines("J000000006").empty());
}

TEST_P(IeControl, RefusalsLeaveTheJournalAsItWas)
{
    put_journal("J000000007", eight);
    ASSERT_EQ(export_batch("J000000007"), 1);
    const std::vector<Page> before = pages("J000000007");

    // The mask now leads to 1000-999, which SetUp did not create. The earlier control lines must
    // outlast the refusal, so their removal may not stand when the new ones cannot be made.
    put_control("I         ", "1??\?-999", "", "");   // no such nominal code
    long size = log_size();
    EXPECT_EQ(export_batch("J000000007"), 0);
    EXPECT_NE(log_since(size).find("1000-999"), std::string::npos);
    EXPECT_EQ(control_lines("J000000007"), eight_control) << "the first export's lines stay";
    EXPECT_DOUBLE_EQ(pages("J000000007")[0].page.head.debit_total, before[0].page.head.debit_total);

    testco::erase_row(path(TABLE_CECONT), "I         ");
    size = log_size();
    EXPECT_EQ(export_batch("J000000007"), 0);
    EXPECT_NE(log_since(size).find("AT1"), std::string::npos) << "no control row for the account type";
    EXPECT_EQ(control_lines("J000000007"), eight_control);
    EXPECT_EQ(pages("J000000007").size(), before.size());

    EXPECT_EQ(export_batch("J000000999"), 0) << "no such journal";
}

TEST_P(IeControl, TheUserMayGoOnWithoutControlLines)
{
    put_journal("J000000008", eight);
    // F9 goes on without control lines and F4 has them made. Both return 1, so the result alone
    // does not tell whether the journal has control lines.
    scr_script_push("F9");
    EXPECT_EQ(IeExportOnAuthorise("J000000008", &ctx, "26", "05", 0), 1);
    EXPECT_GE(scr_log_find("POPLIST", 0), 0) << "the choice was offered";
    EXPECT_TRUE(control_lines("J000000008").empty());

    scr_script_push("F4");
    EXPECT_EQ(IeExportOnAuthorise("J000000008", &ctx, "26", "05", 0), 1);
    EXPECT_EQ(control_lines("J000000008"), eight_control);

    testco::set_key("NLFORCEIEC", "YES");
    ResetRunState();
    // The log still holds the choices offered above, and the search for POPLIST below would find
    // those.
    scr_log_clear();
    put_journal("J000000009", eight);
    EXPECT_EQ(IeExportOnAuthorise("J000000009", &ctx, "26", "05", 0), 1);
    EXPECT_LT(scr_log_find("POPLIST", 0), 0) << "control lines are forced: no choice";
    EXPECT_EQ(control_lines("J000000009"), eight_control);
}

TEST_P(IeControl, KilledExportLeavesAllControlLinesOrNone)
{
    std::vector<Line> lines;
    // These 40 lines and the 8 * 40 after them make 360, on 36 pages at ten a page, so that a kill
    // can fall between page writes. Both signs occur and all accounts lead to 1000-900, so a
    // complete export adds six lines.
    for (int n = 1; n <= 40; ++n) lines.push_back({account(n), n % 3 ? 10.0 * n : -5.0 * n});
    for (int repeat = 0; repeat < 8; ++repeat)
        for (int n = 1; n <= 40; ++n) lines.push_back({account(n), n % 2 ? 1.0 : -1.0});
    put_journal("J000000010", lines);
    const double debit = pages("J000000010")[0].page.head.debit_total;
    for (int delay_ms : {10, 60, 200}) {
        // The child must not work on handles or a database connection shared with the parent, so
        // they are closed before the fork and the child opens a context of its own.
        NlValClose(&ctx);
        FileCloseAllSlots();
        dbi_disconnect();
        pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();
            // _exit leaves out the exit handlers and the test framework's clean-up, which belong
            // to the parent process.
            _exit(context_opened() && export_batch("J000000010") == 1 ? 0 : 1);
        }
        usleep(delay_ms * 1000);
        // The child may have finished by now. Its process number stays taken until waitpid
        // collects it, so the signal cannot reach another process. The exit status is not
        // examined, as a finished and a killed export are both allowed.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::vector<ControlLine> found = control_lines("J000000010");
        const NlJournalPage first = pages("J000000010")[0].page;
        if (found.empty()) {
            EXPECT_DOUBLE_EQ(first.head.debit_total, debit) << delay_ms << " ms";
            EXPECT_EQ(std::atoi(first.head.journal_lines), (int)lines.size()) << delay_ms << " ms";
        } else {
            // Once one control line is found, all six must be there and the header must already
            // include them: 360 + 6 = 366 lines, with debit and credit equal.
            EXPECT_EQ(found.size(), 6u) << delay_ms << " ms";
            EXPECT_DOUBLE_EQ(first.head.debit_total, first.head.credit_total) << delay_ms << " ms";
            EXPECT_EQ(std::atoi(first.head.journal_lines), (int)(lines.size() + found.size())) << delay_ms << " ms";
        }
    }
    // The parent's context was closed before the last fork. The export that follows starts from
    // whatever the last kill left, control lines or none.
    open_context();
    const long size = log_size();
    ASSERT_EQ(export_batch("J000000010"), 1) << "a run left alone completes: " << log_since(size);
    EXPECT_EQ(control_lines("J000000010").size(), 6u);
    const NlJournalPage first = pages("J000000010")[0].page;
    EXPECT_DOUBLE_EQ(first.head.debit_total, first.head.credit_total);
}

// Runs the TEST_P bodies of this suite once for each backend. The mask test is a plain TEST, as it
// needs no company.
ORDFEED_ON_BOTH_BACKENDS(IeControl);

}  // namespace
