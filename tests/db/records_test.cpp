// Keyed reads, writes, rewrites, positions and the record round trip.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "db_fixture.h"

namespace {

class Records : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override
    {
        return {order("B200", "S1", 1.5), order("A100", "S1", 1.5), order("D400", "S1", 1.5),
                order("C300", "S1", 1.5)};
    }
    std::string read(int mode, const char *key_in = "", int index = 1, int *status = nullptr)
    {
        char key[DBI_KEY_SIZE] = {0};
        snprintf(key, sizeof key, "%s", key_in);
        OrderRec r;
        memset(&r, 0, sizeof r);
        int s = dbi_read(h, mode, key, index, 0, &r, sizeof r);
        EXPECT_EQ(s, *Geterrcode());
        if (status) *status = s;
        if (s == NOERROR && !no_of(r).empty()) return no_of(r);
        return std::string("#") + ErrcodeName(s);
    }
};

TEST_P(Records, RecordRoundTripIsByteExact)
{
    OrderRec r = order("X1", "SUPP", 12.25, 7);
    r.odate = 45000;                     // a real day
    memcpy(r.pad, "\x01\x02\x03\x04", 4); // filler no column covers
    strcpy(r.note, "abc");
    r.note[5] = 'g';                     // garbage behind the text's NUL
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    OrderRec back;
    memset(&back, 0x55, sizeof back);
    char key[DBI_KEY_SIZE] = "X1";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(memcmp(&r, &back, sizeof r), 0);

    OrderRec odd = order("X2", "SUPP");
    memcpy(odd.note, "abcdefgh", 8);     // a text filling its span, no NUL
    odd.amount = NAN;                    // SQLite cannot hold a NaN
    odd.odate = -5;                      // no calendar day
    ASSERT_EQ(dbi_write(h, &odd, sizeof odd, 0), NOERROR);
    strcpy(key, "X2");
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(memcmp(&odd, &back, sizeof odd), 0);
}

// A write or rewrite takes its values when it runs: the caller's buffer is
// reused or gone at once, and a statement used again for the same columns
// stores the new record's values, never an earlier one's.
TEST_P(Records, WritesTakeTheirValuesFromTheRecordOfTheirOwnCall)
{
    std::vector<OrderRec> expected;
    {
        auto buffer = std::make_unique<OrderRec>();
        for (const char *no : {"W1", "W2"}) {
            *buffer = order(no, no, 2.5, 3);
            strcpy(buffer->note, "n");
            buffer->note[4] = 'x';  // a patch behind the text's NUL
            buffer->pad[1] = no[1];
            ASSERT_EQ(dbi_write(h, buffer.get(), sizeof *buffer, 0), NOERROR) << no;
            expected.push_back(*buffer);
            memset(buffer.get(), 0x5a, sizeof *buffer);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < expected.size(); ++i) {
            auto buffer = std::make_unique<OrderRec>();
            char key[DBI_KEY_SIZE] = {0};
            memcpy(key, expected[i].order_no, 10);
            ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, buffer.get(), sizeof *buffer), NOERROR);
            buffer->qty = 10 * (pass + 1) + (int)i;          // the same columns each time
            snprintf(buffer->note, sizeof buffer->note, "p%dr%u", pass, static_cast<unsigned>(i % 10));
            buffer->note[6] = (char)('a' + i);                // a patch of this record only
            ASSERT_EQ(dbi_rewrt(h, buffer.get(), sizeof *buffer, 0), NOERROR);
            expected[i] = *buffer;
        }
    }
    for (const OrderRec &want : expected) {
        char key[DBI_KEY_SIZE] = {0};
        memcpy(key, want.order_no, 10);
        OrderRec back;
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
        EXPECT_EQ(memcmp(&want, &back, sizeof back), 0) << key;
    }
}

// Bytes that are not UTF-8 (a load row from another system in Latin-1, say)
// are kept as they are, written by the runtime or with plain SQL, in keys too.
TEST_P(Records, TextsOfAnyBytesReadBackExactly)
{
    OrderRec r = order("X\xe9\xff\x80", "S\xa3");
    strcpy(r.note, "caf\xe9");
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    ASSERT_EQ(plain_sql("INSERT INTO po_pohead_m(order_no, supp, note) VALUES('Y\xe9\xfe      ', 'S1', '\xc0\xc1')"), "");
    OrderRec back;
    char key[DBI_KEY_SIZE] = "X\xe9\xff\x80";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(memcmp(&r, &back, sizeof r), 0);
    strcpy(key, "Y\xe9\xfe");
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_STREQ(back.note, "\xc0\xc1");
    ASSERT_EQ(dbi_read(h, DBI_READ_L, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(no_of(back), "Y\xe9\xfe") << "bytes above 127 sort after every letter";
    EXPECT_EQ(dbi_rewrt(h, &back, sizeof back, 0), NOERROR);
}

TEST_P(Records, MissedDirectReadLeavesPositionBetweenRows)
{
    struct Case { const char *key; int mode; const char *expect; } cases[] = {
        {"B250", DBI_READ_N, "C300"}, {"B250", DBI_READ_P, "B200"},
        {"A000", DBI_READ_P, "#ENDFILE"}, {"Z", DBI_READ_N, "#ENDFILE"},
        {"A", DBI_READ_N, "A100"},   // a key shorter than the index is blank-padded
        {"B200xx", DBI_READ_N, "C300"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(read(DBI_READ_D, c.key), "#MISSING") << c.key;
        EXPECT_EQ(read(c.mode, c.key), c.expect) << c.key << " mode " << c.mode;
    }
}

TEST_P(Records, SequentialReadsFollowKeyOrder)
{
    EXPECT_EQ(read(DBI_READ_N), "A100");   // a fresh handle starts at the first row
    EXPECT_EQ(read(DBI_READ_N), "B200");
    EXPECT_EQ(read(DBI_READ_P), "A100");
    EXPECT_EQ(read(DBI_READ_P), "#ENDFILE");
    EXPECT_EQ(read(DBI_READ_N), "A100");
    EXPECT_EQ(read(DBI_READ_L), "D400");
    EXPECT_EQ(read(DBI_READ_N), "#ENDFILE");
    EXPECT_EQ(read(DBI_READ_P), "D400");   // back from past the end
    EXPECT_EQ(read(DBI_READ_F), "A100");
    EXPECT_EQ(read(DBI_READ_D, "C300"), "C300");
    EXPECT_EQ(read(DBI_READ_N), "D400");
    EXPECT_EQ(read(DBI_READ_D, "   "), "#MISSING");  // no row has a blank key
    EXPECT_EQ(read(DBI_READ_N), "A100");
}

// A blank key is an exact key: it finds the row whose key is blank and
// nothing else, and a miss leaves neither the record nor the current row
// touched, so no rewrite or erase can reach the row read before.
TEST_P(Records, BlankKeyReadsOnlyTheRowWithABlankKey)
{
    char key[DBI_KEY_SIZE] = "B200";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    const char *blanks[] = {"", "   ", nullptr};
    for (const char *blank : blanks) {
        SCOPED_TRACE(blank ? std::string("[") + blank + "]" : "null");
        memset(&r, '#', sizeof r);
        char k[DBI_KEY_SIZE] = {0};
        if (blank) snprintf(k, sizeof k, "%s", blank);
        EXPECT_EQ(dbi_read(h, DBI_READ_D, blank ? k : nullptr, 1, 0, &r, sizeof r), MISSING);
        EXPECT_EQ(r.order_no[0], '#');
        EXPECT_EQ(dbi_read(h, DBI_READ_D, blank ? k : nullptr, 1, 1, nullptr, 0), MISSING);
    }
    OrderRec changed = order("B200", "S9");
    EXPECT_EQ(dbi_rewrt(h, &changed, sizeof changed, 0), ERROR);
    EXPECT_EQ(dbi_erase(h, 1), ERROR);
    EXPECT_EQ(read(DBI_READ_D, "B200"), "B200");

    OrderRec blank_row = order("", "SB", 2.5);
    ASSERT_EQ(dbi_write(h, &blank_row, sizeof blank_row, 0), NOERROR);
    memset(&r, '#', sizeof r);
    key[0] = '\0';
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(std::string(r.supp, 2), "SB");
    EXPECT_EQ(read(DBI_READ_N), "A100");
}

TEST_P(Records, KeyIsCopiedBackExceptAfterDirectRead)
{
    char key[DBI_KEY_SIZE] = "B2";
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), MISSING);
    EXPECT_STREQ(key, "B2");
    strcpy(key, "B200");
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), NOERROR);
    EXPECT_STREQ(key, "B200");
    EXPECT_EQ(dbi_read(h, DBI_READ_N, key, 1, 0, nullptr, 0), NOERROR);
    EXPECT_STREQ(key, "C300      ");   // the full key text of the index
    EXPECT_EQ(dbi_read(h, DBI_READ_L, key, 2, 0, nullptr, 0), NOERROR);
    EXPECT_STREQ(key, "S1      ");
}

TEST_P(Records, NullRecordPositionsAndMakesRowCurrent)
{
    char key[DBI_KEY_SIZE] = "C300";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), NOERROR);
    OrderRec r = order("C300", "S9", 99);
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 1), NOERROR);
    OrderRec back;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(back.amount, 99);
    EXPECT_EQ(std::string(back.supp), "S9      ");
}

TEST_P(Records, ShortLengthCopiesOnlyThatMuch)
{
    char buf[20];
    memset(buf, '#', sizeof buf);
    char key[DBI_KEY_SIZE] = "A100";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, buf, 8), NOERROR);
    EXPECT_EQ(std::string(buf, 8), std::string("A100    ", 8));
    EXPECT_EQ(buf[8], '#');
}

TEST_P(Records, DuplicatesKeepInsertionOrder)
{
    for (const char *no : {"Q3", "Q1", "Q2"}) {
        OrderRec r = order(no, "DUP");
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    }
    EXPECT_EQ(read(DBI_READ_D, "DUP", 2), "Q3");
    EXPECT_EQ(read(DBI_READ_N, "", 2), "Q1");
    EXPECT_EQ(read(DBI_READ_N, "", 2), "Q2");
    EXPECT_EQ(read(DBI_READ_N, "", 2), "B200");   // then the "S1" rows, in insertion order
    EXPECT_EQ(read(DBI_READ_N, "", 2), "A100");
    EXPECT_EQ(read(DBI_READ_L, "", 2), "C300");
    EXPECT_EQ(read(DBI_READ_P, "", 2), "D400");
}

TEST_P(Records, DuplicateKeyIsRefused)
{
    OrderRec r = order("B200", "OTHER");
    EXPECT_EQ(dbi_write(h, &r, sizeof r, 0), DUPLICATE);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
    ASSERT_EQ(read(DBI_READ_D, "C300"), "C300");
    OrderRec c = order("B200", "S1");       // rewrite onto another row's key
    EXPECT_EQ(dbi_rewrt(h, &c, sizeof c, 1), DUPLICATE);
    EXPECT_EQ(read(DBI_READ_D, "C300"), "C300");
}

TEST_P(Records, RewriteMayChangeThePrimaryKey)
{
    ASSERT_EQ(read(DBI_READ_D, "B200"), "B200");
    OrderRec r = order("E500", "S1");
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 1), NOERROR);
    EXPECT_EQ(read(DBI_READ_N), "#ENDFILE");       // the row now sorts last
    EXPECT_EQ(read(DBI_READ_D, "B200"), "#MISSING");
    EXPECT_EQ(read(DBI_READ_D, "E500"), "E500");
    EXPECT_EQ(read(DBI_READ_P), "D400");
}

TEST_P(Records, EraseLeavesPositionWhereTheRowWas)
{
    ASSERT_EQ(read(DBI_READ_D, "B200"), "B200");
    ASSERT_EQ(dbi_erase(h, 1), NOERROR);
    EXPECT_EQ(dbi_erase(h, 1), ERROR);             // no current row any more
    EXPECT_EQ(read(DBI_READ_N), "C300");
    EXPECT_EQ(read(DBI_READ_D, "B200"), "#MISSING");
}

// A row erased and written again under its key is another row after the
// position the erasure left: the next read finds it.
TEST_P(Records, ARowErasedAndWrittenAgainIsReadNext)
{
    ASSERT_EQ(read(DBI_READ_D, "B200"), "B200");
    ASSERT_EQ(dbi_erase(h, 1), NOERROR);
    OrderRec again = order("B200", "S2", 9.5);
    ASSERT_EQ(dbi_write(h, &again, sizeof again, 0), NOERROR);
    OrderRec r;
    char key[DBI_KEY_SIZE] = "";
    ASSERT_EQ(dbi_read(h, DBI_READ_N, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(no_of(r), "B200");
    EXPECT_EQ(r.amount, 9.5);
    EXPECT_EQ(read(DBI_READ_N), "C300");
}

// On a unique index the row read holds its key: the next read goes to the
// next key, even when another program put a new row under the key read.
TEST_P(Records, TheNextReadOnAUniqueIndexGoesToTheNextKey)
{
    ASSERT_EQ(read(DBI_READ_D, "B200"), "B200");
    ASSERT_EQ(plain_sql("DELETE FROM po_pohead_m WHERE trim(order_no) = 'B200'; "
                        "INSERT INTO po_pohead_m(order_no, supp, amount) VALUES('B200', 'EXT', 3)"),
              "");
    EXPECT_EQ(read(DBI_READ_N), "C300");
    EXPECT_EQ(read(DBI_READ_P), "B200");
}

// Scans begun inside a transaction go on side by side; once it has ended,
// a read on one handle ends the scans of all the others, so that none of
// them keeps the connection on what it saw before: each reads on from where
// it was and finds what another program committed meanwhile.
TEST_P(Records, ScansOnSeveralHandlesFindAnotherProgramsCommit)
{
    int more[2];
    for (int &m : more) {
        m = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(m, 0);
    }
    OrderRec r;
    char key[DBI_KEY_SIZE] = "";
    ASSERT_EQ(dbi_beginx(), NOERROR);
    EXPECT_EQ(read(DBI_READ_N), "A100");
    for (int m : more) {
        ASSERT_EQ(dbi_read(m, DBI_READ_N, key, 1, 0, &r, sizeof r), NOERROR);
        ASSERT_EQ(no_of(r), "A100");
    }
    ASSERT_EQ(dbi_commitx(), NOERROR);
    ASSERT_EQ(plain_sql("INSERT INTO po_pohead_m(order_no, supp, amount) VALUES('B150', 'EXT', 3)"), "");
    EXPECT_EQ(read(DBI_READ_D, "D400"), "D400");
    for (int i : {1, 0}) {   // the last scan begun first
        ASSERT_EQ(dbi_read(more[i], DBI_READ_N, key, 1, 0, &r, sizeof r), NOERROR);
        EXPECT_EQ(no_of(r), "B150") << "handle " << i;
    }
}

TEST_P(Records, EnquiryHandleCannotWrite)
{
    int ro = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_ENQUIRY, 0, 0);
    ASSERT_GE(ro, 0);
    OrderRec r = order("Z1", "S");
    EXPECT_LT(dbi_write(ro, &r, sizeof r, 0), 0);
    char key[DBI_KEY_SIZE] = "A100";
    EXPECT_EQ(dbi_read(ro, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
}

TEST_P(Records, BadHandleIndexOrModeIsAnError)
{
    char key[DBI_KEY_SIZE] = "";
    EXPECT_EQ(dbi_read(999, DBI_READ_F, key, 1, 0, nullptr, 0), ERROR);
    EXPECT_EQ(dbi_read(h, DBI_READ_F, key, 3, 0, nullptr, 0), ERROR);
    EXPECT_EQ(dbi_read(h, 6, key, 1, 0, nullptr, 0), ERROR);
    EXPECT_EQ(dbi_open(path("po/nothere.m").c_str(), 0, 0, 0), MISSING);
}

TEST_P(Records, RowsInsertedWithPlainSqlAreReadInKeyOrder)
{
    char dbfile[512], table[128];
    ASSERT_EQ(dbi_physical_name(path("po/pohead.m").c_str(), dbfile, sizeof dbfile, table, sizeof table), NOERROR);
    EXPECT_EQ(std::string(table), "po_pohead_m");
    ASSERT_EQ(plain_sql("INSERT INTO po_pohead_m(order_no, supp, amount, odate, qty)"
                        " VALUES('B250', 'EXT', 7.5, '2024-02-29', 3), ('0001', 'EXT', 1, NULL, 1)"),
              "");

    EXPECT_EQ(read(DBI_READ_F), "0001");
    EXPECT_EQ(read(DBI_READ_D, "B200"), "B200");
    OrderRec r;
    char key[DBI_KEY_SIZE] = "";
    ASSERT_EQ(dbi_read(h, DBI_READ_N, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(no_of(r), "B250");
    EXPECT_EQ(r.amount, 7.5);
    EXPECT_EQ(r.qty, 3);
    DBDate d;
    ASSERT_EQ(DBDateFromLong(r.odate, &d), 0);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20240229);
    EXPECT_EQ(read(DBI_READ_D, "EXT", 2), "B250");
}

// Dates another program stored as text are read by their date part; a text
// that is no date reads as no date.
TEST_P(Records, DateTextsStoredWithPlainSqlReadAsTheirDay)
{
    if (pg()) GTEST_SKIP() << "the server's date column refuses such texts itself";
    struct Case {
        const char *stored;
        int expected;   // yyyymmdd, 0 for no date
    } const cases[] = {
        {"2024-02-29", 20240229}, {"2024-2-9", 20240209},     {"2024-02-29 10:30:00", 20240229},
        {"2024-02-29T10:30", 20240229}, {" 2024-02-29", 20240229}, {"2023-02-29", 0},
        {"1899-12-31", 0},        {"2024/02/29", 0},          {"2024-13-01", 0},
        {"20240229", 0},          {"date", 0},                {"", 0},
        // The calendar of texts spelled as the runtime writes them.
        {"2000-02-29", 20000229}, {"1900-02-29", 0},          {"2100-02-29", 0},
        {"2024-04-31", 0},        {"2024-04-30", 20240430},   {"2024-00-10", 0},
        {"2024-02-00", 0},        {"1900-01-01", 19000101},   {"9999-12-31", 99991231},
        {"2024-1x-01", 0},        {"2024-02-2x", 20240202},   {"2024-02-0x", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(plain_sql(std::string("DELETE FROM po_pohead_m WHERE order_no = 'DATE'; "
                                        "INSERT INTO po_pohead_m(order_no, supp, odate) VALUES('DATE', 'EXT', '") +
                            c.stored + "')"),
                  "");
        OrderRec r;
        char key[DBI_KEY_SIZE] = "DATE";
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
        DBDate d{};
        const int day = r.odate != 0 && DBDateFromLong(r.odate, &d) == 0 ? d.year * 10000 + d.month * 100 + d.day : 0;
        EXPECT_EQ(day, c.expected);
    }
}

// Every day of one whole 400-year calendar cycle, spelled by the database's
// own date arithmetic, reads back as its day number (1900-01-01 is day 1).
TEST_P(Records, EveryDayOfACalendarCycleReadsAsItsDay)
{
    const int days = 146097;
    const std::string fill =
        pg() ? "INSERT INTO po_pohead_m(order_no, supp, odate) SELECT 'Y' || lpad(i::text, 7, '0'), 'EXT', "
               "date '1900-01-01' + i FROM generate_series(0, " + std::to_string(days - 1) + ") AS i"
             : "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(days - 1) +
                   ") INSERT INTO po_pohead_m(order_no, supp, odate) SELECT printf('Y%07d', i), 'EXT', "
                   "date('1900-01-01', '+' || i || ' days') FROM n";
    ASSERT_EQ(plain_sql(fill), "");
    OrderRec r;
    char key[DBI_KEY_SIZE] = "";
    int seen = 0, wrong = 0;
    for (int s = dbi_read(h, DBI_READ_F, key, 1, 0, &r, sizeof r); s == NOERROR;
         s = dbi_read(h, DBI_READ_N, key, 1, 0, &r, sizeof r)) {
        if (r.order_no[0] != 'Y') continue;
        const int day = atoi(r.order_no + 1) + 1;
        if (r.odate != day && wrong++ < 5) ADD_FAILURE() << r.order_no << ": day " << r.odate << ", not " << day;
        seen++;
    }
    EXPECT_EQ(seen, days);
    EXPECT_EQ(wrong, 0);
}

TEST_P(Records, BoundVariablesAndCloseHooksFollowEveryClose)
{
    static std::vector<int> closed;
    closed.clear();
    int a = -1, b = -1, c = -1;
    ASSERT_GE(copen(path("po/pohead.m").c_str(), 1, &a), 0);
    ASSERT_GE(cgopenr(path("po/pohead.m").c_str(), "po_header", 0, &b), 0);
    c = dbi_open(path("po/pohead.m").c_str(), 0, 0, 0);
    ASSERT_EQ(onclose(&c), 0);
    ASSERT_EQ(onclose_file([](int id) { closed.push_back(id); }, b, 1), 0);
    int was_b = b;
    ASSERT_EQ(dbi_close(a, 0), NOERROR);
    EXPECT_EQ(a, -1);
    EXPECT_GE(b, 0);
    dbi_close(-1, 0);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(closed, std::vector<int>{was_b});
    int failed = 5;
    EXPECT_EQ(copen(path("po/none.m").c_str(), 1, &failed), MISSING);
    EXPECT_EQ(failed, MISSING);
}

TEST_P(Records, ReadFiltersBoundTheKey)
{
    ASSERT_EQ(dbi_deffltr(h, 1, DBI_FLT_GE, "B"), NOERROR);
    ASSERT_EQ(dbi_deffltr(h, 1, DBI_FLT_LE, "C"), NOERROR);
    EXPECT_EQ(read(DBI_READ_F), "B200");
    EXPECT_EQ(read(DBI_READ_N), "C300");
    EXPECT_EQ(read(DBI_READ_N), "#ENDFILE");
    EXPECT_EQ(read(DBI_READ_D, "A100"), "#MISSING");
    ASSERT_EQ(dbi_clrfltr(h), NOERROR);
    EXPECT_EQ(read(DBI_READ_D, "A100"), "A100");
    ASSERT_EQ(dbi_deffltr(h, 1, DBI_FLT_EQ, "D"), NOERROR);
    EXPECT_EQ(read(DBI_READ_L), "D400");
    EXPECT_EQ(read(DBI_READ_P), "#ENDFILE");
}

TEST_P(Records, ScanInterleavedWithWritesOnAnotherHandle)
{
    int w = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(w, 0);
    std::vector<std::string> seen;
    std::string no;
    while ((no = read(DBI_READ_N)).front() != '#') {
        seen.push_back(no);
        if (no[0] == 'Z') continue;
        OrderRec r = order(("Z" + no).c_str(), "NEW");   // sorts after every row read so far
        ASSERT_EQ(dbi_write(w, &r, sizeof r, 0), NOERROR);
        if (seen.size() > 20) break;
    }
    // Every row written ahead of the scan position is found by the scan.
    EXPECT_EQ(seen, (std::vector<std::string>{"A100", "B200", "C300", "D400", "ZA100", "ZB200", "ZC300", "ZD400"}));
}

// A run of N reads nothing interrupts fetches more and more rows at a time
// on a server; across those batches, and across equal keys of a duplicates
// index, every row comes once and in order.
TEST_P(Records, ALongScanReturnsEveryRowOnceInKeyOrder)
{
    struct Row { std::string no, supp; };
    std::vector<Row> written = {{"B200", "S1"}, {"A100", "S1"}, {"D400", "S1"}, {"C300", "S1"}};
    for (int i = 0; i < 300; i++) {
        char no[11];
        snprintf(no, sizeof no, "N%04d", i * 7 % 300);   // out of key order
        written.push_back({no, i % 3 == 0 ? "S0" : "S1"});
        OrderRec r = order(no, written.back().supp.c_str());
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    }
    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        std::vector<Row> sorted = written;
        // Key 2 (supplier) allows duplicates: equal keys in the order written.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Row &a, const Row &b) {
            return index == 1 ? a.no < b.no : a.supp < b.supp;
        });
        std::vector<std::string> expect, seen;
        for (const Row &x : sorted) expect.push_back(x.no);
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        for (int mode = DBI_READ_F; dbi_read(h, mode, key, index, 0, &r, sizeof r) == NOERROR; mode = DBI_READ_N)
            seen.push_back(no_of(r));
        EXPECT_EQ(seen, expect);
    }
}

ORDFEED_ON_BOTH_BACKENDS(Records);

}  // namespace
