// Letter generation runs on both backends: terms split at the letter maximum
// and minimum, the numbers from CMLASTLETT (its wrap and the numbers already
// taken), a letter above every band left unspooled and reported, a term that
// cannot be lettered leaving nothing, pending-VAT shares, charges that become
// the order's next line, a kill and a rerun, and two runs at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cashbook_rows.h"
#include "child_process.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_company.h"
#include "lettergen.h"
#include "letterio.h"
#include "letterprint.h"
#include "oprecs.h"
#include "paydetails.h"
#include "run_log.h"
#include "runstate.h"
#include "syskeys.h"
#include "table_rows.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

// PT3: at most 300 a letter; PT1: at most 1; PTB: no maximum and never printed
// separately; PTO another type without limits.
const char *const kSeed =
    "[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\n"
    "\n[cmpaytyp.m]\npay_type_code,max_amount,charge_code\nPT3,300,\nPT1,1,\nPTB,0,\nPTO,0,\n";

// One payment term as a test states it. A share comes either from apport, a percentage of the
// document's amount, or from a fixed amount when apport is 0; balance "B" takes what the other
// terms leave. With 100 to letter, {"001", 0, 30, "", "PTB"} gives 30 and a following "B" term
// gives 70.
struct TermRow {
    const char *no;
    double apport;
    double amount;
    const char *balance;
    const char *type;
};

// Each test writes terms with terms(), letters the document with run() and reads the stored rows
// back with letters() or straight from the table. Each of these helpers ends in fresh(), so the
// next step opens its files anew instead of working on handles or run state left by the step
// before.
class LetterRuns : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for here before anything is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kSeed);
        // Twelve keys, CMBREAK01 to CMBREAK12, each hold a band one thousand wide, the dot being
        // the thousands separator: n = 2 gives "1.000 to 2.000" and n = 12 gives "11.000 to
        // 12.000". An amount over 12,000 therefore has no band.
        for (int n = 1; n <= LETTER_BANDS_FOR_TEST; ++n) {
            const std::string key = "CMBREAK" + std::string(n < 10 ? "0" : "") + std::to_string(n);
            const std::string value = n == 1 ? "0 to 1.000"
                                             : std::to_string(n - 1) + ".000 to " + std::to_string(n) + ".000";
            testco::set_key(key.c_str(), value.c_str());
        }
        fresh();
    }
    void TearDown() override
    {
        // If the variable stayed set, it could kill a letter run of a later test in this same
        // process.
        unsetenv("ORDFEED_TEST_KILL_LETTER_RUN_AFTER");
        fresh();
        LetterCompany::TearDown();
    }
    static constexpr int LETTER_BANDS_FOR_TEST = 12;
    // The tables go first, the file slots under them next and the run state last. Tests also call
    // this after seeding rows directly, so that the following run reads the new rows.
    static void fresh()
    {
        close_letter_tables();
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // The function returns void because ASSERT_EQ needs that. The rows are stored in the order
    // given and share the document as their key, while term_no tells them apart.
    static void terms(const char *order, std::initializer_list<TermRow> rows)
    {
        OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
        for (const TermRow &t : rows) {
            OplttrmRec row{};
            OplttrmX ext{};
            fieldtext::copy(row.doc_key, order);
            fieldtext::copy(row.term_no, t.no);
            fieldtext::copy(row.terms, "30");
            row.apport = t.apport;
            ext.amount = t.amount;
            fieldtext::copy(ext.balance_ind, t.balance);
            fieldtext::copy(ext.payment_type, t.type);
            fieldtext::copy(ext.status, "A");
            ASSERT_EQ(OpPayTermsWrite(&row, &ext, '1'), 1);
        }
        fresh();
    }
    // The ordinary call, which a test then alters field by field. Terms are looked up under the
    // same document that the letters are written for, and a minimum of 0 folds no letter into
    // another. VAT shares and a sales-ledger category are added by pointer, so the test must keep
    // them alive until run() returns.
    static LetterRunCall call(const char *order, double amount, double minimum = 0)
    {
        LetterRunCall c{};
        c.amount = amount;
        c.customer = "CUST1";
        c.term_document = order;
        c.letter_document = order;
        c.base_date = "10/01/26";
        c.issue_date = "10/01/26";
        c.decimals = 2;
        c.customer_minimum = minimum;
        c.kind = "SI";
        c.bank_code = "B1";
        c.pay_category = "CAT";
        c.order_reference = "REF";
        return c;
    }
    // Gives back the number of letters written, 0 when the run was refused. The count is taken
    // before fresh(), and result may be left null when a test needs the count alone.
    static int run(const LetterRunCall &c, LetterRunResult *result = nullptr)
    {
        const int n = CmLettersFromInvoices(&c, result);
        fresh();
        return n;
    }
    // The number keeps its trailing blanks, so tests compare it with "000001    ", but the status
    // is trimmed.
    struct Stored {
        std::string number;
        double value;
        double net;
        std::string status;
    };
    // Walks one document's letters: the last argument 1 starts the walk and 0 continues it, until
    // the next letter belongs to another document or there is none.
    static std::vector<Stored> letters(const char *document)
    {
        std::vector<Stored> out;
        LetterRec row{};
        CmlettsX ext{};
        LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
        // The customer is padded to 8 characters and the document to 10, so ORD1 is looked for as
        // "CUST1   ORD1      ". Every test letters for CUST1, which is why the customer is fixed
        // here.
        const std::string key = fieldtext::printed("%-8.8s%-10.10s", "CUST1", document);
        for (int ok = ReadLetter(key.c_str(), 0, &row, &ext, 1); ok; ok = ReadLetter(key.c_str(), 0, &row, &ext, 0))
            out.push_back({std::string(row.letter_no), row.letter_value, ext.net_amount,
                           fieldtext::trimmed(row.status)});
        fresh();
        return out;
    }
    static std::vector<double> values(const std::vector<Stored> &s)
    {
        std::vector<double> v;
        for (const Stored &x : s) v.push_back(x.value);
        return v;
    }
};

TEST(LetterSplit, AmountsAtTheMaximumWithTheLastNotBelowTheMinimum)
{
    // 1,000 at 300 leaves 100 after three full letters. With a minimum of 150 that 100 is too
    // small and joins the third letter, which may then pass the maximum at 400. In the same way
    // 301 leaves 1, below 50, and becomes one letter of 301. An exact multiple such as 900 gives
    // no empty last letter.
    const struct {
        double gross, maximum, minimum;
        std::vector<double> want;
    } cases[] = {
        {1000, 300, 0, {300, 300, 300, 100}},
        {1000, 300, 150, {300, 300, 400}},
        {900, 300, 0, {300, 300, 300}},
        {1000.55, 300, 0, {300, 300, 300, 100.55}},
        {250, 300, 0, {250}},
        {301, 300, 50, {301}},
    };
    for (const auto &c : cases) {
        double out[16] = {};
        const int n = SplitLetterAmounts(c.gross, c.maximum, c.minimum, 2, out, 16);
        // The vectors are compared exactly, so the remainder must be rounded to the 2 decimals
        // asked for: a bare 1000.55 - 900 may differ from 100.55 in its last bits.
        EXPECT_EQ(std::vector<double>(out, out + n), c.want) << c.gross << " max " << c.maximum << " min " << c.minimum;
    }
}

TEST(LetterSplit, CountedFirstWithoutRoomForTheAmounts)
{
    // A null array with room for 0 amounts asks for the count alone, which lets a caller judge the
    // number of letters before reserving space for them.
    EXPECT_EQ(SplitLetterAmounts(5000, 1, 0, 2, nullptr, 0), 5000);
    EXPECT_EQ(SplitLetterAmounts(1e12 + 1, 1, 0, 2, nullptr, 0), 1000000000001L) << "beyond an int";
}

TEST(LetterSplit, NumbersWrapAfter999999)
{
    // The text takes ten characters and a terminator, which fit in 16. The function is given the
    // last number used and writes the one after it; after 999999 comes 1, so 000000 is not
    // produced.
    char number[16];
    NextLetterNumberText(999999, number);
    EXPECT_EQ(std::string(number), "000001    ");
    NextLetterNumberText(41, number);
    EXPECT_EQ(std::string(number), "000042    ");
}

TEST_P(LetterRuns, ATermAboveTheMaximumBecomesSeveralLetters)
{
    terms("ORD1", {{"001", 100, 0, "", "PT3"}});
    terms("ORD2", {{"001", 100, 0, "", "PT3"}});
    LetterRunResult result{};
    // The single term is 100 % of 1,000 and PT3 stops at 300, hence 300, 300, 300 and 100. The
    // numbers start at 000001 because nothing has set CMLASTLETT yet.
    ASSERT_EQ(run(call("ORD1", 1000), &result), 4);
    const std::vector<Stored> s = letters("ORD1");
    EXPECT_EQ(values(s), (std::vector<double>{300, 300, 300, 100}));
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].number, "000001    ");
    EXPECT_EQ(s[3].number, "000004    ");
    EXPECT_EQ(s[0].status, "CPA");
    EXPECT_EQ(+s[3].net, 100.0);
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "000004    ");
    EXPECT_EQ(testco::key_value("CMLETTPOST"), "YES");

    ASSERT_EQ(run(call("ORD2", 1000, 150)), 3) << "a minimum of 150 folds the last 100 into the one before";
    EXPECT_EQ(values(letters("ORD2")), (std::vector<double>{300, 300, 400}));
}

TEST_P(LetterRuns, ADocumentNeedingMoreLettersThanItsSeriesNumbersIsRefusedWhole)
{
    // At most 1.00 a letter: 1,000.00, 1,001.00 and 5,000.00 would need more
    // letters than three digits number (999), and none of them is written.
    for (const char *order : {"ORDL1", "ORDL2", "ORDL3"}) terms(order, {{"001", 100, 0, "", "PT1"}});
    // At 1.00 a letter the amount equals the number of letters, so 1,000 is the first whole amount
    // past the limit of 999.
    const std::pair<const char *, double> cases[] = {{"ORDL1", 1000.0}, {"ORDL2", 1001.0}, {"ORDL3", 5000.0}};
    for (const auto &[order, amount] : cases) {
        // The log's size is noted before the run, so that the search below sees this run's lines
        // and not those of the order before it.
        const long from = testco::run_log_size();
        EXPECT_EQ(run(call(order, amount)), 0) << order;
        EXPECT_TRUE(letters(order).empty()) << order;
        const std::string log = testco::run_log_since(from);
        EXPECT_NE(log.find(std::string(order) + " would take more than 999 letters"), std::string::npos) << log;
    }
    // The set-up writes no CMLASTLETT, so its absence shows that all three refusals came before a
    // number was reserved.
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "<missing>") << "no number is taken";
}

TEST_P(LetterRuns, TermsShareTheDocumentAndTheLastTakesTheRoundingDifference)
{
    // 33.33 % three times leaves 0.01 of 100: the last letter takes it. A
    // percentage that would exceed what is left takes what is left.
    terms("ORD3", {{"001", 33.33, 0, "", "PTB"}, {"002", 33.33, 0, "", "PTB"}, {"003", 33.33, 0, "", "PTB"}});
    // Two letters of 33.33 make 66.66, which leaves 33.34 for the third. Lettering the plain
    // percentages would lose the 0.01.
    ASSERT_EQ(run(call("ORD3", 100)), 3);
    EXPECT_EQ(values(letters("ORD3")), (std::vector<double>{33.33, 33.33, 33.34}));

    terms("ORD4", {{"001", 0, 30, "", "PTB"}, {"002", 0, 0, "B", "PTB"}});
    ASSERT_EQ(run(call("ORD4", 100)), 2);
    EXPECT_EQ(values(letters("ORD4")), (std::vector<double>{30, 70})) << "the balance term takes the rest";

    ASSERT_EQ(run(call("NOTERMS", 55.5)), 1) << "a document without terms: one letter";
    EXPECT_EQ(values(letters("NOTERMS")), (std::vector<double>{55.5}));
}

TEST_P(LetterRuns, NumbersWrapAndPassOverNumbersInUse)
{
    terms("ORD5", {{"001", 50, 0, "", "PTB"}, {"002", 50, 0, "", "PTB"}});
    // From 999999 the count goes to 000001 for the first letter, then finds 000002 occupied and
    // gives 000003 to the second. The occupied number belongs to another customer's document, so
    // numbers must be unique over the whole file and not just within a document.
    testco::set_key("CMLASTLETT", "999999");
    testco::seed_rows("[cmletts.m]\nletter_no,customer_inv,letter_value\n000002,OTHER    DOC,1\n");
    fresh();
    ASSERT_EQ(run(call("ORD5", 100)), 2);
    const std::vector<Stored> s = letters("ORD5");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].number, "000001    ") << "999999 is followed by 1, six digits and four blanks";
    EXPECT_EQ(s[1].number, "000003    ") << "000002 is on file";
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "000003    ");
}

TEST_P(LetterRuns, ALetterAboveEveryBandIsWrittenButNotSpooledAndReported)
{
    terms("ORD6", {{"001", 90, 0, "", "PTB"}, {"002", 10, 0, "", "PTB"}});
    const long from = testco::run_log_size();
    LetterRunResult result{};
    // The 90 % term makes 27,000 and the 10 % term 3,000. Both are stored and counted in letters;
    // unspooled counts the one that no band takes, so it is a part of that total and not an
    // addition to it.
    ASSERT_EQ(run(call("ORD6", 30000), &result), 2);
    EXPECT_EQ(result.letters, 2);
    EXPECT_EQ(result.unspooled, 1) << "27,000 is above the last band (12,000), 3,000 is not";
    const std::string log = testco::run_log_since(from);
    EXPECT_NE(log.find("above every amount band"), std::string::npos) << log;

    terms("ORD7", {{"001", 100, 0, "", "PTB"}});
    ASSERT_EQ(run(call("ORD7", 1500), &result), 1);
    // result was filled again by the run for ORD7, so the spool opened here is that run's and not
    // the one of ORD6.
    ASSERT_GE(SpoolOpenNamed('I', result.spool_name, DBI_MODE_ENQUIRY), 0);
    LetterSpoolRec row{};
    // The job is named by the two-digit number of the band: 1,500 lies in "1.000 to 2.000", the
    // band of CMBREAK02.
    ASSERT_EQ(SpoolReadNext("02", &row), 1) << "1,500 is in the second band";
    // The length is given because the number fills ten characters, and the field is not relied on
    // to end in a terminator.
    EXPECT_EQ(std::string(row.letter_no, 10), std::string(result.first_letter));
    SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
}

TEST_P(LetterRuns, ATermThatCannotBeLetteredLeavesNothingWritten)
{
    // 10 % is below the minimum of 50 (skipped), the next term of another
    // payment type is too: the run cannot continue after the first letter
    // was worked out, and writes none.
    terms("ORD8", {{"001", 80, 0, "", "PTB"}, {"002", 10, 0, "", "PTB"}, {"003", 10, 0, "", "PTO"}});
    const long from = testco::run_log_size();
    // Of 500 the first term gives 400, which alone would be a valid letter. The second and the
    // third give 50 each, under the minimum of 60. All shares have to be worked out before the
    // first row is written, or the 400 would remain on file as part of a document.
    EXPECT_EQ(run(call("ORD8", 500, 60)), 0);
    EXPECT_TRUE(letters("ORD8").empty());
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "<missing>") << "no number is taken";
    EXPECT_NE(testco::run_log_since(from).find("below the minimum"), std::string::npos);

    // No payment type NONE is seeded, so neither a maximum nor a charge can be looked up for this
    // term.
    terms("ORD9", {{"001", 100, 0, "", "NONE"}});
    EXPECT_EQ(run(call("ORD9", 100)), 0) << "a missing payment type";
    EXPECT_TRUE(letters("ORD9").empty());
}

TEST_P(LetterRuns, PendingVatIsSharedOverTheLetters)
{
    use({"DA0417", "DA0370"});
    terms("ORDV", {{"001", 100, 0, "", "PT3"}});
    // Goods of 750 and VAT of 150 make up the 900 that is lettered. Three letters of 300 each
    // carry a third: 250 of goods and 50 of VAT.
    const LetterRunVat vat[] = {{"S1", 750, 150}};
    LetterRunCall c = call("ORDV", 900);
    c.vat = vat;
    c.vat_count = 1;
    ASSERT_EQ(run(c), 3);
    std::vector<double> goods, taxes;
    for (const Stored &s : letters("ORDV")) {
        CecpvatRow row{};
        char key[32];
        // The key is "CP", the first eight characters of the letter number, the VAT code S1 and
        // the ledger SL; for the first letter, "CP000001  S1 SL".
        std::snprintf(key, sizeof key, "CP%-8.8sS1 SL", s.number.c_str());
        ASSERT_TRUE(FileReadRow(TABLE_CECPVAT, 1, 'D', 1, key, 0, row)) << key;
        goods.push_back(+row.net_base);
        taxes.push_back(+row.vat_tran);
    }
    EXPECT_EQ(goods, (std::vector<double>{250, 250, 250}));
    EXPECT_EQ(taxes, (std::vector<double>{50, 50, 50}));
}

TEST_P(LetterRuns, WithoutPaymentDetailsTheSalesLedgerCategoryMakesTheLetters)
{
    // 30/30/40 % of 1,000 and a fixed term of 50, which only payment details
    // letter. Category BI: spooled in job "00" (its flag '0').
    terms("ORDS", {{"001", 30, 0, "", "PT3"}, {"002", 30, 0, "", "PT3"}, {"003", 0, 50, "", "PT3"},
                   {"004", 40, 0, "", "PT3"}});
    // DA0417 is left out of this list, which sends the letters to sllett.m instead of cmletts.m
    // and lets the category below decide how they are made.
    use({"DA0370"});
    SlPayMethodRec category{};
    fieldtext::copy(category.method_code, "BI");
    fieldtext::copy(category.x_flag, "0");
    const LetterRunVat vat[] = {{"S1", 750, 150}};
    // The 40 % term gives a letter of 400 although PT3 allows 300: on this path the payment type's
    // maximum does not split a share. The fixed 50 of term 003 yields no letter, so three come
    // from four terms.
    LetterRunCall c = call("ORDS", 1000);
    c.sl_category = &category;
    c.sl_category_code = "BI";
    c.vat = vat;
    c.vat_count = 1;
    LetterRunResult result{};
    const long from = testco::run_log_size();
    ASSERT_EQ(run(c, &result), 3) << testco::run_log_since(from);
    EXPECT_EQ(testco::all_rows<LetterRec>(TABLE_SLLETT).size(), 3u) << "the sales-ledger letters file";
    const std::vector<Stored> s = letters("ORDS");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(values(s), (std::vector<double>{300, 300, 400})) << "300 of 300 (30 % of 1,000) each; 400";
    std::vector<double> goods, taxes;
    for (const Stored &l : s) {
        EXPECT_EQ(l.status, "BIN") << "the category's code and 'N'";
        CecpvatRow row{};
        char key[32];
        // The VAT rows carry the category's code BI where letters with payment details have CP, so
        // the same letter number leads to different keys on the two paths.
        std::snprintf(key, sizeof key, "BI%-8.8sS1 SL", l.number.c_str());
        ASSERT_TRUE(FileReadRow(TABLE_CECPVAT, 1, 'D', 1, key, 0, row)) << key;
        goods.push_back(+row.net_base);
        taxes.push_back(+row.vat_tran);
    }
    // The shares follow the letter's value, not the number of letters: 750 * 300 / 1,000 is 225
    // and 750 * 400 / 1,000 is 300. Together they give back the whole 750, as 45, 45 and 60 give
    // back the 150 of VAT.
    EXPECT_EQ(goods, (std::vector<double>{225, 225, 300})) << "750 shared by each letter's part of 1,000";
    EXPECT_EQ(taxes, (std::vector<double>{45, 45, 60}));
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "000003    ");
    EXPECT_EQ(testco::key_value("CMLETTPOST"), "YES");
    ASSERT_GE(SpoolOpenNamed('I', result.spool_name, DBI_MODE_ENQUIRY), 0);
    LetterSpoolRec row{};
    int spooled = 0;
    while (SpoolReadNext("00", &row)) ++spooled;
    SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
    EXPECT_EQ(spooled, 3);

    // A share below the minimum is skipped and the last letter takes it.
    terms("ORDT", {{"001", 10, 0, "", "PT3"}, {"002", 90, 0, "", "PT3"}});
    use({});
    // A new call clears the VAT and the category, so the category is set again. Unlike ORD8 above,
    // the skipped 50 is not refused here, since a later term is large enough to carry it.
    c = call("ORDT", 500, 60);
    c.sl_category = &category;
    ASSERT_EQ(run(c), 1);
    EXPECT_EQ(values(letters("ORDT")), (std::vector<double>{500})) << "50 is below 60: 450 and the 50 left";
}

TEST_P(LetterRuns, AEuroDocumentsLettersLeaveTheBaseToThePostingAndShareVatInBoth)
{
    use({"DA0417", "DA0370", "DA0659", "DA0766"});
    // A euro is 1.25 pounds in May 2001 (period rates of type 01).
    testco::seed_rows(cbrows::calendar_seed(2001, 5) + testco::kPoundEuroMaster +
                      "\n[sysdir.m]\nkey_name,key_value\nSLCURRTYPE,01\n"
                      "\n[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv,"
                      "type_description,frequency,decimals\nGBP,,EUR,,,/,,,0\nGBP,01,EUR,01,Euro,*,Period rates,P,2\n"
                      "\n[cerate.m]\nrate_key,rate\n\"GBP01EUR01        05\",1.25\n");
    fresh();
    terms("ORDE", {{"001", 100, 0, "", "PT3"}});
    const LetterRunVat vat[] = {{"S1", 750, 150}};
    LetterRunCall c = call("ORDE", 900);
    c.currency = "EUR";
    // The date picks both the rate of period 05 in year 01 and the VAT period stored on each
    // letter.
    c.vat_date = "15/05/01";
    c.vat = vat;
    c.vat_count = 1;
    const long from = testco::run_log_size();
    ASSERT_EQ(run(c), 3) << "900 euros at most 300 a letter\n" << testco::run_log_since(from);
    // Read straight from the table, because Stored has no base value, currency or VAT period.
    const std::vector<LetterRec> rows = testco::all_rows<LetterRec>(TABLE_CMLETTS);
    ASSERT_EQ(rows.size(), 3u);
    for (const LetterRec &l : rows) {
        EXPECT_DOUBLE_EQ(l.letter_value, 300.0);
        EXPECT_DOUBLE_EQ(l.base_value, 0.0) << "the posting works the base out";
        EXPECT_EQ(fieldtext::trimmed(l.currency), "EUR");
        EXPECT_EQ(std::string(l.vat_period), "05");
        CecpvatRow row{};
        char key[32];
        std::snprintf(key, sizeof key, "CP%-8.8sS1 SL", l.letter_no);
        ASSERT_TRUE(FileReadRow(TABLE_CECPVAT, 1, 'D', 1, key, 0, row)) << key;
        EXPECT_DOUBLE_EQ(row.net_tran, 250.0) << "a third of 750";
        // The VAT row holds both currencies: 250 * 1.25 is 312.50 pounds of goods and 50 * 1.25 is
        // 62.50 of VAT. The letter's own base value stays 0 all the same.
        EXPECT_DOUBLE_EQ(row.net_base, 312.5) << "250 euros in pounds";
        EXPECT_DOUBLE_EQ(row.vat_tran, 50.0);
        EXPECT_DOUBLE_EQ(row.vat_base, 62.5);
        EXPECT_DOUBLE_EQ(row.left_base, 62.5);
    }
    fresh();

    testco::seed_rows("[cerate.m]\nrate_key,rate\n\"GBP01EUR01        05\",0\n");
    fresh();
    // PTB has no maximum and the term takes the full 100, so nothing but the currency keeps this
    // document from getting its one letter.
    terms("ORDF", {{"001", 100, 0, "", "PTB"}});
    c = call("ORDF", 100);
    c.currency = "USD";
    c.vat_date = "15/05/01";
    EXPECT_EQ(run(c), 0) << "a currency without a rate: nothing written";
    EXPECT_TRUE(letters("ORDF").empty());
}

TEST_P(LetterRuns, ARunForAnOrderAddsItsChargesAsTheOrdersNextLine)
{
    // PTC charges 2 % of each term's amount ("Handling" on 4000, VAT code
    // Z), outside the letter; ORD2 has one line already.
    testco::seed_rows("[cevat.m]\ncode,description,rate,vat_account\nZ,Zero,0,2201\n"
                      "\n[cmpaytyp.m]\npay_type_code,max_amount,charge_code\nPTC,0,C2\n"
                      "\n[cmcharge.m]\ncharge_code,description,line_desc_0,line_account_0,line_kind_0,line_value_0,"
                      "line_base_0,line_vat_0\nC2,Two per cent,Handling,4000,P,2,n,Z\n");
    OpdetRec first{};
    fieldtext::fill(first.order_no, "ORD2");
    // Line numbers are right-aligned in four characters, so the line after "   1" has to be
    // written as "   2" to sort behind it.
    fieldtext::copy(first.line_no, "   1");
    fieldtext::copy(first.line_kind, "S");
    ASSERT_TRUE(FileWriteRow(TABLE_OPDET, 2, first));
    terms("ORD2", {{"001", 60, 0, "", "PTC"}, {"002", 40, 0, "", "PTC"}});
    LetterRunCall c = call("ORD2", 1000.0);
    // Apart from its kind this is the ordinary call; with it the charges go to the order.
    c.kind = "FUNC1";
    LetterRunResult result{};
    ASSERT_EQ(run(c, &result), 2);
    // 2 % of 600.00 and of 400.00: 12.00 and 8.00, gathered under PTC.
    EXPECT_DOUBLE_EQ(result.charges, 20.0);
    EXPECT_EQ(values(letters("ORD2")), (std::vector<double>{600.0, 400.0})) << "the charges stay outside";
    std::vector<OpdetRec> lines;
    // The table may hold lines of other orders. The order number is read by the size of its field,
    // as it may fill it without a terminator, and is then trimmed for the comparison.
    for (const OpdetRec &l : testco::all_rows<OpdetRec>(TABLE_OPDET))
        if (fieldtext::trimmed(std::string(l.order_no, sizeof l.order_no).c_str()) == "ORD2") lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << "one line for the payment type's charges";
    EXPECT_EQ(std::string(lines[1].line_no), "   2");
    EXPECT_EQ(fieldtext::trimmed(lines[1].description), "Handling");
    EXPECT_EQ(fieldtext::trimmed(lines[1].nominal_code), "4000");
    EXPECT_DOUBLE_EQ(lines[1].net_price, 20.0);
    EXPECT_DOUBLE_EQ(lines[1].vat_amount, 0.0);
}

TEST_P(LetterRuns, KilledMidRunThenRunAgainWritesEachLetterOnce)
{
    terms("ORDK", {{"001", 100, 0, "", "PT3"}});
    // The run is done in a child process because SIGKILL cannot be caught and would end the whole
    // test program. The child first drops the run state it took over from its parent.
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_LETTER_RUN_AFTER", "2", [] {
        ResetRunState();
        return run(call("ORDK", 1000)) == 4;
    });
    fresh();
    // The signal is checked before the rows: had the child ended normally, an empty file would say
    // nothing about a run cut short.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_TRUE(letters("ORDK").empty()) << "the killed run left no letter";
    ASSERT_EQ(run(call("ORDK", 1000)), 4);
    EXPECT_EQ(values(letters("ORDK")), (std::vector<double>{300, 300, 300, 100}));
    EXPECT_EQ(run(call("ORDK", 1000)), 0) << "a third run finds the letters on file";
    EXPECT_EQ(letters("ORDK").size(), 4u);
}

TEST_P(LetterRuns, TwoRunsAtOnceGetDistinctNumbers)
{
    terms("ORDA", {{"001", 100, 0, "", "PT3"}});
    terms("ORDB", {{"001", 100, 0, "", "PT3"}});
    // Both children letter the same two documents in the same order, so they compete for the
    // documents as well as for the numbers. Each sends its count back through fd, since a variable
    // set in a child is not seen by the parent.
    const std::vector<std::string> results = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        const int a = run(call("ORDA", 1000));
        const int b = run(call("ORDB", 1000));
        testco::write_text(fd, std::to_string(a + b) + "\n");
        return 0;
    });
    std::set<std::string> numbers;
    size_t count = 0;
    for (const char *doc : {"ORDA", "ORDB"})
        for (const Stored &s : letters(doc)) {
            numbers.insert(s.number);
            ++count;
        }
    EXPECT_EQ(count, 8u) << "each document once";
    EXPECT_EQ(numbers.size(), 8u) << "no number twice";
    int written = 0;
    for (const std::string &r : results) written += std::atoi(r.c_str());
    // Whichever process letters a document gets 4 for it and the other gets 0, so the sum is 8
    // however the work falls. CMLASTLETT at 000008 further shows that the loser used up no
    // numbers.
    EXPECT_EQ(written, 8) << "what one process letters the other finds on file";
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "000008    ");
}

} // namespace

// A TEST_P suite does not run until it is instantiated; the LetterSplit tests are plain TESTs
// without a backend and run once.
ORDFEED_ON_BOTH_BACKENDS(LetterRuns);
