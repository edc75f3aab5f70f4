// The journal posting under ledger documents (DA1169), on both backends: a
// journal of a type gets its document when it is posted, in the posting's
// transaction; its postings link to it; two processes posting at once get
// their own numbers; a counter held elsewhere is waited for outside the
// transaction; the copies and the standing page a posting leaves, and the
// archive of a standing journal posted again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browse_services.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "journal_company.h"
#include "nljpst.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "row_holder.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using namespace journal_test;

std::string number_of(int n) { return fieldtext::printed("%015d", n); }

NljrnX page_ext(const std::string &number, const char *prefix = "")
{
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    NlJournalPage page;
    char key[16];
    NlJournalPageKey(key, (prefix + number).c_str(), 0);
    NljrnReadX(&page, &ext, 0, 3, 'D', 1, key);
    return ext;
}


bool header_of(const std::string &number, NldochRec *h)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", NlDocKey("", number.c_str()));
    return FileRead(TABLE_NLDOCH, 3, 'D', 1, key, 0, h, 0) != 0;
}

// The document link keys of the journal's transactions, in their order.
std::vector<std::string> transaction_links(const std::string &number)
{
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s", number.c_str());
    NltranRec t;
    NltranX x;
    std::memset(&x, 0, sizeof x);
    const auto read = [&](char mode) { return FileReadX(TABLE_NLTRAN, 2, -1, mode, 2, key, 0, &t, &x, 1, 0, sizeof x) != 0; };
    std::vector<std::string> links;
    for (bool found = read('D') || read('N'); found && std::strncmp(t.transaction, number.c_str(), 10) == 0;
         found = read('N')) {
        links.push_back(x.link_key);
        std::memset(&x, 0, sizeof x);
    }
    return links;
}

// How many document headers name the journal as their item.
int documents_of(const std::string &number)
{
    int count = 0;
    char key[FILE_KEY_LEN + 1] = "";
    NldochRec h;
    for (char mode = 'F'; FileRead(TABLE_NLDOCH, 3, mode, 1, key, 0, &h, 0); mode = 'N')
        if (text(h.source_item) == number) ++count;
    return count;
}

// The keys of the journal's rows in an archive table ("nljaud.m" or one of
// its copies), in key order.
std::vector<std::string> archived_keys(int table, const std::string &number)
{
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1] = "";
    static union {
        NlJournalPage page;
        char row[8192];
    } buffer;
    const auto read = [&](char mode) {
        if (table == TABLE_NLJAUD) return NljaudRead(&buffer.page, 0, 3, mode, 1, key) != 0;
        return FileRead(table, 3, mode, 1, key, 0, buffer.row, 0) != 0;
    };
    for (bool found = read('F'); found; found = read('N'))
        if (std::strncmp(buffer.row, number.c_str(), 10) == 0) keys.emplace_back(buffer.row, strnlen(buffer.row, 14));
    return keys;
}

// The journal's archived pages, in key order.
std::vector<NlJournalPage> archived_pages(const std::string &number)
{
    std::vector<NlJournalPage> pages;
    for (std::string key : archived_keys(TABLE_NLJAUD, number)) {
        NlJournalPage page;
        if (NljaudRead(&page, 0, 3, 'D', 1, key.data())) pages.push_back(page);
    }
    return pages;
}

// The base amounts of the journal's transactions in the ledger.
std::vector<double> ledger_amounts(const std::string &number)
{
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s", number.c_str());
    NltranRec t;
    const auto read = [&](char mode) { return FileRead(TABLE_NLTRAN, 2, mode, 2, key, 0, &t, 0) != 0; };
    std::vector<double> amounts;
    for (bool found = read('D') || read('N'); found && std::strncmp(t.transaction, number.c_str(), 10) == 0;
         found = read('N'))
        amounts.push_back(+t.base_amount);
    return amounts;
}

double debits(const std::vector<double> &amounts)
{
    double sum = 0;
    for (double a : amounts) sum += a > 0 ? a : 0;
    return sum;
}

// Posts the held journal in a process of its own killed after ms
// milliseconds, whatever it has done by then.
void post_killed_after(const std::string &number, int ms)
{
    FileCloseAllSlots();
    dbi_disconnect();
    const pid_t pid = fork();
    if (pid == 0) {
        NlJournalErrors *own = NlJournalErrorsNew();
        NlPostHeldJournal(number.c_str(), own);
        FileCloseAllSlots();
        dbi_disconnect();
        std::_Exit(0);
    }
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(ms) * 1000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class JournalDocumentPosting : public JournalCompany {
protected:
    NlJournalErrors *errors = nullptr;

    void SetUp() override
    {
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {"1000", "1000-100", "2000", "2000-100"}) put_master(code);
        testco::set_key("NL_INSTAL", "YES");
        testco::set_key("NLLASTDOC", "000000000000041");
        use({"DA1169"});
        errors = NlJournalErrorsNew();
    }
    void TearDown() override
    {
        if (errors) NlJournalErrorsFree(errors);
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
    // A held journal of two lines of amount, of the journal type given.
    void put_typed_journal(const std::string &number, double amount, const char *type,
                           const char *document = "", const char *action = "")
    {
        ASSERT_EQ(NlRegisterJournal(number.c_str(), 'U'), 1);
        put_journal(number, {{"1000-100", amount}, {"2000-100", -amount}}, [&](NlJournalPage &page) {
            std::snprintf(page.head.action_indicator, sizeof page.head.action_indicator, "%s", action);
        });
        change_ext(number, [&](NlJournalPage &, NljrnX &ext) {
            std::snprintf(ext.journal_type, sizeof ext.journal_type, "%s", type);
            std::strcpy(ext.source_ledger, "806");
            std::strcpy(ext.h_transaction_type, "JRN");
            std::strcpy(ext.h_transaction_code, "062");
            std::snprintf(ext.h_document_number, sizeof ext.h_document_number, "%s", document);
            if (!*document) return;
            std::strcpy(ext.h_document_suffix, "0001");   // as its document's making left it
            std::snprintf(ext.source_company, sizeof ext.source_company, "%s", NlDocCurrentCompany());
        });
    }
    // One page of a standing journal: two lines of amount, the page's
    // authoriser, first line's VAT-line mark and original journal set to
    // tell this posting's copies from another's.
    void put_standing_page(const std::string &number, int page_number, double amount, const char *tag)
    {
        put_journal(number, {{"1000-100", amount}, {"2000-100", -amount}}, [&](NlJournalPage &page) {
            NlJournalPageKey(page.head.journal_key, number.c_str(), page_number);
            const NlJournalSlots range = NlJournalSlotRange();
            for (int slot = range.first; slot < range.first + 2; ++slot)
                NlJournalSetLineSeq(&page, page_number, slot);
        });
        set_standing_page(number, page_number, amount, tag);
    }
    // The page's amounts and tags changed for the next posting.
    void set_standing_page(const std::string &number, int page_number, double amount, const char *tag)
    {
        char key[16];
        NlJournalPageKey(key, number.c_str(), page_number);
        NlJournalPage page;
        NljrnX ext;
        std::memset(&ext, 0, sizeof ext);
        ASSERT_TRUE(NljrnReadX(&page, &ext, 1, 2, 'D', 1, key)) << key;
        const int first = NlJournalSlotRange().first;
        for (int slot = first; slot < first + 2; ++slot) {
            const double a = slot == first ? amount : -amount;
            page.amount[slot] = page.txn_amount[slot] = page.account_amount[slot] = a;
        }
        page.head.debit_total = page.head.credit_total = amount;
        std::snprintf(ext.authoriser, sizeof ext.authoriser, "%s", tag);
        std::snprintf(ext.orig_journal, sizeof ext.orig_journal, "%s", tag);
        std::strcpy(ext.gorv[first], std::strcmp(tag, "SECOND") == 0 ? "V" : "G");
        ASSERT_TRUE(NljrnRewriteX(&page, &ext, 2)) << key;
    }
    void erase_standing_page(const std::string &number, int page_number)
    {
        char key[16];
        NlJournalPageKey(key, number.c_str(), page_number);
        NlJournalPage page;
        ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key)) << key;
        ASSERT_TRUE(FileEraseX(TABLE_NLJRN, 2, -1, key, 1)) << key;
    }
    // The archive holds the pages of one posting, each of amount with the
    // copies tagged: every copy table has exactly the archived pages' keys.
    void expect_archive_of(const std::string &number, int pages, double amount, const char *tag)
    {
        const std::vector<NlJournalPage> archived = archived_pages(number);
        ASSERT_EQ(archived.size(), (size_t)pages);
        std::vector<std::string> keys;
        const int first = NlJournalSlotRange().first;
        for (int p = 0; p < pages; ++p) {
            SCOPED_TRACE(p);
            char key[16];
            NlJournalPageKey(key, number.c_str(), p);
            keys.push_back(key);
            const NlJournalPage &page = archived[(size_t)p];
            EXPECT_EQ(std::string(page.head.journal_key), key);
            EXPECT_EQ(text(page.head.hold_indicator), "P");
            EXPECT_DOUBLE_EQ(page.amount[first], amount);
            EXPECT_DOUBLE_EQ(page.amount[first + 1], -amount);
            NljrnX copy;
            std::memset(&copy, 0, sizeof copy);
            ASSERT_EQ(NlJournalAuditExtRead(key, &copy), 1);
            EXPECT_EQ(text(copy.authoriser), tag);
            ASSERT_EQ(NlJournalAuditMarksRead(key, &copy), 1);
            EXPECT_EQ(text(copy.gorv[first]), std::strcmp(tag, "SECOND") == 0 ? "V" : "G");
            ASSERT_EQ(NlJournalAuditLinkRead(key, &copy), 1);
            EXPECT_EQ(text(copy.orig_journal), tag);
        }
        for (int table : {TABLE_NLJAUDX, TABLE_NLJAUDX2, TABLE_NLJAUDLK}) EXPECT_EQ(archived_keys(table, number), keys) << table;
    }
    bool post(const std::string &number)
    {
        const bool posted = NlPostHeldJournal(number.c_str(), errors) == -1;
        if (!posted && NlJournalErrorCount(errors)) ADD_FAILURE() << "error " << NlJournalErrorAt(errors, 0)->error;
        return posted;
    }
};

// A journal of a type gets a document when it is posted (unless it names
// one already or is an error journal): its totals are the journal's, the
// archived page and every transaction name it; a journal without a type
// gets none and is written without links.
TEST_P(JournalDocumentPosting, PostedJournalOfATypeGetsItsDocument)
{
    const std::string company = NlDocCurrentCompany();
    const struct {
        const char *number, *type, *given;
        const char *document;   // the document its postings name, "" none
        const char *counter_after;
    } cases[] = {
        {"D000000001", "JNL", "", "000000000000042", "000000000000042"},
        {"D000000002", "JNL", "GIVEN000000001", "GIVEN000000001", "000000000000042"},
        {"D000000003", "", "", "", "000000000000042"},
        {"D000000004", "ERR", "", "", "000000000000042"},
        {"D000000005", "JNL", "", "000000000000043", "000000000000043"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_NO_FATAL_FAILURE(put_typed_journal(c.number, 30.25, c.type, c.given));
        ASSERT_TRUE(post(c.number));
        EXPECT_EQ(key("NLLASTDOC"), c.counter_after);
        NlJournalPage page;
        char at[16];
        NlJournalPageKey(at, c.number, 0);
        ASSERT_TRUE(NljaudRead(&page, 0, 3, 'D', 1, at));
        NljrnX link;
        std::memset(&link, 0, sizeof link);
        ASSERT_EQ(NlJournalAuditLinkRead(at, &link), 1);
        EXPECT_EQ(text(link.h_document_number), text(c.document));
        const std::vector<std::string> links = transaction_links(c.number);
        ASSERT_EQ(links.size(), 2u);
        if (!*c.document) {
            for (const std::string &l : links) EXPECT_EQ(l.find(company), std::string::npos) << l;
            continue;
        }
        char line[NL_DOC_KEY + 1];
        NlDocLineKey(company.c_str(), c.document, "0001", line);
        EXPECT_EQ(links, (std::vector<std::string>{line, line}));
        if (*c.given) continue;
        NldochRec h;
        ASSERT_TRUE(header_of(c.document, &h));
        EXPECT_DOUBLE_EQ(h.base_debit, 30.25);
        EXPECT_DOUBLE_EQ(h.base_credit, 30.25);
        EXPECT_EQ(text(h.source_item), c.number);
        EXPECT_STREQ(h.transaction_type, "JRN");
        EXPECT_STREQ(h.project_flag, "N");
    }
}

// The document needs its number: without the counter the journal is not
// posted, and nothing of the posting is kept.
TEST_P(JournalDocumentPosting, JournalWithoutADocumentNumberIsNotPosted)
{
    ASSERT_NO_FATAL_FAILURE(put_typed_journal("D000000006", 5.0, "JNL"));
    testco::drop_key("NLLASTDOC");
    FileCloseAllSlots();
    EXPECT_EQ(NlPostHeldJournal("D000000006", errors), 0);
    EXPECT_EQ(journal_pages("D000000006").size(), 1u);
    EXPECT_EQ(text(page_ext("D000000006").h_document_number), "");
    EXPECT_EQ(register_status("D000000006"), "U");
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0.0);
    EXPECT_TRUE(transaction_links("D000000006").empty());
}

// Another process holds the counter: the posting does not wait for it
// while its transaction holds the database's write lock; it rolls back,
// waits outside, and posts the journal once with the next number.
TEST_P(JournalDocumentPosting, CounterHeldElsewhereIsWaitedForOutsideTheTransaction)
{
    ASSERT_NO_FATAL_FAILURE(put_typed_journal("D000000007", 8.0, "JNL"));
    static int waits_in_lock;
    waits_in_lock = 0;
    FileLockSetSleep([](int) {
        if (dbi_holds_write_lock()) ++waits_in_lock;
    });
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold("sysdir.m", "NLLASTDOC", 512, 1500));
    const auto start = std::chrono::steady_clock::now();
    const bool posted = post("D000000007");
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.release();
    FileLockSetSleep(nullptr);
    ASSERT_TRUE(posted);
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_EQ(waits_in_lock, 0);
    EXPECT_EQ(text(page_ext("D000000007").h_document_number), "") << "the page is archived";
    NldochRec h;
    ASSERT_TRUE(header_of(number_of(42), &h));
    EXPECT_EQ(text(h.source_item), "D000000007");
    EXPECT_FALSE(header_of(number_of(43), &h)) << "one document, made once";
    EXPECT_EQ(key("NLLASTDOC"), number_of(42));
}

// Two processes posting a journal each at once: each journal gets a
// document of its own number, and both are kept.
TEST_P(JournalDocumentPosting, TwoProcessesPostingAtOnceGetDifferentNumbers)
{
    const std::vector<std::string> numbers = {"D000000011", "D000000012"};
    for (const std::string &n : numbers) ASSERT_NO_FATAL_FAILURE(put_typed_journal(n, 12.0, "JNL"));
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<pid_t> children;
    for (const std::string &n : numbers) {
        const pid_t pid = fork();
        if (pid == 0) {
            NlJournalErrors *own = NlJournalErrorsNew();
            const int posted = NlPostHeldJournal(n.c_str(), own);
            FileCloseAllSlots();
            dbi_disconnect();
            std::_Exit(posted == -1 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<std::string> documents;
    for (const std::string &n : numbers) {
        char at[16];
        NlJournalPageKey(at, n.c_str(), 0);
        NljrnX link;
        std::memset(&link, 0, sizeof link);
        ASSERT_EQ(NlJournalAuditLinkRead(at, &link), 1) << n;
        documents.push_back(link.h_document_number);
        NldochRec h;
        ASSERT_TRUE(header_of(link.h_document_number, &h)) << n;
        EXPECT_EQ(text(h.source_item), n);
    }
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(documents, (std::vector<std::string>{number_of(42), number_of(43)}));
    EXPECT_EQ(key("NLLASTDOC"), number_of(43));
}

// The standing copy of a recurring journal names the journal it came from
// and no document while documents are on for the nominal ledger, so that
// its own posting makes its own; the reversing copy keeps the extension as
// it was.
TEST_P(JournalDocumentPosting, StandingCopyStartsWithoutADocument)
{
    const struct {
        const char *number, *action, *copy, *document, *original;
    } cases[] = {
        {"E000000001", "REC", "S000000001", "", "E000000001"},
        {"E000000002", "REV", "R000000002", "000000000000043", "ORIGINAL01"},
    };
    testco::set_key("NLDOCNL", "YES");
    ResetRunState();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_NO_FATAL_FAILURE(put_typed_journal(c.number, 4.0, "JNL", "", c.action));
        change_ext(c.number, [](NlJournalPage &, NljrnX &ext) { std::strcpy(ext.orig_journal, "ORIGINAL01"); });
        ASSERT_TRUE(post(c.number));
        const std::string copy = c.copy;
        ASSERT_EQ(journal_pages(copy).size(), 1u);
        const NljrnX ext = page_ext(copy);
        EXPECT_EQ(text(ext.h_document_number), c.document);
        EXPECT_EQ(text(ext.orig_journal), c.original);
        EXPECT_STREQ(ext.journal_type, "JNL");
    }
}

// A standing journal posted under effective dates moves to the start of the
// next period of the calendar; a date the calendar does not place stays.
TEST_P(JournalDocumentPosting, StandingJournalMovesToTheNextPeriodStart)
{
    testco::seed_rows(kJournalCalendar);
    testco::set_key("NLEFFDATE", "YES");
    use({});
    const struct {
        const char *number, *date, *moved;
    } cases[] = {{"S000000001", "10/03/26", "01/04/26"}, {"S000000002", "10/03/27", "10/03/27"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        put_journal(c.number, {{"1000-100", 3.0}, {"2000-100", -3.0}},
                    [&](NlJournalPage &page) { std::strcpy(page.head.journal_date, c.date); });
        ASSERT_TRUE(post(c.number));
        const std::vector<NlJournalPage> pages = journal_pages(c.number);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_STREQ(pages[0].head.journal_date, c.moved);
        EXPECT_EQ(text(pages[0].head.hold_indicator), "");
    }
}

// With projects installed a posted standing journal leaves its
// inter-company transfer sequences behind; without them they stay.
TEST_P(JournalDocumentPosting, PostedStandingJournalClearsItsTransferSequences)
{
    testco::set_key("IE_INSTAL", "YES");
    const struct {
        const char *number, *projects, *left;
    } cases[] = {{"S000000003", "YES", ""}, {"S000000004", "NO", "0000000011"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        testco::set_key("PR_INSTAL", c.projects);
        use({});
        put_journal(c.number, {{"1000-100", 3.0}, {"2000-100", -3.0}});
        change_ext(c.number, [](NlJournalPage &, NljrnX &ext) {
            std::strcpy(ext.orig_trans_seqno, "0000000011");
            std::strcpy(ext.to_trans_seqno, "0000000012");
        });
        ASSERT_TRUE(post(c.number));
        const NljrnX ext = page_ext(c.number);
        EXPECT_EQ(text(ext.orig_trans_seqno), c.left);
        EXPECT_EQ(text(ext.to_trans_seqno), *c.left ? "0000000012" : "");
    }
}

// A standing journal posted twice makes a document each time: the page it
// keeps names none once posted, whether or not the nominal ledger's own
// documents are on.
TEST_P(JournalDocumentPosting, StandingJournalMakesADocumentEachPosting)
{
    const std::string company = NlDocCurrentCompany();
    const struct {
        const char *number, *own_documents;
        int first;
    } cases[] = {{"S000000005", "YES", 42}, {"S000000006", "NO", 44}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        testco::set_key("NLDOCNL", c.own_documents);
        ResetRunState();
        ASSERT_NO_FATAL_FAILURE(put_typed_journal(c.number, 6.5, "JNL"));
        for (int posting = 0; posting < 2; ++posting) {
            SCOPED_TRACE(posting);
            ASSERT_TRUE(post(c.number));
            EXPECT_EQ(text(page_ext(c.number).h_document_number), "");
            NldochRec h;
            ASSERT_TRUE(header_of(number_of(c.first + posting), &h));
            EXPECT_EQ(text(h.source_item), c.number);
        }
        char line[NL_DOC_KEY + 1];
        NlDocLineKey(company.c_str(), number_of(c.first + 1).c_str(), "0001", line);
        const std::vector<std::string> links = transaction_links(c.number);
        ASSERT_EQ(links.size(), 4u);
        EXPECT_EQ(std::count(links.begin(), links.end(), std::string(line)), 2);
    }
}

// A standing journal posted again and again: its archive holds the latest
// posting's pages and their copies alone (a journal of fewer pages now
// leaves none of the earlier pages behind), while the ledger keeps every
// posting.
TEST_P(JournalDocumentPosting, StandingJournalArchiveHoldsItsLatestPosting)
{
    testco::set_key("NLVATLINES", "YES");
    use({"DA1169", "DA0594"});
    const std::string number = "S000000020";
    const struct {
        int pages;
        double amount;
        const char *tag;
    } postings[] = {{2, 10.0, "FIRST"}, {2, 20.0, "SECOND"}, {1, 30.0, "THIRD"}};
    for (int p = 0; p < 2; ++p) ASSERT_NO_FATAL_FAILURE(put_standing_page(number, p, 1.0, ""));
    double debited = 0;
    size_t lines = 0;
    for (const auto &posting : postings) {
        SCOPED_TRACE(posting.tag);
        if (posting.pages < (int)journal_pages(number).size()) {
            ASSERT_NO_FATAL_FAILURE(erase_standing_page(number, 1));
        }
        for (int p = 0; p < posting.pages; ++p)
            ASSERT_NO_FATAL_FAILURE(set_standing_page(number, p, posting.amount, posting.tag));
        ASSERT_TRUE(post(number));
        debited += posting.pages * posting.amount;
        lines += 2 * (size_t)posting.pages;
        ASSERT_NO_FATAL_FAILURE(expect_archive_of(number, posting.pages, posting.amount, posting.tag));
        EXPECT_EQ(journal_pages(number).size(), (size_t)posting.pages) << "the standing journal stays";
        const std::vector<double> ledger = ledger_amounts(number);
        EXPECT_EQ(ledger.size(), lines);
        EXPECT_DOUBLE_EQ(debits(ledger), debited);
        EXPECT_DOUBLE_EQ(master("1000-100").current_balance, debited);
    }
}

// A standing journal's posting killed at any point leaves the archive of one
// posting whole, the one before or this one, agreeing with the ledger; the
// journal can then be posted again.
TEST_P(JournalDocumentPosting, StandingPostingKilledLeavesTheArchiveOfOnePosting)
{
    testco::set_key("NLVATLINES", "YES");
    use({"DA1169", "DA0594"});
    const int delays_ms[] = {0, 15, 40, 50, 60, 70, 80, 150, 300, 600};
    for (size_t i = 0; i < sizeof delays_ms / sizeof delays_ms[0]; ++i) {
        const std::string number = "S0000003" + fieldtext::printed("%02zu", i);
        SCOPED_TRACE(number + " killed after " + std::to_string(delays_ms[i]) + " ms");
        for (int p = 0; p < 2; ++p) ASSERT_NO_FATAL_FAILURE(put_standing_page(number, p, 10.0, "FIRST"));
        ASSERT_TRUE(post(number));
        for (int p = 0; p < 2; ++p) ASSERT_NO_FATAL_FAILURE(set_standing_page(number, p, 20.0, "SECOND"));
        ASSERT_NO_FATAL_FAILURE(post_killed_after(number, delays_ms[i]));
        const std::vector<double> ledger = ledger_amounts(number);
        if (ledger.size() == 8u) {
            EXPECT_DOUBLE_EQ(debits(ledger), 60.0);
            ASSERT_NO_FATAL_FAILURE(expect_archive_of(number, 2, 20.0, "SECOND"));
            continue;
        }
        ASSERT_EQ(ledger.size(), 4u);
        EXPECT_DOUBLE_EQ(debits(ledger), 20.0);
        ASSERT_NO_FATAL_FAILURE(expect_archive_of(number, 2, 10.0, "FIRST"));
        ASSERT_TRUE(post(number));
        ASSERT_NO_FATAL_FAILURE(expect_archive_of(number, 2, 20.0, "SECOND"));
        EXPECT_DOUBLE_EQ(debits(ledger_amounts(number)), 60.0);
    }
}

// A posting killed at any point keeps all of the journal or none of it: its
// document, marks and archive together, or the journal held as it was with
// no document; either way nothing of the dead process stands in the way of
// posting it again.
TEST_P(JournalDocumentPosting, PostingKilledKeepsTheWholeJournalOrNothing)
{
    const int delays_ms[] = {0, 15, 40, 80, 150, 300, 600};
    for (size_t i = 0; i < sizeof delays_ms / sizeof delays_ms[0]; ++i) {
        const std::string number = "K00000000" + std::to_string(i);
        SCOPED_TRACE(number + " killed after " + std::to_string(delays_ms[i]) + " ms");
        ASSERT_NO_FATAL_FAILURE(put_typed_journal(number, 9.0, "JNL"));
        ASSERT_NO_FATAL_FAILURE(post_killed_after(number, delays_ms[i]));
        if (journal_pages(number).empty()) {
            char at[16];
            NlJournalPageKey(at, number.c_str(), 0);
            NljrnX link;
            std::memset(&link, 0, sizeof link);
            ASSERT_EQ(NlJournalAuditLinkRead(at, &link), 1);
            NldochRec h;
            ASSERT_TRUE(header_of(link.h_document_number, &h));
            EXPECT_EQ(text(h.source_item), number);
            EXPECT_EQ(documents_of(number), 1);
            EXPECT_EQ(register_status(number), "P");
            continue;
        }
        EXPECT_EQ(documents_of(number), 0);
        EXPECT_EQ(text(page_ext(number).h_document_number), "");
        EXPECT_EQ(register_status(number), "U");
        ASSERT_TRUE(post(number));
        EXPECT_EQ(documents_of(number), 1);
        EXPECT_TRUE(journal_pages(number).empty());
    }
}

ORDFEED_ON_BOTH_BACKENDS(JournalDocumentPosting);

}  // namespace
