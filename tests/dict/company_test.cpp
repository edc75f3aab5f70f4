// A company created from the dictionary: its tables, dictionary rows and
// system keys, seed files, and rows written by other programs with plain SQL.
#include "dbihdr.h"
#include "ddict.h"
#include "file_modes.h"
#include "defs.h"
#include "porecs.h"
#include "slrecs.h"
#include "sysrecs.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CompanyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.make("company"));
        root_ = tmp_.path();
        company_ = (root_ / "demo").string();
        char err[512] = {};
        {
            // The company's modes are its own, whatever the umask.
            testco::UmaskFor open_mask(0);
            ASSERT_EQ(dd_create_company((root_ / "master").c_str(), company_.c_str(), err, sizeof err), 0) << err;
        }
        snprintf(Get_wdname(), 512, "%s", company_.c_str());
    }
    void TearDown() override
    {
        dbi_close(-1, 0);
        Get_wdname()[0] = '\0';
        tmp_.remove();
    }
    std::string seed_file(const std::string &text)
    {
        fs::path p = root_ / "test.seed";
        std::ofstream(p) << text;
        return p.string();
    }
    int seed(const std::string &text, std::string *err = nullptr, int *rows = nullptr)
    {
        char buf[512] = {};
        int rc = dd_seed_company(company_.c_str(), seed_file(text).c_str(), rows, buf, sizeof buf);
        if (err) *err = buf;
        return rc;
    }
    // Runs SQL on the company database through its own connection, as another
    // program would.
    void external_sql(const char *path, const std::string &sql_fmt)
    {
        char dbfile[1024], table[128];
        ASSERT_EQ(dbi_physical_name(path, dbfile, sizeof dbfile, table, sizeof table), 0);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbfile, &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        std::string sql = sql_fmt;
        for (size_t at; (at = sql.find("$T")) != std::string::npos;) sql.replace(at, 2, table);
        char *msg = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(db);
    }
    testco::TempDir tmp_;
    fs::path root_;
    std::string company_;
};

std::string key(const char *text)
{
    std::string k(text);
    k.resize(DBI_KEY_SIZE, '\0');
    return k;
}

TEST_F(CompanyTest, DirectoryKeysAndTablesExist)
{
    int status = -99;
    EXPECT_STREQ(syskey("POFILESDD", 5, 0, &status), "po/");
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(syskey("RWDICTDD", 5, 0, &status), "rwdict/");
    for (const char *rel : {"sysdir.m", "ordfeedh.m", "ordfeedd.m", "po/pohead.m", "po/podet.m", "po/poserv.m",
                            "pl/plsupp.m", "st/stock.m", "rwdict/rwtables.m"}) {
        SCOPED_TRACE(rel);
        int h = dbi_open(rel, DBI_MODE_ENQUIRY, 0, 1);
        EXPECT_GE(h, 0);
        const RtTableLayout *layout = nullptr;
        ASSERT_GE(dbi_layout_of(h, &layout), 0);
        EXPECT_EQ(layout->reclen, db_layout_for(rel + std::string(rel).rfind('/') + 1)->reclen);
        dbi_close(h, 0);
    }
    EXPECT_TRUE(fs::is_directory(root_ / "master"));
    // Made at umask 000 under a directory of the owner's alone: the owner's too.
    for (const char *dir : {"master", "demo", "demo/po"}) EXPECT_EQ(testco::mode_of((root_ / dir).string()), 0700) << dir;
    EXPECT_EQ(testco::mode_of(company_ + "/" DBI_DATABASE_FILE), 0600);
}

TEST_F(CompanyTest, TablesRowFoundByDottlessDescriptorOnKeyTwo)
{
    int tables = -1, by_file = -1;
    ASSERT_EQ(OpenDictionary(&tables, nullptr, nullptr, nullptr, &by_file, DBI_MODE_ENQUIRY), 0);
    // As FindTableDefinition does: key 2 equal to "poheadm", then next while equal.
    std::string k = key("poheadm");
    char row[DD_TABLE_ROW];
    int found = 0;
    for (int st = dbi_read(by_file, DBI_READ_D, k.data(), 2, 0, row, DD_TABLE_ROW);
         st >= 0 && strncmp(row + 115, "poheadm ", 8) == 0;
         st = dbi_read(by_file, DBI_READ_N, k.data(), 2, 0, row, DD_TABLE_ROW)) {
        ++found;
        EXPECT_EQ(row[83], 'S');
        EXPECT_EQ(std::string(row, 9), "po_header");
        EXPECT_EQ(std::string(row + 84, 9), "POFILESDD");
    }
    EXPECT_EQ(found, 1);
    CloseDictionary(&tables, nullptr, nullptr, nullptr, &by_file);
    EXPECT_EQ(tables, -1);
    EXPECT_EQ(by_file, -1);
}

TEST_F(CompanyTest, TableAddedToTheStoredDictionaryIsDescribed)
{
    // Another layer adds a table at run time: a copy of the system keys with
    // one leading column, written straight into the dictionary tables.
    int tables = -1, columns = -1, keys = -1;
    ASSERT_EQ(OpenDictionary(&tables, &columns, &keys, nullptr, nullptr, DBI_MODE_UPDATE), 0);
    const RtTableLayout *base = db_layout("system_keys");
    char row[DD_KEY_ROW];
    dd_table_row(base, "", row);
    memcpy(row, "system_keysa        ", 20);
    memcpy(row + 115, "sysdira             ", 20);
    ASSERT_GE(dbi_write(tables, row, DD_TABLE_ROW, 0), 0);
    for (int c = 0; c < base->ncols; ++c) {
        dd_column_row(base, c, row);
        memcpy(row, "system_keysa        ", 20);
        ASSERT_GE(dbi_write(columns, row, DD_COLUMN_ROW, 0), 0);
    }
    dd_key_row(base, 0, row);
    memcpy(row, "system_keysa        ", 20);
    ASSERT_GE(dbi_write(keys, row, DD_KEY_ROW, 0), 0);
    CloseDictionary(&tables, &columns, &keys, nullptr, nullptr);

    TableDescription *d = db_describe("system_keysa", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->descriptor, "sysdir.a");
    ASSERT_EQ(d->ncols, 3);
    // Column order, not the alphabetical order of the stored rows.
    EXPECT_STREQ(d->cols[0].name, "key_name");
    EXPECT_STREQ(d->cols[2].name, "description");
    EXPECT_EQ(d->cols[1].offset, 12);
    EXPECT_EQ(d->cols[1].width, 31);
    ASSERT_EQ(d->nkeys, 1);
    EXPECT_EQ(d->keys[0].keylen, 11);
    db_undescribe(d);
    EXPECT_EQ(db_describe("not_in_any_dictionary", 0), nullptr);
}

// The database file a table lives in, "" when the table is not there.
std::string database_of(const fs::path &table)
{
    char db[1024], name[128];
    return dbi_physical_name(table.c_str(), db, sizeof db, name, sizeof name) == 0 ? db : "";
}

TEST_F(CompanyTest, MasterTablesAreMadeInTheMasterDirectory)
{
    for (const char *table : {"cheqlan.m", "workdir.m"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(database_of(root_ / "master" / table), (root_ / "master" / "ordfeed.db").string());
        EXPECT_EQ(database_of(fs::path(company_) / table), "");
    }
}

// Companies made inside the master directory keep their tables apart from
// the master's and from each other's, whichever is made first.
TEST_F(CompanyTest, CompaniesInsideTheMasterKeepTheirOwnDatabases)
{
    const fs::path master = root_ / "shared";
    char err[512] = {};
    for (const char *name : {"first", "second"}) {
        SCOPED_TRACE(name);
        const fs::path company = master / name;
        ASSERT_EQ(dd_create_company(master.c_str(), company.c_str(), err, sizeof err), 0) << err;
        EXPECT_EQ(database_of(company / "sysdir.m"), (company / "ordfeed.db").string());
        EXPECT_EQ(database_of(company / "po" / "pohead.m"), (company / "ordfeed.db").string());
    }
    EXPECT_EQ(database_of(master / "cheqlan.m"), (master / "ordfeed.db").string());
}

TEST_F(CompanyTest, CreatingAgainKeepsRowsAndKeysSetByHand)
{
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value\nPOFILESDD,orders/\nCO,KEEP\n"), 0);
    char err[512] = {};
    ASSERT_EQ(dd_create_company((root_ / "master").c_str(), company_.c_str(), err, sizeof err), 0) << err;
    EXPECT_STREQ(syskey("CO", 5, 0, nullptr), "KEEP");
    EXPECT_STREQ(syskey("POFILESDD", 5, 0, nullptr), "orders/");
}

// A customer table made before its credit columns took their places: the
// credit limit at 668, the statement account at 760, a second order value at
// 684 and the first sales total at 692.
struct OldCustomerLayout {
    std::vector<RtColumnLayout> cols;
    RtTableLayout table;
    explicit OldCustomerLayout(const RtTableLayout *now) : table(*now)
    {
        const std::vector<std::pair<const char *, int>> moved = {
            {"credit_limit", 668}, {"statement_account", 760}, {"sales_total_1", 692}};
        cols.assign(now->cols, now->cols + now->ncols);
        for (RtColumnLayout &c : cols)
            for (const auto &[name, offset] : moved)
                if (std::strcmp(c.name, name) == 0) c.offset = offset;
        RtColumnLayout orders = *column("credit_limit");
        orders.name = "orders_value";
        orders.offset = 684;
        cols.push_back(orders);
        table.cols = cols.data();
        table.ncols = static_cast<int>(cols.size());
    }
    const RtColumnLayout *column(const char *name) const
    {
        for (const RtColumnLayout &c : cols)
            if (std::strcmp(c.name, name) == 0) return &c;
        return nullptr;
    }
    void put_double(std::vector<char> &rec, const char *name, double v) const
    {
        std::memcpy(rec.data() + column(name)->offset, &v, sizeof v);
    }
    void put_text(std::vector<char> &rec, const char *name, const char *v) const
    {
        std::memcpy(rec.data() + column(name)->offset, v, std::strlen(v));
    }
};

// Creating the company again converts it: every value in its new place,
// the dropped column's bytes cleared, bytes no column claims kept, and a
// third creation leaves the converted rows as they are.
TEST_F(CompanyTest, CreatingAgainMovesColumnsTheDictionaryMoved)
{
    const std::string path = company_ + "/sl/slcust.m";
    const RtTableLayout *now = db_layout_for("slcust.m");
    ASSERT_NE(now, nullptr);
    OldCustomerLayout old(now);
    ASSERT_EQ(dbi_create_layout(path.c_str(), &old.table), 0);
    std::vector<char> rec(size_t(now->reclen), 0);
    old.put_text(rec, "account", "C1");
    old.put_text(rec, "statement_account", "HEAD1");
    old.put_double(rec, "credit_limit", 150);
    old.put_double(rec, "orders_value", 7);
    old.put_double(rec, "sales_total_1", 42);
    old.put_double(rec, "order_total", 100);
    rec[1700] = 'x';   // filler carried through
    int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(dbi_write(h, rec.data(), now->reclen, 0), 0);
    dbi_close(h, 0);

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass == 1 ? "converted" : "created once more");
        char err[512] = {};
        ASSERT_EQ(dd_create_company((root_ / "master").c_str(), company_.c_str(), err, sizeof err), 0) << err;
        h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0);
        SlcustRec c{};
        char k[DBI_KEY_SIZE] = {};
        SlcustRecKey1(k, "C1");
        ASSERT_EQ(dbi_read(h, DBI_READ_D, k, 1, 0, &c, sizeof c), 0);
        dbi_close(h, 0);
        EXPECT_STREQ(c.statement_account, "HEAD1");
        EXPECT_DOUBLE_EQ(c.credit_limit, 150);
        EXPECT_DOUBLE_EQ(c.sales_total_1, 42);
        EXPECT_DOUBLE_EQ(c.order_total, 100);
        const char *bytes = reinterpret_cast<const char *>(&c);
        EXPECT_EQ(std::string(bytes + old.column("orders_value")->offset, 6), std::string(6, '\0'))
            << "the dropped order value's bytes are cleared";
        EXPECT_EQ(bytes[1700], 'x');
    }
}

TEST_F(CompanyTest, DemoSeedLoads)
{
    std::string err;
    int rows = 0;
    std::string demo = std::string(ORDFEED_SOURCE_DIR) + "/demo/company.seed";
    char buf[512] = {};
    ASSERT_EQ(dd_seed_company(company_.c_str(), demo.c_str(), &rows, buf, sizeof buf), 0) << buf;
    EXPECT_GT(rows, 40);
    EXPECT_STREQ(syskey("POGENORDER", 21, 0, nullptr), "TERMINATE");
    EXPECT_STREQ(syskey("STQTYDEC", 1, 0, nullptr), "2");

    // The details of an order come back in the order they were loaded.
    int h = dbi_open("ordfeedd.m", DBI_MODE_ENQUIRY, 1, 1);
    ASSERT_GE(h, 0);
    std::string k = key("ORD001");
    OrdfeeddRec d;
    std::vector<std::string> seen;
    for (int st = dbi_read(h, DBI_READ_D, k.data(), 1, 0, &d, sizeof d);
         st >= 0 && strcmp(d.order_id, "ORD001") == 0;
         st = dbi_read(h, DBI_READ_N, k.data(), 1, 0, &d, sizeof d))
        seen.push_back(std::string(d.wh) + ":" + d.prod);
    EXPECT_EQ(seen, (std::vector<std::string>{"01:WIDGET", "01:GADGET", ":DELIVERY", "d1:"}));

    // A stock row: warehouse and product make the 22-character key.
    int sh = dbi_open("st/stock.m", DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(sh, 0);
    char stock[1734];
    std::string sk = key("01BOLT-M8");
    ASSERT_GE(dbi_read(sh, DBI_READ_D, sk.data(), 1, 0, stock, sizeof stock), 0);
    double cost;
    memcpy(&cost, stock + 674, 8);
    EXPECT_DOUBLE_EQ(cost, 0.90);
    EXPECT_EQ(stock[496], '2');
}

TEST_F(CompanyTest, SeedErrorsNameTheLineAndLoadNothing)
{
    struct Case {
        const char *what, *text, *message;
    } cases[] = {
        {"unknown table", "[nosuch.m]\na\n", "unknown table"},
        {"unknown column", "[sysdir.m]\nkey_name,colour\nX,1\n", "no column \"colour\""},
        {"too long", "[sysdir.m]\nkey_name,key_value\nSHORT,1\nTOOLONGKEYNAME,1\n", "longer than 11"},
        {"not a number", "[poserv.m]\nservice_code,cost\nS1,12x\n", "not a number"},
        {"field count", "[sysdir.m]\nkey_name,key_value\nA,1,2\n", "3 values for 2 columns"},
        {"row first", "A,1\n", "before any [table]"},
        {"quote", "[sysdir.m]\nkey_name,key_value\nA,\"open\n", "unbalanced quote"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        int rows = -1;
        EXPECT_NE(seed(c.text, &err, &rows), 0);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(rows, 0);
    }
    // The good row before the bad one was rolled back with it.
    int status = 0;
    syskey("SHORT", 5, 0, &status);
    EXPECT_NE(status, 0);
}

TEST_F(CompanyTest, SeedQuotesAndReplacesExistingRows)
{
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value,description\nCO,\"A,B\",\"say \"\"hi\"\"\"\n"), 0);
    EXPECT_STREQ(syskey("CO", 1, 0, nullptr), "A,B");
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value\nCO,NEW\n"), 0);
    EXPECT_STREQ(syskey("CO", 1, 0, nullptr), "NEW");
    int h = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    char value[40] = "stale";
    EXPECT_EQ(t_rdsys(h, "CO", value, 0, 1), 0);
    EXPECT_STREQ(value, "NEW");
    EXPECT_EQ(t_rdsys(h, "NOSUCHKEY", value, 0, 1), MISSING);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(*Geterrcode(), MISSING);
    dbi_close(h, 0);
}

TEST_F(CompanyTest, MissingKeyGivesEmptyTextAndStatus)
{
    for (int flags : {1, 5, 17, 21}) {
        SCOPED_TRACE(flags);
        int status = 0;
        const char *v = syskey("NOSUCHKEY", flags, 0, &status);
        EXPECT_STREQ(v, "");
        EXPECT_NE(status, 0);
    }
}

TEST_F(CompanyTest, KeyChangedByAnotherProgramIsSeen)
{
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value\nPOGENORDER,IN PROGRESS\n"), 0);
    EXPECT_STREQ(syskey("POGENORDER", 21, 0, nullptr), "IN PROGRESS");
    external_sql("sysdir.m", "UPDATE $T SET key_value = 'STOP' WHERE key_name = 'POGENORDER'");
    EXPECT_STREQ(syskey("POGENORDER", 21, 0, nullptr), "STOP");
    EXPECT_STREQ(syskey("POGENORDER", 1, 0, nullptr), "STOP");
}

// Keys are kept between reads; every change still shows at the next read,
// whoever made it, and a missing key once seen does not hide its arrival.
TEST_F(CompanyTest, KeptKeysFollowEveryCommittedChange)
{
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value\nPOVATCODE,S\n"), 0);
    int status = 0;
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, nullptr), "S");
    syskey("PONEWKEY", 5, 0, &status);
    EXPECT_NE(status, 0);

    external_sql("sysdir.m", "UPDATE $T SET key_value = 'Z' WHERE key_name = 'POVATCODE';"
                             "INSERT INTO $T (key_name, key_value) VALUES ('PONEWKEY', 'HERE')");
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, nullptr), "Z");
    EXPECT_STREQ(syskey("PONEWKEY", 5, 0, &status), "HERE");
    EXPECT_EQ(status, 0);

    // This program's own rewrite shows at once; rolled back, the old value is back.
    int h = dbi_open("sysdir.m", DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    SysdirRec rec;
    std::string k = key("POVATCODE");
    dbi_beginx();
    ASSERT_GE(dbi_read(h, DBI_READ_D, k.data(), 1, 1, &rec, sizeof rec), 0);
    snprintf(rec.key_value, sizeof rec.key_value, "%s", "E");
    ASSERT_GE(dbi_rewrt(h, &rec, sizeof rec, 0), 0);
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, nullptr), "E");
    dbi_abortx();
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, nullptr), "Z");
    // So does a set-wise update of the table.
    ASSERT_EQ(DBUpdate(h, 0, "key_value = 'U'", "key_name = 'POVATCODE'"), NOERROR);
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, nullptr), "U");
    dbi_close(h, 0);

    // A key removed by another program is missing again.
    external_sql("sysdir.m", "DELETE FROM $T WHERE key_name = 'PONEWKEY'");
    EXPECT_STREQ(syskey("PONEWKEY", 5, 0, &status), "");
    EXPECT_NE(status, 0);
}

// After a change to the table every key asked before is read again together:
// each reads as now stored, whichever of them was asked first, a key
// removed meanwhile is missing and one added meanwhile is found.
TEST_F(CompanyTest, KeysReadAgainTogetherAfterAChangeReadAsStored)
{
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value\nPOVATCODE,S\nPOCOSTTYPE,A\nPOBUYAUTH,N\n"), 0);
    int status = 0;
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, nullptr), "S");
    EXPECT_STREQ(syskey("POCOSTTYPE", 1, 0, nullptr), "A");
    EXPECT_STREQ(syskey("POBUYAUTH", 1, 0, nullptr), "N");
    syskey("PONEWKEY", 5, 0, &status);
    EXPECT_NE(status, 0);

    external_sql("sysdir.m", "UPDATE $T SET key_value = 'L' WHERE key_name = 'POCOSTTYPE';"
                             "DELETE FROM $T WHERE key_name = 'POBUYAUTH';"
                             "INSERT INTO $T (key_name, key_value) VALUES ('PONEWKEY', 'HERE')");
    // The last key asked first: the others come back with it.
    EXPECT_STREQ(syskey("PONEWKEY", 5, 0, &status), "HERE");
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(syskey("POBUYAUTH", 1, 0, &status), "");
    EXPECT_NE(status, 0);
    EXPECT_STREQ(syskey("POCOSTTYPE", 1, 0, &status), "L");
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(syskey("POVATCODE", 1, 0, &status), "S");
    EXPECT_EQ(status, 0);
}

// A key this program rewrites (a counter, under its lock) is read fresh,
// alone: the others asked before still come from the kept answers, and a
// rewrite rolled back is not seen.
TEST_F(CompanyTest, OwnRewriteOfAKeyReadsThatKeyAloneAgain)
{
    ASSERT_EQ(seed("[sysdir.m]\nkey_name,key_value\nPOVATCODE,S\nPOCOSTTYPE,A\nPOLASTORD,000041\n"), 0);
    auto value = [](const char *name) { return std::string(syskey(name, 1, 0, nullptr)); };
    auto rewrite = [](int h, const char *name, const char *text) {
        SysdirRec rec;
        std::string k = key(name);
        ASSERT_GE(dbi_read(h, DBI_READ_D, k.data(), 1, 1, &rec, sizeof rec), 0);
        snprintf(rec.key_value, sizeof rec.key_value, "%s", text);
        ASSERT_GE(dbi_rewrt(h, &rec, sizeof rec, 0), 0);
    };
    EXPECT_EQ(value("POVATCODE"), "S");
    EXPECT_EQ(value("POCOSTTYPE"), "A");
    EXPECT_EQ(value("POLASTORD"), "000041");
    const unsigned long kept = t_rdsys_kept_reads();
    EXPECT_EQ(value("POVATCODE"), "S");
    EXPECT_EQ(t_rdsys_kept_reads(), kept) << "nothing changed: no read";

    int h = dbi_open("sysdir.m", DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    dbi_beginx();
    rewrite(h, "POLASTORD", "000042");
    // The others first: a table read would bring the rewritten key back too.
    EXPECT_EQ(value("POVATCODE"), "S");
    EXPECT_EQ(value("POCOSTTYPE"), "A");
    EXPECT_EQ(t_rdsys_kept_reads(), kept) << "the others are kept";
    EXPECT_EQ(value("POLASTORD"), "000042");
    EXPECT_EQ(t_rdsys_kept_reads(), kept + 1) << "the key rewritten is read";
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(value("POLASTORD"), "000041") << "the rewrite rolled back";

    dbi_beginx();
    rewrite(h, "POLASTORD", "000043");
    ASSERT_EQ(dbi_commitx(), NOERROR);
    const unsigned long committed = t_rdsys_kept_reads();
    EXPECT_EQ(value("POVATCODE"), "S");
    EXPECT_EQ(value("POCOSTTYPE"), "A");
    EXPECT_EQ(t_rdsys_kept_reads(), committed) << "the others are kept";
    EXPECT_EQ(value("POLASTORD"), "000043");
    EXPECT_EQ(t_rdsys_kept_reads(), committed + 1) << "the key committed is read alone";
    dbi_close(h, 0);
}

TEST_F(CompanyTest, LoadHeaderInsertedWithPlainSqlIsRead)
{
    external_sql("ordfeedh.m",
                 "INSERT INTO $T (order_id, supp_no, order_date, reqd_date, supp_ref, status, message) "
                 "VALUES ('EXT001', 'S001', '20/01/25', '', 'FROM-SQL', '', '')");
    int h = dbi_open("ordfeedh.m", DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    std::string k = key("EXT001");
    OrdfeedhRec rec;
    memset(&rec, 'x', sizeof rec);
    ASSERT_GE(dbi_read(h, DBI_READ_D, k.data(), 1, 0, &rec, sizeof rec), 0);
    EXPECT_STREQ(rec.order_id, "EXT001");
    EXPECT_STREQ(rec.supp_no, "S001");
    EXPECT_STREQ(rec.order_date, "20/01/25");
    EXPECT_STREQ(rec.supp_ref, "FROM-SQL");
    EXPECT_STREQ(rec.status, "");
    // The job marks it; another program sees the mark with plain SQL.
    ASSERT_GE(dbi_read(h, DBI_READ_D, k.data(), 1, 1, &rec, sizeof rec), 0);
    snprintf(rec.status, sizeof rec.status, "%s", "000101");
    ASSERT_GE(dbi_rewrt(h, &rec, sizeof rec, 0), 0);
    dbi_close(h, 0);
    external_sql("ordfeedh.m", "UPDATE $T SET memo_1 = status WHERE order_id = 'EXT001'");
    h = dbi_open("ordfeedh.m", DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(dbi_read(h, DBI_READ_D, k.data(), 1, 0, &rec, sizeof rec), 0);
    EXPECT_STREQ(rec.memo_1, "000101");
}

} // namespace
