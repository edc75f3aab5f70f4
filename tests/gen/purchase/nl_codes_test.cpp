// Nominal code validation, automatic account creation checks, security
// levels, projects of short codes and the code shares of purchase lines.
#include <string>

#include "cerecs.h"
#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "general.h"
#include "korel.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "numbered.h"
#include "po_fixture.h"
#include "ponl.h"
#include "porecs.h"
#include "syskeys.h"
#include "syskeys_fake.h"

namespace {

using pofix::drop_key;
using pofix::put_row;
using pofix::set_key;

// Checks how nominal codes are validated and reshaped, when an account may be created on the fly,
// and what security, group and project lookups answer. The helpers each put one row into a table
// by its key; the fixture empties those tables and resets the keys, so a test first states its
// rows and keys, then opens a validation context, sets flags on it and validates codes. The last
// two tests work on plain strings and need no company. The constants are the table numbers handed
// to pofix::table_path.
constexpr int kNlmast = 244;
constexpr int kNlacc = 245;
constexpr int kNlcost = 246;
constexpr int kNlcode = 241;
constexpr int kNlcodepr = 1292;
constexpr int kCesec = 80;
constexpr int kPonlcode = 27;

void add_master(const char *code, char post_type = ' ', char suspended = ' ')
{
    NlmastRec m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.post_code, sizeof m.post_code, "%s", code);
    std::snprintf(m.description, sizeof m.description, "master %s", code);
    m.post_type[0] = post_type;
    m.suspended[0] = suspended;
    put_row(pofix::table_path(kNlmast), &m, sizeof m, code);
}

void add_cost_centre(const char *cc, char auto_flag, char suspended = ' ')
{
    NlcostRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.cost_centre, sizeof r.cost_centre, "%s", cc);
    std::snprintf(r.name, sizeof r.name, "CC%s", cc);
    std::snprintf(r.currency, sizeof r.currency, "EUR");
    r.auto_create[0] = auto_flag;
    r.suspended[0] = suspended;
    put_row(pofix::table_path(kNlcost), &r, sizeof r, cc);
}

void add_account(const char *ac, char auto_flag, char suspended = ' ')
{
    NlaccRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.account, sizeof r.account, "%s", ac);
    std::snprintf(r.name, sizeof r.name, "AC%s", ac);
    r.auto_create[0] = auto_flag;
    r.suspended[0] = suspended;
    put_row(pofix::table_path(kNlacc), &r, sizeof r, ac);
}

// Each call makes one numbered row of a short code, so a code with several rows takes several
// calls with rising seq. The entries fill the account and percent pairs in the order given.
void add_short_code(const char *code, int seq, const char *description,
                    std::initializer_list<std::pair<const char *, double>> entries)
{
    NlcodeRec r;
    std::memset(&r, 0, sizeof r);
    char key[32];
    // The key is the code padded or cut to ten characters followed by the number right-aligned in
    // four: "RENT" and 1 give "RENT", six blanks, three blanks and "1", 14 characters in all.
    std::snprintf(key, sizeof key, "%-10.10s%4d", code, seq);
    std::memcpy(r.short_code, key, 10);
    std::snprintf(r.seq_no, sizeof r.seq_no, "%4d", seq);
    std::snprintf(r.description, sizeof r.description, "%s", description);
    int i = 0;
    for (auto &e : entries) {
        std::snprintf(numbered::text(r, &NlcodeRec::account_0, i), sizeof r.account_0, "%s", e.first);
        numbered::set_number(r, &NlcodeRec::percent_0, i, e.second);
        ++i;
    }
    put_row(pofix::table_path(kNlcode), &r, sizeof r, key);
}

// Slots count from 0; a negative slot stores the row with every project left as zero bytes, which
// stands for a row without projects.
void add_code_projects(const char *code, int seq, int slot, const char *project)
{
    NlcodeprRec r;
    std::memset(&r, 0, sizeof r);
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s%4d", code, seq);
    std::memcpy(r.short_code, key, 10);
    std::snprintf(r.seq_no, sizeof r.seq_no, "%4d", seq);
    if (slot >= 0) {
        // The project fields are treated as one run of 21-byte texts starting at project_0, so
        // slot 9 lies 189 bytes further on. A change of that field's width in the record must be
        // matched here and in the snprintf below.
        char *p = reinterpret_cast<char *>(&r) + offsetof(NlcodeprRec, project_0) + 21 * slot;
        std::snprintf(p, 21, "%s", project);
    }
    put_row(pofix::table_path(kNlcodepr), &r, sizeof r, key);
}

class NlTest : public pofix::Company {
protected:
    void SetUp() override
    {
        for (int t : {kNlmast, kNlacc, kNlcost, kNlcode, kNlcodepr, kCesec, kPonlcode})
            pofix::clear_table(pofix::table_path(t));
        set_key("NLCODESTR", "4-4");
        drop_key("NLCCSTR");
        drop_key("NLACSTR");
        drop_key("NLAUTO");
        drop_key("SECURITY");
        // The group check is set without a context, so it outlasts any one context; a test that
        // raised it to 1 or 2 would otherwise affect the next.
        NlValSetGroupCheck(0);
    }
    // Tests set the structure keys before this call and the flags in ctx after it. The directory
    // handle is needed just for the opening and is closed at once, while ctx stays in use until
    // NlValClose. A failed ASSERT leaves this helper but not the calling test.
    void open_ctx(NlValCtx *ctx)
    {
        int h = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(h, 0);
        ASSERT_EQ(NlValOpen(h, ctx, 0), 0);
        dbi_close(h, 0);
    }
};

// Validation edits the caller's buffer: under "4-4" the text 12345678 becomes 1234-5678, and that
// hyphenated form is the key of the row found. The buffer therefore needs room for the added
// hyphens.
TEST_F(NlTest, CodeIsHyphenatedByTheStructureBeforeItIsRead)
{
    add_master("1234-5678");
    NlValCtx ctx;
    open_ctx(&ctx);
    ctx.no_create = 1;
    char code[40] = "12345678";
    NlmastRec row;
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), 0);
    EXPECT_STREQ(code, "1234-5678");
    EXPECT_STREQ(row.description, "master 1234-5678");
    NlValClose(&ctx);
}

TEST_F(NlTest, StructureRefusals)
{
    set_key("NLCODESTR", "4-4-2");
    NlValCtx ctx;
    open_ctx(&ctx);
    // With "4-4-2" the cases are 17 digits where the structure holds ten, a character that is
    // neither digit nor hyphen, a first segment standing alone, and a second segment with two of
    // its four digits.
    const char *bad[] = {"12345678901234567", "1234*5678", "1234", "1234-56"};
    for (const char *c : bad) {
        char code[40];
        std::snprintf(code, sizeof code, "%s", c);
        NlmastRec row;
        EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_STRUCTURE) << c;
        EXPECT_STREQ(code, c) << "a refused code is left as it was";
    }
    NlValClose(&ctx);
}

TEST_F(NlTest, MissingCodeWithNoCreateGivesReasonTwoAndItsMessage)
{
    NlValCtx ctx;
    open_ctx(&ctx);
    // Creation is ruled out, so a well-formed code without a master row has to be refused, and the
    // message must name the code.
    ctx.no_create = 1;
    char code[40] = "9999-0000";
    NlmastRec row;
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_MISSING);
    EXPECT_NE(std::string(ctx.message).find("9999-0000"), std::string::npos);
    NlValClose(&ctx);
}

TEST_F(NlTest, ShortCodePassesWithoutStructureCheck)
{
    add_short_code("RENT", 1, "Office rent", {{"1000-2000", 100}});
    NlValCtx ctx;
    open_ctx(&ctx);
    // This flag is what lets RENT through: it has no second segment, so it does not fit the "4-4"
    // set by the fixture. The result row carries the short code's description but an empty
    // post_code, by which a caller can tell it from a real account.
    ctx.short_codes = 1;
    char code[40] = "RENT";
    NlmastRec row;
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), 0);
    EXPECT_STREQ(code, "RENT");
    EXPECT_STREQ(row.description, "Office rent");
    EXPECT_STREQ(row.post_code, "");

    // The whole description of the short code comes over, not a prefix.
    add_short_code("LONG", 1, "Rent of the warehouse B", {{"1000-2000", 100}});
    std::strcpy(code, "LONG");
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), 0);
    EXPECT_STREQ(row.description, "Rent of the warehouse B");
    NlValClose(&ctx);
}

TEST_F(NlTest, CostCentresAndAccountsInUse)
{
    // The keys come before the context is opened, because the widths checked below are already in
    // it when open_ctx returns.
    set_key("NLCCSTR", "4");
    set_key("NLACSTR", "4");
    set_key("NLAUTO", "YES");
    add_cost_centre("1234", 'Y');
    add_account("5678", 'Y');
    NlValCtx ctx;
    open_ctx(&ctx);
    EXPECT_EQ(ctx.cc_width, 4);
    EXPECT_EQ(ctx.ac_width, 4);

    char code[40] = "1234-5678";
    NlmastRec row;
    // No master row exists yet. The code passes because NLAUTO is YES and both halves carry the
    // flag 'Y', and the description is the two names joined: CC1234 and AC5678.
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), 0) << ctx.message;
    NlmastRec *m = &row;
    EXPECT_STREQ(m->post_code, "1234-5678");
    EXPECT_STREQ(m->description, "CC1234AC5678");

    ctx.no_create = 1;
    // The same code is now refused as not on file, which also shows that the successful validation
    // above filled the row in memory without storing an account.
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_MISSING);

    add_master("1234-5678");
    add_cost_centre("1234", 'Y', 'Y');
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_CC_SUSPENDED)
        << "a suspended cost centre refuses a code on file";
    NlValClose(&ctx);
}

TEST_F(NlTest, DirectPostingSuspensionAndGroupChecks)
{
    // Three accounts cover the three refusals: post type 'N' for no direct posting, a suspended
    // one, and post type 'G' for a group account.
    add_master("1111-0001", 'N');
    add_master("1111-0002", ' ', 'Y');
    add_master("1111-0003", 'G');
    NlValCtx ctx;
    open_ctx(&ctx);
    ctx.no_create = 1;
    NlmastRec row;
    char code[40] = "1111-0001";
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), 0);
    // Post type 'N' passed a moment ago; it is refused just when this flag asks for the direct
    // posting check.
    ctx.direct_post_check = 1;
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_NOT_DIRECT);
    std::strcpy(code, "1111-0002");
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_SUSPENDED);

    std::strcpy(code, "1111-0003");
    NlValSetGroupCheck(2);
    // Setting 2 lets the group account pass with a warning, setting 1 refuses it. The message is
    // emptied first so that the text compared below can come from this call alone.
    ctx.message[0] = '\0';
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), 0);
    EXPECT_STREQ(ctx.message, fmsg("post_code_group_warn", "1111-0003", 0));
    NlValSetGroupCheck(1);
    EXPECT_EQ(NlValidateCode(code, &row, &ctx, nullptr), NLVAL_GROUP);
    NlValClose(&ctx);
}

TEST_F(NlTest, GroupAccountOfAShortCode)
{
    add_master("2000-0001");
    add_master("2000-0009", 'G');
    add_short_code("SPLIT", 1, "split", {{"2000-0001", 50}});
    // The group account sits in the second row of SPLIT, so the answer 2 depends on reading past
    // the first row. The answers are 1 for a group account itself, 0 for an ordinary one and 2 for
    // a short code that leads to one.
    add_short_code("SPLIT", 2, "split", {{"2000-0009", 50}});
    EXPECT_EQ(NlIsGroupAccount("2000-0009"), 1);
    EXPECT_EQ(NlIsGroupAccount("2000-0001"), 0);
    EXPECT_EQ(NlIsGroupAccount("SPLIT"), 2);
    EXPECT_EQ(NlShortCodeExists("SPLIT"), -1);
    EXPECT_EQ(NlShortCodeExists("NONE"), 0);
}

TEST_F(NlTest, AccessErrorPopUpNamesUserGroupAndCode)
{
    NlValCtx ctx;
    open_ctx(&ctx);
    ctx.popups = 1;
    std::snprintf(Get_ugroup(), 8, "GRP9");
    // The log is emptied so that the line found below was put there by this pop-up.
    scr_log_clear();
    NlValNotify("1111-0001", &ctx, NLVAL_ACCESS_ERROR);
    const std::string expected = std::string("User ") + ch_getuser() + " of group GRP9 has no access to 1111-0001";
    EXPECT_STREQ(ctx.message, expected.c_str());
    EXPECT_GE(scr_log_find(expected.c_str(), 0), 0) << "the pop-up shows what the message holds";
    NlValClose(&ctx);
}

// One combination of key, cost centre width and row flags with the answer it must give: 0 when the
// account may be created, -1 when NLAUTO is not YES or no cost centre width is in use, -2 when a
// row is absent, -3 when a row is there but its flag does not allow creation.
struct AutoCase {
    const char *nlauto;
    int cc_width;
    char cc_flag;     // 0: no cost centre row
    char ac_flag;     // 0: no account row
    int expect;
};

TEST_F(NlTest, AutomaticCreationOfAnAccount)
{
    // The lower-case 'y' in the fifth case counts as a yes. The first two cases have both rows
    // present and willing, so their -1 comes from the key and the width.
    const AutoCase cases[] = {
        {"NO", 4, 'Y', 'Y', -1}, {"YES", 0, 'Y', 'Y', -1}, {"YES", 4, 0, 'Y', -2},
        {"YES", 4, 'Y', 0, -2},  {"YES", 4, 'y', 'Y', 0},  {"YES", 4, 'Y', 'N', -3},
        {"YES", 4, 'N', 'Y', -3},
    };
    for (const AutoCase &c : cases) {
        // Both tables are emptied on each round; a row left by an earlier case would hide the -2
        // that an absent row must give.
        pofix::clear_table(pofix::table_path(kNlcost));
        pofix::clear_table(pofix::table_path(kNlacc));
        set_key("NLAUTO", c.nlauto);
        if (c.cc_flag) add_cost_centre("1234", c.cc_flag);
        if (c.ac_flag) add_account("5678", c.ac_flag);
        FileCloseAllSlots();
        NlcostRec cost;
        NlaccRec account;
        EXPECT_EQ(NlCanAutoCreateAccount("1234-5678", c.cc_width, 4, &cost, &account), c.expect)
            << c.nlauto << " cc " << (c.cc_flag ? c.cc_flag : '-') << " ac "
            << (c.ac_flag ? c.ac_flag : '-');
    }
}

TEST_F(NlTest, AccountCurrencyCreatesTheMissingAccount)
{
    set_key("NLAUTO", "YES");
    add_cost_centre("1234", 'Y');
    add_account("5678", 'Y');
    std::string dir = pofix::table_path(kNlmast);
    // Cuts the file name off the end of the table's path, leaving the directory with its closing
    // separator. This holds as long as the path ends in "nlmast.m".
    dir.erase(dir.size() - std::strlen("nlmast.m"));
    // The two fours match the "4-4" of NLCODESTR; zeros fill the unused segments.
    const int segments[5] = {4, 4, 0, 0, 0};
    char currency[4] = "";
    // Account 1234-5678 starts without a master row. The call creates it from cost centre 1234 and
    // account 5678, and the currency EUR is the one stored with the cost centre. Below, 1234-9999
    // fails because there is no account 9999.
    EXPECT_EQ(NlAccountCurrency("1234-5678", 4, 4, segments, dir.c_str(), currency), 0);
    EXPECT_STREQ(currency, "EUR");
    EXPECT_TRUE(pofix::row_exists(pofix::table_path(kNlmast), "1234-5678"));
    EXPECT_EQ(NlAccountCurrency("1234-9999", 4, 4, segments, dir.c_str(), currency), -1);
}

// Under the vote ledger an account created for a posting that did not map
// is created suspended; one whose posting mapped is created open.
TEST_F(NlTest, AccountCurrencyUnderTheVoteLedgerSuspendsAnUnmappedAccount)
{
    fakekeys::Projects projects;
    projects.install({"DA0304"});
    ResetPredicateCells();
    set_key("NLAUTO", "YES");
    set_key("NLSUSPACT", "WARN");
    add_cost_centre("1234", 'Y');
    add_account("5678", 'Y');
    add_account("6789", 'Y');
    std::string dir = pofix::table_path(kNlmast);
    dir.erase(dir.size() - std::strlen("nlmast.m"));
    const int segments[5] = {4, 4, 0, 0, 0};
    const struct {
        const char *code;
        bool unmapped;
        char suspended;
    } cases[] = {{"1234-5678", true, 'Y'}, {"1234-6789", false, ' '}};
    for (auto &c : cases) {
        char id[16] = "";
        // The first case leaves a record that its posting did not map. Without this reset the
        // second account would be created under that record and come out suspended too.
        ResetRunState();
        if (c.unmapped) {
            // With NLSUSPACT at WARN the call answers 2 and writes "no_map_susp" into id. The
            // mapped case skips the call, so its id stays empty.
            EXPECT_EQ(NlSuspenseAccount(c.code, id), 2);
        }
        EXPECT_STREQ(id, c.unmapped ? "no_map_susp" : "");
        char currency[4] = "";
        ASSERT_EQ(NlAccountCurrency(c.code, 4, 4, segments, dir.c_str(), currency), 0) << c.code;
        int h = dbi_open(pofix::table_path(kNlmast).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(h, 0);
        char key[DBI_KEY_SIZE] = {};
        std::snprintf(key, sizeof key, "%s", c.code);
        NlmastRec master;
        std::memset(&master, 0, sizeof master);
        EXPECT_GE(dbi_read(h, DBI_READ_D, key, 1, 0, &master, sizeof master), 0) << c.code;
        dbi_close(h, 0);
        // An empty flag counts as a blank here, so either form means not suspended.
        EXPECT_EQ(master.suspended[0] ? master.suspended[0] : ' ', c.suspended) << c.code;
    }
    ResetPredicateCells();
}

TEST_F(NlTest, SecurityLevels)
{
    std::snprintf(Get_ugroup(), 8, "GRP1");
    // Lower-case letters decide: n and n give 0, y and n give 2, n and y give 3. Other pairs give
    // full access, 1, and that includes upper-case 'N' and an unknown letter such as 'x', even
    // where posting is 'n'.
    const struct { const char *code; char enquiry; char posting; int level; } cases[] = {
        {"S1", 'n', 'n', 0}, {"S2", 'y', 'y', 1}, {"S3", 'y', 'n', 2},
        {"S4", 'n', 'y', 3}, {"S5", 'Y', 'N', 1}, {"S6", 'x', 'n', 1},
    };
    for (auto c : cases) {
        CesecRec r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.user_group, "GRP1", 4);
        std::snprintf(r.sec_code, sizeof r.sec_code, "%s", c.code);
        r.enquiry[0] = c.enquiry;
        r.posting[0] = c.posting;
        char key[16];
        // The security code is padded to four characters behind the group, so S1 is stored under
        // "GRP1S1" and two blanks.
        std::snprintf(key, sizeof key, "GRP1%-4s", c.code);
        put_row(pofix::table_path(kCesec), &r, sizeof r, key);
    }
    set_key("SECURITY", "NO");
    // With security off even S1, which denies both, answers 1. A code without a row also answers 1
    // when security is on, as the last check shows.
    for (auto c : cases) EXPECT_EQ(NlUserSecurityLevel(c.code), 1) << "security off";
    set_key("SECURITY", "YES");
    for (auto c : cases) EXPECT_EQ(NlUserSecurityLevel(c.code), c.level) << c.code;
    EXPECT_EQ(NlUserSecurityLevel("NONE"), 1) << "no row";
}

TEST_F(NlTest, ProjectsOfAShortCode)
{
    add_code_projects("PRJ", 1, -1, "");
    add_code_projects("PRJ", 2, -1, "");
    // The one project of PRJ sits in the tenth slot of its third row, so the search has to cover
    // all the rows and the slots up to there. In PLAIN a slot holding just blanks does not count
    // as a project.
    add_code_projects("PRJ", 3, 9, "P100");
    add_code_projects("PLAIN", 1, -1, "");
    add_code_projects("PLAIN", 2, 0, "   ");
    EXPECT_EQ(NlCodeHasProjects("PRJ"), -1);
    EXPECT_EQ(NlCodeHasProjects("PLAIN"), 0);
    EXPECT_EQ(NlCodeHasProjects("NOROWS"), 0);
}

TEST(CodeStructure, ParseWidthAndFormat)
{
    int seg[5];
    // The result is the number of segments, with the unused places of the five set to 0. The width
    // is 4 + 4 + 2 digits plus two hyphens, 12; with no segments it is 0.
    EXPECT_EQ(ParseCodeStructure("4-4-2", seg), 3);
    EXPECT_EQ(seg[0], 4);
    EXPECT_EQ(seg[2], 2);
    EXPECT_EQ(seg[3], 0);
    EXPECT_EQ(CodeStructureWidth(seg, 4), 12);
    int none[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(CodeStructureWidth(none, 4), 0);
    // The hyphens given are dropped and the digits 41200001 are grouped afresh. Eight digits fill
    // the first two segments and leave the third empty, hence the result 2; all ten digits give 0.
    char code[40] = "41-2-0000-1";
    EXPECT_EQ(FormatCodeByStructure(code, seg), 2);   // stops at the inner boundary
    EXPECT_STREQ(code, "4120-0001");
    char full[40] = "4120000199";
    EXPECT_EQ(FormatCodeByStructure(full, seg), 0);
    EXPECT_STREQ(full, "4120-0001-99");
}

// Segments count from 1, and 0 acts like the first. Blanks in the text are skipped, so " A B"
// fills two places; a text that is too short leaves question marks, and one that is too long never
// spills into the next segment: "ZW" puts just Z into "?1-?2".
TEST(CodeStructure, FillPlaceholders)
{
    const struct { int segment; const char *code; const char *text; const char *result; } cases[] = {
        {1, "41?\?-200", "AB", "41AB-200"},     {1, "41?\?-200", " A B", "41AB-200"},
        {1, "41?\?-200", "A", "41A?-200"},      {3, "4000-100-???", "XY", "4000-100-XY?"},
        {0, "?1-?2", "ZW", "Z1-?2"},            {2, "?1-?2", "Q", "?1-Q2"},
    };
    for (auto c : cases) {
        char code[40];
        std::snprintf(code, sizeof code, "%s", c.code);
        FillCodePlaceholders(c.segment, code, c.text);
        EXPECT_STREQ(code, c.result) << c.segment << " " << c.code << " " << c.text;
    }
    char code[] = "4?";
    FillCodePlaceholders(1, code, nullptr);
    EXPECT_STREQ(code, "4?");
}

}  // namespace
