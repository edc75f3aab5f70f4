// The lines of ledger documents on both backends: the header's counter
// under its row lock (to 9999 and no further), the effective date moved on
// by a later posting, a header found by its number under another company,
// who took each line; and the key parts and type tables the documents share.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <set>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "document_company.h"
#include "docheader.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "row_holder.h"
#include "table_rows.h"
#include "tables.h"

namespace {

using namespace document_test;

TEST(DocumentKeys, PartsAndRebuiltKeys)
{
    char key[NL_DOC_KEY + 1];
    NlDocLineKey("CO1", "000000000000042", "0007", key);
    EXPECT_STREQ(NlDocKeyCompany(key), "CO1     ");
    EXPECT_STREQ(NlDocKeyNumber(key), "000000000000042");
    EXPECT_STREQ(NlDocKeySuffix(key), "0007");
    EXPECT_STREQ(NlDocKeySuffix("CO1     000000000000042"), "    ") << "a header key has no line";
    NlDocKeyWithNumber(key, "T123");
    EXPECT_STREQ(key, "CO1     T123           0007");
    NlDocKeyWithCompany(key, "OTHERCO");
    EXPECT_STREQ(key, "OTHERCO T123           0007");
}

TEST(DocumentKeys, TypeOfAPaymentLettersDocumentByKind)
{
    const struct {
        const char *ledger;
        char kind;
        const char *type, *code;
    } cases[] = {
        {"814", 'N', "INV", "146"}, {"808", 'N', "INV", "084"}, {"814", 'A', "ACP", "010"},
        {"808", 'D', "DSH", "020"}, {"808", 'I', "DSH", "020"}, {"808", 'H', "HON", "015"},
        {"808", 'L', "LOA", "024"}, {"808", 'P', "PRE", "023"}, {"808", 'c', "CMB", "021"},
        {"808", 'd', "DSC", "012"}, {"814", 'x', "COP", "022"}, {"814", 'C', "COP", "022"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ledger) + " " + c.kind);
        char type[4] = "zzz", code[4] = "zzz";
        DocTypeForKind(c.ledger, c.kind, type, code);
        EXPECT_STREQ(type, c.type);
        EXPECT_STREQ(code, c.code);
    }
}

TEST(DocumentKeys, ActualLedgerByTheItemsOrigin)
{
    const struct {
        const char *ledger;
        char letter;
        const char *actual;
    } cases[] = {
        {"814", 'b', "817"}, {"814", 'c', "801"}, {"814", 'o', "807"}, {"814", 'r', "812"}, {"814", 't', "818"},
        {"808", 'o', "809"}, {"808", 'c', "801"}, {"808", 'b', "808"}, {"814", 'O', "814"}, {"800", 'o', "800"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ledger) + " " + c.letter);
        EXPECT_STREQ(DocTransactionType(c.ledger, c.letter), c.actual);
    }
}

class DocumentLines : public DocumentCompany {
protected:
    std::string line_of(const std::string &company, const std::string &number)
    {
        Header h;
        EXPECT_TRUE(read_header(company, number, &h)) << number;
        return text(h.row.line_counter);
    }
};

// The counter counts to 9999 and no further; a later date moves the
// effective date on, an earlier one does not.
TEST_P(DocumentLines, CounterAndEffectiveDate)
{
    const std::string company = NlDocCurrentCompany();
    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(1), "9998", "10/03/26"));
    NldochRec h;
    ASSERT_EQ(NlDocNextLine("", number_of(1).c_str(), &h, "05/03/26"), 1);
    EXPECT_EQ(text(h.line_counter), "9999");
    EXPECT_EQ(text(h.date_1), "10/03/26") << "an earlier date leaves the effective date";
    EXPECT_EQ(line_of(company, number_of(1)), "9999");

    std::memset(&h, 'x', sizeof h);
    EXPECT_EQ(NlDocNextLine("", number_of(1).c_str(), &h, "20/03/26"), 0);
    EXPECT_EQ(text(h.line_counter), "") << "nothing handed back";
    Header stored;
    ASSERT_TRUE(read_header(company, number_of(1), &stored));
    EXPECT_EQ(text(stored.row.line_counter), "9999");
    EXPECT_EQ(text(stored.row.date_1), "10/03/26") << "a full header is left as it was";

    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(2), "0001", "10/03/26"));
    ASSERT_EQ(NlDocNextLine("", number_of(2).c_str(), &h, "20/03/26"), 1);
    EXPECT_EQ(text(h.line_counter), "0002");
    EXPECT_EQ(text(h.date_1), "20/03/26");
    ASSERT_EQ(NlDocNextLineUndated("", number_of(2).c_str(), &h), 1);
    EXPECT_EQ(text(h.line_counter), "0003");
    EXPECT_EQ(text(h.date_1), "20/03/26");
}

// A number filed under another company is found by the number alone; one
// filed nowhere takes no line.
TEST_P(DocumentLines, HeaderFoundByNumberUnderItsOwnCompany)
{
    ASSERT_NO_FATAL_FAILURE(put_header("OTHERCO", number_of(5), "0004"));
    NldochRec h;
    ASSERT_EQ(NlDocNextLine("", number_of(5).c_str(), &h, ""), 1);
    EXPECT_EQ(fieldtext::trimmed(h.company, 8), "OTHERCO");
    EXPECT_EQ(line_of("OTHERCO", number_of(5)), "0005");
    EXPECT_EQ(NlDocNextLine("", number_of(6).c_str(), &h, ""), 0);
}

// Under NLDOCSXON each line records who took it, and the user is read back
// by the line key; without it nothing is recorded.
TEST_P(DocumentLines, WhoTookEachLine)
{
    const std::string company = NlDocCurrentCompany();
    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(7), "0001"));
    NldochRec h;
    ASSERT_EQ(NlDocNextLine("", number_of(7).c_str(), &h, ""), 1);
    EXPECT_EQ(testco::count_rows(TABLE_NLDOCSX), 0);

    testco::set_key("NLDOCSXON", "YES");
    ASSERT_EQ(NlDocNextLine("", number_of(7).c_str(), &h, ""), 1);
    char key[NL_DOC_KEY + 1];
    NlDocLineKey(company.c_str(), number_of(7).c_str(), "0003", key);
    char user[9] = "x";
    NlDocCrossRefUser(key, user);
    EXPECT_EQ(std::string(user), fieldtext::trimmed(ch_getuser()).substr(0, 8));
    NlDocLineKey(company.c_str(), number_of(7).c_str(), "0002", key);
    NlDocCrossRefUser(key, user);
    EXPECT_STREQ(user, "") << "line 2 was taken before the switch";
    NlDocCrossRefUser("", user);
    EXPECT_STREQ(user, "");
}

int g_sleeps = 0;
void count_sleep(int) { ++g_sleeps; }

// Another process holds the header: unattended, the wait is bounded and the
// line is not taken; inside this process's write transaction it is not
// waited for at all. Nothing stays locked either way.
TEST_P(DocumentLines, HeaderHeldElsewhere)
{
    unsetenv("SLEEP");
    const std::string company = NlDocCurrentCompany();
    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(9), "0001"));
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_NLDOCH), NlDocKey(company.c_str(), number_of(9).c_str()),
                            sizeof(NldochRec)));
    g_sleeps = 0;
    FileLockSetSleep(count_sleep);
    FileLockSetWaitLimit(2);
    NldochRec h;
    EXPECT_EQ(NlDocNextLine("", number_of(9).c_str(), &h, ""), 0);
    EXPECT_EQ(g_sleeps, 2);

    g_sleeps = 0;
    ASSERT_GE(dbi_beginx(), 0);
    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(10), "0001"));   // takes the write lock
    EXPECT_EQ(NlDocNextLine("", number_of(9).c_str(), &h, ""), 0);
    EXPECT_EQ(g_sleeps, 0);
    dbi_abortx();
    FileLockSetSleep(nullptr);
    FileLockSetWaitLimit(0);
    holder.release();
    EXPECT_EQ(line_of(company, number_of(9)), "0001");
    ASSERT_EQ(NlDocNextLine("", number_of(9).c_str(), &h, ""), 1) << "the header was left unlocked";
    EXPECT_EQ(text(h.line_counter), "0002");
}

// A process that files headers with numbers from NLLASTDOC and takes lines
// of one document, count times each.
pid_t spawn_poster(int count, const std::string &shared_number)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int i = 0; i < count; ++i) {
        NldochRec h;
        std::memset(&h, 0, sizeof h);
        char number[NL_DOC_NUMBER + 1];
        if (!NlDocWriteHeader(&h, number)) std::_Exit(2);
        NldochRec line;
        if (!NlDocNextLine("", shared_number.c_str(), &line, "")) std::_Exit(3);
    }
    FileCloseAllSlots();
    dbi_disconnect();
    std::_Exit(0);
}

// Processes posting at once never share a document number or a line.
TEST_P(DocumentLines, PostersAtOnceNeverShareANumberOrALine)
{
    constexpr int kPosters = 3, kEach = 10;
    const std::string company = NlDocCurrentCompany();
    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSXON", "YES");
    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(1), "0000"));
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pids[kPosters];
    for (pid_t &p : pids) ASSERT_GT(p = spawn_poster(kEach, number_of(1)), 0);
    for (pid_t p : pids) {
        int status = 0;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    constexpr int kTotal = kPosters * kEach;
    const auto headers = testco::stored_rows<NldochRec>(TABLE_NLDOCH);
    std::set<std::string> numbers;
    for (const auto &h : headers) numbers.insert(std::string(h.document_number));
    EXPECT_EQ(headers.size(), static_cast<size_t>(kTotal + 1));
    EXPECT_EQ(numbers.size(), headers.size());
    EXPECT_EQ(key("NLLASTDOC"), fieldtext::printed("%015d", 100 + kTotal));
    EXPECT_EQ(line_of(company, number_of(1)), fieldtext::printed("%04d", kTotal));
    const auto lines = testco::stored_rows<NldocsxRec>(TABLE_NLDOCSX);
    std::set<std::string> taken;
    for (const auto &l : lines) taken.insert(std::string(l.line, 4));
    EXPECT_EQ(lines.size(), static_cast<size_t>(kTotal));
    EXPECT_EQ(taken.size(), lines.size()) << "every line recorded once";
}

ORDFEED_ON_BOTH_BACKENDS(DocumentLines);

}  // namespace
