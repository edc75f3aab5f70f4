// Writing the lines of a transfer file: every column where the reader looks
// for it, amounts left- and right-justified, texts that do not fit refused
// by name, and the companion lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "nlpostfile.h"

namespace {

// The text must not be longer than the width: the subtraction is unsigned, so 17 characters in a
// width of 16 would wrap to a huge count and make std::string throw.
std::string pad(const std::string &text, size_t width) { return text + std::string(width - text.size(), ' '); }
// Blanks go in front, as the right-justified amounts need; the same limit on the length holds as
// for pad.
std::string right(const std::string &text, size_t width) { return std::string(width - text.size(), ' ') + text; }

// What a writer put in a file, with the writer's answer.
template <typename Write>
std::string written(Write write, int *answer)
{
    // A temporary file goes away when it is closed, so each call starts from an empty file and
    // leaves nothing behind.
    FILE *f = std::tmpfile();
    *answer = write(f);
    // Going back to the start is needed for the reading, and C also requires a repositioning
    // between writing and reading the same stream.
    std::rewind(f);
    std::string text;
    // The character is kept as an int, so that a byte of value 255 is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += (char)c;
    std::fclose(f);
    return text;
}

// A filled short-form line that the tests alter one field at a time. Its texts are string
// literals, which outlive the function, so the returned copy may keep pointing at them.
NlTransferDetail sample()
{
    // The braces zero every member: texts not set below are null pointers and long_form is 0. The
    // tests expect the writer to turn such null texts into blanks.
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
    // The writer answers 0 when the line is written; when it refuses, it answers -1 and puts the
    // name of the offending field in the last argument.
    std::string line = written([&](FILE *f) { return NlWriteDetailLine(f, &d, field); }, &answer);
    ASSERT_EQ(answer, 0);
    // The widths add up to 177. The contra, indicator and direct fields are unset and give 16 + 2
    // + 1 = 19 blanks between the base amount and the ledger. The base amount is left-justified
    // with five decimals, the other amounts are right-justified, and the rate has six decimals.
    std::string expected = pad("1000-100", 16) + pad("INV001", 10) + "10/03/26" + pad("Widgets", 20) +
                           pad("100.50000", 20) + std::string(16, ' ') + "  " + " " + "SL" + "03" + "02" +
                           right("-120.25000", 20) + right("0.00000", 20) + "11/03/26" + "EUR" + "01" +
                           right("1.196517", 20) + "O" + "*" + "V1 " + "\n";
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.size(), 178u);   // 177 characters and the newline
    // substr counts from 0, so column 55 is offset 54.
    EXPECT_EQ(line.substr(54, 9), "100.50000");    // columns 55-74, left
    // The field starts at offset 99; "-120.25000" has 10 characters, so ten blanks come first and
    // the text begins at 109.
    EXPECT_EQ(line.substr(109, 10), "-120.25000"); // columns 100-119, right
    char check[32];
    // The checker must accept both justifications in the same line.
    EXPECT_EQ(NlCheckAmountFields(line.c_str(), check, 0, ""), 0);
}

TEST(TransferFile, LongFormCarriesAnalysisProjectAndTextKey)
{
    NlTransferDetail d = sample();
    // Analysis, project, expense and text key are added after column 177 only in the long form.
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
    // The long form adds 3 x 10 + 2 x 20 + 8 = 78 columns: 177 + 78 = 255, and the newline makes
    // 256.
    EXPECT_EQ(line.size(), 256u);
    EXPECT_EQ(line.substr(177, 10), pad("AN1", 10));
    // analysis2 was never set, yet its ten columns are kept, so analysis3 still starts at offset
    // 197.
    EXPECT_EQ(line.substr(187, 10), std::string(10, ' '));
    EXPECT_EQ(line.substr(197, 10), pad("AN3", 10));
    EXPECT_EQ(line.substr(207, 20), pad("PROJ", 20));
    EXPECT_EQ(line.substr(227, 20), pad("EXP-1", 20));
    EXPECT_EQ(line.substr(247, 8), "00010002");
}

TEST(TransferFile, TextsThatDoNotFitAreRefusedByName)
{
    // Each case spoils one field of a fresh sample. The lambdas capture nothing, which lets them
    // convert to plain function pointers. Amounts are limited by their printed length: 15 digits,
    // the point and five decimals make 21 characters for 20 columns, and so do a minus sign, 14
    // digits, the point and five decimals. The project case also sets long_form, because the short
    // line has no project.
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
        // A refused line leaves the file empty: the writer must not put out the columns that came
        // before the bad one.
        EXPECT_EQ(line, "") << c.field;
    }
    NlTransferDetail d = sample();
    // 14 digits, the point and five decimals are exactly 20 characters, the largest whole part
    // that still fits without a sign.
    d.base = 12345678901234.0;   // fourteen digits: the point at 15
    char field[32];
    int answer = 0;
    std::string line = written([&](FILE *f) { return NlWriteDetailLine(f, &d, field); }, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(line.substr(54, 20), "12345678901234.00000");
}

TEST(TransferFile, HeaderAndCompanionLines)
{
    // Of the four one-letter flags only summarise is set. The zero ones are written as defaults: a
    // blank kind, Y for error_journal and N for early_period, which gives "Y YN".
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
    // The link group starts at offset 6 + 10 + 8 + 20 + 4 + 10 = 58. Unlinked, its 4 + 8 + 3 = 15
    // columns are written as blanks, so the line keeps its length.
    EXPECT_EQ(line.substr(58), std::string(15, ' ') + "\n");
    h.batch_text = "a batch text that is too long";
    // Only the answer and the field name matter here; the text has 29 characters for 20 columns.
    written([&](FILE *f) { return NlWriteHeaderLine(f, &h, field); }, &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_STREQ(field, "batch_text");

    // These rates carry nine decimals. Each pair of rates is followed by its two operators,
    // although the writer takes the arguments in that same order for both pairs.
    line = written([&](FILE *f) { return NlWriteEmuLine(f, 1.5, 0, "*", "/", 2, 0.5, "/", "*", field); }, &answer);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(line, " EMU" + right("1.500000000", 20) + right("0.000000000", 20) + "*/" + right("2.000000000", 20) +
                        right("0.500000000", 20) + "/*\n");
    EXPECT_EQ(IsEmuLine(line.c_str()), 1);
    // 1e15 has 16 digits; with the point and nine decimals that is 26 characters for 20 columns,
    // so nothing is written.
    line = written([&](FILE *f) { return NlWriteEmuLine(f, 1e15, 0, "*", "*", 1, 0, "*", "*", field); }, &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(line, "");

    line = written([&](FILE *f) { return NlWrite0838Line(f, "REF", "01/02/26", field); }, &answer);
    EXPECT_EQ(line, "0838" + pad("REF", 10) + "01/02/26\n");

    const char *refs[5] = {"R1", "R2", "R3", "R4", "R5"};
    line = written([&](FILE *f) { return NlWriteLinkLine(f, "DOC1", "0001", "INV", "083", refs, "P", field); }, &answer);
    ASSERT_EQ(answer, 0);
    // 5 + 15 + 4 + 3 + 3 + 5 x 10 + 1 = 81 characters and the newline.
    EXPECT_EQ(line.size(), 82u);
    EXPECT_EQ(line, " LINK" + pad("DOC1", 15) + "0001INV083" + pad("R1", 10) + pad("R2", 10) + pad("R3", 10) +
                        pad("R4", 10) + pad("R5", 10) + "P\n");
    EXPECT_EQ(IsLinkLine(line.c_str()), 1);
}

}  // namespace

namespace {

// A detail line as its writer made it, without the newline.
std::string formatted(const NlTransferDetail &d, char *field)
{
    // Two bytes beyond the line length make room for the newline and the terminator.
    char line[NL_POSTING_LINE + 2] = "";
    // An empty string stands for a refusal, which no written line can be mistaken for; the field
    // name is then in the caller's buffer.
    if (NlFormatDetailLine(&d, line, sizeof line, field) != 0) return "";
    const std::string text = line;
    // The newline is checked before the last character is cut off, so a line without one fails
    // here and does not silently lose a column.
    EXPECT_EQ(text.back(), '\n');
    return text.substr(0, text.size() - 1);
}

// Only trailing blanks are dropped, so a value shifted to the right in its field would still
// differ from what was written. A field of blanks becomes empty.
std::string trimmed(const char *text)
{
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(TransferFile, EveryFieldReadsBackAsWritten)
{
    NlTransferDetail d = sample();
    d.contra = "2000-200";
    d.indicator = "E";
    d.direct = "Y";
    d.long_form = 1;
    d.analysis1 = "AN1";
    d.analysis2 = "AN2";
    d.analysis3 = "AN3";
    // Exactly 20 characters, so the project fills its field and touches the expense code with no
    // blank between them.
    d.project = "PROJECT-20-CHARACTER";
    d.expense = "EXP-1";
    d.text_key = "00010002";
    d.reporting = 99.125;
    char field[32] = "";
    const std::string line = formatted(d, field);
    ASSERT_FALSE(line.empty()) << field;
    NlTransferFields f;
    ASSERT_EQ(NlReadDetailLine(line.c_str(), &f, field), 0) << field;
    // Each pair holds the text given to the writer and the one the reader returned, so two fields
    // swapped in the layout of either side would show up here.
    const std::pair<const char *, const char *> texts[] = {
        {d.code, f.code},           {d.reference, f.reference},       {d.date, f.date},
        {d.description, f.description}, {d.contra, f.contra},         {d.indicator, f.indicator},
        {d.direct, f.direct},       {d.ledger, f.ledger},             {d.period, f.period},
        {d.from_period, f.from_period}, {d.journal_date, f.journal_date}, {d.currency, f.currency},
        {d.currency_type, f.currency_type}, {d.revalue_status, f.revalue_status},
        {d.rate_operator, f.rate_operator}, {d.vat_code, f.vat_code}, {d.analysis1, f.analysis1},
        {d.analysis2, f.analysis2}, {d.analysis3, f.analysis3},     {d.project, f.project},
        {d.expense, f.expense},     {d.text_key, f.text_key},
    };
    // The trimmed text is a std::string, so the comparison is of contents and not of the two
    // pointers.
    for (const auto &[written, read] : texts) EXPECT_EQ(trimmed(read), written);
    EXPECT_EQ(std::string(f.code).size(), 16u);   // read blank-padded to the field's width
    EXPECT_DOUBLE_EQ(f.base, 100.5);
    EXPECT_DOUBLE_EQ(f.transaction, -120.25);
    EXPECT_DOUBLE_EQ(f.reporting, 99.125);
    EXPECT_DOUBLE_EQ(f.rate, 1.196517);
    // The newline was cut off, so the length is the 255 columns of the long form. The text key
    // fills the last column, which makes the used length the same.
    EXPECT_EQ(f.length, 255);
    EXPECT_EQ(f.used_length, 255);
}

TEST(TransferFile, ShortLineReadsBlankAnalysisAndZeroAmounts)
{
    NlTransferFields f;
    char field[32] = "";
    // The line stops after column 26. The reader must treat the columns it lacks as blank texts
    // and zero amounts and must not refuse the line.
    const std::string line = pad("1000-100", 16) + pad("REF", 10);
    ASSERT_EQ(NlReadDetailLine(line.c_str(), &f, field), 0);
    EXPECT_EQ(trimmed(f.reference), "REF");
    EXPECT_EQ(std::string(f.analysis1), std::string(10, ' '));
    EXPECT_EQ(std::string(f.period), "  ");
    // The unary plus hands the macro a plain value instead of a reference to the member.
    EXPECT_EQ(+f.base, 0.0);
    EXPECT_EQ(+f.rate, 0.0);
    // The trailing blanks do not count: 16 columns of code and the three letters of REF make 19.
    EXPECT_EQ(f.used_length, 19);
}

TEST(TransferFile, MalformedLineIsRefusedNamingItsColumns)
{
    char field[32] = "";
    const std::string good = formatted(sample(), field);
    ASSERT_FALSE(good.empty());
    // The offsets count from 0 while the names in the answers give columns from 1, so offset 54
    // spoils column 55. The replacement covers as many characters as it brings, so the line keeps
    // its length and only that field is wrong. For example, "12.5x" turns "100.50000" into
    // "12.5x0000", and Q turns the end of "-120.25000" into "-120.2500Q".
    struct Case {
        size_t at;            // 0-based column to spoil
        std::string text;
        const char *field;
    } cases[] = {
        {54, "12.5x", "base 55-74"},
        {118, "Q", "transaction 100-119"},   // its last column
        {119, "nan", "reporting 120-139"},
        {152, "1,5", "rate 153-172"},
        {95, "1a", "period 96-97"},
        {97, "-1", "from_period 98-99"},
    };
    for (const Case &c : cases) {
        std::string line = good;
        line.replace(c.at, c.text.size(), c.text);
        NlTransferFields f;
        // Emptied before each read, so a name left by the previous case cannot make this one pass.
        std::snprintf(field, sizeof field, "%s", "");
        EXPECT_EQ(NlReadDetailLine(line.c_str(), &f, field), -1) << c.field;
        EXPECT_STREQ(field, c.field);
    }
}

TEST(TransferFile, MultibyteTextsFitByTheirBytes)
{
    // "Größe" takes seven bytes: twenty bytes fill the description exactly;
    // a character that would cross its last column is refused, never cut.
    NlTransferDetail d = sample();
    // 7 + 1 + 7 + 1 + 4 bytes, but only 16 characters. Padding by characters would add four blanks
    // and push every later column to the right.
    const std::string twenty = "Größe Größe 1234";
    ASSERT_EQ(twenty.size(), 20u);
    d.description = twenty.c_str();
    char field[32] = "";
    std::string line = formatted(d, field);
    ASSERT_FALSE(line.empty()) << field;
    NlTransferFields f;
    ASSERT_EQ(NlReadDetailLine(line.c_str(), &f, field), 0);
    EXPECT_EQ(std::string(f.description), twenty);
    EXPECT_EQ(line.substr(54, 9), "100.50000");   // the next column stays in place
    const std::string crossing = "Größe Größe 123ß";   // ß takes the 20th and 21st bytes
    ASSERT_EQ(crossing.size(), 21u);
    d.description = crossing.c_str();
    EXPECT_EQ(formatted(d, field), "");
    EXPECT_STREQ(field, "description");
}

TEST(TransferFile, LineKeptInMemoryNeedsRoomForItAll)
{
    const NlTransferDetail d = sample();
    // 179 bytes are just enough; the buffer below is one byte shorter and would hold the text but
    // not its terminator.
    char room[179], field[32] = "";   // 177 columns, the newline and the terminator
    ASSERT_EQ(NlFormatDetailLine(&d, room, sizeof room, field), 0) << field;
    EXPECT_EQ(std::string(room).size(), 178u);
    char short_room[178];
    // Too small a buffer answers -2, apart from the -1 of a text that does not fit its column, and
    // leaves an empty string, not a cut line.
    EXPECT_EQ(NlFormatDetailLine(&d, short_room, sizeof short_room, field), -2);
    EXPECT_STREQ(field, "line");
    EXPECT_STREQ(short_room, "");
}

TEST(TransferFile, TrailingBlanksOfAFixedWidthFieldArePadding)
{
    NlTransferDetail d = sample();
    // Eight characters and nine blanks. The 17th is a blank and may be dropped, whereas a code
    // with 17 characters that are not blank is refused.
    const std::string account = pad("1000-100", 17);   // a 17-character record field
    d.code = account.c_str();
    char field[32] = "";
    const std::string line = formatted(d, field);
    ASSERT_FALSE(line.empty()) << field;
    EXPECT_EQ(line.substr(0, 17), pad("1000-100", 16) + "I");   // the reference follows at 17
}

}  // namespace

namespace {

// Each companion line read back by its reader gives the values its writer
// was handed; a line of another kind is not read.
TEST(TransferFileRead, CompanionLinesReadBackWhatWasWritten)
{
    char out[160], field[32];
    ASSERT_EQ(NlFormatEmuLine(out, sizeof out, 1.5, 0.25, "*", "/", 2, 0.5, "/", "", field), 0);
    NlEmuFields e{};
    ASSERT_EQ(NlReadEmuLine(out, &e), 1);
    EXPECT_DOUBLE_EQ(e.rate1, 1.5);
    EXPECT_DOUBLE_EQ(e.rate2, 0.25);
    EXPECT_DOUBLE_EQ(e.reporting_rate1, 2);
    EXPECT_DOUBLE_EQ(e.reporting_rate2, 0.5);
    EXPECT_STREQ(e.op1, "*");
    EXPECT_STREQ(e.op2, "/");
    EXPECT_STREQ(e.reporting_op1, "/");
    // An empty operator is written as one blank to hold its column, so it reads back as a blank
    // and not as an empty string.
    EXPECT_STREQ(e.reporting_op2, " ");
    // Answer 0 means the line is of another kind.
    EXPECT_EQ(NlReadEmuLine(" LINK", &e), 0);
    EXPECT_EQ(NlFormatEmuLine(out, 10, 1, 0, "*", "", 0, 0, "", "", field), -2) << "a buffer too small";
    EXPECT_STREQ(field, "line");
    EXPECT_STREQ(out, "");

    // The empty references keep their ten columns, so R3 and R5 come back at indexes 2 and 4 and
    // do not move up.
    const char *refs[5] = {"R1", "", "R3", "", "R5"};
    ASSERT_EQ(NlFormatLinkLine(out, sizeof out, "DOC1", "0001", "INV", "083", refs, "C", field), 0);
    NlLinkFields l{};
    ASSERT_EQ(NlReadLinkLine(out, &l), 1);
    EXPECT_STREQ(l.document, "DOC1           ");
    EXPECT_STREQ(l.suffix, "0001");
    EXPECT_STREQ(l.type, "INV");
    EXPECT_STREQ(l.code, "083");
    EXPECT_STREQ(l.references[0], "R1        ");
    EXPECT_STREQ(l.references[1], "          ");
    EXPECT_STREQ(l.references[4], "R5        ");
    EXPECT_STREQ(l.posting_type, "C");
    // The document has 19 characters for 15 columns.
    EXPECT_EQ(NlFormatLinkLine(out, sizeof out, "A-DOCUMENT-TOO-LONG", "", "", "", refs, "", field), -1);
    EXPECT_STREQ(field, "document");

    Nl0838Fields p{};
    // Written by hand without a newline, which the reader does not need.
    EXPECT_EQ(NlRead0838Line("0838REF       01/02/26", &p), 1);
    EXPECT_STREQ(p.reference, "REF       ");
    EXPECT_STREQ(p.date, "01/02/26");
    EXPECT_EQ(NlRead0838Line("HEADER", &p), 0);
}

TEST(TransferFileRead, HeaderReadBackWithAndWithoutItsLinkGroup)
{
    NlTransferHeader h{};
    h.batch_reference = "BATCH1";
    h.posting_date = "10/03/26";
    h.batch_text = "Sales";
    h.summarise = 'Y';
    h.kind = 'N';
    h.error_journal = 'Y';
    // A blank given on purpose is kept as a blank; only a zero flag becomes the default N.
    h.early_period = ' ';
    h.group = "G1";
    h.linked = 1;
    h.link_company = "CO1";
    h.link_ledger = "814";
    char out[160], field[32];
    ASSERT_EQ(NlFormatHeaderLine(&h, out, sizeof out, field), 0);
    NlHeaderFields r{};
    ASSERT_EQ(NlReadHeaderLine(out, &r), 1);
    EXPECT_STREQ(r.batch_reference, "BATCH1    ");
    EXPECT_STREQ(r.posting_date, "10/03/26");
    EXPECT_STREQ(r.batch_text, pad("Sales", 20).c_str());
    // The flags are single characters without a terminator, so they are gathered into a string to
    // be compared together.
    EXPECT_EQ(std::string({r.summarise, r.kind, r.error_journal, r.early_period}), "YNY ");
    EXPECT_STREQ(r.group, "G1        ");
    EXPECT_EQ(r.linked, 1);
    EXPECT_STREQ(r.link_company, "CO1     ");
    EXPECT_STREQ(r.link_ledger, "814");

    // Without its link group the line ends after the group.
    h.linked = 0;
    // linked = 0 alone would still write 15 blanks; this flag makes the line end at column 58.
    h.without_link_group = 1;
    ASSERT_EQ(NlFormatHeaderLine(&h, out, sizeof out, field), 0);
    EXPECT_EQ(std::string(out), "HEADER" + pad("BATCH1", 10) + "10/03/26" + pad("Sales", 20) + "YNY " + pad("G1", 10) + "\n");
    // r still holds the linked header read above, so this also shows that the reader resets linked
    // and blanks the company instead of leaving "CO1".
    ASSERT_EQ(NlReadHeaderLine(out, &r), 1);
    EXPECT_EQ(r.linked, 0);
    EXPECT_STREQ(r.link_company, "        ");

    // A company too long for its eight columns is refused by name.
    h.linked = 1;
    // The link group has to be written again, otherwise the company that is too long would not be
    // looked at.
    h.without_link_group = 0;
    h.link_company = "COMPANY12";
    EXPECT_EQ(NlFormatHeaderLine(&h, out, sizeof out, field), -1);
    EXPECT_STREQ(field, "link_company");
    EXPECT_STREQ(out, "");
    EXPECT_EQ(NlReadHeaderLine("1000-100  INV001", &r), 0);
}

TEST(TransferFileRead, LineKindsByTheirFirstCharacters)
{
    // Only a complete prefix at the start decides the kind: " EMUHEADER" is an EMU line, while the
    // cut-off "HEADE" and " EM" and the empty line fall through to a detail line. A header is a
    // kind of its own but not a companion.
    const struct {
        const char *line;
        NlLineKind kind;
        int companion;
    } cases[] = {{"HEADERBATCH1", NL_LINE_HEADER, 0}, {" EMU   1.0", NL_LINE_EMU, 1}, {" EMUHEADER", NL_LINE_EMU, 1},
                 {"0838REF", NL_LINE_0838, 1},        {" LINKDOC", NL_LINE_LINK, 1},  {"1000-100", NL_LINE_DETAIL, 0},
                 {"HEADE", NL_LINE_DETAIL, 0},        {" EM", NL_LINE_DETAIL, 0},     {"", NL_LINE_DETAIL, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(NlTransferLineKind(c.line), c.kind) << c.line;
        EXPECT_EQ(NlIsCompanionLine(c.line), c.companion) << c.line;
    }
}

}  // namespace
