// Purchase settings, purchase module keys and the purchase-order number counter.
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "cwin.h"
#include "korel.h"
#include "po_fixture.h"
#include "porecs.h"

namespace {

using pofix::drop_key;
using pofix::key_value;
using pofix::set_key;

constexpr int kPohead = 48;

class PoSettingsTest : public pofix::Company {};

struct UnitCase {
    const char *st_instal;
    const char *pomultunit;   // null: no row
    int purchase_mode;
};

TEST_F(PoSettingsTest, PurchaseUnitModeFollowsStockInstalledAndPOMULTUNIT)
{
    // BUY gives -1, YES and MULTIPLE give 1, NO or a missing row gives 0. With ST_INSTAL at NO the
    // mode is 0 whatever POMULTUNIT says.
    const UnitCase cases[] = {
        {"YES", "BUY", -1}, {"YES", "YES", 1}, {"YES", "MULTIPLE", 1}, {"YES", "NO", 0},
        {"YES", nullptr, 0}, {"NO", "MULTIPLE", 0}, {"NO", "BUY", 0},
    };
    for (const UnitCase &c : cases) {
        set_key("ST_INSTAL", c.st_instal);
        if (c.pomultunit) set_key("POMULTUNIT", c.pomultunit);
        else drop_key("POMULTUNIT");
        // The settings are kept after the first load, so without this reset each later case would
        // be checked against the first case's answer.
        ResetPoSettings();
        // The unary plus makes the field an int, so a failure prints a number even when the field
        // is only a character wide.
        EXPECT_EQ(+LoadPoSettings()->purchase_unit_mode, c.purchase_mode)
            << c.st_instal << " / " << (c.pomultunit ? c.pomultunit : "(none)");
    }
}

TEST_F(PoSettingsTest, SalesUnitModeTakesSELL)
{
    set_key("ST_INSTAL", "YES");
    set_key("OPMULTUNIT", "SELL");
    EXPECT_EQ(+LoadPoSettings()->sales_unit_mode, -1);
}

TEST_F(PoSettingsTest, PricingFlagAndTextSettings)
{
    set_key("POPRICING", "PRICE");
    set_key("OPPODCOPY", "COPY2");
    set_key("STVALDEC", "3");
    set_key("POCOSTTYPE", "AVG");
    PoSettings *s = LoadPoSettings();
    EXPECT_EQ(+s->pricing, 1);
    EXPECT_STREQ(s->doc_copy, "COPY2");
    EXPECT_EQ(+s->value_decimals, 3);
    EXPECT_EQ(s->po_cost_type, 'A');
    EXPECT_STREQ(s->po_dir, GetSysKey("POFILESDD", "00"));

    // The whole word PRICE above and the single letter P here both switch pricing on; NO and a
    // missing row leave it off.
    const struct { const char *value; int flag; } cases[] = {{"NO", 0}, {nullptr, 0}, {"P", 1}};
    for (auto c : cases) {
        if (c.value) set_key("POPRICING", c.value);
        else drop_key("POPRICING");
        drop_key("OPPODCOPY");
        ResetPoSettings();
        EXPECT_EQ(+LoadPoSettings()->pricing, c.flag) << (c.value ? c.value : "(none)");
        EXPECT_STREQ(LoadPoSettings()->doc_copy, "");
    }
}

TEST_F(PoSettingsTest, SecondCallKeepsTheFirstAnswer)
{
    set_key("POPRICING", "P");
    PoSettings *first = LoadPoSettings();
    set_key("POPRICING", "NO");
    // The same pointer and the old pricing value are expected although the key has changed: a new
    // key value takes effect only after ResetPoSettings().
    EXPECT_EQ(LoadPoSettings(), first);
    EXPECT_EQ(+LoadPoSettings()->pricing, 1);
}

class PoReqKeysTest : public pofix::Company {
protected:
    void SetUp() override
    {
        set_key("ST_INSTAL", "YES");
        set_key("POMULTUNIT", "YES");
        // With STPRODCONV at YES and no multi-unit working, loading the keys ends the run, and
        // some tests below switch multi-unit off. Dropping the key here keeps them from being
        // ended by it.
        drop_key("STPRODCONV");
    }
};

TEST_F(PoReqKeysTest, FormatCharactersDefaultAndCut)
{
    drop_key("POFMTCHAR");
    EXPECT_STREQ(LoadPoReqKeys()->format_chars, "@#");
    // Only the first two characters are kept, so XYZ becomes XY; a missing row gives the default
    // pair instead.
    set_key("POFMTCHAR", "XYZ");
    ResetPoReqKeys();
    EXPECT_STREQ(LoadPoReqKeys()->format_chars, "XY");
}

TEST_F(PoReqKeysTest, DefaultServiceIsPaddedToTwentyCharacters)
{
    set_key("PODEFSERV", "SERV1");
    // The five characters of SERV1 are followed by 15 blanks. A missing row gives 20 blanks, not
    // an empty string, so code that looks for "no service" must expect blanks.
    EXPECT_STREQ(LoadPoReqKeys()->default_service, "SERV1               ");
    drop_key("PODEFSERV");
    ResetPoReqKeys();
    EXPECT_STREQ(LoadPoReqKeys()->default_service, std::string(20, ' ').c_str());
}

TEST_F(PoReqKeysTest, RequisitionNumbering)
{
    // A counter with a value gives Y, or C when POREQSEQ is YES. A blank or missing counter gives
    // N even with POREQSEQ at YES, so the counter decides first.
    const struct { const char *last; const char *seq; char expect; } cases[] = {
        {"000123", nullptr, 'Y'}, {"000123", "YES", 'C'}, {"", "YES", 'N'}, {nullptr, "YES", 'N'},
    };
    for (auto c : cases) {
        if (c.last) set_key("POLASTREQ", c.last);
        else drop_key("POLASTREQ");
        if (c.seq) set_key("POREQSEQ", c.seq);
        else drop_key("POREQSEQ");
        ResetPoReqKeys();
        EXPECT_EQ(LoadPoReqKeys()->req_numbering, c.expect)
            << (c.last ? c.last : "(none)") << " " << (c.seq ? c.seq : "(none)");
    }
}

TEST_F(PoReqKeysTest, MultiUnitAndFlags)
{
    set_key("POMULTUNIT", "BUY");
    set_key("PONEGREQ", "YES");
    set_key("POPRICING", "P");
    set_key("STQTYDEC", "2");
    PoReqKeys *k = LoadPoReqKeys();
    EXPECT_EQ(k->multi_unit, 'N');   // buying unit alone is not multi-unit working
    EXPECT_EQ(k->negative_req, 1);
    // This record holds pricing as the letter P, while PoSettings holds 1 for the same key; the
    // two fields cannot be compared with each other.
    EXPECT_EQ(k->pricing, 'P');
    EXPECT_EQ(+k->qty_decimals, 2);
    EXPECT_EQ(k->st_installed, 'Y');
    set_key("POMULTUNIT", "MULTIPLE");
    // MULTIPLE would allow multi-unit working, but with stock not installed the answer is still N.
    set_key("ST_INSTAL", "NO");
    ResetPoReqKeys();
    EXPECT_EQ(LoadPoReqKeys()->multi_unit, 'N');
}

TEST_F(PoReqKeysTest, WithoutDA0269NoPeriodOrCurrency)
{
    set_key("POPERIOD", "7");
    set_key("NLBASECURR", "GBP");
    PoReqKeys *k = LoadPoReqKeys();
    // Both keys are set above, so the zeros and empty strings below mean something only while
    // DA0269 is off. The assertion stops the test if that does not hold.
    ASSERT_EQ(IsDA0269InUse(), 0);
    EXPECT_EQ(+k->po_period, 0);
    EXPECT_EQ(+k->po_year, 0);
    EXPECT_STREQ(k->ce_dir, "");
    EXPECT_STREQ(k->base_currency, "");
}

TEST_F(PoReqKeysTest, SecondCallReturnsTheSameRecord)
{
    set_key("POFMTCHAR", "AB");
    PoReqKeys *first = LoadPoReqKeys();
    set_key("POFMTCHAR", "CD");
    EXPECT_EQ(LoadPoReqKeys(), first);
    // The earlier pointer still shows AB after the second load, so the record was neither replaced
    // nor refilled in place.
    EXPECT_STREQ(first->format_chars, "AB");
}

// Run at the end of the child's run: exit 0 only when the pop-up was shown.
void exit_by_popup_shown()
{
    // Status 7 means that the run ended without the pop-up, which keeps it apart from the child's
    // own statuses 8 and 9.
    std::_Exit(scr_log_find("STPRODCONV_incomp", 0) >= 0 ? 0 : 7);
}

// STPRODCONV without multi-unit working ends the run after its pop-up; an
// order being written at that moment must not survive.
TEST_F(PoReqKeysTest, ProductConversionWithoutMultiUnitEndsTheRunAndRollsBack)
{
    set_key("POMULTUNIT", "NO");
    set_key("STPRODCONV", "YES");
    std::string pohead = pofix::table_path(kPohead);
    // A row left by an earlier run would make the final check fail, or the child's write be
    // refused, so it is removed first.
    pofix::erase_row(pohead, "777777    ");
    FileCloseAllSlots();
    // EXPECT_EXIT forks, and a database connection must not be shared between parent and child.
    // Both sides therefore connect anew when they next need one.
    dbi_disconnect();
    // The child queues the answer to the pop-up, registers the exit check, then writes an order
    // inside an open transaction before loading the keys. Status 0 means ended with the pop-up, 7
    // ended without it, 8 that the load returned, 9 that the order could not be written.
    EXPECT_EXIT(
        {
            scr_script_push("RETURN");
            onfinish(1, exit_by_popup_shown);
            dbi_beginx();
            PoheadRec h;
            std::memset(&h, 0, sizeof h);
            std::snprintf(h.order_no, sizeof h.order_no, "777777    ");
            int fh = dbi_open(pohead.c_str(), DBI_MODE_UPDATE, 0, 1);
            if (fh < 0 || dbi_write(fh, &h, sizeof h, 0) < 0) std::_Exit(9);
            LoadPoReqKeys();
            std::_Exit(8);   // not reached: the keys end the run
        },
        ::testing::ExitedWithCode(0), "");
    // The lookup runs in the parent after the child has gone, so it sees only what was committed.
    EXPECT_FALSE(pofix::row_exists(pohead, "777777    "));
    // Left at YES, the key would end the run at the next load without multi-unit working.
    drop_key("STPRODCONV");
}

class PoNumberTest : public pofix::Company {
protected:
    void SetUp() override
    {
        setenv("SLEEP", "", 1);
        // With no headers on file, the only numbers in use are those a test adds itself.
        pofix::clear_table(pofix::table_path(kPohead));
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        pofix::Company::TearDown();
    }
    static void add_header(const char *number)
    {
        PoheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%-10s", number);
        pofix::put_row(pofix::table_path(kPohead), &h, sizeof h, h.order_no);
    }
};

TEST_F(PoNumberTest, SkipsNumbersInUseAndStoresTheLastHandedOut)
{
    set_key("POLASTORD", "000041");
    add_header("000042");
    char number[11] = "";
    ASSERT_EQ(PoNextOrderNumber(number), 1);
    EXPECT_STREQ(number, "000043    ");
    // The counter is at 41, 42 is held by a header, so 43 is handed out and stored. The stored
    // value is blank-padded to 30 characters: 6 digits and 24 blanks.
    EXPECT_EQ(key_value("POLASTORD"), "000043" + std::string(24, ' '));
}

// Unlooked, the counter's next is taken though a header holds it (that
// header's write refuses it); looking, numbers in use are passed over.
TEST_F(PoNumberTest, TakenUnlookedTheNextNumberIsTheCountersNext)
{
    add_header("000042");
    // The first two cases differ only in the look flag: 42 is taken unlooked, 43 when looking.
    // 999999 wraps to 000001, but a counter already at 1000000 goes on to 1000001 with seven
    // digits.
    const struct { const char *stored; int look; const char *next; } cases[] = {
        {"000041", 0, "000042    "}, {"000041", 1, "000043    "},
        {"999999", 0, "000001    "}, {"1000000", 0, "1000001   "},
    };
    for (auto c : cases) {
        set_key("POLASTORD", c.stored);
        char number[11] = "";
        ASSERT_EQ(PoTakeOrderNumber(number, c.look), 1) << c.stored << " look " << c.look;
        EXPECT_STREQ(number, c.next) << c.stored << " look " << c.look;
        EXPECT_EQ(key_value("POLASTORD").substr(0, 10), std::string(c.next)) << c.stored << " look " << c.look;
    }
}

TEST_F(PoNumberTest, StartingValues)
{
    // A blank counter counts as 0, so the first number is 1. Of 12abc only the leading digits
    // count, giving 13, which is stored without the letters.
    const struct { const char *stored; const char *next; } cases[] = {
        {"999999", "000001    "}, {"", "000001    "}, {"   ", "000001    "},
        {"12abc", "000013    "}, {"1000000", "1000001   "},
    };
    for (auto c : cases) {
        set_key("POLASTORD", c.stored);
        char number[11] = "";
        ASSERT_EQ(OpPoNextOrderNumber(number), 1) << c.stored;
        EXPECT_STREQ(number, c.next) << c.stored;
        EXPECT_EQ(key_value("POLASTORD").substr(0, 10), std::string(c.next)) << c.stored;
    }
}

TEST_F(PoNumberTest, MissingCounterGivesNothing)
{
    drop_key("POLASTORD");
    char number[11] = "unchanged";
    // The 0 result leaves the caller's buffer as it was, and the missing counter is not created on
    // the way.
    EXPECT_EQ(PoNextOrderNumber(number), 0);
    EXPECT_STREQ(number, "unchanged");
    EXPECT_EQ(key_value("POLASTORD"), "<missing>");
}

// A header table that cannot be read must not make a number look free.
TEST_F(PoNumberTest, UnreadableHeaderTableHandsOutNothing)
{
    std::string dir = std::string(Get_wdname()) + "/badpo";
    std::filesystem::create_directories(dir);
    ASSERT_GE(dbi_create("badpo/pohead.m", 0, 1613, 0, 0, 0, 0), 0);
    // The real directory is copied before the key is changed, so that it can be put back at the
    // end.
    std::string podir = GetSysKey("POFILESDD", "00");
    set_key("POFILESDD", "badpo/");
    set_key("POLASTORD", "000050");
    // The settings keep the directory from their first load; without the reset the lookup could go
    // on using the readable table.
    ResetPoSettings();
    char number[11] = "unchanged";
    EXPECT_EQ(PoNextOrderNumber(number), 0);
    EXPECT_STREQ(number, "unchanged");
    // The counter must not move either, so no number is lost while the table cannot be read.
    EXPECT_EQ(key_value("POLASTORD"), "000050");
    set_key("POFILESDD", podir.c_str());
}

// Two processes drawing numbers at once never get the same one, also when
// each draws inside a transaction of its own (as an order being created).
class PoNumberRace : public PoNumberTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PoNumberRace, TwoProcessesNeverShareANumber)
{
    constexpr int kEach = 25;
    const bool outer = GetParam();
    set_key("POLASTORD", "000100");
    FileCloseAllSlots();
    // Each child must open a connection of its own; one inherited through fork would be used by
    // both processes at once.
    dbi_disconnect();
    int fds[2][2];
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(pipe(fds[p]), 0);
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            close(fds[p][0]);
            for (int i = 0; i < kEach; ++i) {
                char number[11] = "";
                if (outer) dbi_beginx();
                if (PoNextOrderNumber(number) != 1) std::_Exit(2);
                // A number goes into the pipe only after its transaction is committed, so the
                // parent counts none that could still be rolled back.
                if (outer && dbi_commitx() < 0) std::_Exit(4);
                if (write(fds[p][1], number, 10) != 10) std::_Exit(3);
            }
            dbi_disconnect();
            // Leaving this way skips the test framework's own closing steps, which belong to the
            // parent.
            std::_Exit(0);
        }
        // The parent must close its copy of the write end, or its read loop would never see the
        // end of the pipe. Closing it before the next fork also keeps the second child from
        // inheriting it.
        close(fds[p][1]);
    }
    std::set<std::string> seen;
    int total = 0;
    for (int p = 0; p < 2; ++p) {
        char buf[10];
        // Both pipes can be read one after the other: a child writes at most 25 numbers of 10
        // bytes, 250 in all, which fits in a pipe, so the second child is not held up meanwhile.
        while (read(fds[p][0], buf, 10) == 10) {
            seen.insert(std::string(buf, 10));
            ++total;
        }
        close(fds[p][0]);
        int status = 0;
        waitpid(pids[p], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(total, 2 * kEach);
    EXPECT_EQ((int)seen.size(), total) << "a number was handed out twice";
    // Starting at 100, two times 25 numbers end at exactly 150, so none was skipped and no update
    // of the counter was lost.
    EXPECT_EQ(key_value("POLASTORD").substr(0, 6), "000150");
}

// Bool() runs the race twice, without and with an outer transaction around each draw.
INSTANTIATE_TEST_SUITE_P(Transactions, PoNumberRace, ::testing::Bool());

}  // namespace
