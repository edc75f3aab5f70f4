// Currency records for the ledgers on both backends: the base currency and
// types from either generation of tables, decimals and operators, the shared
// handles, the pick lists, the currency work table and its multiple
// selection, another company's currencies and the ledgers' settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "other_company.h"
#include "cerecords.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "currency.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "runstate.h"
#include <algorithm>
#include "korel.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Checks the currency lookups the ledgers share, over a company seeded with both generations of
// currency tables. With no project installed the lookups read these old tables through one shared
// handle; DA0848 turns them to the new ones, which need no handle. Further tests drive the pick
// lists by scripted keys, mark rows in a work table and read a second company's currencies.
// Settings, handles and answers are kept between calls, so a test that changes a key or switch has
// to reset them before asking again. In cencur.m the filled key columns tell a currency, a type,
// an operator and a yearly rate row apart.
const char *kOldTables = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
BASECURR,GBP
NLYEAR,26
PLYEAR,26
PLCURRTYPE,01
PLPERIOD,03
SLYEAR,26
SLCURRTYPE,02

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,EUR,,Euro,,,,2
,,JPY,,Yen,,,,0
,,,01,,,Period rates,P,0
,,,02,,,Spot rates,S,0
GBP,,EUR,,,/,,,0
GBP,26,EUR,01,Euro,*,Period rates,P,2
GBP,26,JPY,01,Yen,*,Period rates,P,0
)";

// One rate is enough to show that the rate handle opens a table that can be read.
const char *kRates = R"(
[cerate.m]
rate_key,rate
"GBP26EUR01        03",1.17
)";

// The text joined on ends inside the list of types, so 02 to 04 continue that list. EUR has an
// operator row here and USD has none, which makes USD the case for the default operator.
const std::string kNewTables = std::string(testco::kCurrencyCodes) + R"(02,Spot rates,S
03,Daily rates,D
04,Annual rates,A

[cecuop.m]
first_currency,second_currency,currconv
GBP,EUR,/
)";

// The sales ledger's settings read through a fresh "sysdir.m" handle.
void ledger_defaults_of_sales()
{
    // The handle is opened here because this runs in the child of a death test, after the parent
    // has closed its files and disconnected.
    char y[32], t[32], b[32];
    SlCurrencyDefaults(SysDirTable(1, DBI_MODE_ENQUIRY), y, t, b);
}

// Both generations of tables are on file in each test; new_tables() changes which of them is read,
// not the data.
class CurrencyRecords : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // No project means the old tables. The resets follow the installation, so nothing kept
        // from an earlier test answers for this one.
        projects.install({});
        ResetRunState();
        ResetPredicateCells();
        CurrClearCaches();
        testco::seed_rows(kOldTables);
        testco::seed_rows(kNewTables);
        testco::seed_rows(kRates);
        scr_script_push("");
    }
    void TearDown() override
    {
        // The shared handle and the work table belong to the company, so they go before the base
        // class takes it down.
        CeCurrencyHandle(CE_HANDLE_CLOSE, 0);
        DropCurrencyWorkTable();
        BackendCompany::TearDown();
    }
    // Can be called in the middle of a test: clearing the caches keeps answers from the old tables
    // from being given for the new ones.
    void new_tables()
    {
        projects.install({"DA0848"});
        ResetRunState();
        ResetPredicateCells();
        CurrClearCaches();
    }
    int cencur()
    {
        const int h = CeCurrencyHandle(CE_HANDLE_OPEN, DBI_MODE_ENQUIRY);
        // A fatal assertion cannot be used in a function that returns a value, so a failed open is
        // recorded and the bad handle still goes back to the test.
        EXPECT_GE(h, 0);
        return h;
    }
};

TEST_P(CurrencyRecords, BlankCodeIsTheBaseCurrencyWrittenBack)
{
    // A blank code asks for BASECURR, and the code found is written back into the caller's buffer.
    char code[4] = "";
    CencurRow rec;
    ASSERT_EQ(CeBaseCurrencyRec(cencur(), code, &rec), 1);
    EXPECT_STREQ(code, "GBP");
    EXPECT_EQ(fieldtext::trimmed(rec.description), "Pound sterling");
    std::strcpy(code, "XXX");
    // Filled with z beforehand, so the zeros checked below must come from the failed lookup.
    std::memset(&rec, 'z', sizeof rec);
    EXPECT_EQ(CeBaseCurrencyRec(cencur(), code, &rec), 0);
    // The unary plus makes a plain value of the field, so gtest's reference parameters do not bind
    // to the record member itself.
    EXPECT_EQ(+rec.decimals, 0);
    EXPECT_EQ(rec.description[0], '\0');   // zeroed

    EXPECT_EQ(CeCurrencyTypeRec(cencur(), "01", &rec), 1);
    EXPECT_EQ(fieldtext::trimmed(rec.type_description), "Period rates");
    EXPECT_EQ(CeCurrencyTypeRec(cencur(), "", &rec), 0);
    EXPECT_EQ(CeCurrencyTypeRec(cencur(), "09", &rec), 0);
}

TEST_P(CurrencyRecords, NewTablesGiveTheOldLayoutAndTheOperator)
{
    new_tables();
    char code[4] = "EUR";
    CencurRow rec;
    // The handle is -1 because the new tables are found without one; the record still comes back
    // in the old layout.
    ASSERT_EQ(CeBaseCurrencyRec(-1, code, &rec), 1);
    EXPECT_EQ(*Geterrcode(), NOERROR);
    EXPECT_EQ(rec.currconv[0], '/');
    // The code fills its three places without a terminator, so the length is given.
    EXPECT_EQ(fieldtext::trimmed(std::string(rec.second_currency, 3).c_str()), "EUR");
    std::strcpy(code, "USD");
    ASSERT_EQ(CeBaseCurrencyRec(-1, code, &rec), 1);
    EXPECT_EQ(rec.currconv[0], '*');   // the second currency of no operator row
    EXPECT_STREQ(CeCurrencyOperator(-1, "USD"), "*");
    EXPECT_STREQ(CeCurrencyOperator(-1, "EUR"), "/");
    // The operator of an unknown currency is the default too, so an answer of * does not prove
    // that the currency exists.
    EXPECT_STREQ(CeCurrencyOperator(-1, "ZZZ"), "*");
    std::strcpy(code, "ZZZ");
    EXPECT_EQ(CeBaseCurrencyRec(-1, code, &rec), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_EQ(CeCurrencyTypeRec(-1, "03", &rec), 1);
    EXPECT_EQ(rec.frequency[0], 'D');
    EXPECT_EQ(CeCurrencyHandle(CE_HANDLE_OPEN, 0), -1);   // nothing is opened
}

TEST_P(CurrencyRecords, DecimalsAndValidity)
{
    EXPECT_EQ(CeCurrencyDecimals(cencur(), ""), 2);   // LOCALDEC
    // A changed key is seen after ResetRunState.
    testco::set_key("LOCALDEC", "3");
    ResetRunState();
    EXPECT_EQ(CeCurrencyDecimals(cencur(), ""), 3);
    // The 0 is the yen's own, not a missing value: LOCALDEC is 3 by now, and an unknown code does
    // get that 3.
    EXPECT_EQ(CeCurrencyDecimals(cencur(), "JPY"), 0);
    EXPECT_EQ(CeCurrencyDecimalsEx(cencur(), "ignored", "NOT"), 3);
    EXPECT_EQ(CurrDecimalsOf("JPY"), 0);
    EXPECT_EQ(IsValidCurrency("EUR"), -1);
    EXPECT_EQ(IsValidCurrency("NOT"), 0);
    EXPECT_EQ(IsValidCurrencyType("02"), -1);
    EXPECT_EQ(IsValidCurrencyType("07"), 0);
}

TEST_P(CurrencyRecords, SharedHandleIsReopenedByAFreshPath)
{
    // Kept so that the directory can be put back after the failed open.
    const std::string dir = testco::key_value("CEFILESDD");
    const int first = CeCurrencyHandle(CE_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    ASSERT_GE(first, 0);
    EXPECT_EQ(CeCurrencyHandle(7, 0), first);   // another mode changes nothing
    EXPECT_EQ(CeCurrencyHandle(CE_HANDLE_CLOSE, 0), -1);
    testco::set_key("CEFILESDD", "nowhere/");
    // The path is built again while the handle is closed: the new directory
    // has no currency table, and the handle stays closed.
    EXPECT_EQ(CeCurrencyHandle(CE_HANDLE_OPEN, DBI_MODE_ENQUIRY), -1);
    testco::set_key("CEFILESDD", dir.c_str());
    EXPECT_GE(CeCurrencyHandle(CE_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    CeCurrencyHandle(CE_HANDLE_CLOSE, 0);
    // Setting a handle takes the number as given and opens nothing, so 42 simply reads back.
    EXPECT_EQ(CeCurrencyHandle(CE_HANDLE_SET, 42), 42);
    EXPECT_EQ(CeCurrencyHandle(0, 0), 42);
    // Put back to closed, or TearDown would be closing handle 42.
    CeCurrencyHandle(CE_HANDLE_SET, -1);
    const int rate = CeRateHandle(CE_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    EXPECT_GE(rate, 0);
    char key[DBI_KEY_SIZE + 1] = "";
    EXPECT_EQ(ARead(rate, DBI_READ_F, key, 1, 0, nullptr, 0), NOERROR) << "the rate table is empty";
    EXPECT_EQ(CeRateHandle(CE_HANDLE_CLOSE, 0), -1);
}

TEST_P(CurrencyRecords, TypeListOffersOnlyTheFilteredFrequencies)
{
    scr_log_clear();
    // One step down from 01 lands on 02. The filter holds frequencies, not types: S and P let 01
    // and 02 in, while 03 (D) and 04 (A) stay out.
    scr_script_push("DOWN,F9");
    char type[3] = "";
    CecutypRec row;
    ASSERT_EQ(CurrencyTypeBrowse(type, &row, "SP"), 1);
    EXPECT_STREQ(type, "02");
    EXPECT_GE(scr_log_find("ROW 01", 0), 0);
    EXPECT_GE(scr_log_find("ROW 02", 0), 0);
    EXPECT_EQ(scr_log_find("ROW 03", 0), -1);
    EXPECT_EQ(scr_log_find("ROW 04", 0), -1);

    // Unfiltered, three steps down from 01 reach 04.
    scr_script_push("DOWN,DOWN,DOWN,F9");
    ASSERT_EQ(CurrencyTypeBrowseAll(type, &row), 1);
    EXPECT_STREQ(type, "04");

    // Leaving with F1 keeps the type passed in and ends with the function key at 0.
    scr_script_push("F1");
    CencurRow rec;
    std::strcpy(type, "01");
    EXPECT_EQ(CeCurrencyTypePick(type, &rec, ""), 0);
    EXPECT_STREQ(type, "01");
    EXPECT_EQ(*Getfnkey(), 0);
}

// A list that shows one currency the table no longer holds, as when another
// user deletes it while the list is up.
int gone_row_source(void *, int, int mode, char *key, int, char *row, int rowlen)
{
    static const char kGone[] = "ZZZ";
    // Modes 2 and 3, and a mode 1 key beyond ZZZ, report the end, so the list holds exactly one
    // row.
    if ((mode == 1 && std::strncmp(key, kGone, 3) > 0) || mode == 2 || mode == 3) return ENDFILE;
    CecucodRec r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.currency_code, kGone);
    std::strcpy(r.description, "Gone");
    // The copy stops at the shorter of the record and the caller's buffer.
    std::memcpy(row, &r, std::min<size_t>(sizeof r, static_cast<size_t>(rowlen)));
    std::strcpy(key, kGone);
    return NOERROR;
}

TEST_P(CurrencyRecords, ChosenRowThatIsGoneCountsAsLeaving)
{
    const ScrRowSource gone = {nullptr, gone_row_source};
    // The list shows ZZZ, but the table has no such row when the choice is looked up.
    scr_browse_source(&gone);
    scr_script_push("F9");
    char code[4] = "";
    CecucodRec row;
    const int chosen = CurrencyCodeBrowse(code, &row);
    // Removed before the checks, so later lists read the real tables again.
    scr_browse_source(nullptr);
    EXPECT_EQ(chosen, 0);
    // The keys read as if F1 had been pressed, so a caller that tests for leaving needs no case of
    // its own for a vanished row.
    EXPECT_EQ(*Getfnkey(), 1);
    EXPECT_EQ(*Getgotkey(), 1);
    EXPECT_STREQ(code, "");
}

TEST_P(CurrencyRecords, OldTableSelectionsOfferEachCodeOnce)
{
    scr_log_clear();
    scr_script_push("F9");
    char type[3] = "";
    CencurRow rec;
    ASSERT_EQ(CeCurrencyTypeSelect(cencur(), type, &rec), 1);
    EXPECT_STREQ(type, "01");
    // Type 01 has three rows in the old table; the list shows it once.
    int shown = 0;
    // Each search starts one place after the last hit, which counts the separate showings: 01
    // stands in its own row and in the EUR and JPY rate rows, and must come up once.
    for (int at = scr_log_find("ROW 01", 0); at >= 0; at = scr_log_find("ROW 01", at + 1)) ++shown;
    EXPECT_EQ(shown, 1);

    scr_log_clear();
    scr_script_push("DOWN,F9");
    char code[4] = "";
    ASSERT_EQ(CeCurrencyCodeSelect(cencur(), code, &rec), 1);
    EXPECT_STREQ(code, "GBP");   // EUR, GBP, JPY: each once
    scr_script_push("F1");
    EXPECT_EQ(CeCurrencyCodeSelect(cencur(), code, &rec), 0);
    // The record held the pound's 2 decimals from the choice before, so 0 shows that leaving
    // clears it.
    EXPECT_EQ(+rec.decimals, 0);
}

TEST_P(CurrencyRecords, WorkTableHoldsOneRowPerCurrency)
{
    int handle = -1;
    scr_log_clear();
    EXPECT_EQ(BuildCurrencyWorkTable(&handle, -1), 3);   // EUR, GBP, JPY from eight rows
    ASSERT_GE(handle, 0);
    EXPECT_GE(scr_log_find("POPUP Building the list of currencies", 0), 0);
    // Copied into a string, because the name is blank once the table has been dropped.
    const std::string name = CurrencyWorkTableName();
    EXPECT_NE(name.find("cu"), std::string::npos);
    EXPECT_EQ(DropCurrencyWorkTable(), -1);
    EXPECT_STREQ(CurrencyWorkTableName(), "");
    new_tables();
    // The same build reads the new list of codes here, where USD takes the place of JPY; TearDown
    // drops this table.
    EXPECT_EQ(BuildCurrencyWorkTable(&handle, 0), 3);   // GBP, EUR, USD
}

TEST_P(CurrencyRecords, MultipleSelection)
{
    int handle = -1;
    ASSERT_EQ(BuildCurrencyWorkTable(&handle, 0), 3);
    char code[4] = "EUR";
    EXPECT_EQ(CurrencyMultiSelect(handle, 0, code), 0);   // nothing asked for

    // Marks EUR, steps down to GBP and marks that as well. Two choices cannot go back in one code,
    // so the code is blanked and the marks in the work table carry the answer.
    scr_script_push("SELECT,DOWN,SELECT,F9");
    EXPECT_EQ(CurrencyMultiSelect(handle, 3, code), 2);
    EXPECT_STREQ(code, "");
    CurrencyWorkRow row;
    ASSERT_TRUE(testco::row_exists(CurrencyWorkTableName(), "EUR", &row, sizeof row));
    EXPECT_EQ(row.selected[0], 'Y');
    ASSERT_TRUE(testco::row_exists(CurrencyWorkTableName(), "JPY", &row, sizeof row));
    EXPECT_NE(row.selected[0], 'Y');

    // The list opens on the code passed in, so the first SELECT falls on JPY. The count is 1, not
    // 3, so the marks on EUR and GBP from the last round are gone; a single choice does come back
    // in the code.
    std::strcpy(code, "JPY");
    scr_script_push("SELECT,F9");
    EXPECT_EQ(CurrencyMultiSelect(handle, 3, code), 1);
    EXPECT_STREQ(code, "JPY");

    // Leaving with F1 answers 0 although a row was marked.
    scr_script_push("SELECT,F1");
    EXPECT_EQ(CurrencyMultiSelect(handle, 3, code), 0);
}

TEST_P(CurrencyRecords, LedgerSettings)
{
    int sysdir = -1;
    ASSERT_GE(SysDirTable(1, DBI_MODE_ENQUIRY), 0);
    // The handle opened by the call above is asked for again, without opening another.
    sysdir = SysDirTable(0, 0);
    char year[32], type[32], base[32], period[32];
    PlYearCurrencyPeriod(sysdir, year, type, base, period);
    EXPECT_STREQ(year, "26");
    EXPECT_STREQ(type, "01");
    EXPECT_STREQ(base, "GBP");
    EXPECT_STREQ(period, "03");
    PlCurrencyDefaults(sysdir, year, type, base);
    EXPECT_STREQ(type, "01");
    SlCurrencyDefaults(sysdir, year, type, base);
    EXPECT_STREQ(type, "02");
    SysDirTable(2, 0);

    // A type that is not on file ends the run with code 3 instead of giving the ledger a setting
    // it cannot use.
    testco::set_key("SLCURRTYPE", "77");
    // Files and connection are closed before the death test, so the child makes its own instead of
    // sharing the parent's.
    FileCloseAllSlots();
    dbi_disconnect();
    EXPECT_EXIT(ledger_defaults_of_sales(), ::testing::ExitedWithCode(3), "");
    // The type is made good again, so the unknown base currency alone can end the second run.
    testco::set_key("SLCURRTYPE", "02");
    testco::set_key("BASECURR", "XXX");
    FileCloseAllSlots();
    dbi_disconnect();
    EXPECT_EXIT(ledger_defaults_of_sales(), ::testing::ExitedWithCode(3), "");
}

// Another company beside the working one, with its own currencies and keys.
class OtherCompany : public CurrencyRecords {
protected:
    // The second company's directory, and the schema name that make_other_company fills in and
    // TearDown hands back to be dropped.
    std::string other_, other_schema_;
    void SetUp() override
    {
        CurrencyRecords::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        other_ = root_.file("other");
        // The values differ from the working company's on purpose: EUR has 1 decimal here and 2
        // there, LOCALDEC is 3 against 2, so a result shows which company was read. Both
        // generations of tables are seeded.
        const std::string seed = root_.write("other.seed", R"(
[sysdir.m]
key_name,key_value
LOCALDEC,3
BASECURR,CHF

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,CHF,,Swiss franc,,,,2
,,EUR,,Euro,,,,1
,,,05,,,Weekly rates,W,0

[cecucod.m]
currency_code,description,decimals
CHF,Swiss franc,2
EUR,Euro,1
)");
        testco::make_other_company(root_.path(), other_, pg(), "gco", seed, &other_schema_);
        if (HasFatalFailure()) return;
        // Forgets answers kept for a company of the same name in an earlier test.
        CompanyCurrencyReload();
    }
    void TearDown() override
    {
        // The other company goes first, while the working company is still up.
        testco::drop_other_company(other_schema_);
        CurrencyRecords::TearDown();
    }
};

TEST_P(OtherCompany, CurrenciesOfAnotherCompany)
{
    CencurRow rec;
    ASSERT_EQ(CompanyCurrencyRec("other", "", &rec), 1);   // its base currency
    EXPECT_EQ(fieldtext::trimmed(rec.description), "Swiss franc");
    EXPECT_EQ(CompanyCurrencyDecimals("other", "EUR"), 1);
    EXPECT_EQ(CompanyCurrencyDecimals("other", "JPY"), 3);   // not on file there: its LOCALDEC
    // A blank code gives the other company's LOCALDEC of 3, not the 2 decimals of its base
    // currency CHF.
    EXPECT_EQ(CompanyCurrencyDecimals("other", ""), 3);
    EXPECT_EQ(CompanyCurrencyDecimals("", "JPY"), 0);        // the working company's own
    EXPECT_EQ(CompanyCurrencyRec("nosuch", "", &rec), 0);
    ASSERT_EQ(CompanyCurrencyTypeRec("other", "05", &rec), 1);
    EXPECT_EQ(rec.frequency[0], 'W');
    // Type 05 is on file in the other company alone; a blank company name means the working one.
    EXPECT_EQ(CompanyCurrencyTypeRec("", "05", &rec), 0);
    EXPECT_EQ(CompanyCurrencyTypeRec("", "01", &rec), 1);
    ASSERT_EQ(CompanyCurrencyRec("", "", &rec), 1);
    EXPECT_EQ(fieldtext::trimmed(rec.description), "Pound sterling");

    // The same question again is answered from the cache: the other
    // company's table is gone meanwhile.
    ASSERT_EQ(CompanyCurrencyRec("other", "EUR", &rec), 1);
    const std::string path = other_ + "/" + testco::table_path(TABLE_CENCUR);
    // Closed first, so that the table is not dropped while a slot still holds it open.
    FileCloseAllSlots();
    dbi_drop(path.c_str(), 0, 1);
    EXPECT_EQ(CompanyCurrencyRec("other", "EUR", &rec), 1);
    EXPECT_EQ(+rec.decimals, 1);
    EXPECT_EQ(CompanyCurrencyDecimals("other", "EUR"), 1);
    // The cache goes by the question, not by the currency found: the blank code was answered with
    // CHF earlier, but CHF by name had not been asked.
    EXPECT_EQ(CompanyCurrencyRec("other", "CHF", &rec), 0);   // a new question reads, and finds no table
}

TEST_P(OtherCompany, NewTablesOfAnotherCompany)
{
    new_tables();
    CencurRow rec;
    ASSERT_EQ(CompanyCurrencyRec("other", "EUR", &rec), 1);
    EXPECT_EQ(+rec.decimals, 1);
    // USD is in the working company's new tables but not in the other's, so a miss there does not
    // fall back to the working company.
    EXPECT_EQ(CompanyCurrencyRec("other", "USD", &rec), 0);
}

ORDFEED_ON_BOTH_BACKENDS(CurrencyRecords);
ORDFEED_ON_BOTH_BACKENDS(OtherCompany);

}  // namespace
