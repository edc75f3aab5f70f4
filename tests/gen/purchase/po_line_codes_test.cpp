// Moving a line's code shares to another line, keeping them in memory and
// putting them back, first shares written directly, a line's project codes,
// a service's expense code and the group-account warning; on both storage
// backends.
#include <chrono>
#include <string>
#include <vector>

#include "company_rows.h"
#include "fieldtext.h"
#include "filex.h"
#include "korel.h"
#include "nlrecs.h"
#include "ponl.h"
#include "po_company.h"
#include "po_rows.h"
#include "porecs.h"
#include "predicates.h"
#include "row_holder.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

// Checks how the code shares of an order line are moved, saved, restored, written and warned
// about. A share is a row keyed by a type letter, the line key and a share number, with extension
// columns and, under project costing, a companion row under the same key. The fixture opens the
// codes with chosen settings, tests write rows directly, call the unit and read the rows back.
// Three neighbouring lines of one order serve as source, target and bystander. Saved shares live
// in memory, so TearDown discards them.
constexpr const char *kFrom = "000900       1";
constexpr const char *kTo = "000900       2";
constexpr const char *kBeyond = "000900       3";

struct Share {
    std::string code;
    double value;
    double non_recov;
    // Compares amounts exactly, so a value that was rounded or rescaled on its way is noticed.
    bool operator==(const Share &o) const
    {
        return code == o.code && value == o.value && non_recov == o.non_recov;
    }
};

// Lets a failed comparison print the shares as text instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Share &s)
{
    return out << "{" << s.code << " " << s.value << " " << s.non_recov << "}";
}

// Two different absences are kept apart: empty texts are a companion row with blank fields, while
// "-" stands for no companion row at all.
struct Project {
    std::string project, exprev;
    bool operator==(const Project &o) const { return project == o.project && exprev == o.exprev; }
};

std::ostream &operator<<(std::ostream &out, const Project &p)
{
    return out << "{" << p.project << " " << p.exprev << "}";
}

class LineCodes : public porows::SwitchedCompany {
protected:
    LineCodes() : SwitchedCompany({TABLE_PONLCODE, TABLE_POSERV}) {}

    void SetUp() override
    {
        SwitchedCompany::SetUp();
        // The base SetUp may have skipped or failed, and a return there does not end this
        // function; the keys below need a company.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NL_INSTAL", "NO");
        testco::set_key("JC_INSTAL", "NO");
        testco::set_key("PR_INSTAL", "NO");
        install({"DA0370"});   // shares carry their non-recoverable VAT
        open_codes(false);
    }
    void TearDown() override
    {
        // The saved shares are held by the unit and not by the company, so they would otherwise be
        // there to restore in the next test.
        PoNlDiscardSavedCodes();
        // Writes a system key, so it has to run while the company still exists, before the base
        // TearDown, and not at all for a skipped test.
        if (!IsSkipped()) open_codes(false);   // the unit's state as other tests expect it
        SwitchedCompany::TearDown();
    }
    // The codes opened with project costing on, or off.
    static void open_codes(bool with_projects, double rate = 1.0)
    {
        testco::set_key("PR_INSTAL", with_projects ? "YES" : "NO");
        PoNlCodesOpen("", rate);
    }
    static std::string key_of(char type, const char *line, int share) { return porows::share_key(type, line, share); }
    static void add_share(char type, const char *line, int share, const char *code, double value,
                          double non_recov = 0)
    {
        porows::put_share(key_of(type, line, share), code, value, non_recov);
    }
    static void add_project(char type, const char *line, int share, const char *project, const char *exprev)
    {
        PonlextRec r;
        std::memset(&r, 0, sizeof r);
        // The share's own key is used, which is what ties the companion to its share.
        std::snprintf(r.nl_key, sizeof r.nl_key, "%s", key_of(type, line, share).c_str());
        std::snprintf(r.project, sizeof r.project, "%s", project);
        std::snprintf(r.exprev, sizeof r.exprev, "%s", exprev);
        ASSERT_TRUE(FileWrite(TABLE_PONLEXT, 2, &r, 0));
    }
    // Every share of a line read back in key order, by share number.
    static std::vector<std::pair<int, Share>> numbered(char type, const char *line)
    {
        std::vector<std::pair<int, Share>> out;
        // Looks at numbers 0 to 9 and passes over gaps, so the pairs show which numbers are in
        // use. A share numbered 10 or more would not be seen, and tests must stay below that.
        for (int n = 0; n < 10; ++n) {
            PonlcodeRec r;
            PonlcodeX x;
            if (porows::read_share(type, line, n, r, x)) out.push_back({n, {r.post_code, r.value, x.non_recov_vat}});
        }
        return out;
    }
    // Drops the share numbers, for tests in which just the contents and their order count.
    static std::vector<Share> shares(char type, const char *line)
    {
        std::vector<Share> out;
        for (auto &s : numbered(type, line)) out.push_back(s.second);
        return out;
    }
    // The project companion of a share; empty project "-" when there is none.
    static Project project_of(char type, const char *line, int share)
    {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", key_of(type, line, share).c_str());
        PonlextRec r;
        // A failed read is taken as no companion row, which is how a test sees that one was
        // deleted.
        if (!FileRead(TABLE_PONLEXT, 1, 'D', 1, key, 0, &r, 0)) return {"-", "-"};
        return {fieldtext::trimmed(r.project), fieldtext::trimmed(r.exprev)};
    }
};

TEST_P(LineCodes, MovedSharesReplaceTheTargetsSplit)
{
    add_share('O', kFrom, 0, "4000-0001", 60, 6);
    add_share('O', kFrom, 1, "4000-0002", 40, 4);
    add_share('O', kTo, 0, "5000-0001", 10);
    add_share('O', kTo, 1, "5000-0002", 10);
    // The target has one share more than the source. If a move merely overwrote, this third one
    // would survive and the line's split would no longer add up.
    add_share('O', kTo, 2, "5000-0003", 10);
    // Lies directly after the target in key order, so a delete that ran on past the target would
    // take it.
    add_share('O', kBeyond, 0, "6000-0001", 7);
    EXPECT_EQ(PoNlMoveLineCodes(kFrom, kTo, 'O'), 1);
    EXPECT_EQ(shares('O', kFrom), std::vector<Share>{});
    EXPECT_EQ(shares('O', kTo), (std::vector<Share>{{"4000-0001", 60, 6}, {"4000-0002", 40, 4}}))
        << "exactly the source's two shares, with their extension columns";
    EXPECT_EQ(shares('O', kBeyond), (std::vector<Share>{{"6000-0001", 7, 0}})) << "the next line is not touched";
}

TEST_P(LineCodes, MovedSharesKeepTheirNumbersAndTypes)
{
    add_share('O', kFrom, 0, "4000-0001", 5);
    // The numbers 1 and 2 are left unused on purpose: a move that renumbered would turn share 3
    // into share 1.
    add_share('O', kFrom, 3, "4000-0004", 6);
    // Has the same line and number as the first share and differs in its type letter alone.
    add_share('R', kFrom, 0, "7000-0001", 9);
    PoNlMoveLineCodes(kFrom, kTo, 'O');
    auto moved = numbered('O', kTo);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].first, 0);
    EXPECT_EQ(moved[1].first, 3);
    EXPECT_EQ(shares('R', kFrom), (std::vector<Share>{{"7000-0001", 9, 0}})) << "another type's shares stay";
}

TEST_P(LineCodes, MovingALineWithoutSharesEmptiesTheTarget)
{
    add_share('O', kTo, 0, "5000-0001", 10);
    add_share('O', kTo, 1, "5000-0002", 10);
    // A move replaces the target's split even by nothing, and that counts as success, so callers
    // cannot read 1 as proof that shares were moved.
    EXPECT_EQ(PoNlMoveLineCodes(kFrom, kTo, 'O'), 1);
    EXPECT_EQ(shares('O', kTo), std::vector<Share>{});
}

TEST_P(LineCodes, ProjectCompanionsMoveWithTheirShares)
{
    // The fixture opens the codes without project costing, so they are opened again with it for
    // the companions to take part.
    open_codes(true);
    add_share('O', kFrom, 0, "4000-0001", 5);
    add_project('O', kFrom, 0, "PRJ1", "EXP1");
    add_share('O', kFrom, 1, "4000-0002", 5);   // without a companion
    add_share('O', kTo, 1, "5000-0002", 10);
    add_project('O', kTo, 1, "OLD1", "OLDE");
    add_share('O', kTo, 2, "5000-0003", 10);
    add_project('O', kTo, 2, "OLD2", "OLDE");
    PoNlMoveLineCodes(kFrom, kTo, 'O');
    EXPECT_EQ(project_of('O', kTo, 0), (Project{"PRJ1", "EXP1"}));
    // The target's old OLD1 companion at this number must not stay and attach itself to the share
    // that moved in.
    EXPECT_EQ(project_of('O', kTo, 1), (Project{"", ""})) << "the source share had none: a blank one";
    EXPECT_EQ(project_of('O', kTo, 2), (Project{"-", "-"})) << "gone with its share";
    EXPECT_EQ(project_of('O', kFrom, 0), (Project{"-", "-"})) << "gone from the source";
    // The line's project and expense code are those of share 0, the one share here that has them
    // filled in.
    EXPECT_STREQ(PoNlLineProject(kTo, 'O'), "PRJ1");
    EXPECT_STREQ(PoNlLineExpRev(kTo, 'O'), "EXP1");
    EXPECT_STREQ(PoNlLineProject(kFrom, 'O'), "");
    EXPECT_STREQ(PoNlLineExpRev(kFrom, 'O'), "");
}

// A source share that another process holds for a moment: the move rolls
// back, waits for it outside its transaction, and goes through.
TEST_P(LineCodes, AMoveWaitsForAShareHeldElsewhere)
{
    setenv("SLEEP", "1", 1);
    add_share('O', kFrom, 0, "4000-0001", 5);
    add_share('O', kFrom, 1, "4000-0002", 6);
    testco::RowHolder holder;
    // Held for 700 milliseconds, which is long enough for the move to meet it and short enough for
    // the move to go through in the end.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PONLCODE), key_of('O', kFrom, 1), sizeof(PonlcodeRec), 700));
    // Started after the row is held, so part of the 700 milliseconds may be over already; asking
    // for at least 500 leaves room for that.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PoNlMoveLineCodes(kFrom, kTo, 'O'), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "it waited";
    holder.release();
    unsetenv("SLEEP");
    EXPECT_EQ(shares('O', kTo), (std::vector<Share>{{"4000-0001", 5, 0}, {"4000-0002", 6, 0}}));
    EXPECT_EQ(shares('O', kFrom), std::vector<Share>{});
}

// Inside the caller's own transaction the move cannot wait: it fails and
// leaves both lines as they were.
TEST_P(LineCodes, AMoveInsideATransactionFailsWhole)
{
    add_share('O', kFrom, 0, "4000-0001", 5);
    add_share('O', kFrom, 1, "4000-0002", 6);
    add_share('O', kTo, 0, "5000-0001", 10);
    testco::RowHolder holder;
    // No time is given, so the row stays held until release() and the move has no chance of
    // getting it.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PONLCODE), key_of('O', kFrom, 1), sizeof(PonlcodeRec)));
    ASSERT_GE(dbi_beginx(), 0);
    // Returns 0 and leaves the transaction to the caller, who ends it below.
    EXPECT_EQ(PoNlMoveLineCodes(kFrom, kTo, 'O'), 0);
    dbi_abortx();
    // Released before the lines are read back, so the held row cannot disturb the comparison.
    holder.release();
    EXPECT_EQ(shares('O', kFrom), (std::vector<Share>{{"4000-0001", 5, 0}, {"4000-0002", 6, 0}}));
    EXPECT_EQ(shares('O', kTo), (std::vector<Share>{{"5000-0001", 10, 0}}));
}

TEST_P(LineCodes, RestoredSharesAreTheSavedBaseRows)
{
    add_share('O', kFrom, 0, "4000-0001", 60, 6);
    add_share('O', kFrom, 1, "4000-0002", 40, 4);
    add_share('O', kTo, 0, "5000-0001", 10);
    // Takes the line's shares into memory; the table is not changed by it, and later changes to
    // the table do not reach the saved copy.
    PoNlSaveLineCodes(kFrom, 'O');
    // The split is changed meanwhile: a share rescaled, one more added.
    PoNlRescaleLineCodes('O', kFrom, 50, 100, "", 2);
    // Not among the saved shares, so a restore has to delete it as well as put the old values
    // back.
    add_share('O', kFrom, 2, "4000-0003", 1);
    EXPECT_EQ(PoNlRestoreLineCodes(kFrom, 'O'), 1);
    // The shares went in with non-recoverable VAT of 6 and 4 and come back with 0, so a caller
    // that needs those amounts must set them again.
    EXPECT_EQ(shares('O', kFrom), (std::vector<Share>{{"4000-0001", 60, 0}, {"4000-0002", 40, 0}}))
        << "the saved values, without their extension columns";
    EXPECT_EQ(shares('O', kTo), (std::vector<Share>{{"5000-0001", 10, 0}}));
    // Restoring again gives the same.
    EXPECT_EQ(PoNlRestoreLineCodes(kFrom, 'O'), 1);
    // The saved copy is not used up by a restore, which is why it has to be discarded explicitly.
    EXPECT_EQ(shares('O', kFrom).size(), 2u);
}

// Saving a line that has no shares still counts as a save: the restore returns 1 and removes the
// share added since. That differs from having saved nothing, where the restore returns 0 and
// touches no row.
TEST_P(LineCodes, RestoringASavedLineWithoutSharesEmptiesIt)
{
    PoNlSaveLineCodes(kFrom, 'O');
    add_share('O', kFrom, 0, "4000-0001", 5);
    EXPECT_EQ(PoNlRestoreLineCodes(kFrom, 'O'), 1);
    EXPECT_EQ(shares('O', kFrom), std::vector<Share>{});
}

TEST_P(LineCodes, NothingSavedLeavesTheLineAlone)
{
    add_share('O', kFrom, 0, "4000-0001", 5);
    EXPECT_EQ(PoNlRestoreLineCodes(kFrom, 'O'), 0);
    PoNlSaveLineCodes(kFrom, 'O');
    // After a discard the restore behaves as if there had been no save, and the share on file
    // stays.
    PoNlDiscardSavedCodes();
    EXPECT_EQ(PoNlRestoreLineCodes(kFrom, 'O'), 0);
    EXPECT_EQ(shares('O', kFrom), (std::vector<Share>{{"4000-0001", 5, 0}}));
}

TEST_P(LineCodes, SingleCodeFillsItsFirstSegmentAndRoundsUnderSplitVat)
{
    open_codes(false, 4.0);
    EXPECT_EQ(PoNlWriteSingleCode('O', kFrom, " 12", "4??0-?1", 10.126, 1.234, 2), 1);
    PonlcodeRec r;
    PonlcodeX x;
    ASSERT_TRUE(porows::read_share('O', kFrom, 0, r, x));
    EXPECT_STREQ(r.post_code, "4120-?1") << "only the first segment's placeholders are filled";
    EXPECT_DOUBLE_EQ(r.value, 10.13);
    EXPECT_DOUBLE_EQ(x.non_recov_vat, 1.23);
    // 10.13 divided by the rate 4 is 2.5325, kept to two decimals as 2.53.
    EXPECT_DOUBLE_EQ(r.base_value, 2.53) << "in the base currency at the codes' rate";
    // This function writes a first share and does not replace one, so a second call for the same
    // line is refused.
    EXPECT_EQ(PoNlWriteSingleCode('O', kFrom, "", "4000", 1, 0, 2), 0) << "a first share is there already";
}

TEST_P(LineCodes, SingleCodeWithoutSplitVatKeepsTheValueGiven)
{
    // Takes away the option the fixture installed. The value then stays at 10.126 despite the two
    // decimals asked for, and the 1.5 of non-recoverable VAT does not reach the row.
    install({});
    ASSERT_EQ(PoNlWriteSingleCode('O', kFrom, "", "4000", 10.126, 1.5, 2), 1);
    EXPECT_EQ(shares('O', kFrom), (std::vector<Share>{{"4000", 10.126, 0}}));
}

TEST_P(LineCodes, SingleCodeWithRecoverableVatKeepsTheValueGivenThere)
{
    install({"DA0361", "DA0370"});
    // Makes sure the pair of options is really in force, as the recoverable column would not be
    // filled otherwise and the checks below would fail for a misleading reason.
    ASSERT_NE(IsDa0361WithDa0370(), 0);
    ASSERT_EQ(PoNlWriteSingleCode('O', kFrom, "", "4000", 10.126, 1.5, 2), 1);
    PonlcodeRec r;
    PonlcodeX x;
    ASSERT_TRUE(porows::read_share('O', kFrom, 0, r, x, -1));
    EXPECT_DOUBLE_EQ(x.recovvat, 10.126) << "the value as given";
    // The share's value is rounded as under split VAT alone; the unrounded 10.126 survives in the
    // recoverable column.
    EXPECT_DOUBLE_EQ(r.value, 10.13);
    EXPECT_DOUBLE_EQ(x.non_recov_vat, 1.5);
}

TEST_P(LineCodes, ACodeLongerThanTheFieldIsRefused)
{
    // Nineteen characters, more than the post_code field takes. Cutting it could give another
    // valid account, so both writers refuse it.
    const char *too_long = "4000-0001-0002-0003";
    EXPECT_EQ(PoNlWriteSingleCode('O', kFrom, "", too_long, 5, 0, 2), 0);
    EXPECT_EQ(PoNlWriteCodeRecord('O', "", too_long, 5, kFrom, nullptr), 0);
    EXPECT_GE(scr_log_find("post_code", 0), 0) << "the message names the field";
    // Asked after both attempts, so neither of them may have left a row behind.
    EXPECT_EQ(shares('O', kFrom), std::vector<Share>{}) << "nothing cut and written";
}

TEST_P(LineCodes, CodeRecordCarriesItsRetention)
{
    // One text carries both parts: the first four characters are the retention code and the rest
    // is its type. The X after the blanks shows that the type is taken to its end and not cut at
    // the first blank.
    const char retention[] = "RT01RETAIN    X";
    EXPECT_EQ(PoNlWriteCodeRecord('I', "7", "?000", 12.345, kFrom, retention), 1);
    PonlcodeRec r;
    PonlcodeX x;
    ASSERT_TRUE(porows::read_share('I', kFrom, 0, r, x));
    EXPECT_STREQ(r.post_code, "7000");
    // Unlike the single code writer under split VAT, this one stores the value unrounded and
    // leaves the base value at 0.
    EXPECT_DOUBLE_EQ(r.value, 12.345);
    EXPECT_DOUBLE_EQ(r.base_value, 0);
    // Compared by length, so the check does not depend on a terminator after the four characters.
    EXPECT_EQ(std::string(x.retention_code, 4), "RT01");
    EXPECT_EQ(fieldtext::trimmed(x.retention_type, sizeof x.retention_type), "RETAIN    X");
}

TEST_P(LineCodes, ServiceExpenseCode)
{
    install({"DA1197"});   // services carry an expense/revenue code
    PoservRec s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.service_code, sizeof s.service_code, "FREIGHT");
    PoservX x;
    std::memset(&x, 0, sizeof x);
    std::snprintf(x.sv_exp_rev_code, sizeof x.sv_exp_rev_code, "EXP-FRT");
    // The extension columns are selected before the write, since the expense code is stored in one
    // of them.
    SelectExtensions(TABLE_POSERV, -1);
    ASSERT_TRUE(FileWriteX(TABLE_POSERV, 2, -1, &s, &x, 0, sizeof s, sizeof x));
    EXPECT_STREQ(PoServiceNlCode("FREIGHT"), "EXP-FRT");
    // An unknown service gives an empty text and not a null pointer, so the result can be used as
    // a string directly.
    EXPECT_STREQ(PoServiceNlCode("NOSUCH"), "");
    EXPECT_STREQ(PoServiceNlCode("FREIGHT"), "EXP-FRT") << "the table was closed and opens again";
}

TEST_P(LineCodes, GroupAccountWarning)
{
    NlmastRec account;
    std::memset(&account, 0, sizeof account);
    std::snprintf(account.post_code, sizeof account.post_code, "9000-GRP");
    // G marks the group account the warning is about; the second account is stored with P and must
    // not raise it.
    account.post_type[0] = 'G';
    ASSERT_TRUE(FileWrite(TABLE_NLMAST, 2, &account, 0));
    std::snprintf(account.post_code, sizeof account.post_code, "4000-0001");
    account.post_type[0] = 'P';
    ASSERT_TRUE(FileWrite(TABLE_NLMAST, 2, &account, 0));

    add_share('O', kFrom, 0, "4000-0001", 5);
    add_share('O', kTo, 0, "4000-0001", 5);
    add_share('O', kTo, 1, "9000-GRP", 5);
    // A second share on the group account, so that a warning given per share would show up twice
    // in the log.
    add_share('O', kTo, 2, "9000-GRP", 5);
    scr_log_clear();
    PoNlCheckGroupAccounts(kFrom, 'O');
    // Checked before the other line is looked at, while the log can hold nothing but this line's
    // messages.
    EXPECT_LT(scr_log_find("line_group_acc", 0), 0) << "no group account on the line";
    PoNlCheckGroupAccounts(kTo, 'O');
    const int shown = scr_log_find("line_group_acc", 0);
    ASSERT_GE(shown, 0);
    // The search goes on from behind the first hit, so a second warning anywhere later in the log
    // would be found.
    EXPECT_LT(scr_log_find("line_group_acc", shown + 1), 0) << "one warning, at the first such share";
}

// A line said to have no code yet gets its first share written without a
// look; a share there after all fails the write instead of passing for it,
// and the word holds only until the table changes.
TEST_P(LineCodes, ALineWithoutCodesIsWrittenAndAShareThereAfterAllFailsIt)
{
    PoNlLineWithoutCodes('O', kFrom);
    // The write reports success as -1 and failure as 0.
    EXPECT_EQ(PoNlWriteLineCode(kFrom, "4000-0100", 5, nullptr, nullptr, 2, 1, 'O', 0, "", "", ""), -1);
    EXPECT_EQ(shares('O', kFrom), (std::vector<Share>{{"4000-0100", 5, 0}}));

    add_share('O', kTo, 0, "5000-0001", 10);
    // The statement is false here, as a share was just added. Because the write relies on it and
    // does not look first, the clash shows up as a failed insert.
    PoNlLineWithoutCodes('O', kTo);
    // Cleared so that the negative code found afterwards can only come from the write under test.
    Seterrcode(NOERROR);
    EXPECT_EQ(PoNlWriteLineCode(kTo, "4000-0200", 6, nullptr, nullptr, 2, 1, 'O', 0, "", "", ""), 0);
    EXPECT_LT(*Geterrcode(), 0);
    // The share that was there keeps its code and its value of 10; a failed write does not change
    // it.
    EXPECT_EQ(shares('O', kTo), (std::vector<Share>{{"5000-0001", 10, 0}}));

    PoNlLineWithoutCodes('O', kBeyond);
    // Changing the table after the statement cancels it. The write therefore looks again, finds
    // this share and replaces code and value, 7 becoming 8, where the case before failed.
    add_share('O', kBeyond, 0, "6000-0001", 7);
    EXPECT_EQ(PoNlWriteLineCode(kBeyond, "4000-0300", 8, nullptr, nullptr, 2, 1, 'O', 0, "", "", ""), -1);
    EXPECT_EQ(shares('O', kBeyond), (std::vector<Share>{{"4000-0300", 8, 0}})) << "the share found is rewritten";
}

// Runs the tests of this fixture once per storage backend; without it they would be compiled but
// not run.
ORDFEED_ON_BOTH_BACKENDS(LineCodes);

}  // namespace
