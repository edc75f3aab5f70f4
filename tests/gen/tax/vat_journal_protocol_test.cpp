// The VAT protocol of a journal's posting file: the lines copied aside and
// the register lines made from them, on both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "vatjnlprot.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// Checks how a journal's posting file becomes VAT register lines, in two stages that are tested
// apart. CbVatProtocolExtract copies the lines that carry VAT into a second file, and
// CbVatProtocolPost sums the lines of such a file into register rows under one protocol number.
// Detail holds the columns that differ between cases, detail_line and emu_line print them in the
// posting layout, and the fixture writes either file directly, so a posting case does not depend
// on the extract. Results are read back as copied text, or as stored rows together with the
// registers' last numbers.
struct Detail {
    const char *code = "A";
    double base = 100.0;
    // In the cases below 'E' keeps a line from being copied, and 'G' makes its base count as net
    // instead of VAT.
    char flag = ' ';
    double tran = 0.0;   // 0: as the base
    const char *account = "4000";
    const char *reference = "JNL0001";
    const char *currency = "";
};

// A detail line with its columns where the posting file keeps them.
std::string detail_line(const Detail &d)
{
    // Columns count from 1, so put takes one off for the string index; the flag is set by index
    // and stands in column 91. Each text replaces as many blanks as it is long, which keeps the
    // line at 200 characters: the base, 20 wide from column 55, ends at column 74.
    std::string line(200, ' ');
    auto put = [&](size_t from, const std::string &text) { line.replace(from - 1, text.size(), text); };
    put(1, fieldtext::printed("%-16.16s", d.account));
    put(17, fieldtext::printed("%-10.10s", d.reference));
    put(27, "10/02/26");
    put(55, fieldtext::printed("%20.7f", d.base));
    line[90] = d.flag;
    put(96, "02");
    put(100, fieldtext::printed("%20.7f", d.tran == 0.0 ? d.base : d.tran));
    put(148, fieldtext::printed("%-3.3s", d.currency));
    put(175, fieldtext::printed("%-3.3s", d.code));
    return line;
}

// An empty operator prints as one blank, so the columns after it stay in place. The second pair of
// rates and operators is fixed at zeros and blanks; the cases vary only the first.
std::string emu_line(double rate1, double rate2, const char *op1, const char *op2)
{
    return fieldtext::printed(" EMU%20.9f%20.9f%1.1s%1.1s%20.9f%20.9f%1.1s%1.1s", rate1, rate2, op1, op2, 0.0, 0.0,
                              " ", " ");
}

// getline drops the newline but keeps trailing blanks, so a copied line can be compared with
// detail_line's full 200 characters. A file that cannot be opened gives an empty list, which the
// callers' size checks catch.
std::vector<std::string> read_lines(const std::string &file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class JournalProtocol : public VatRegFixture {
protected:
    std::string posting, protocol;
    void SetUp() override
    {
        VatRegFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before rows are put into a company that may not be ready.
        if (IsSkipped() || HasFatalFailure()) return;
        posting = root_.file("journal.post");
        protocol = root_.file("journal.vat");
        for (const char *c : {"A", "B"}) put_vat_code(c, 20.0);
        testco::set_key("NLLASTVPP", "000010");
        testco::set_key("NLLASTVPR", "000020");
        scr_script_push("");
        scr_log_clear();
    }
    void write_posting(const std::vector<std::string> &lines)
    {
        // The stream is closed when the function returns, so the text is on file before the
        // runtime opens it by name.
        std::ofstream out(posting);
        for (const std::string &l : lines) out << l << "\n";
    }
    void write_protocol(const std::vector<std::string> &lines)
    {
        std::ofstream out(protocol);
        for (const std::string &l : lines) out << l << "\n";
    }
    static std::vector<CevatrgRec> register_lines() { return stored_register_lines(); }
};

// ---- the lines copied aside ----

TEST_P(JournalProtocol, OnlyLinesThatCarryVatAreCopied)
{
    // The base decides by size, not sign: -50.00 is copied, 0.0000004 is dropped and 0.000001 is
    // kept, so the limit lies between the last two. Both of these still print as non-zero with
    // seven decimals, so the drop is not an effect of the printing. With the lines that have no
    // code, a zero base or flag 'E' gone as well, the header and three details remain.
    Detail no_code, zero, tiny, excluded, goods, credit, six;
    no_code.code = "";
    zero.base = 0.0;
    tiny.base = 0.0000004;
    six.base = 0.000001;
    excluded.flag = 'E';
    goods.flag = 'G';
    credit.base = -50.0;
    write_posting({"HEADER journal", detail_line(no_code), detail_line(zero), detail_line(tiny), detail_line(excluded),
                   detail_line(goods), detail_line(credit), detail_line(six)});
    ASSERT_EQ(CbVatProtocolExtract(posting.c_str(), protocol.c_str()), 1);
    EXPECT_EQ(*Geterrcode(), 0);
    const std::vector<std::string> lines = read_lines(protocol);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "HEADER journal");
    EXPECT_EQ(lines[1], detail_line(goods));
    EXPECT_EQ(lines[2], detail_line(credit));
    EXPECT_EQ(lines[3], detail_line(six));
}

TEST_P(JournalProtocol, AFileWithoutHeaderStartsWithItsFirstDetail)
{
    Detail d;
    write_posting({detail_line(d)});
    ASSERT_EQ(CbVatProtocolExtract(posting.c_str(), protocol.c_str()), 1);
    const std::vector<std::string> lines = read_lines(protocol);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], detail_line(d));
}

TEST_P(JournalProtocol, UnderDualCurrencyEveryCopiedLineKeepsAnEmuLine)
{
    // The copy is the header plus three pairs of detail and EMU line, seven lines in all. A detail
    // with no EMU line of its own gets one of zeros, whether another detail or the end of the file
    // follows it.
    install({"DA0370", "DA0659"});
    Detail with_emu, without_emu, dropped, last;
    dropped.code = "";
    write_posting({"HEADER", detail_line(with_emu), emu_line(1.5, 2.0, "*", "/"), detail_line(without_emu),
                   detail_line(dropped), emu_line(9.0, 9.0, "*", "*"), detail_line(last)});
    ASSERT_EQ(CbVatProtocolExtract(posting.c_str(), protocol.c_str()), 1);
    const std::vector<std::string> lines = read_lines(protocol);
    const std::string zeros = emu_line(0.0, 0.0, " ", " ");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], emu_line(1.5, 2.0, "*", "/"));
    EXPECT_EQ(lines[3], detail_line(without_emu));
    EXPECT_EQ(lines[4], zeros);
    EXPECT_EQ(lines[5], detail_line(last)) << "the dropped line's EMU line went with it";
    EXPECT_EQ(lines[6], zeros) << "the last line's EMU line, at the end of the file";
    CevatrgRec l{};
    CbEmuRates(lines[2].c_str(), &l);
    EXPECT_DOUBLE_EQ(l.exrate1, 1.5);
    EXPECT_DOUBLE_EQ(l.exrate2, 2.0);
    EXPECT_STREQ(l.exop1, "*");
    EXPECT_STREQ(l.exop2, "/");
    // The same record is used again on purpose: it still holds 1.5 and "*" from the call before,
    // so the checks show that a line of zeros overwrites old values.
    CbEmuRates(zeros.c_str(), &l);
    EXPECT_DOUBLE_EQ(l.exrate1, 0.0);
    EXPECT_STREQ(l.exop1, "") << "a blank operator is none";
}

// The extract returns 0 and sets the error code to -1 for an unreadable input and for an output it
// cannot create. The post returns 0 for a missing file, which is also what it returns after a full
// run, so the case looks at the register and the counter as well.
TEST_P(JournalProtocol, AFileThatCannotBeOpenedIsReported)
{
    EXPECT_EQ(CbVatProtocolExtract(root_.file("missing.post").c_str(), protocol.c_str()), 0);
    EXPECT_EQ(*Geterrcode(), -1);
    write_posting({"HEADER"});
    EXPECT_EQ(CbVatProtocolExtract(posting.c_str(), root_.file("no/such/dir.vat").c_str()), 0);
    EXPECT_EQ(*Geterrcode(), -1);
    EXPECT_EQ(CbVatProtocolPost(root_.file("missing.vat").c_str(), "26", 0, -1, "VA1", 0), 0);
    EXPECT_TRUE(register_lines().empty());
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
}

// ---- the register lines ----

TEST_P(JournalProtocol, LinesBecomeRegisterLinesUnderOneNumber)
{
    // Lines are summed by code, currency and type, and the sign of the base picks the type: 30.00
    // and 12.50 of code A become one PMT line of 42.50, while code B's -8.00 becomes a REC line of
    // 8.00 beside its 200.00 of goods. Four details thus give three rows, and the counter moves
    // once, from 5 to 6.
    Detail a1, a2, credit, goods;
    a1.base = 30.0;
    a2.base = 12.5;
    credit.base = -8.0;
    credit.code = "B";
    goods.base = 200.0;
    goods.flag = 'G';
    goods.code = "B";
    write_protocol({"HEADER", detail_line(a1), detail_line(a2), detail_line(credit), detail_line(goods)});
    EXPECT_EQ(CbVatProtocolPost(protocol.c_str(), "26", 0, -1, "VA1", 1), 0);
    std::vector<CevatrgRec> lines = register_lines();
    ASSERT_EQ(lines.size(), 3u);
    // Key order: code A PMT, code B PMT, code B REC.
    const CevatrgRec &a = lines[0], &b = lines[1], &rec = lines[2];
    EXPECT_EQ(fieldtext::trimmed(a.vatcode), "A");
    EXPECT_STREQ(a.trantype, "PMT");
    EXPECT_DOUBLE_EQ(a.vatbase, 42.5) << "two lines of one code, currency and type are one";
    EXPECT_DOUBLE_EQ(a.vattran, 42.5);
    EXPECT_DOUBLE_EQ(a.netbase, 0.0);
    EXPECT_STREQ(b.trantype, "PMT");
    EXPECT_DOUBLE_EQ(b.netbase, 200.0) << "a goods line is net";
    EXPECT_DOUBLE_EQ(b.vatbase, 0.0);
    EXPECT_STREQ(rec.trantype, "REC");
    EXPECT_DOUBLE_EQ(rec.vatbase, 8.0) << "a negative base is turned positive";
    EXPECT_DOUBLE_EQ(rec.vattran, 8.0);
    for (const CevatrgRec &l : lines) {
        EXPECT_STREQ(l.source, "NL");
        EXPECT_STREQ(l.reg_code, "VA1");
        EXPECT_STREQ(l.reg_protno, "0000000006");
        EXPECT_STREQ(l.line_kind, "N");
        EXPECT_STREQ(l.year, "26");
        EXPECT_STREQ(l.period, "02");
        EXPECT_EQ(fieldtext::trimmed(l.tranno), "JNL0001");
        EXPECT_EQ(fieldtext::trimmed(l.trans_item), "JNL0001");
        EXPECT_STREQ(l.protdate, "10/02/26");
        EXPECT_DOUBLE_EQ(l.vatrate, 20.0);
    }
    EXPECT_STREQ(counter("VA1").last_number, "0000000006");
    EXPECT_STREQ(a.protno, "000011");
    EXPECT_STREQ(rec.protno, "000021");
}

// The register batch takes every code's rate from the code itself: a journal
// line whose code is not on file ends the run, and no line is written.
TEST_P(JournalProtocol, ACodeNotOnFileEndsTheRunWithNoLineWritten)
{
    Detail d, unknown;
    unknown.code = "Q";
    write_protocol({detail_line(d), detail_line(unknown)});
    // EXPECT_EXIT runs the call in a child process, so the parent gives up its connection first
    // and the two do not share one across the fork. The good line stands before the unknown code,
    // so an empty register shows that it was not written ahead of the check.
    disconnect();
    EXPECT_EXIT(CbVatProtocolPost(protocol.c_str(), "26", 0, -1, "VA1", 1), ::testing::ExitedWithCode(3),
                "VAT code Q is not on file");
    EXPECT_TRUE(register_lines().empty());
}

TEST_P(JournalProtocol, APendingRegisterIsNotUsedAndARefusedNumberIsLogged)
{
    // The posting itself must survive both cases. With a pending register the row carries neither
    // register nor number; with a refused number it keeps the register code and leaves the number
    // blank. In both the counter stays where it was.
    Detail d;
    write_protocol({detail_line(d)});
    EXPECT_EQ(CbVatProtocolPost(protocol.c_str(), "26", 0, -1, "VP1", 1), 0);
    std::vector<CevatrgRec> lines = register_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(lines[0].reg_code), "");
    EXPECT_EQ(fieldtext::trimmed(lines[0].reg_protno), "");
    EXPECT_STREQ(counter("VP1").last_number, "0000000007");

    // VA1 has given a number dated after the journal: the lines go in
    // without one, and the system log says so.
    put_counter("VA1", "0000000005", "11/02/26");
    d.reference = "JNL0002";
    write_protocol({detail_line(d)});
    EXPECT_EQ(CbVatProtocolPost(protocol.c_str(), "26", 0, -1, "VA1", 1), 0);
    lines = register_lines();
    ASSERT_EQ(lines.size(), 2u);
    // The row is picked by its reference, so the check does not depend on how a blank register
    // code sorts against VA1.
    const CevatrgRec &refused = fieldtext::trimmed(lines[0].tranno) == "JNL0002" ? lines[0] : lines[1];
    EXPECT_STREQ(refused.reg_code, "VA1");
    EXPECT_EQ(fieldtext::trimmed(refused.reg_protno), "");
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    const std::string log = testco::system_log();
    EXPECT_NE(log.find("Journal JNL0002: the VAT register VA1 gave no protocol number"), std::string::npos) << log;
}

TEST_P(JournalProtocol, LinesThatCannotAllBeWrittenAreNoneOfThemKept)
{
    Detail a, b;
    b.code = "B";
    write_protocol({detail_line(a), detail_line(b)});
    // A row in the way of code B's line.
    CevatrgRow blocker{};
    // The key has to match the one the posting builds for code B in every field, down to the
    // number: the counter stands at 5, so the run will take 0000000006. A different number here
    // would leave the way free and the write would succeed.
    const std::string key = fieldtext::printed("%-2.2s%-2.2s%-8.8s%-3.3s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s",
                                               "26", "02", "company", "B", "NL", "PMT", "JNL0001", "", "", "VA1",
                                               "0000000006");
    std::snprintf(blocker.key_text, sizeof blocker.key_text, "%s", key.c_str());
    testco::put_row(path(TABLE_CEVATRG), &blocker, sizeof blocker, key.c_str());
    EXPECT_EQ(CbVatProtocolPost(protocol.c_str(), "26", 0, -1, "VA1", 1), -1);
    // The one row left is the blocker itself.
    EXPECT_EQ(register_lines().size(), 1u) << "code A's line went with B's";
}

ORDFEED_ON_BOTH_BACKENDS(JournalProtocol);

} // namespace
