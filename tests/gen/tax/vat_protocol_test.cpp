// VAT registers and protocol numbers: the step of a number on its own, the
// counters of a company on both backends, pairs of registers, the block key,
// and processes racing for numbers of the same registers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lock_sleeps.h"
#include "row_holder.h"
#include "child_process.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

TEST(ProtocolNumber, StepsItsDecimalDigits)
{
    const struct {
        const char *before;
        int answer;
        const char *after;
    } table[] = {
        {"0000000009", 1, "0000000010"},
        {"0000000000", 1, "0000000001"},
        {"0999999999", 1, "1000000000"},
        {"00000A0999", 1, "00000A1000"},   // a letter is passed over by the carry
        {"0000009A99", 1, "0000010A00"},
        {"00041     ", 1, "00042     "},   // blanks at the right are passed over too
        {"9999999999", 0, "9999999999"},   // no number after the last: never back to zero
        {"99A9999999", 0, "99A9999999"},
        {"          ", 0, "          "},   // nothing to step
    };
    for (const auto &c : table) {
        char number[11];
        std::snprintf(number, sizeof number, "%s", c.before);
        EXPECT_EQ(CeProtocolNumberIncrement(number), c.answer) << c.before;
        EXPECT_STREQ(number, c.after) << c.before;
    }
}

class Protocol : public VatRegFixture {};

TEST_P(Protocol, RegisterLookups)
{
    CeregsRec r;
    EXPECT_EQ(CeVatRegisterExists("VP1", &r), 1);
    EXPECT_EQ(r.type[0], 'P');
    EXPECT_EQ(CeVatRegisterExists("XX1", nullptr), 0);
    char normal[4] = "zz";
    CeVatRegisterNormal("VP1", normal);
    EXPECT_STREQ(normal, "VA1");
    CeVatRegisterNormal("XX1", normal);
    EXPECT_STREQ(normal, "");
    EXPECT_EQ(CeVatRegisterAccepts("", nullptr, 1, "N"), 1);
    EXPECT_EQ(CeVatRegisterAccepts("", nullptr, 0, "N"), 0);
    EXPECT_EQ(CeVatRegisterAccepts("VP1", nullptr, 0, ""), 1);
    EXPECT_EQ(CeVatRegisterAccepts("VP1", nullptr, 0, "NC"), 0);
    EXPECT_EQ(CeVatRegisterAccepts("VC1", nullptr, 0, "NC"), 1);
    EXPECT_EQ(CeVatRegisterAccepts("XX1", nullptr, 1, ""), 0);
    EXPECT_EQ(CeVatRegisterIsNormal(&r), 0);
}

TEST_P(Protocol, RegisterCheckByKind)
{
    const struct {
        const char *code;
        char kind;
        int answer;
        const char *popup;
    } table[] = {
        {"VA1", 'N', -1, nullptr},
        {"VP1", 'N', 0, "invalid_normal_reg"},   // defined, but not a normal register
        {"", 'N', 0, "invalid_normal_reg"},
        {"", 'P', -1, nullptr},                  // blank accepted without a read
        {"VC1", 'P', -1, nullptr},
        {"XX1", 'P', 0, "invalid_reg"},
    };
    for (const auto &c : table) {
        scr_log_clear();
        EXPECT_EQ(CeVatRegisterCheck(c.code, c.kind), c.answer) << c.code << " " << c.kind;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.code;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.code;
    }
}

TEST_P(Protocol, NextNumberStepsTheRegistersCounter)
{
    char out[11] = "";
    ASSERT_EQ(CeNextProtocolNumber(out, "VA1", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "0000000006");
    ASSERT_EQ(CeNextProtocolNumber(out, "VA1", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "0000000007");
    const CevprotRec r = counter("VA1");
    EXPECT_STREQ(r.last_number, "0000000007");
    EXPECT_EQ(+r.last_date, datchk("10/02/26"));
    EXPECT_STREQ(counter("VP1").last_number, "0000000007");   // other registers untouched
}

TEST_P(Protocol, DateOrderRefusesAnEarlierDate)
{
    put_counter("VA1", "0000000009", "10/02/26");
    char out[11] = "untouched";
    EXPECT_EQ(CeNextProtocolNumber(out, "VA1", "09/02/26", 1), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_STREQ(counter("VA1").last_number, "0000000009");
    EXPECT_EQ(+counter("VA1").last_date, datchk("10/02/26"));
    // The same date is no step back.
    ASSERT_EQ(CeNextProtocolNumber(out, "VA1", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "0000000010");
    // Without the rule an earlier date is taken, and becomes the last date.
    ASSERT_EQ(CeNextProtocolNumber(out, "VA1", "09/02/26", 0), 1);
    EXPECT_STREQ(out, "0000000011");
    EXPECT_EQ(+counter("VA1").last_date, datchk("09/02/26"));
    // The row was let go on the refusal: another process can take it.
    EXPECT_EQ(CeNextProtocolNumber(out, "VA1", "09/02/26", 1), 1);
}

TEST_P(Protocol, NoDateKeepsTheLastDateAndAnInvalidOneIsRefused)
{
    put_counter("VA1", "0000000001", "10/02/26");
    char out[11] = "";
    ASSERT_EQ(CeNextProtocolNumber(out, "VA1", "", 0), 1);
    EXPECT_EQ(+counter("VA1").last_date, datchk("10/02/26"));
    EXPECT_EQ(CeNextProtocolNumber(out, "VA1", "", 1), 0);
    EXPECT_EQ(CeNextProtocolNumber(out, "VA1", "31/02/26", 0), 0);
    EXPECT_STREQ(counter("VA1").last_number, "0000000002");
}

TEST_P(Protocol, TheLastNumberIsNeverFollowedByZero)
{
    put_counter("VA1", "9999999999", "01/02/26");
    char out[11] = "untouched";
    EXPECT_EQ(CeNextProtocolNumber(out, "VA1", "10/02/26", 1), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_TRUE(fakekeys::popped("protocol_numbers_used_up"));
    EXPECT_STREQ(counter("VA1").last_number, "9999999999");
    EXPECT_EQ(+counter("VA1").last_date, datchk("01/02/26"));
}

TEST_P(Protocol, MissingCounterRowGivesNoNumber)
{
    put_register("VX1", 'N', "");
    char out[11] = "untouched";
    EXPECT_EQ(CeNextProtocolNumber(out, "VX1", "10/02/26", 0), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST_P(Protocol, UndefinedRegisterAndTheBlockKey)
{
    testco::set_key("CEPROTBLK", "0000000041");
    char out[11] = "untouched";
    // Blank register, block numbering off: nothing to give, nothing written.
    EXPECT_EQ(CeNextProtocolNumber(out, "", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(CeNextProtocolNumber(out, "XX1", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "untouched");
    install({"DA0370", "DA1236"});
    ASSERT_EQ(CeNextProtocolNumber(out, "", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "0000000042");
    EXPECT_EQ(testco::key_value("CEPROTBLK"), "0000000042");
    // Only a blank register draws on the block key.
    std::snprintf(out, sizeof out, "untouched");
    EXPECT_EQ(CeNextProtocolNumber(out, "XX1", "10/02/26", 1), 1);
    EXPECT_STREQ(out, "untouched");
    testco::set_key("CEPROTBLK", "9999999999");
    EXPECT_EQ(CeNextProtocolNumber(out, "", "10/02/26", 1), 0);
    EXPECT_EQ(testco::key_value("CEPROTBLK"), "9999999999");
}

TEST_P(Protocol, PairGivesBothNumbersWhicheverOrderItIsAskedIn)
{
    char a[11] = "", b[11] = "";
    ASSERT_EQ(CeNextProtocolNumberPair(a, b, "VA1", "VP1", "10/02/26", 1), 1);
    EXPECT_STREQ(a, "0000000006");
    EXPECT_STREQ(b, "0000000008");
    ASSERT_EQ(CeNextProtocolNumberPair(a, b, "VP1", "VA1", "10/02/26", 1), 1);
    EXPECT_STREQ(a, "0000000009");   // each number goes with its own register
    EXPECT_STREQ(b, "0000000007");
    EXPECT_STREQ(counter("VA1").last_number, "0000000007");
    EXPECT_STREQ(counter("VP1").last_number, "0000000009");
}

TEST_P(Protocol, PairOfOneRegisterGivesTwoNumbers)
{
    char a[11] = "", b[11] = "";
    ASSERT_EQ(CeNextProtocolNumberPair(a, b, "VA1", "VA1", "10/02/26", 1), 1);
    EXPECT_STREQ(a, "0000000006");
    EXPECT_STREQ(b, "0000000007");
    EXPECT_STREQ(counter("VA1").last_number, "0000000007");
}

TEST_P(Protocol, PairRefusedChangesNeither)
{
    put_counter("VP1", "0000000007", "11/02/26");
    char a[11] = "untouched", b[11] = "untouched";
    EXPECT_EQ(CeNextProtocolNumberPair(a, b, "VA1", "VP1", "10/02/26", 1), 0);
    EXPECT_STREQ(a, "untouched");
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    EXPECT_STREQ(counter("VP1").last_number, "0000000007");
    EXPECT_EQ(CeNextProtocolNumberPair(a, b, "VA1", "XX1", "10/02/26", 0), 0);
    put_counter("VP1", "9999999999", "01/02/26");
    EXPECT_EQ(CeNextProtocolNumberPair(a, b, "VA1", "VP1", "10/02/26", 0), 0);
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");
    // Both rows were let go.
    ASSERT_EQ(CeNextProtocolNumber(a, "VA1", "10/02/26", 1), 1);
    EXPECT_STREQ(a, "0000000006");
}

TEST_P(Protocol, DateCheck)
{
    put_counter("VA1", "0000000009", "10/02/26");
    char out[9] = "";
    EXPECT_EQ(CeProtocolDateCheck(0, "VA1", "09/02/26", out), 0);
    EXPECT_STREQ(out, "10/02/26");
    EXPECT_EQ(CeProtocolDateCheck(0, "VA1", "10/02/26", out), 1);
    EXPECT_EQ(CeProtocolDateCheck(0, "XX1", "01/01/20", out), 1);
}

TEST_P(Protocol, VatCodeAgainstTheRegisterType)
{
    testco::set_key("CECHKVATRG", "YES");
    put_vat_code("S", 20);
    put_vat_ledger("S", 0, "", "");
    put_vat_code("P", 20);
    put_vat_ledger("P", 0, "PENDACC", "CONTRA");
    const struct {
        const char *code, *reg;
        int answer;
    } table[] = {
        {"S", "", 1},      // blank register: normal, no pending account
        {"S", "VA1", 1},
        {"S", "VP1", 0},   // pending register, no pending account
        {"S", "VC1", 0},   // contra register, no contra account
        {"P", "VP1", 1},
        {"P", "VC1", 1},
        {"P", "VA1", 0},   // normal register, yet the code defers its VAT
        {"P", "XX1", 1},   // an unknown register has no type to object to
    };
    for (const auto &c : table) {
        int first = 1;
        EXPECT_EQ(CeVatCodeRegisterCheck(c.code, c.reg, &first, 0), c.answer) << c.code << " " << c.reg;
        EXPECT_EQ(first, 0);
    }
    // Interactive: F9 keeps the choice, F1 asks for another register.
    int first = 1;
    scr_log_clear();
    scr_script_push("F9");
    EXPECT_EQ(CeVatCodeRegisterCheck("S", "VP1", &first, 1), 1);
    EXPECT_GE(scr_log_find("POPLIST", 0), 0);
    first = 1;
    scr_script_push("F1");
    EXPECT_EQ(CeVatCodeRegisterCheck("S", "VP1", &first, 1), 0);
    // Without the key's check nothing is asked.
    testco::set_key("CECHKVATRG", "NO");
    first = 1;
    EXPECT_EQ(CeVatCodeRegisterCheck("S", "VC1", &first, 0), 0);   // the answer remembered
}

TEST_P(Protocol, RegisterTypeChange)
{
    testco::set_key("CECHKVATRG", "YES");
    EXPECT_EQ(CeVatRegisterChangeCheck("VA1", "", 1), 1);   // normal to normal
    EXPECT_EQ(CeVatRegisterChangeCheck("VA1", "VP1", 0), 1);
    scr_script_push("F1");
    EXPECT_EQ(CeVatRegisterChangeCheck("VA1", "VP1", 1), 0);
    scr_script_push("F9");
    EXPECT_EQ(CeVatRegisterChangeCheck("VA1", "VC1", 1), 1);
}

// ---- several processes ----

// Each child draws numbers and writes "<register> <number>" lines to a pipe.
testco::LineWriter spawn(int count, const char *reg1, const char *reg2)
{
    return testco::spawn_line_writer([=](int fd) {
        for (int i = 0; i < count; ++i) {
            char a[11] = "", b[11] = "";
            std::string text;
            if (reg2) {
                if (CeNextProtocolNumberPair(a, b, reg1, reg2, "10/02/26", 1) != 1) return 2;
                text = std::string(reg1) + " " + a + "\n" + reg2 + " " + b + "\n";
            } else {
                if (CeNextProtocolNumber(a, reg1, "10/02/26", 1) != 1) return 2;
                text = std::string(reg1) + " " + a + "\n";
            }
            if (!testco::write_text(fd, text)) return 3;
        }
        return 0;
    });
}

// Three runs at once: one taking numbers of VA1 alone, two taking pairs of
// VA1 and VP1 in opposite orders (the order that deadlocks a naive lock).
TEST_P(Protocol, RunsAtOnceNeverShareANumber)
{
    constexpr int kEach = 60;
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> children;
    const std::pair<const char *, const char *> takers[] = {{"VA1", nullptr}, {"VA1", "VP1"}, {"VP1", "VA1"}};
    for (const auto &regs : takers) {
        children.push_back(spawn(kEach, regs.first, regs.second));
        ASSERT_GT(children.back().pid, 0) << regs.first;
    }
    const std::vector<std::string> lines = testco::drain_all(children);
    const std::set<std::string> seen(lines.begin(), lines.end());
    const size_t total = lines.size();
    EXPECT_EQ(total, static_cast<size_t>(kEach * 5));
    EXPECT_EQ(seen.size(), total) << "a protocol number was given twice";
    // Gapless: the counters hold the last numbers given.
    EXPECT_STREQ(counter("VA1").last_number, "0000000185");   // 5 + 3 * 60
    EXPECT_STREQ(counter("VP1").last_number, "0000000127");   // 7 + 2 * 60
    EXPECT_EQ(seen.count("VA1 0000000185"), 1u);
    EXPECT_EQ(seen.count("VP1 0000000127"), 1u);
}

TEST_P(Protocol, LockedCounterIsWaitedForThenGivenUpWhenNobodyWatches)
{
    unsetenv("SLEEP");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(path(TABLE_CEVPROT).c_str(), "VA1", 512));
    testco::LockSleeps sleeps;
    FileLockSetWaitLimit(3);
    char out[11] = "untouched";
    EXPECT_EQ(CeNextProtocolNumber(out, "VA1", "10/02/26", 1), 0);
    EXPECT_EQ(sleeps.calls(), 3);
    EXPECT_STREQ(out, "untouched");
    FileLockSetWaitLimit(0);
}

TEST_P(Protocol, NoWaitWhileHoldingTheWriteLock)
{
    unsetenv("SLEEP");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(path(TABLE_CEVPROT).c_str(), "VP1", 512));
    testco::LockSleeps sleeps;
    ASSERT_GE(dbi_beginx(), 0);
    char a[11] = "", b[11] = "";
    ASSERT_EQ(CeNextProtocolNumber(a, "VA1", "10/02/26", 1), 1);   // takes the write lock
    ASSERT_NE(dbi_holds_write_lock(), 0);
    EXPECT_EQ(CeNextProtocolNumberPair(a, b, "VA1", "VP1", "10/02/26", 1), 0);
    EXPECT_EQ(sleeps.calls(), 0);
    dbi_abortx();
    EXPECT_STREQ(counter("VA1").last_number, "0000000005");   // the rolled-back step is not kept
}

ORDFEED_ON_BOTH_BACKENDS(Protocol);

} // namespace
