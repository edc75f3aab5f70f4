// Tables kept in row-key form: the stored layout the dictionary gives agrees
// with the rows the table layer writes, records go through the table layer and
// come back unchanged, rows written with plain SQL read back in full, and the
// conversion runs on the new currency tables.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cerecs.h"
#include "currency.h"
#include "currency_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "syskeys.h"
#include "temp_company.h"

namespace {

constexpr int kCecucod = 1021, kCecutyp = 1022, kCecuop = 1023, kCecupai = 1024, kCheqlan = 1025;

const RtColumnLayout *dict_column(const RtTableLayout *t, const char *name)
{
    for (int c = 0; c < t->ncols; ++c)
        if (std::strcmp(t->cols[c].name, name) == 0) return &t->cols[c];
    return nullptr;
}

// Whatever the dictionary says of a row-key table is what the definition
// writes: its length is the disk row's, and a column of both lies at the row
// place the definition moves it to.
TEST(RowKeyLayouts, TheDictionaryDescribesTheRowsTheTableLayerStores)
{
    int count = 0;
    const FXTableDef *defs = FXDefinitions(&count);
    for (int i = 0; i < count; ++i) {
        const FXTableDef &d = defs[i];
        if (!d.rowkey) continue;
        SCOPED_TRACE(FileName(d.table));
        const RtTableLayout *t = db_layout_for(FileName(d.table));
        // The currency system's tables (924 to 931, 1021 to 1025) are stored;
        // row-key tables of other modules between them need not be yet.
        const bool currency_system = (d.table >= 924 && d.table <= 931) || (d.table >= 1021 && d.table <= 1025);
        EXPECT_TRUE(t || !currency_system) << "kept without a stored layout";
        if (!t) continue;
        EXPECT_EQ(t->reclen, d.base_length);
        const FXGroupDef &own = d.groups[0];
        for (int c = 0; c < own.ncols; ++c) {
            const FXColumnDef &col = d.cols[own.first_col + c];
            const RtColumnLayout *stored = dict_column(t, col.name);
            if (!stored) continue;
            EXPECT_EQ(stored->offset, +col.roffset) << col.name;
        }
    }
}

class RowKeyTables : public ::testing::Test {
protected:
    static testco::TempCompany &co()
    {
        static testco::TempCompany company;
        return company;
    }
    static const char *saved_master;
    static std::string master;

    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(co().create("ordfeed-rowkey"));
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 0);
        FileName(0);   // the catalogue takes its master path on first use
        saved_master = filedef_master_path;
        master = co().root() + "/";   // where the set-up made the master's tables
        filedef_master_path = master.c_str();
        scr_script_push(nullptr);
    }
    static void TearDownTestSuite()
    {
        FileCloseAllSlots();
        filedef_master_path = saved_master;
        dbi_close(-1, 0);
        co().remove();
    }
    void TearDown() override { FileCloseAllSlots(); }

    static int write(int table, const void *record) { return FileWrite(table, 2, record, 0); }

    // Reads by key text (empty: the key the table builds from the record).
    static bool read(int table, const std::string &key, void *record)
    {
        char k[FILE_KEY_LEN + 1] = {};
        std::snprintf(k, sizeof k, "%s", key.c_str());
        return FileRead(table, 1, 'D', 1, k, 0, record, 0) == 1;
    }

    // Plain SQL on the table's own database, as another program writes it.
    static void sql(int table, const std::string &statement)
    {
        FileCloseAllSlots();
        char file[512], name[128];
        std::string path = std::string(FilePrefix(table)) + FileName(table);
        ASSERT_EQ(dbi_physical_name(path.c_str(), file, sizeof file, name, sizeof name), NOERROR) << path;
        std::string text = statement;
        text.replace(text.find("$T"), 2, std::string("\"") + name + "\"");
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(file, &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        char *err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }

    static std::string stored_key(int table)
    {
        FileCloseAllSlots();
        char file[512], name[128];
        std::string path = std::string(FilePrefix(table)) + FileName(table);
        if (dbi_physical_name(path.c_str(), file, sizeof file, name, sizeof name) != NOERROR) return "?";
        sqlite3 *db = nullptr;
        if (sqlite3_open(file, &db) != SQLITE_OK) return "?";
        std::string query = std::string("SELECT _k1 FROM \"") + name + "\" ORDER BY rowid DESC LIMIT 1";
        sqlite3_stmt *st = nullptr;
        std::string key = "?";
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            key = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return key;
    }
};
const char *RowKeyTables::saved_master = nullptr;
std::string RowKeyTables::master;

template <typename Rec>
std::vector<char> bytes_of(const Rec &r)
{
    const char *p = reinterpret_cast<const char *>(&r);
    return std::vector<char>(p, p + sizeof r);
}

template <size_t N>
void put(char (&field)[N], const char *text)
{
    std::snprintf(field, N, "%s", text);
}

CecuopRec op_rec(const char *first, const char *second, const char *oper)
{
    CecuopRec r{};
    put(r.first_currency, first);
    put(r.second_currency, second);
    put(r.currconv, oper);
    return r;
}

CecupaiRec pair_rec(const char *first, const char *second)
{
    CecupaiRec r{};
    put(r.first_currency, first);
    put(r.second_currency, second);
    r.significant_digits = 6;
    put(r.cross_currency, "EUR");
    r.cross_date = 36525;
    put(r.fixed_indicator, "Y");
    r.fixed_date = 36160;
    put(r.sub_denomination, "N");
    return r;
}

std::vector<char> code_rec()
{
    CecucodRec r{};
    put(r.currency_code, "CHF");
    put(r.description, "Swiss franc");
    r.decimals = 2;
    put(r.cheque_language, "DE");
    r.further_amount = 12.5;
    return bytes_of(r);
}

std::vector<char> type_rec()
{
    CecutypRec r{};
    put(r.currency_type, "07");
    put(r.description, "Spot rates");
    put(r.frequency, "S");
    return bytes_of(r);
}

std::vector<char> language_rec()
{
    CheqlanRec r{};
    put(r.cheque_language, "NL");
    put(r.language_text, "Dutch");
    return bytes_of(r);
}

// A record of a conversion table as the program holds it: its leading fields
// side by side (the first `keys` of them make the key text), then the columns
// where the definition places them, each filled with a value of its stored
// type. The key text comes back in *key.
struct Field {
    int width;
    bool nul;   // followed by its NUL
};

std::vector<char> conversion_rec(int table, std::vector<Field> fields, size_t keys, std::string *key)
{
    const FXTableDef *def = FXDefinitionOf(table);
    const RtTableLayout *stored = db_layout_for(FileName(table));
    if (!def || !stored) return {};
    std::vector<char> rec(def->x_size, 0);
    key->clear();
    int at = 0;
    for (size_t f = 0; f < fields.size(); ++f) {
        const std::string text(fields[f].width, char('A' + f));
        std::memcpy(rec.data() + at, text.data(), text.size());
        if (f < keys) *key += text;
        at += fields[f].width + (fields[f].nul ? 1 : 0);
    }
    const FXGroupDef &own = def->groups[0];
    for (int c = 0; c < own.ncols; ++c) {
        const FXColumnDef &col = def->cols[own.first_col + c];
        const RtColumnLayout *kept = dict_column(stored, col.name);
        char *place = rec.data() + col.xoffset;
        if (kept && kept->type == 52) {
            const int32_t n = 100 + c;
            std::memcpy(place, &n, sizeof n);
        } else if (kept && kept->type == 5) {
            const double d = 1.25 * (c + 1);
            std::memcpy(place, &d, sizeof d);
        } else {
            std::memset(place, 'a' + c, col.width - 1);
        }
    }
    return rec;
}

TEST_F(RowKeyTables, EveryConversionTableGivesBackTheRecordItStored)
{
    const struct Case {
        int table;
        std::vector<Field> fields;
        size_t keys;
    } cases[] = {
        {924, {{20, true}}, 1},
        {925, {{20, true}, {20, true}}, 2},
        {926, {{20, true}, {20, true}, {3, true}}, 3},
        {927, {{1, true}, {1, true}, {16, true}, {20, true}, {20, true}, {6, true}, {100, false}, {20, true}}, 6},
        {928, {{20, true}, {20, true}, {3, true}}, 3},
        {929, {{20, true}}, 1},
        {930, {{20, true}, {3, true}}, 2},
        {931, {{20, true}, {20, true}, {3, true}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(FileName(c.table));
        std::string key;
        const std::vector<char> record = conversion_rec(c.table, c.fields, c.keys, &key);
        ASSERT_FALSE(record.empty()) << "no definition or no stored layout";
        ASSERT_EQ(write(c.table, record.data()), 1);
        EXPECT_EQ(stored_key(c.table), key);
        std::vector<char> back(record.size(), 'x');
        ASSERT_TRUE(read(c.table, key, back.data()));
        EXPECT_EQ(back, record);
    }
}

// Given no key text, a read by the audit's second index looks up fields 4
// and 7 of the record.
TEST_F(RowKeyTables, AuditRowsAreFoundByTheirSecondKey)
{
    std::string key;
    const std::vector<char> record = conversion_rec(
        927, {{1, true}, {1, true}, {16, true}, {20, true}, {20, true}, {6, true}, {100, false}, {20, true}}, 6, &key);
    ASSERT_FALSE(record.empty());
    constexpr int kField4 = 21, kField7 = 70;
    std::vector<char> stored = record;
    stored[0] = 'Z';         // keys of their own, apart from any other test's row
    stored[kField4] = 'Y';
    ASSERT_EQ(write(927, stored.data()), 1);
    std::vector<char> asked(record.size(), 0);
    std::memcpy(&asked[kField4], &stored[kField4], 20);
    std::memcpy(&asked[kField7], &stored[kField7], 100);
    char none[FILE_KEY_LEN + 1] = "";
    ASSERT_EQ(FileRead(927, 1, 'D', 2, none, 0, asked.data(), 0), 1);
    EXPECT_EQ(asked[0], 'Z');
    EXPECT_EQ(asked, stored);
}

TEST_F(RowKeyTables, EveryTableGivesBackTheRecordItStored)
{
    const struct Case {
        int table;
        std::vector<char> record;
        const char *key;          // the key text a caller reads by
        const char *stored_key;   // the primary key the row is stored under
    } cases[] = {
        {kCecucod, code_rec(), "CHF", "CHF"},
        {kCecutyp, type_rec(), "07", "07"},
        {kCecuop, bytes_of(op_rec("GBP", "DEM", "/")), "GBPDEM", "GBPDEM"},
        {kCecupai, bytes_of(pair_rec("GBP", "DEM")), "GBPDEM", "GBPDEM"},
        {kCheqlan, language_rec(), "NL", "NL "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(FileName(c.table));
        ASSERT_EQ(write(c.table, c.record.data()), 1);
        EXPECT_EQ(stored_key(c.table), c.stored_key);
        std::vector<char> back(c.record.size(), 'x');
        ASSERT_TRUE(read(c.table, c.key, back.data()));
        EXPECT_EQ(back, c.record);
    }
}

// The pair tables build their read key from the record when given none.
TEST_F(RowKeyTables, PairsAreFoundByTheCurrenciesInTheRecord)
{
    const CecupaiRec stored = pair_rec("USD", "CAD");
    ASSERT_EQ(write(kCecupai, &stored), 1);
    CecupaiRec asked = pair_rec("USD", "CAD");
    asked.significant_digits = 0;
    char key[FILE_KEY_LEN + 1] = "";
    ASSERT_EQ(FileRead(kCecupai, 1, 'D', 1, key, 0, &asked, 0), 1);
    EXPECT_EQ(+asked.significant_digits, 6);

    const CecuopRec stored_op = op_rec("USD", "CAD", "*");
    ASSERT_EQ(write(kCecuop, &stored_op), 1);
    CecuopRec op = op_rec("USD", "CAD", "");
    key[0] = '\0';
    ASSERT_EQ(FileRead(kCecuop, 1, 'D', 1, key, 0, &op, 0), 1);
    EXPECT_STREQ(op.currconv, "*");
}

// A row another program inserts naming the columns reads back in full.
TEST_F(RowKeyTables, RowsInsertedWithPlainSqlReadBackInFull)
{
    ASSERT_NO_FATAL_FAILURE(sql(kCecuop, "INSERT INTO $T (first_currency, second_currency, currconv) "
                                         "VALUES ('JPY', 'KRW', '/')"));
    CecuopRec op;
    ASSERT_TRUE(read(kCecuop, "JPYKRW", &op));
    EXPECT_STREQ(op.first_currency, "JPY");
    EXPECT_STREQ(op.second_currency, "KRW");
    EXPECT_STREQ(op.currconv, "/");

    ASSERT_NO_FATAL_FAILURE(sql(kCecupai, "INSERT INTO $T (first_currency, second_currency, significant_digits, "
                                          "cross_currency, fixed_indicator, sub_denomination) "
                                          "VALUES ('JPY', 'KRW', 5, 'USD', 'N', 'Y')"));
    CecupaiRec pair;
    ASSERT_TRUE(read(kCecupai, "JPYKRW", &pair));
    EXPECT_STREQ(pair.second_currency, "KRW");
    EXPECT_EQ(+pair.significant_digits, 5);
    EXPECT_STREQ(pair.cross_currency, "USD");
    EXPECT_STREQ(pair.fixed_indicator, "N");
    EXPECT_STREQ(pair.sub_denomination, "Y");
}

// ---- conversion on the new currency tables ----

const std::string kNewTablesSeed = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
STVALDEC,3
BASECURR,GBP
)" + std::string(testco::kCurrencyCodes) + R"(

[cecuop.m]
first_currency,second_currency,currconv
GBP,EUR,*
USD,GBP,/

[cecupai.m]
first_currency,second_currency,significant_digits,fixed_indicator
GBP,EUR,6,N
EUR,GBP,6,N
GBP,USD,6,N
EUR,USD,6,N

[cerate.m]
rate_key,rate
"GBP24EUR01        03",1.17
"USD24GBP01        03",1.25
)";

class NewCurrencyTables : public RowKeyTables {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(RowKeyTables::SetUpTestSuite());
        setenv("ORDFEED_PROJECTS", co().write("projects-0848.conf", "DA0848\n").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(co().seed(kNewTablesSeed, "new-tables.seed"));
    }
    static void TearDownTestSuite()
    {
        unsetenv("ORDFEED_PROJECTS");
        RowKeyTables::TearDownTestSuite();
    }
    void SetUp() override
    {
        ASSERT_TRUE(IsDa0848Active());
        CurrClearCaches();
    }
};

TEST_F(NewCurrencyTables, ConversionTakesTheOperatorAndRateOfThePair)
{
    const struct Case {
        const char *target, *source;
        const char *oper;
        double rate;
        double converted;   // of 100.00 in the source currency
    } cases[] = {
        {"GBP", "EUR", "*", 1.17, 117.00},
        {"EUR", "GBP", "/", 1.17, 85.47},   // the pair stored the other way round
        {"GBP", "USD", "*", 1.25, 125.00},   // operator row only for (USD, GBP)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " into " + c.target);
        ASSERT_EQ(CurrPrepare(c.target, c.source, "01", "24", "03", "01/03/24", "", 0, 0), 0)
            << CurrSharedConversion()->failure_text;
        CurrConversion *conv = CurrSharedConversion();
        EXPECT_DOUBLE_EQ(conv->exchange_rate1, c.rate);
        EXPECT_STREQ(conv->operator1, c.oper);
        EXPECT_DOUBLE_EQ(CurrConvert(100.0, conv, -1), c.converted);
    }
}

TEST_F(NewCurrencyTables, AMissingPairOrOperatorIsReportedNotGuessed)
{
    EXPECT_EQ(CurrPrepare("USD", "EUR", "01", "24", "03", "01/03/24", "", 0, 0), 10);   // no pair row
    EXPECT_EQ(CurrPrepare("EUR", "USD", "01", "24", "03", "01/03/24", "", 0, 0), 11);   // pair, no operator
}

} // namespace
