// Writing the lines of a transfer file: every column where the reader looks
// for it, amounts left- and right-justified, texts that do not fit refused
// by name, and the companion lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nlpostfile.h"

namespace {

std::string pad(const std::string &text, size_t width) { return text + std::string(width - text.size(), ' '); }
std::string right(const std::string &text, size_t width) { return std::string(width - text.size(), ' ') + text; }

// What a writer put in a file, with the writer's answer.
template <typename Write>
std::string written(Write write, int *answer)
{
    FILE *f = std::tmpfile();
    *answer = write(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += (char)c;
    std::fclose(f);
    return text;
}

NlTransferDetail sample()
{
    NlTransferDetail d{};
    d.code = "1000-100";
    d.reference = "INV001";
    d.date = "10/03/26";
    d.description = "Widgets";
    d.base = 100.5;
    d.ledger = "SL";
    d.period = "03";
    d.from_period = "02";
    d.transaction = -120.25;
    d.reporting = 0;
    d.journal_date = "11/03/26";
    d.currency = "EUR";
    d.currency_type = "01";
    d.rate = 1.196517;
    d.revalue_status = "O";
    d.rate_operator = "*";
    d.vat_code = "V1";
    return d;
}

TEST(TransferFile, DetailLineColumnByColumn)
{
    NlTransferDetail d = sample();
    char field[32] = "";
    int answer = 0;
    std::string line = written([&](FILE *f) { return NlWriteDetailLine(f, &d, field); }, &answer);
    ASSERT_EQ(answer, 0);
    std::string expected = pad("1000-100", 16) + pad("INV001", 10) + "10/03/26" + pad("Widgets", 20) +
                           pad("100.50000", 20) + std::string(16, ' ') + "  " + " " + "SL" + "03" + "02" +
                           right("-120.25000", 20) + right("0.00000", 20) + "11/03/26" + "EUR" + "01" +
                           right("1.196517", 20) + "O" + "*" + "V1 " + "\n";
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.size(), 178u);   // 177 characters and the newline
    EXPECT_EQ(line.substr(54, 9), "100.50000");    // columns 55-74, left
    EXPECT_EQ(line.substr(109, 10), "-120.25000"); // columns 100-119, right
    char check[32];
    EXPECT_EQ(NlCheckAmountFields(line.c_str(), check, 0, ""), 0);
}

TEST(TransferFile, LongFormCarriesAnalysisProjectAndTextKey)
{
    NlTransferDetail d = sample();
    d.long_form = 1;
    d.analysis1 = "AN1";
    d.analysis3 = "AN3";
    d.project = "PROJ";
    d.expense = "EXP-1";
    d.text_key = "00010002";
    char field[32];
    int answer = 0;
    std::string line = written([&](FILE *f) { return NlWriteDetailLine(f, &d, field); }, &answer);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(line.size(), 256u);
    EXPECT_EQ(line.substr(177, 10), pad("AN1", 10));
    EXPECT_EQ(line.substr(187, 10), std::string(10, ' '));
    EXPECT_EQ(line.substr(197, 10), pad("AN3", 10));
    EXPECT_EQ(line.substr(207, 20), pad("PROJ", 20));
    EXPECT_EQ(line.substr(227, 20), pad("EXP-1", 20));
    EXPECT_EQ(line.substr(247, 8), "00010002");
}

TEST(TransferFile, TextsThatDoNotFitAreRefusedByName)
{
    struct Case {
        void (*spoil)(NlTransferDetail &);
        const char *field;
    } cases[] = {
        {[](NlTransferDetail &d) { d.code = "12345678901234567"; }, "code"},
        {[](NlTransferDetail &d) { d.description = "a description of 21 c"; }, "description"},
        {[](NlTransferDetail &d) { d.currency = "EURO"; }, "currency"},
        {[](NlTransferDetail &d) { d.long_form = 1; d.project = "a project code too long"; }, "project"},
        {[](NlTransferDetail &d) { d.base = 123456789012345.0; }, "base"},   // 15 digits before the point
        {[](NlTransferDetail &d) { d.reporting = -99999999999999.0; }, "reporting"},
    };
    for (const Case &c : cases) {
        NlTransferDetail d = sample();
        c.spoil(d);
        char field[32] = "";
        int answer = 0;
        std::string line = written([&](FILE *f) { return NlWriteDetailLine(f, &d, field); }, &answer);
        EXPECT_EQ(answer, -1) << c.field;
        EXPECT_STREQ(field, c.field);
        EXPECT_EQ(line, "") << c.field;
    }
    NlTransferDetail d = sample();
    d.base = 12345678901234.0;   // fourteen digits: the point at 15
    char field[32];
    int answer = 0;
    std::string line = written([&](FILE *f) { return NlWriteDetailLine(f, &d, field); }, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(line.substr(54, 20), "12345678901234.00000");
}

TEST(TransferFile, HeaderAndCompanionLines)
{
    NlTransferHeader h{};
    h.batch_reference = "BATCH1";
    h.posting_date = "10/03/26";
    h.batch_text = "Sales";
    h.summarise = 'Y';
    h.group = "G1";
    h.linked = 1;
    h.link_company = "CO1";
    h.link_ledger = "808";
    char field[32];
    int answer = 0;
    std::string line = written([&](FILE *f) { return NlWriteHeaderLine(f, &h, field); }, &answer);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(line, "HEADER" + pad("BATCH1", 10) + "10/03/26" + pad("Sales", 20) + "Y YN" + pad("G1", 10) + "LINK" +
                        pad("CO1", 8) + "808\n");
    h.linked = 0;
    line = written([&](FILE *f) { return NlWriteHeaderLine(f, &h, field); }, &answer);
    EXPECT_EQ(line.substr(58), std::string(15, ' ') + "\n");
    h.batch_text = "a batch text that is too long";
    written([&](FILE *f) { return NlWriteHeaderLine(f, &h, field); }, &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_STREQ(field, "batch_text");

    line = written([&](FILE *f) { return NlWriteEmuLine(f, 1.5, 0, "*", "/", 2, 0.5, "/", "*", field); }, &answer);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(line, " EMU" + right("1.500000000", 20) + right("0.000000000", 20) + "*/" + right("2.000000000", 20) +
                        right("0.500000000", 20) + "/*\n");
    EXPECT_EQ(IsEmuLine(line.c_str()), 1);
    line = written([&](FILE *f) { return NlWriteEmuLine(f, 1e15, 0, "*", "*", 1, 0, "*", "*", field); }, &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(line, "");

    line = written([&](FILE *f) { return NlWrite0838Line(f, "REF", "01/02/26", field); }, &answer);
    EXPECT_EQ(line, "0838" + pad("REF", 10) + "01/02/26\n");

    const char *refs[5] = {"R1", "R2", "R3", "R4", "R5"};
    line = written([&](FILE *f) { return NlWriteLinkLine(f, "DOC1", "0001", "INV", "083", refs, "P", field); }, &answer);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(line.size(), 82u);
    EXPECT_EQ(line, " LINK" + pad("DOC1", 15) + "0001INV083" + pad("R1", 10) + pad("R2", 10) + pad("R3", 10) +
                        pad("R4", 10) + pad("R5", 10) + "P\n");
    EXPECT_EQ(IsLinkLine(line.c_str()), 1);
}

}  // namespace
