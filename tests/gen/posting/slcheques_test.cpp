// The filled texts and digit words of a refund cheque, and on both backends
// the cheque printed on its forms: the digit layouts with CHEQUEFILL, the P
// layout, a whole part too wide for the boxes refused, a cancelled cheque.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "cash_line_rows.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "korprint.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "slcashpgrecs.h"
#include "slcheques.h"
#include "spool_text.h"
#include "typedrow.h"

namespace {

TEST(SlCheques, ThePayeeIsFilledToTheFieldWidth)
{
    char out[256];
    // One-asterisk fill, width 20, payee "ACME LTD  " and suffix ONLY.
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "*", 20, 0, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY********");
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "*", 10, 0, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY") << "already past the width: no fill";
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "*", 10, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY*") << "the name form adds one all the same";
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "", 20, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY") << "no fill text: the suffix only";
    ChequeFillNameWidth("ACME LTD", "ONLY", "*", 0, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTD") << "a field the form lacks is left unfilled";
    ChequeFillRepeat("-=", 200, out, sizeof out);
    EXPECT_EQ(std::string(out).size(), 240u) << "cut at 240";
}

TEST(SlCheques, DigitWordsOfTheSevenPositionLayout)
{
    const char table[10][CHEQUE_WORD_SIZE] = {"zero", "one", "two", "three", "four",
                                              "five", "six", "seven", "eight", "nine"};
    char whole[16], fraction[16];
    SplitAmountText("1234.56", whole, sizeof whole, fraction, sizeof fraction);
    EXPECT_EQ(std::string(whole), "1234");
    EXPECT_EQ(std::string(fraction), "56") << "the pence";
    char words[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE];
    ASSERT_EQ(ChequeDigitWords(whole, 0, table, words), 1);
    const char *expected[] = {"zero", "zero", "zero", "one", "two", "three", "four"};
    for (int i = 0; i < CHEQUE_DIGITS; ++i) EXPECT_EQ(std::string(words[i]), expected[i]) << i;

    SplitAmountText("0.50", whole, sizeof whole, fraction, sizeof fraction);
    EXPECT_EQ(std::string(whole) + "|" + fraction, "0|50");
    SplitAmountText("12", whole, sizeof whole, fraction, sizeof fraction);
    EXPECT_EQ(std::string(fraction), "") << "no point, no fraction";

    // A whole part wider than the boxes would spell another amount.
    EXPECT_EQ(ChequeDigitWords("12345678", 0, table, words), 0);
    EXPECT_EQ(ChequeDigitWords("123456789", 1, table, words), 1);
    EXPECT_EQ(ChequeDigitWords("1234567890", 1, table, words), 0);
}

// The first cheque-name line stands for the name unless it is blank; the
// second line is always the second; each is cut to 81 characters.
TEST(SlCheques, TheChequeNameBlockPrefersTheChequeName)
{
    const std::string long_name(90, 'N');
    const struct {
        const char *name, *first, *second;
        std::string line1, line2;
    } cases[] = {
        {"ACME LTD", "", "", "ACME LTD", ""},
        {"ACME LTD", "   ", "FOR ACCOUNT 7", "ACME LTD", "FOR ACCOUNT 7"},
        {"ACME LTD", "ACME TRADING", "FOR ACCOUNT 7", "ACME TRADING", "FOR ACCOUNT 7"},
        {long_name.c_str(), "", "", std::string(81, 'N'), ""},
    };
    for (const auto &c : cases) {
        char block[2][82];
        std::memset(block, 'x', sizeof block);
        ChequeNameBlock(c.name, c.first, c.second, block);
        EXPECT_EQ(std::string(block[0]), c.line1) << c.name << "/" << c.first;
        EXPECT_EQ(std::string(block[1]), c.line2) << c.name << "/" << c.first;
    }
}

TEST(SlCheques, RemoveCharTakesOutEveryOccurrence)
{
    char text[] = "A C M E  LTD";
    RemoveChar(text, ' ');
    EXPECT_EQ(std::string(text), "ACMELTD");
}

}  // namespace

// ---- the cheque printed on its form ----

namespace {

const char kWords[10][CHEQUE_WORD_SIZE] = {"zero", "one", "two", "three", "four",
                                           "five", "six", "seven", "eight", "nine"};

class SlChequePrint : public BackendCompany {
protected:
    int channel = -1, spool = 0;
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\n");
        SlcustRec c{};
        std::snprintf(c.account, sizeof c.account, "%-8.8s", "C1");
        std::snprintf(c.name, sizeof c.name, "ACME LTD  ");
        std::snprintf(c.address_1, sizeof c.address_1, "1 High Street");
        testco::put_row(testco::table_path(TABLE_SLCUST), &c, sizeof c, c.account);
        FileCloseAllSlots();
        ResetRunState();
    }
    // The cheque printed on the form from a refund of the amount, paid by
    // method; the spool's text.
    std::string print(const char *form, double amount, const char *method, int *printed, int words = 0)
    {
        AppContextScope app("sl", "cash_posting");
        EXPECT_EQ(spoolopn(5, "cheques", &channel, &spool, "cheque-test"), 0);
        useprint(form, channel);
        ChequeFormName(form, 1);
        cashrows::Line line = cashrows::line("SRA001", "C1", "F1", 1, "", amount);
        SlCashPostView v = typedrow::record_of<SlCashPostView>(&line.rec);
        fieldtext::copy(v.payment_method, method);
        fieldtext::copy(v.tran_date, "05/11/18");
        std::memcpy(&line.rec, &v, sizeof line.rec);
        *printed = PrintRefundCheque(&line.rec, words, 2, "", kWords, "000123");
        endprint(form);
        spoolcl(channel, spool);
        return testco::last_spool_of("cheque-test");
    }
};

std::string line_with(const std::string &text, const std::string &needle)
{
    const size_t at = text.find(needle);
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

// CHEQUEFILL of one asterisk and CHEQPAYSUF ONLY: the payee of a field 20
// wide takes the suffix and fill to its width; 1234.56 in the seven boxes
// spells zero zero zero one two three four, pence 56; the amount is filled.
TEST_P(SlChequePrint, TheDigitLayoutSpellsTheAmountAndFillsThePayee)
{
    testco::set_key("CHEQUEFILL", "*");
    testco::set_key("CHEQPAYSUF", "ONLY");
    ResetRunState();
    int printed = 0;
    const std::string text = print("cheque_form1", 1234.56, "C", &printed);
    ASSERT_EQ(printed, 1) << text;
    EXPECT_EQ(line_with(text, "Pay "), "Pay ACME LTDONLY******** GBP") << text;
    EXPECT_NE(text.find("zero      zero      zero      one       two       three     four"), std::string::npos)
        << text;
    EXPECT_EQ(line_with(text, "Pence "), "Pence 56   **1234.56" + std::string(15, '*')) << text;
    EXPECT_NE(text.find("Cheque 000123"), std::string::npos) << text;
}

// The P layout: the date in its boxes, the amount's point a dash, eight
// word boxes filled, the payee with at least one fill text.
TEST_P(SlChequePrint, ThePLayoutBoxesTheDateAndNineDigits)
{
    testco::set_key("CHEQUEFILL", "-");
    ResetRunState();
    int printed = 0;
    const std::string text = print("cheque_form3", 123456789.5, "P", &printed);
    ASSERT_EQ(printed, 1) << text;
    EXPECT_NE(text.find("05 11 18"), std::string::npos) << text;
    EXPECT_NE(text.find("two-------three-----four------five------"), std::string::npos) << text;
    EXPECT_NE(text.find("--123456789-50"), std::string::npos) << "the point a dash: " << text;
    EXPECT_NE(text.find("Pay ACME LTD-----"), std::string::npos) << text;
}

// Blank CHEQUEFILL: nothing filled, the payee still takes its suffix; a
// whole part wider than the boxes refuses the cheque, with nothing printed.
TEST_P(SlChequePrint, NoFillAndAWholePartTooWideForTheBoxes)
{
    testco::set_key("CHEQPAYSUF", "ONLY");
    ResetRunState();
    int printed = 0;
    std::string text = print("cheque_form1", 0.5, "C", &printed);
    ASSERT_EQ(printed, 1);
    EXPECT_EQ(line_with(text, "Pay "), "Pay ACME LTDONLY         GBP") << text;
    EXPECT_EQ(line_with(text, "Pence "), "Pence 50   0.50") << text;

    const struct {
        const char *form, *method;
        double amount;
    } too_wide[] = {{"cheque_form1", "C", 12345678.0}, {"cheque_form3", "P", 1234567890.0}};
    for (const auto &c : too_wide) {
        const long from = testco::run_log_size();
        text = print(c.form, c.amount, c.method, &printed);
        EXPECT_EQ(printed, 0) << c.form;
        EXPECT_EQ(text.find("zero"), std::string::npos) << c.form << text;
        EXPECT_EQ(testco::run_log_count(from, "Cheque 000123 of"), 1) << testco::run_log_since(from);
    }
}

TEST_P(SlChequePrint, AVoidChequeIsStarred)
{
    AppContextScope app("sl", "cash_posting");
    ASSERT_EQ(spoolopn(5, "cheques", &channel, &spool, "void-test"), 0);
    useprint("cheque_form1", channel);
    EXPECT_EQ(PrintVoidCheque(), 1);
    endprint("cheque_form1");
    spoolcl(channel, spool);
    const std::string text = testco::last_spool_of("void-test");
    EXPECT_NE(text.find(std::string(87, '*')), std::string::npos) << text;
}

ORDFEED_ON_BOTH_BACKENDS(SlChequePrint);

}  // namespace

namespace {

int count_of(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// A remittance of twelve lines on a form of five detail lines a page: three
// pages, the first two closed "continued" with their cheque cancelled, the
// last with the refund's total.
TEST_P(SlChequePrint, ARemittanceOfThreePagesContinuesTwice)
{
    testco::set_key("SLREMPRNT", "YES");
    testco::set_key("COMPADDR1", "Our Company Ltd");
    ResetRunState();
    AppContextScope app("sl", "cash_posting");
    ASSERT_EQ(spoolopn(6, "remittances", &channel, &spool, "remit-test"), 0);
    useprint("cheque_form1", channel);
    useprint("remittance_form", channel);
    std::vector<cashrows::Allocation> slots;
    std::vector<std::string> refs;
    for (int i = 1; i <= 12; ++i) refs.push_back(fieldtext::printed("INV%02d", i));
    for (const std::string &r : refs) slots.push_back({r.c_str(), 1});
    cashrows::Line line = cashrows::line("SRA001", "C1", "F1", 1, "", 12, slots);
    int page = 1;
    ASSERT_EQ(PrintRemittanceHeading(&line.rec, "000123"), 1);
    for (int slot = 1; slot <= 12; ++slot) {
        SlitemRec item{};
        fieldtext::copy(item.doc_type, "INV");
        fieldtext::copy(item.item_date, "01/11/18");
        ASSERT_EQ(PrintRemittanceLine(&line.rec, &item, slot, 2, &page, "000123"), 1) << slot;
    }
    ASSERT_EQ(PrintRemittanceTotal(&line.rec, 2, page, 1, "000123"), 1);
    endprint("remittance_form");
    endprint("cheque_form1");
    spoolcl(channel, spool);
    const std::string text = testco::last_spool_of("remit-test");
    EXPECT_EQ(page, 3);
    EXPECT_EQ(count_of(text, "Continued on the next page"), 2) << text;
    EXPECT_EQ(count_of(text, std::string(87, '*')), 4) << "two cancelled cheques, two fields each: " << text;
    EXPECT_EQ(count_of(text, "Total 12.00"), 1) << text;
    EXPECT_EQ(count_of(text, "Our Company Ltd"), 3) << "the company on every page: " << text;
    for (const std::string &r : refs) EXPECT_EQ(count_of(text, r), 1) << r << " once: " << text;
}

}  // namespace
