// Reads that want no record, records whose bytes differ from their columns at
// any place, fresh values through a kept handle, and bound handle variables
// across fork.
#include <string>
#include <vector>

#include "db_fixture.h"

namespace {

class ReadPaths : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override
    {
        return {order("B200", "S1", 1.5), order("A100", "S1", 1.5), order("C300", "S2", 1.5)};
    }
    std::string next_no(int index)
    {
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        if (dbi_read(h, DBI_READ_N, key, index, 0, &r, sizeof r) != NOERROR) return "#END";
        return no_of(r);
    }
};

TEST_P(ReadPaths, AKeyOnlyReadPositionsAsARecordReadDoes)
{
    // Index 2 holds "S1" twice (B200 then A100, in the order written) and "S2".
    const struct { const char *key; int index; int status; const char *next; } cases[] = {
        {"B200", 1, NOERROR, "C300"}, {"B250", 1, MISSING, "C300"}, {"A", 1, MISSING, "A100"},
        {"S1", 2, NOERROR, "A100"},   {"S2", 2, NOERROR, "#END"},   {"S0", 2, MISSING, "B200"},
    };
    for (const auto &c : cases) {
        for (bool with_record : {false, true}) {
            char key[DBI_KEY_SIZE];
            snprintf(key, sizeof key, "%s", c.key);
            OrderRec r;
            int status = dbi_read(h, DBI_READ_D, key, c.index, 0, with_record ? &r : nullptr,
                                  with_record ? (int)sizeof r : 0);
            EXPECT_EQ(status, c.status) << c.key << (with_record ? " with" : " without") << " a record";
            EXPECT_EQ(next_no(c.index), c.next) << c.key << (with_record ? " with" : " without") << " a record";
        }
    }
}

// After an exact read on a duplicates index the N reads go on in a batch:
// a run of equal keys longer than a batch comes whole and in order, then
// the next key; a row this process writes between the reads is read too.
TEST_P(ReadPaths, ARunOfEqualKeysAfterAnExactReadComesWholeAndInOrder)
{
    std::vector<std::string> written;
    for (int i = 0; i < 40; i++) {
        char no[16];   // room for any int the compiler may assume
        snprintf(no, sizeof no, "D%03d", 39 - i);  // insertion order differs from the primary key's
        OrderRec r = order(no, "S3");
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
        written.push_back(no);
    }
    char key[DBI_KEY_SIZE] = "S3";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 2, 0, &r, sizeof r), NOERROR);
    std::vector<std::string> read = {no_of(r)};
    for (int i = 1; i < 40; i++) {
        if (i == 20) {
            OrderRec late = order("E000", "S3");
            ASSERT_EQ(dbi_write(h, &late, sizeof late, 0), NOERROR);
            written.push_back("E000");
        }
        read.push_back(next_no(2));
    }
    read.push_back(next_no(2));
    EXPECT_EQ(read, written);
    EXPECT_EQ(next_no(2), "#END");
}

// An exact read on a duplicates index finds only its own key: a key with no
// row but rows above it is -2, and N and P from each place go on as from any.
TEST_P(ReadPaths, AnExactReadOnADuplicatesIndexFindsOnlyItsKey)
{
    OrderRec d = order("D400", "S4");
    ASSERT_EQ(dbi_write(h, &d, sizeof d, 0), NOERROR);
    struct Case {
        const char *key;
        int status;
        const char *found;              // the row read
        std::vector<std::string> next;  // N reads after it
        const char *previous;           // a P read after it instead
    };
    const std::vector<Case> cases = {
        {"S1", NOERROR, "B200", {"A100", "C300", "D400", "#END"}, "#END"},   // equal keys in writing order
        {"S2", NOERROR, "C300", {"D400", "#END"}, "A100"},
        {"S3", MISSING, "", {"D400", "#END"}, "C300"},
        {"S", MISSING, "", {"B200", "A100"}, "#END"},
        {"S9", MISSING, "", {"#END"}, "D400"},
    };
    for (const Case &c : cases) {
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(c.key) + (back ? " then P" : " then N"));
            char key[DBI_KEY_SIZE];
            snprintf(key, sizeof key, "%s", c.key);
            OrderRec r;
            memset(&r, 0, sizeof r);
            ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 2, 0, &r, sizeof r), c.status);
            if (c.status == NOERROR) {
                EXPECT_EQ(no_of(r), c.found);
            }
            if (back) {
                char pkey[DBI_KEY_SIZE] = "";
                const int ps = dbi_read(h, DBI_READ_P, pkey, 2, 0, &r, sizeof r);
                EXPECT_EQ(ps == NOERROR ? no_of(r) : "#END", c.previous);
                continue;
            }
            std::vector<std::string> read;
            for (size_t i = 0; i < c.next.size(); i++) read.push_back(next_no(2));
            EXPECT_EQ(read, c.next);
        }
    }
}

TEST_P(ReadPaths, AKeyOnlyReadMakesTheRowCurrentAndLocksIt)
{
    char key[DBI_KEY_SIZE] = "B200";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "B200", nullptr), LOCKED);
    OrderRec changed = order("B200", "S9", 7);
    ASSERT_EQ(dbi_rewrt(h, &changed, sizeof changed, 0), NOERROR) << "the row read is the current one";
    double amount = 0;
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "B200", &amount), NOERROR) << "the rewrite let it go";
    EXPECT_EQ(amount, 7);
}

TEST_P(ReadPaths, ARecordReadsBackWhereverItsBytesDiffer)
{
    // Places in the filler and behind the note's NUL, at and across word edges.
    const struct { int at; int length; } cases[] = {
        {20, 1}, {23, 1}, {20, 4}, {44, 4}, {47, 1}, {44, 1}, {20, 2},
    };
    for (const auto &c : cases) {
        OrderRec r = order("P1", "S1", 2.5, 3);
        strcpy(r.note, "ab");
        for (int i = 0; i < c.length; i++) reinterpret_cast<unsigned char *>(&r)[c.at + i] = (unsigned char)(0xA0 + i);
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
        OrderRec back;
        memset(&back, 0x33, sizeof back);
        char key[DBI_KEY_SIZE] = "P1";
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &back, sizeof back), NOERROR);
        EXPECT_EQ(memcmp(&r, &back, sizeof r), 0) << "bytes at " << c.at << " for " << c.length;
        ASSERT_EQ(dbi_erase(h, 0), NOERROR);
    }
}

TEST_P(ReadPaths, AKeptHandleSeesAnotherConnectionsCommit)
{
    char key[DBI_KEY_SIZE] = "A100";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(r.amount, 1.5);
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 42 WHERE trim(order_no) = 'A100'"), "");
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(r.amount, 42);
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), NOERROR);
}

// A cache above may keep its answers only while the version stays, and
// must drop them once another connection committed a change to the table;
// inside a transaction the version of its start stands.
TEST_P(ReadPaths, TheDataVersionStaysUntilAnotherConnectionCommitsAChange)
{
    const unsigned long long first = dbi_data_version(h);
    EXPECT_EQ(dbi_data_version(h), first) << "nothing changed";
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 43 WHERE trim(order_no) = 'A100'"), "");
    const unsigned long long changed = dbi_data_version(h);
    EXPECT_NE(changed, first) << "another connection's commit";
    EXPECT_EQ(dbi_data_version(h), changed);
    ASSERT_EQ(plain_sql("DELETE FROM po_pohead_m WHERE trim(order_no) = 'A100'"), "");
    const unsigned long long deleted = dbi_data_version(h);
    EXPECT_NE(deleted, changed) << "another connection's delete";
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    const unsigned long long in_txn = dbi_data_version(h);
    EXPECT_EQ(dbi_data_version(h), in_txn);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    ASSERT_EQ(plain_sql("INSERT INTO po_pohead_m(order_no, supp, amount) VALUES('A101', 'S1', 1)"), "");
    const unsigned long long inserted = dbi_data_version(h);
    EXPECT_NE(inserted, in_txn) << "another connection's insert";
    // A change undone to a savepoint, then one kept, in one transaction.
    ASSERT_EQ(plain_sql("BEGIN; SAVEPOINT a; UPDATE po_pohead_m SET amount = 5; ROLLBACK TO a;"
                        " UPDATE po_pohead_m SET amount = 6; COMMIT"),
              "");
    EXPECT_NE(dbi_data_version(h), inserted) << "a change kept after a savepoint's rollback";
}

// Caches above keep what they read while a table's data version stays: a
// row this process writes changes its own table's version, not another's,
// and a rollback changes the versions of the tables it undid writes of and
// of no other (a transaction that only locked and read leaves them all).
TEST_P(ReadPaths, OwnWritesAndTheirRollbackChangeTheDataVersionOfTheirTableOnly)
{
    int other = make_orders("po/other.m");
    int untouched = make_orders("po/untouched.m");
    const unsigned long long kept = dbi_data_version(untouched);
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    const unsigned long long mine = dbi_data_version(h), theirs = dbi_data_version(other);
    EXPECT_EQ(dbi_data_version(h), mine);
    OrderRec r = order("X1", "S1");
    ASSERT_EQ(dbi_write(other, &r, sizeof r, 0), NOERROR);
    EXPECT_EQ(dbi_data_version(h), mine);
    EXPECT_NE(dbi_data_version(other), theirs);
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    const unsigned long long written = dbi_data_version(h);
    EXPECT_NE(written, mine);
    const unsigned long long other_written = dbi_data_version(other);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_NE(dbi_data_version(h), written);
    EXPECT_NE(dbi_data_version(other), other_written);
    EXPECT_EQ(dbi_data_version(untouched), kept) << "a table the rollback undid nothing of";

    // A transaction that locked and read, rolled back: nothing undone.
    const unsigned long long before = dbi_data_version(h);
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    char key[DBI_KEY_SIZE] = "A100";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(dbi_data_version(h), before);
    EXPECT_EQ(dbi_data_version(untouched), kept);

    // Writes of a transaction committed are not undone by a later rollback.
    dbi_beginx();
    OrderRec x2 = order("X2", "S1");
    ASSERT_EQ(dbi_write(other, &x2, sizeof x2, 0), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    const unsigned long long committed = dbi_data_version(other);
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(dbi_data_version(other), committed);
}

TEST_P(ReadPaths, ABoundHandleVariableIsFreeInAForkedChild)
{
    int bound = -1;
    ASSERT_GE(copen(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, &bound), 0);
    ASSERT_GE(bound, 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The parent's handles are gone here; the variable must say so
        // rather than name a slot the next open hands out again.
        if (bound != -1) _exit(1);
        int again = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_ENQUIRY, 0, 1);
        _exit(again >= 0 && bound == -1 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(bound, 0) << "the parent keeps its handle";
}

namespace {

void name_row(void *context, const char *key)
{
    std::string row(key);
    static_cast<std::vector<std::string> *>(context)->push_back(row.erase(row.find_last_not_of(' ') + 1));
}

// The rows dbi_own_rewrites_since names, in the order rewritten; "-1" alone
// when it answers that anything else may have changed the table.
std::vector<std::string> own_rewrites(int handle, unsigned long long since)
{
    dbi_data_version(handle);
    std::vector<std::string> rows;
    const int n = dbi_own_rewrites_since(handle, since, name_row, &rows);
    if (n < 0) return {"-1"};
    EXPECT_EQ(n, (int)rows.size());
    return rows;
}

}  // namespace

// A cache of rows by key drops only the rows this process rewrote or
// removed; an insert, a key rewritten, a rollback or another connection's
// commit may have changed any row.
TEST_P(ReadPaths, OwnRewritesOfSingleRowsAreNamedAndNothingElseIs)
{
    using Rows = std::vector<std::string>;
    auto rewrite = [&](const char *no, double amount) {
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        OrderRec r;
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR) << no;
        r.amount = amount;
        ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR) << no;
    };
    const unsigned long long start = dbi_data_version(h);
    EXPECT_EQ(own_rewrites(h, start), Rows{}) << "nothing changed";
    dbi_beginx();
    rewrite("A100", 2);
    const unsigned long long one = dbi_data_version(h);
    EXPECT_NE(one, start);
    rewrite("B200", 3);
    EXPECT_EQ(own_rewrites(h, start), (Rows{"A100", "B200"}));
    EXPECT_EQ(own_rewrites(h, one), Rows{"B200"});
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(own_rewrites(h, start), (Rows{"A100", "B200"})) << "the commit changes no row";

    // An insert may fill any key a cache found missing.
    OrderRec d = order("D400", "S1");
    ASSERT_EQ(dbi_write(h, &d, sizeof d, 0), NOERROR);
    EXPECT_EQ(own_rewrites(h, start), Rows{"-1"});
    const unsigned long long inserted = dbi_data_version(h);
    char key[DBI_KEY_SIZE] = "C300";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR);
    ASSERT_EQ(dbi_erase(h, 0), NOERROR);
    EXPECT_EQ(own_rewrites(h, inserted), Rows{"C300"}) << "a row removed";

    // A rewrite rolled back: the rows are as before it, whatever a cache kept.
    const unsigned long long before_rollback = dbi_data_version(h);
    dbi_beginx();
    rewrite("A100", 9);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(own_rewrites(h, before_rollback), Rows{"-1"});

    // A rewrite that moves the row to another key.
    const unsigned long long before_move = dbi_data_version(h);
    snprintf(key, sizeof key, "%s", "B200");
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR);
    snprintf(r.order_no, sizeof r.order_no, "%-10.10s", "B201");
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    EXPECT_EQ(own_rewrites(h, before_move), Rows{"-1"});

    // Another connection's commit.
    const unsigned long long before_theirs = dbi_data_version(h);
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 7 WHERE trim(order_no) = 'A100'"), "");
    EXPECT_EQ(own_rewrites(h, before_theirs), Rows{"-1"});
}

ORDFEED_ON_BOTH_BACKENDS(ReadPaths);

}  // namespace
