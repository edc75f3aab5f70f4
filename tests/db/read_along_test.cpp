// A read sent along with the connection's next round trip must answer the
// read that follows exactly as that read would have alone, and must give way
// to a plain read whenever it might not: another key, a change of the table
// in between, the transaction's end.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.h"

namespace {

constexpr int kBySupplier = 2;  // the orders' index whose keys repeat

class ReadAlong : public OrdersTest {
protected:
    int other = -1;
    std::vector<OrderRec> seed() const override
    {
        return {order("A1", "S1", 1), order("B1", "S1", 2), order("C1", "S2", 3), order("D1", "S2", 4),
                order("E1", "S3", 5)};
    }
    void SetUp() override
    {
        OrdersTest::SetUp();
        if (IsSkipped()) return;
        other = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(other, 0);
    }
    // A transaction the database has joined, as a job's order does.
    void begin()
    {
        dbi_beginx();
        ASSERT_EQ(dbi_write_lock(h), NOERROR);
    }
    // A round trip of the connection that a read sent along goes with: a
    // row locked and read by its key.
    void trip()
    {
        char key[DBI_KEY_SIZE] = "E1";
        OrderRec r;
        ASSERT_EQ(dbi_read(other, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR);
    }
    // The D read of supplier supp (the next one's rows when it has none)
    // and the N reads after it, to the end: each row's order number and amount.
    std::vector<std::pair<std::string, double>> walk(const char *supp)
    {
        std::vector<std::pair<std::string, double>> rows;
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", supp);
        OrderRec r;
        int rc = dbi_read(h, DBI_READ_D, key, kBySupplier, 0, &r, sizeof r);
        if (rc == MISSING) rc = dbi_read(h, DBI_READ_N, key, kBySupplier, 0, &r, sizeof r);
        for (; rc == NOERROR; rc = dbi_read(h, DBI_READ_N, key, kBySupplier, 0, &r, sizeof r))
            rows.emplace_back(no_of(r), r.amount);
        return rows;
    }
    int rewrite_amount(const char *no, double amount)
    {
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        OrderRec r;
        if (dbi_read(other, DBI_READ_D, key, 1, 1, &r, sizeof r) != NOERROR) return ERROR;
        r.amount = amount;
        return dbi_rewrt(other, &r, sizeof r, 0);
    }
};

using Rows = std::vector<std::pair<std::string, double>>;

// Whatever comes between the read sent along and the read itself, the read
// and the reads after it give what the table holds then.
TEST_P(ReadAlong, TheReadThatFollowsGivesWhatThePlainReadWould)
{
    struct Case {
        const char *name;
        const char *sent;                  // the supplier sent along
        std::function<void()> between;     // after the trip that takes it
        const char *read;                  // the supplier read then
        Rows want;
    };
    const std::vector<Case> cases = {
        {"the same key", "S2", [] {}, "S2", {{"C1", 3}, {"D1", 4}, {"E1", 5}}},
        {"another key", "S2", [] {}, "S1", {{"A1", 1}, {"B1", 2}, {"C1", 3}, {"D1", 4}, {"E1", 5}}},
        {"a key with no row", "S0", [] {}, "S0", {{"A1", 1}, {"B1", 2}, {"C1", 3}, {"D1", 4}, {"E1", 5}}},
        {"a row of the key rewritten", "S2", [&] { ASSERT_EQ(rewrite_amount("C1", 9), NOERROR); }, "S2",
         {{"C1", 9}, {"D1", 4}, {"E1", 5}}},
        {"a row of the key added", "S2",
         [&] {
             OrderRec r = order("F1", "S2", 6);
             ASSERT_EQ(dbi_write(other, &r, sizeof r, 0), NOERROR);
         },
         "S2", {{"C1", 3}, {"D1", 4}, {"F1", 6}, {"E1", 5}}},
        {"the handle read elsewhere first", "S2",
         [&] {
             char key[DBI_KEY_SIZE] = "S3";
             OrderRec r;
             ASSERT_EQ(dbi_read(h, DBI_READ_D, key, kBySupplier, 0, &r, sizeof r), NOERROR);
         },
         "S2", {{"C1", 3}, {"D1", 4}, {"E1", 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", c.sent);
        ASSERT_EQ(dbi_read_along(h, key, kBySupplier), NOERROR);
        trip();
        c.between();
        EXPECT_EQ(walk(c.read), c.want);
        ASSERT_EQ(dbi_abortx(), NOERROR);
    }
}

// Sent in one transaction, the read is not answered in the next: the
// transaction's end sends nothing along and the read is made afresh.
TEST_P(ReadAlong, ATransactionsEndLeavesTheReadToBeMadeAfresh)
{
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        begin();
        char key[DBI_KEY_SIZE] = "S2";
        ASSERT_EQ(dbi_read_along(h, key, kBySupplier), NOERROR);
        ASSERT_EQ(commit ? dbi_commitx() : dbi_abortx(), NOERROR);
        EXPECT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 8 WHERE order_no = 'C1        '"), "");
        begin();
        trip();
        EXPECT_EQ(walk("S2"), (Rows{{"C1", 8}, {"D1", 4}, {"E1", 5}}));
        ASSERT_EQ(dbi_abortx(), NOERROR);
        EXPECT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 3 WHERE order_no = 'C1        '"), "");
    }
    // Outside a transaction, or with a bad handle or index.
    char key[DBI_KEY_SIZE] = "S2";
    EXPECT_EQ(dbi_read_along(h, key, kBySupplier), NOERROR);
    EXPECT_EQ(walk("S2"), (Rows{{"C1", 3}, {"D1", 4}, {"E1", 5}}));
    EXPECT_EQ(dbi_read_along(-1, key, 1), ERROR);
    EXPECT_EQ(dbi_read_along(h, key, 9), ERROR);
    EXPECT_EQ(dbi_read_along(h, nullptr, 1), ERROR);
}

// On a server the read goes with the trip: a commit of another program's
// after that trip is not in its answer, as it would not be in a read made
// right after the trip.
TEST_P(ReadAlong, OnAServerTheReadGoesWithTheNextTrip)
{
    if (!pg()) GTEST_SKIP() << "a database file holds its writers out while the transaction is open";
    begin();
    char key[DBI_KEY_SIZE] = "S2";
    ASSERT_EQ(dbi_read_along(h, key, kBySupplier), NOERROR);
    trip();
    EXPECT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 7 WHERE order_no = 'C1        '"), "");
    EXPECT_EQ(walk("S2").front(), (std::pair<std::string, double>{"C1", 3}));
    ASSERT_EQ(dbi_abortx(), NOERROR);
    begin();
    EXPECT_EQ(walk("S2").front(), (std::pair<std::string, double>{"C1", 7}));
    ASSERT_EQ(dbi_abortx(), NOERROR);
}

// Rows read together by their keys, sent along: the read of the same keys
// that follows hands over what the table holds; another list of keys, or a
// change in between, is read afresh.
TEST_P(ReadAlong, RowsReadTogetherSentAlong)
{
    auto take = [](void *context, const char *key, const void *record, int length) {
        auto *rows = static_cast<Rows *>(context);
        OrderRec row;
        if (length != (int)sizeof row) return;
        memcpy(&row, record, sizeof row);
        (void)key;
        rows->emplace_back(no_of(row), row.amount);
    };
    const char *sent[] = {"A1", "C1", "Z9"};
    const char *others[] = {"B1", "D1"};
    struct Case {
        const char *name;
        std::function<void()> between;
        const char *const *read;
        int n;
        Rows want;
    };
    const std::vector<Case> cases = {
        {"the same keys", [] {}, sent, 3, {{"A1", 1}, {"C1", 3}}},
        {"other keys", [] {}, others, 2, {{"B1", 2}, {"D1", 4}}},
        {"a row rewritten", [&] { ASSERT_EQ(rewrite_amount("A1", 11), NOERROR); }, sent, 3, {{"A1", 11}, {"C1", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        ASSERT_EQ(dbi_read_rows_along(h, sent, 3), NOERROR);
        trip();
        c.between();
        Rows got;
        ASSERT_EQ(dbi_read_rows(h, c.read, c.n, take, &got), NOERROR);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
        ASSERT_EQ(dbi_abortx(), NOERROR);
    }
    EXPECT_EQ(dbi_read_rows_along(-1, sent, 3), ERROR);
}

ORDFEED_ON_BOTH_BACKENDS(ReadAlong);

}  // namespace
