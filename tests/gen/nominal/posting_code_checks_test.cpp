// Posting codes checked for their kind and VAT code, short codes for the
// kind of every target, VAT codes for their ledger, and the security
// matrix read closed when it cannot be read; on both backends.
#include <cstring>
#include <initializer_list>
#include <string>

#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "filea.h"
#include "fieldtext.h"
#include "filex.h"
#include "nlgeneral.h"
#include "nominal_company.h"
#include "postcodes.h"
#include "syskeys_fake.h"

namespace {

using nominal_test::NominalCompany;
using testco::seed_rows;
using testco::set_key;

// The company has posting codes of one segment and three masters, whose kinds are R, P and blank.
// The helpers add the revenue row of a code and the numbered lines of a short code, so each test
// sets up only the targets it needs.
class PostingCodeChecks : public NominalCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA1233", "DA0370"});   // revenue kinds of the master, ledgers of VAT codes
        // The layouts are forgotten once the projects are installed, so that both tables are
        // described again with the project fields in them.
        for (int t : {TABLE_NLMAST, TABLE_CEVAT}) {
            FXForgetTable(t);
        }
        scr_script_push(nullptr);
        set_key("NLCODESTR", "4");
        revenue("4000", 'R', "S1");
        revenue("5000", 'P', "");
        // The blank kind is deliberate, since a code without a kind has to pass as P.
        revenue("6000", ' ', "Z");
        seed_rows("[cevat.m]\ncode,description\nS1,Standard\nZ,Zero\n"
                  "[cevatg.m]\nkey_text,ledger\nS1,P\nZ,S\n");
    }
    void TearDown() override
    {
        for (int t : {TABLE_NLMAST, TABLE_CEVAT}) {
            FXForgetTable(t);
        }
        NominalCompany::TearDown();
    }
    // Writes the master and its revenue row together, because the kind and the VAT code are kept
    // apart from the master's own fields.
    static void revenue(const char *code, char kind, const char *vat)
    {
        nominal_test::put_master(code);
        seed_rows(std::string("[nlmastr.m]\nkey_text,revenue_acc,vat_code\n") + code + "," +
                  testco::seed_value(std::string(1, kind)) + "," + testco::seed_value(vat) + "\n");
    }
    // A short code's line with its targets.
    static void short_line(const char *code, int line, std::initializer_list<const char *> targets)
    {
        std::string columns = "short_code,seq_no", values = std::string(code) + "," +
                                                            testco::seed_value(fieldtext::printed("%4d", line));
        int slot = 0;
        for (const char *t : targets) {
            columns += ",account_" + std::to_string(slot++);
            values += std::string(",") + t;
        }
        seed_rows("[nlcode.m]\n" + columns + "\n" + values + "\n");
    }
};

TEST_P(PostingCodeChecks, AKindMatchesOnlyItsOwnCodes)
{
    // A match gives -1 and anything else 0. The blank kind of 6000 matches P, X matches nothing,
    // and a code without a master has a message of its own.
    struct Case {
        const char *code, *kind;
        int result;
        const char *message;
    } cases[] = {
        {"4000", "R", -1, ""},       {"4000", "P", 0, "invalid_posting_code"},
        {"4000", "X", 0, "invalid_posting_code"}, {"5000", "P", -1, ""},
        {"6000", "P", -1, ""},       {"5000", "R", 0, "invalid_posting_code"},
        {"9999", "P", 0, "post_code_missing"},
    };
    for (const Case &c : cases) {
        scr_log_clear();
        EXPECT_EQ(NlCheckPostingCodeKind(c.code, c.kind, 0, -1), c.result) << c.code << c.kind;
        // An empty message stands for silence: in a log just cleared, the search must find
        // nothing.
        EXPECT_EQ(scr_log_find(c.message, 0) >= 0, c.message[0] != '\0') << c.code << c.kind;
    }
    scr_log_clear();
    EXPECT_EQ(NlCheckPostingCodeKind("4000", "P", 0, 0), 0);
    EXPECT_EQ(scr_log_count(), 0) << "without the pop-up flag nothing is shown";
}

TEST_P(PostingCodeChecks, TheVatCodeOfAPostingCode)
{
    EXPECT_EQ(NlCheckPostingCodeVat("4000", "S1", 0, 0), -1);
    EXPECT_EQ(NlCheckPostingCodeVat("4000", "Z", 0, -1), 0);
    EXPECT_GE(scr_log_find("invalid_combination", 0), 0);
    char vat[4] = "xx";
    EXPECT_EQ(NlPostingCodeVat("4000", vat, 0, 0), -1);
    EXPECT_STREQ(vat, "S1");
    EXPECT_EQ(NlPostingCodeVat("9999", vat, 0, 0), 0);
    // For a code that is not on file the field is set to three blanks, so the S1 of the call
    // before does not survive.
    EXPECT_STREQ(vat, "   ");
}

TEST_P(PostingCodeChecks, EveryTargetOfEveryLineMustBeOfTheKind)
{
    short_line("MIXED", 1, {"5000"});
    short_line("MIXED", 2, {"6000", "5000"});
    // Only the second target of the last line is a revenue code, so the check has to go through
    // every line and every target to find it.
    short_line("MIXED", 3, {"5000", "4000"});
    char vat[4] = "   ";
    EXPECT_EQ(NlCheckShortCodeKind("MIXED", "P", vat, 0, -1), 0);
    EXPECT_GE(scr_log_find("reaches a revenue code", 0), 0);
    EXPECT_STREQ(vat, "S1") << "the first revenue target's VAT code";
    short_line("REV", 1, {"4000"});
    // A blank VAT code is an open question that the first revenue target answers, here with S1.
    // The next call passes Z and must get it back unchanged.
    std::strcpy(vat, "   ");
    EXPECT_EQ(NlCheckShortCodeKind("REV", "R", vat, 0, 0), -1);
    EXPECT_STREQ(vat, "S1");
    std::strcpy(vat, "Z  ");
    EXPECT_EQ(NlCheckShortCodeKind("REV", "R", vat, 0, 0), -1);
    EXPECT_STREQ(vat, "Z  ") << "a VAT code given stays";
    EXPECT_EQ(NlCheckShortCodeKind("MIXED", "R", vat, 0, 0), 0);
    short_line("GAP", 1, {"5000"});
    // Lines are expected to be numbered without a break. With 1 and 3 on file the check fails,
    // although both targets are of kind P.
    short_line("GAP", 3, {"5000"});
    EXPECT_EQ(NlCheckShortCodeKind("GAP", "P", vat, 0, 0), 0) << "line 2 is missing";
}

TEST_P(PostingCodeChecks, APostingCodeInUseIsCountedWithItsTextQuoted)
{
    short_line("USED", 1, {"5000"});
    // The code has a quote of its own and must be found under exactly that text.
    short_line("O'NEIL", 1, {"5000"});
    EXPECT_EQ(NlPostingCodeInUse("USED"), -1);
    EXPECT_EQ(NlPostingCodeInUse("UNUSED"), 0);
    EXPECT_EQ(NlPostingCodeInUse("O'NEIL"), -1);
    EXPECT_EQ(NlPostingCodeInUse("X' OR 'A'='A"), 0) << "the quote cannot widen the condition";
}

TEST_P(PostingCodeChecks, AVatCodeBelongsToItsLedger)
{
    // S1 is filed under ledger P, which is among "PL", and Z under S, which is not. An empty
    // ledger asks only whether the code exists, and a blank code passes only when the caller
    // allows it.
    struct Case {
        const char *code;
        int blank_allowed;
        const char *ledger;
        int result;
        const char *message;
    } cases[] = {
        {"S1", 0, "PL", -1, ""},  {"S1", 0, "", -1, ""},   {"Z", 0, "PL", 0, "may not be used in this ledger"},
        {"", 1, "PL", -1, ""},     {"", 0, "PL", 0, "must be given"}, {"QQ", 0, "", 0, "QQ is not on file"},
    };
    for (const Case &c : cases) {
        scr_log_clear();
        EXPECT_EQ(NlCheckVatCode(c.code, c.blank_allowed, c.ledger, 0, -1), c.result) << c.code << c.ledger;
        EXPECT_EQ(scr_log_find(c.message, 0) >= 0, c.message[0] != '\0') << c.code << c.ledger;
    }
}

TEST_P(PostingCodeChecks, ModuleKeysOfTheUsersGroupComeFirst)
{
    std::snprintf(Get_ugroup(), 8, "GRP1");
    set_key("POMODV", "YES");
    EXPECT_EQ(IsModuleKeyModv("po"), -1);
    // The group name is appended to the key, so POMODV and GRP1 make POMODVGRP1. Its NO outweighs
    // the YES of the general key.
    set_key("POMODVGRP1", "NO");
    EXPECT_EQ(IsModuleKeyModv("po"), 0) << "the group's key decides when it exists";
    // Neither form of this key exists yet, and a missing key counts as no.
    EXPECT_EQ(IsModuleKeyModb("po"), 0);
    set_key("POMODB", "YES");
    EXPECT_EQ(IsModuleKeyModb("PO"), -1);
}

TEST_P(PostingCodeChecks, ASecurityMatrixThatCannotBeReadGrantsNothing)
{
    std::snprintf(Get_ugroup(), 8, "GRP1");
    set_key("SECURITY", "YES");
    EXPECT_EQ(NlUserSecurityLevel("NONE"), 1) << "no row for the code: every right";
    // Open file slots are closed first, so that no open handle stands in the way of the drop and
    // the next read has to open the table again.
    FileCloseAllSlots();
    ASSERT_EQ(dbi_drop(testco::table_path(TABLE_CESEC).c_str(), 0, 0), 0);
    // A missing row grants everything, but a missing table must give 0. The two cases must not be
    // folded into one.
    EXPECT_EQ(NlUserSecurityLevel("NONE"), 0) << *Geterrcode();
}

ORDFEED_ON_BOTH_BACKENDS(PostingCodeChecks);

}  // namespace
