// VAT register lines: the writer's numbered types, reversals, the sign and
// date rules and merges, the older single-register table, rows read back
// into lines, and two runs writing lines with protocol numbers at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "table_rows.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// Builds a complete purchase line that tests then change in one or two fields. Transaction amounts
// are twice the base ones, to agree with exrate 2, so a net of 100 and VAT of 20 give nettran 200
// and vattran 40; the two can't be mixed up unnoticed in a check.
CevatrgRec line_of(const char *type, double net, double vat)
{
    CevatrgRec l = register_line("S", "PL", type, "INV0000042", "SUPP01");
    std::snprintf(l.tcurrcode, sizeof l.tcurrcode, "EUR");
    std::snprintf(l.protno, sizeof l.protno, "000001");
    std::snprintf(l.batno, sizeof l.batno, "B0001");
    l.vatrate = 20;
    l.netbase = net;
    l.vatbase = vat;
    l.nettran = net * 2;
    l.vattran = vat * 2;
    l.vattype[0] = 'N';
    std::snprintf(l.protdate, sizeof l.protdate, "06/02/26");
    l.nonrecov = 1.5;
    l.fullvatbase = vat;
    l.fullvattran = vat * 2;
    l.exrate = 2;
    std::snprintf(l.reg_code, sizeof l.reg_code, "VA1");
    std::snprintf(l.reg_protno, sizeof l.reg_protno, "0000000006");
    std::snprintf(l.origin_year, sizeof l.origin_year, "25");
    std::snprintf(l.origin_period, sizeof l.origin_period, "12");
    l.line_kind[0] = 'N';
    std::snprintf(l.trans_item, sizeof l.trans_item, "ITEM01");
    std::snprintf(l.second_ref, sizeof l.second_ref, "REF2");
    std::snprintf(l.payment_ref, sizeof l.payment_ref, "PAY1");
    return l;
}

// Key 1 of the line as stored, with the type given.
std::string key1(const CevatrgRec &l, const char *type)
{
    // The widths add up to 54 characters, so 64 holds the key and its end. The type starts at
    // offset 17 and the register's protocol number at 44. The type is a parameter because the
    // writer may store another one than the line was built with, such as IN1 for IN0.
    char k[64];
    std::snprintf(k, sizeof k, "%-2.2s%-2.2s%-8.8s%-3.3s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s", l.year, l.period,
                  l.company, l.vatcode, l.source, type, l.tranno, l.corscode, l.tcurrcode, l.reg_code, l.reg_protno);
    return k;
}

bool stored(const std::string &key, CevatrgRow *row)
{
    // Tests reuse one row for several lookups; clearing it keeps values of an earlier one out of
    // the next check.
    std::memset(row, 0, sizeof *row);
    return testco::row_exists(path(TABLE_CEVATRG), key.c_str(), row, sizeof *row);
}

// The row and its extension part read back through the table layer.
bool stored_line(const std::string &key, CevatrgRec *line)
{
    // The line is built from both parts, so both are cleared and the extension is selected before
    // the read. The key goes into a buffer of the file layer's own length, because the read takes
    // a writable one.
    CevatrgRow row;
    CevatrgX x;
    std::memset(&row, 0, sizeof row);
    std::memset(&x, 0, sizeof x);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    SelectExtensions(TABLE_CEVATRG, -1);
    if (!FileReadX(TABLE_CEVATRG, 1, -1, 'D', 1, k, 0, &row, &x, 0, sizeof row, sizeof x)) return false;
    CevatrgRowToLine(line, &row, &x);
    return true;
}

// Adds nothing to the shared fixture; the separate name lets this group be instantiated on its own
// at the end.
class RegisterLines : public VatRegFixture {};

// A type ending in 0 asks the writer for the next free digit: three writes of IN0 become IN1, IN2
// and IN3. A reversal, RI0, takes the digit of the last line instead of a new one, so it is stored
// as RI3.
TEST_P(RegisterLines, RepeatedLinesAreNumberedAndAReversalNegatesTheLast)
{
    const double nets[] = {100, 200, 300};
    for (double net : nets) {
        CevatrgRec l = line_of("IN0", net, net / 5);
        ASSERT_EQ(VatRegisterWriteLine(&l), -1);
    }
    CevatrgRec l = line_of("IN0", 0, 0);
    CevatrgRow row;
    for (int i = 1; i <= 3; ++i) {
        const std::string type = "IN" + std::to_string(i);
        ASSERT_TRUE(stored(key1(l, type.c_str()), &row)) << type;
        EXPECT_DOUBLE_EQ(row.netbase, nets[i - 1]);
        // In keys 2 and 3 the type sits at offset 14. The number must reach all three keys, or a
        // read by another key would find the line under a different type.
        EXPECT_EQ(std::string(row.key2_text).substr(14, 3), type);
        EXPECT_EQ(std::string(row.key3_text).substr(14, 3), type);
    }
    EXPECT_FALSE(stored(key1(l, "IN4"), &row));
    // The amounts, batch and VAT type given here differ from the stored line on purpose: none of
    // them may appear in the result. With IN3 holding 300 and 60, the reversal must hold -300 and
    // -60, and twice that in the transaction amounts.
    CevatrgRec reversal = line_of("RI0", 1, 1);
    std::snprintf(reversal.batno, sizeof reversal.batno, "OTHER");
    reversal.vattype[0] = 'S';
    ASSERT_EQ(VatRegisterWriteLine(&reversal), -1);
    ASSERT_TRUE(stored(key1(l, "RI3"), &row));
    EXPECT_DOUBLE_EQ(row.netbase, -300);
    EXPECT_DOUBLE_EQ(row.vatbase, -60);
    EXPECT_DOUBLE_EQ(row.nettran, -600);
    EXPECT_DOUBLE_EQ(row.vattran, -120);
    EXPECT_DOUBLE_EQ(row.fullvatbase, -60);
    EXPECT_STREQ(row.batno, "B0001");   // the reversed row's, not the reversal's
    EXPECT_EQ(row.vattype[0], 'N');
    EXPECT_FALSE(stored(key1(l, "RI4"), &row));
}

TEST_P(RegisterLines, AReversalWithNothingToReverseKeepsItsOwnAmounts)
{
    // With no earlier line to copy, the type keeps its 0 and the net stays +10; nothing is
    // negated.
    CevatrgRec reversal = line_of("RC0", 10, 2);
    ASSERT_EQ(VatRegisterWriteLine(&reversal), -1);
    CevatrgRow row;
    ASSERT_TRUE(stored(key1(reversal, "RC0"), &row));
    EXPECT_DOUBLE_EQ(row.netbase, 10);
}

TEST_P(RegisterLines, NoSuffixPastNine)
{
    // These nine writes use up CR1 to CR9, since the suffix is a single digit.
    for (int i = 0; i < 9; ++i) {
        CevatrgRec l = line_of("CR0", 10, 2);
        ASSERT_EQ(VatRegisterWriteLine(&l), -1) << i;
    }
    // Cleared so that the messages found below can only come from the tenth write.
    scr_log_clear();
    CevatrgRec l = line_of("CR0", 10, 2);
    EXPECT_EQ(VatRegisterWriteLine(&l), 0);
    EXPECT_TRUE(fakekeys::popped("vat_reg_suffix_used_up"));
    EXPECT_TRUE(fakekeys::popped("vat_reg_not_updated"));
    CevatrgRow row;
    EXPECT_TRUE(stored(key1(l, "CR9"), &row));
    // The colon is the character after 9 in ASCII, which is what adding one to the digit without a
    // limit would give.
    EXPECT_FALSE(stored(key1(l, "CR:"), &row));
}

TEST_P(RegisterLines, NetFollowsTheSignOfTheVat)
{
    // A VAT other than zero decides the sign of the net: 50 with -10 is stored as -50, and -50
    // with 10 as 50. A VAT of zero has no sign to give, so the net stays as it came.
    const struct {
        double net, vat, want;
    } table[] = {{50, -10, -50}, {-50, 10, 50}, {-50, 0, -50}, {50, 0, 50}, {-50, -10, -50}};
    int n = 0;
    for (const auto &c : table) {
        CevatrgRec l = line_of("INV", c.net, c.vat);
        // INV takes no number, so a second line with the same key would be refused; a document
        // number for each case keeps the keys apart.
        std::snprintf(l.tranno, sizeof l.tranno, "DOC%d", ++n);
        ASSERT_EQ(VatRegisterWriteLine(&l), -1);
        CevatrgRow row;
        ASSERT_TRUE(stored(key1(l, "INV"), &row));
        EXPECT_DOUBLE_EQ(row.netbase, c.want) << c.net << " " << c.vat;
        EXPECT_DOUBLE_EQ(row.nettran, c.want * 2) << c.net << " " << c.vat;
    }
}

TEST_P(RegisterLines, SalesLinesHaveNoNonRecoverableVatAndDatesAreStamped)
{
    CevatrgRec sales = line_of("INV", 10, 2);
    // The source is part of key 1, so this line and the purchase line below can both be stored
    // with everything else in the key equal. Only the sales line loses its nonrecov of 1.5.
    std::snprintf(sales.source, sizeof sales.source, "SL");
    // A blank protocol date is filled with today's date, while the purchase line keeps its own
    // 06/02/26. The registration date is today's for both.
    sales.protdate[0] = '\0';
    ASSERT_EQ(VatRegisterWriteLine(&sales), -1);
    CevatrgRow row;
    ASSERT_TRUE(stored(key1(sales, "INV"), &row));
    EXPECT_DOUBLE_EQ(row.nonrecov, 0);
    EXPECT_STREQ(row.protdate, "10/02/26");   // today
    // The unary plus passes a copy of the value, so the check does not bind a reference to the
    // field inside the row.
    EXPECT_EQ(+row.regdate, datchk("10/02/26"));
    EXPECT_EQ(+row.trandate, datchk("05/02/26"));
    CevatrgRec purchase = line_of("INV", 10, 2);
    ASSERT_EQ(VatRegisterWriteLine(&purchase), -1);
    ASSERT_TRUE(stored(key1(purchase, "INV"), &row));
    EXPECT_DOUBLE_EQ(row.nonrecov, 1.5);
    EXPECT_STREQ(row.protdate, "06/02/26");
    EXPECT_EQ(+row.regdate, datchk("10/02/26"));
}

TEST_P(RegisterLines, MergeAddsToTheLineOfTheSameKey)
{
    CevatrgRec first = line_of("INV", 100, 20);
    // Nothing is stored under this key yet, so the merge acts as a first write.
    ASSERT_EQ(VatRegisterMergeLine(&first), -1);
    CevatrgRec second = line_of("INV", 50, 10);
    second.defer[0] = 'Y';   // key 2 would differ: the stored one stays
    // Neither defer nor origin_year is part of key 1, so this line still finds the first one. Only
    // the amounts are added, 100 + 50 and 20 + 10; keys 2 and 3 stay as first stored.
    std::snprintf(second.origin_year, sizeof second.origin_year, "24");
    ASSERT_EQ(VatRegisterMergeLine(&second), -1);
    CevatrgRow row;
    ASSERT_TRUE(stored(key1(first, "INV"), &row));
    EXPECT_DOUBLE_EQ(row.netbase, 150);
    EXPECT_DOUBLE_EQ(row.vatbase, 30);
    EXPECT_DOUBLE_EQ(row.nettran, 300);
    EXPECT_DOUBLE_EQ(row.vattran, 60);
    EXPECT_DOUBLE_EQ(row.fullvatbase, 30);
    EXPECT_DOUBLE_EQ(row.fullvattran, 60);
    // Offset 17 comes right after the three characters of the type at 14; key 3 begins with the
    // origin year.
    EXPECT_EQ(row.key2_text[17], 'N');
    EXPECT_EQ(std::string(row.key3_text).substr(0, 2), "25");
    // A plain write of the same key is refused, and says so.
    scr_log_clear();
    EXPECT_EQ(VatRegisterWriteLine(&second), 0);
    EXPECT_TRUE(fakekeys::popped("vat_reg_not_updated"));
}

TEST_P(RegisterLines, RowsReadBackIntoLines)
{
    install({"DA0370", "DA0659"});
    CevatrgRec l = line_of("INV", 100, 20);
    // These fields are left alone by line_of; they are set here so that their way through the row
    // and back is checked too.
    l.exrate1 = 1.5;
    l.exrate2 = 0.5;
    l.exop1[0] = '*';
    l.exop2[0] = '/';
    std::snprintf(l.k3_tranno, sizeof l.k3_tranno, "INV0000042");
    std::snprintf(l.pair_register, sizeof l.pair_register, "VP1");
    std::snprintf(l.pair_protno, sizeof l.pair_protno, "0000000008");
    std::snprintf(l.document_ref, sizeof l.document_ref, "DOCREF");
    ASSERT_EQ(VatRegisterWriteLine(&l), -1);
    CevatrgRec back;
    ASSERT_TRUE(stored_line(key1(l, "INV"), &back));
    EXPECT_STREQ(back.year, "26");
    EXPECT_STREQ(back.period, "02");
    // Parts of the key come back padded with blanks to their full width, eight for the company and
    // three for the VAT code. Fields outside the keys, such as batno, come back without padding.
    EXPECT_STREQ(back.company, "CO1     ");
    EXPECT_STREQ(back.vatcode, "S  ");
    EXPECT_STREQ(back.source, "PL");
    EXPECT_STREQ(back.trantype, "INV");
    EXPECT_STREQ(back.tranno, "INV0000042");
    EXPECT_STREQ(back.corscode, "SUPP01  ");
    EXPECT_STREQ(back.tcurrcode, "EUR");
    EXPECT_STREQ(back.reg_code, "VA1");
    EXPECT_STREQ(back.reg_protno, "0000000006");
    EXPECT_STREQ(back.wdname, "company ");
    EXPECT_EQ(back.defer[0], 'N');
    EXPECT_STREQ(back.protno, "000001");
    EXPECT_STREQ(back.origin_year, "25");
    EXPECT_STREQ(back.origin_period, "12");
    EXPECT_STREQ(back.k3_tranno, "INV0000042");
    // The row holds these dates as numbers, as the datchk comparisons in other tests show; the
    // line gets them as text again.
    EXPECT_STREQ(back.trandate_s, "05/02/26");
    EXPECT_STREQ(back.regdate_s, "10/02/26");
    EXPECT_STREQ(back.batno, "B0001");
    EXPECT_DOUBLE_EQ(back.vatbase, 20);
    EXPECT_DOUBLE_EQ(back.nonrecov, 1.5);
    EXPECT_DOUBLE_EQ(back.exrate, 2);
    EXPECT_STREQ(back.pair_register, "VP1");
    EXPECT_STREQ(back.pair_protno, "0000000008");
    EXPECT_EQ(back.line_kind[0], 'N');
    EXPECT_STREQ(back.trans_item, "ITEM01");
    EXPECT_STREQ(back.second_ref, "REF2");
    EXPECT_STREQ(back.payment_ref, "PAY1");
    EXPECT_STREQ(back.document_ref, "DOCREF");
    EXPECT_DOUBLE_EQ(back.exrate1, 1.5);
    EXPECT_DOUBLE_EQ(back.exrate2, 0.5);
    // Only the first character was set above, so comparing the whole string also checks that the
    // text ends after it.
    EXPECT_STREQ(back.exop1, "*");
    EXPECT_STREQ(back.exop2, "/");
}

TEST_P(RegisterLines, SingleRegisterTableWhileRegistersAreOff)
{
    // With nothing installed, the writer goes to the single-register table. Its key stops after
    // the currency, with no register code or number, but the numbering and reversal rules are the
    // same: IN1, IN2, then RI2 with -200 and, from 200 / 5 * 2, a vattran of -80.
    install({});
    for (double net : {100.0, 200.0}) {
        CevatrgRec l = line_of("IN0", net, net / 5);
        ASSERT_EQ(VatRegisterWriteLine(&l), -1);
    }
    CevatrgRec reversal = line_of("RI0", 1, 1);
    reversal.vattype[0] = 'S';
    std::snprintf(reversal.batno, sizeof reversal.batno, "OTHER");
    ASSERT_EQ(VatRegisterWriteLine(&reversal), -1);
    char key[64];
    std::snprintf(key, sizeof key, "%-2.2s%-2.2s%-8.8s%-3.3s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s", "26", "02", "CO1", "S",
                  "PL", "RI2", "INV0000042", "SUPP01", "EUR");
    CevatregRow row;
    std::memset(&row, 0, sizeof row);
    ASSERT_TRUE(testco::row_exists(path(TABLE_CEVATREG), key, &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.netbase, -200);
    EXPECT_DOUBLE_EQ(row.vattran, -80);
    EXPECT_EQ(row.vattype[0], 'N');
    EXPECT_STREQ(row.batno, "B0001");
    EXPECT_STREQ(row.protdate, "06/02/26");
    EXPECT_EQ(+row.regdate, datchk("10/02/26"));
    CevatrgRec back;
    CevatregRowToLine(&back, &row);
    EXPECT_STREQ(back.trantype, "RI2");
    EXPECT_STREQ(back.tranno, "INV0000042");
    EXPECT_STREQ(back.protno, "000001");
    EXPECT_STREQ(back.protdate, "");   // not read back from this table
    EXPECT_DOUBLE_EQ(back.netbase, -200);
    CevatrgRow none;
    EXPECT_FALSE(stored(key1(reversal, "RI2"), &none));   // nothing went to the newer table
}

// Two runs each taking protocol numbers of VA1 and writing a numbered line
// of the same document under each: every number and every row once.
TEST_P(RegisterLines, TwoRunsWritingLinesNeverShareAProtocolNumber)
{
    constexpr int kEach = 40;
    // Closed before the fork, because a connection inherited by both children would be used by two
    // processes at once. Each child opens its own on first use.
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pids[2];
    for (pid_t &pid : pids) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                // The 80 lines share one document and type, far more than nine suffixes could
                // hold, so the writes succeed only if numbering starts afresh under each protocol
                // number.
                CevatrgRec l = line_of("IN0", 10, 2);
                // The exit code tells which step failed, 2 for the number and 3 for the line.
                // _Exit ends the child here, so it never goes on into the parent's checks or the
                // test runner's cleanup.
                if (CeNextProtocolNumber(l.reg_protno, "VA1", "10/02/26", 1) != 1) std::_Exit(2);
                if (VatRegisterWriteLine(&l) != -1) std::_Exit(3);
            }
            dbi_disconnect();
            std::_Exit(0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::vector<CevatrgRow> stored = testco::stored_rows<CevatrgRow>(path(TABLE_CEVATRG));
    std::set<std::string> numbers;
    // Offset 44 of key 1 is the register's protocol number; a set drops repeats, so its size shows
    // whether a number was given twice.
    for (const CevatrgRow &row : stored) numbers.insert(std::string(row.key_text).substr(44, 10));
    EXPECT_EQ(stored.size(), static_cast<size_t>(2 * kEach));
    EXPECT_EQ(numbers.size(), static_cast<size_t>(2 * kEach)) << "a protocol number was given twice";
    // 85 less the 80 numbers taken leaves a start of 5, so none was skipped or lost either.
    EXPECT_STREQ(counter("VA1").last_number, "0000000085");
}

// The tests above are parameterised and run only through this instantiation.
ORDFEED_ON_BOTH_BACKENDS(RegisterLines);

} // namespace
