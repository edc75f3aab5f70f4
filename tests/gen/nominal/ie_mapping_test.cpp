// Codes mapped through the patterns of a mapping group, and the group's
// companies of the inter-company functions, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "gcrecs.h"
#include "iecompany.h"
#include "iegcmap.h"
#include "nlrecs.h"
#include "nominal_company.h"
#include "runstate.h"
#include "transini.h"

namespace {

using namespace nominal_test;

// code is the default for accounts of type P, code_b the one for type B. f4 and f23 stand in for a
// blank field_4 and a blank field_2 of the pattern row that fits. The group code is also the row's
// key.
void put_header(const char *group, const char *code, const char *code_b, const char *f4, const char *f23)
{
    GcmaphRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.map_code, sizeof h.map_code, "%s", group);
    std::snprintf(h.default_code, sizeof h.default_code, "%s", code);
    std::snprintf(h.fallback_account, sizeof h.fallback_account, "%s", code_b);
    std::snprintf(h.default_field_4, sizeof h.default_field_4, "%s", f4);
    std::snprintf(h.default_field_23, sizeof h.default_field_23, "%s", f23);
    testco::put_row(path(TABLE_GCMAPH), &h, sizeof h, h.map_code);
}

// The key is the four characters of the group followed by the pattern padded with blanks to 16.
// Rows therefore stand together by group and, within a group, in character order of the pattern,
// which decides between equally good patterns.
void put_pattern(const char *group, const char *source, const char *target, const char *f2 = "",
                 const char *f4 = "")
{
    GcmapdRec r;
    std::memset(&r, 0, sizeof r);
    // Copies four characters without a terminator, so group must be at least four long.
    std::memcpy(r.map_group, group, 4);
    std::snprintf(r.source_pattern, sizeof r.source_pattern, "%-16.16s", source);
    std::snprintf(r.target_pattern, sizeof r.target_pattern, "%s", target);
    std::snprintf(r.field_2, sizeof r.field_2, "%s", f2);
    std::snprintf(r.field_4, sizeof r.field_4, "%s", f4);
    char key[32];
    std::snprintf(key, sizeof key, "%.4s%-16.16s", group, source);
    testco::put_row(path(TABLE_GCMAPD), &r, sizeof r, key);
}

// Holds one group with overlapping patterns and the two tables opened for enquiry. The tests add
// further groups under other names, so these rows stay as they are.
class GroupMapping : public NominalCompany {
protected:
    // -1 means not open. SetUp may return early, and TearDown then closes just what was opened.
    int header_ = -1, detail_ = -1;

    void SetUp() override
    {
        NominalCompany::SetUp();
        // A skip or failure in the base class returns from its SetUp but not from this one, so it
        // has to be asked for before any row is written.
        if (IsSkipped() || HasFatalFailure()) return;
        put_header("GRP1", "9999", "8888", "F4DEF", "DD");
        put_pattern("GRP1", "1?\?-!!", "1?\?-99", "AA");
        put_pattern("GRP1", "12!-45", "777-77", "", "F4ROW");
        // Fits "123-45" with one wildcard just as the row above does, but '!' sorts before '?', so
        // the row above must win.
        put_pattern("GRP1", "12?-45", "666-??");
        put_pattern("GRP1", "5", "555");
        // This pattern of another group would fit "200-00". A mapping that read on past GRP1 would
        // answer 000-00 instead of the default.
        put_pattern("GRP2", "!!!-!!", "000-00");
        header_ = dbi_open(path(TABLE_GCMAPH).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        detail_ = dbi_open(path(TABLE_GCMAPD).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(header_, 0);
        ASSERT_GE(detail_, 0);
    }
    void TearDown() override
    {
        // The handles are closed before the base class takes down what they were opened on.
        if (header_ >= 0) dbi_close(header_, 0);
        if (detail_ >= 0) dbi_close(detail_, 0);
        NominalCompany::TearDown();
    }
    // Builds an account record of blanks with the code and type in place, and passes it as raw
    // bytes, as IeMapGroupCode expects. Every call also checks that the returned text equals the
    // code in the result. The answer is trimmed so that tests can compare plain text.
    std::string map(const char *code, char type = 'P', IeGroupMapResult *out = nullptr, const char *group = "GRP1")
    {
        NlmastRec account;
        std::memset(&account, ' ', sizeof account);
        // Copied without its terminator, so the rest of post_code stays blank.
        std::memcpy(account.post_code, code, std::strlen(code));
        account.flag_1[0] = type;
        IeGroupMapResult r;
        std::string mapped = IeMapGroupCode(header_, detail_, group, reinterpret_cast<const char *>(&account), &r);
        EXPECT_EQ(mapped, std::string(r.code));
        if (out) *out = r;
        return fieldtext::trimmed(mapped.c_str());
    }
};

TEST_P(GroupMapping, FewestWildcardsWin)
{
    // GCMAPLIST is tried both ways, and the answers must not differ. The run state is reset after
    // each change so that nothing kept from the previous pass is used.
    for (const char *list : {"NO", "YES"}) {
        testco::set_key("GCMAPLIST", list);
        ResetRunState();
        IeGroupMapResult r;
        EXPECT_EQ(map("123-45", 'P', &r), "777-77") << list << ": one wildcard beats four";
        EXPECT_STREQ(r.field_4, "F4ROW");
        EXPECT_STREQ(r.field_2, "DD") << "a blank field takes the group's default";
        EXPECT_EQ(map("124-46", 'P', &r), "124-99") << list;
        EXPECT_STREQ(r.field_2, "AA");
        EXPECT_STREQ(r.field_4, "F4DEF");
        EXPECT_EQ(map("5", 'P'), "555") << list;
        EXPECT_EQ(map("200-00", 'P'), "9999") << list << ": no row fits, the default code";
        EXPECT_EQ(map("200-00", 'b'), "8888") << list << ": the default of type B";
        EXPECT_EQ(map("200-00", 'B'), "8888") << list;
        EXPECT_EQ(map("200-00", 'P', nullptr, "GRP9"), "") << list << ": a group without a header";
    }
}

// Characters matched by '?' are put into the '?' places of the target from left to right. In
// "123-45" against ?2?-45 they are 1 and 3, so X?Y? becomes X1Y3; the 2 is literal in the pattern
// and is not carried over.
TEST_P(GroupMapping, CapturedCharactersFillTheTargetInOrder)
{
    // These rows are written while the fixture's handles are already open, so the mapping has to
    // see rows added after the opening.
    put_pattern("GRP3", "1?\?-!!", "1?\?-99");
    put_header("GRP3", "", "", "", "");
    EXPECT_EQ(map("123-45", 'P', nullptr, "GRP3"), "123-99");
    put_pattern("GRP4", "?2?-45", "X?Y?");
    put_header("GRP4", "", "", "", "");
    EXPECT_EQ(map("123-45", 'P', nullptr, "GRP4"), "X1Y3");
}

TEST_P(GroupMapping, EqualWildcardsTheFirstInKeyOrderWins)
{
    put_header("GRP5", "", "", "", "");
    put_pattern("GRP5", "1?0", "B?");
    put_pattern("GRP5", "1!0", "A");
    put_pattern("GRP5", "??0", "C??");
    EXPECT_EQ(map("120", 'P', nullptr, "GRP5"), "A") << "'1!0' sorts before '1?0'";
    EXPECT_EQ(map("920", 'P', nullptr, "GRP5"), "C92");
}

ORDFEED_ON_BOTH_BACKENDS(GroupMapping);

// Three real companies, two of them with a pseudo company, and the pseudo companies' own rows. The
// flag is given in both cases, 'N' and 'n', 'Y' and 'y', because either must count.
class IeCompanies : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_ie_company("AAA", 'N', "PAA", "north");
        put_ie_company("BBB", 'n', "", "company");
        put_ie_company("CCC", 'N', "PCC", "company");
        put_ie_company("PAA", 'y', "", "");
        put_ie_company("PCC", 'Y', "", "");
    }
};

TEST_P(IeCompanies, RegisterAnswers)
{
    // Filled beforehand, so that the comparison below shows the buffer was really written.
    char pseudo[4] = "x";
    // Found is -1 here and in IeCheckCompany, but 1 in IeIsPseudoCompany and IeCompanyExists.
    // Callers should test against 0 and not against one of the two.
    EXPECT_EQ(IePseudoCompany("AAA", pseudo, 3), -1);
    EXPECT_STREQ(pseudo, "PAA");
    EXPECT_EQ(IePseudoCompany("ZZZ", pseudo, 3), 0);
    EXPECT_EQ(IeIsPseudoCompany(3, "PAA"), 1);
    EXPECT_EQ(IeIsPseudoCompany(3, "AAA"), 0);
    EXPECT_EQ(IeIsPseudoCompany(3, "ZZZ"), 0);
    EXPECT_EQ(IeCompanyExists(3, "BBB"), 1);
    EXPECT_EQ(IeCompanyExists(3, "ZZZ"), 0);
    EXPECT_EQ(IeCheckCompany("AAA"), -1);
    // A pseudo company is refused like an unknown one, with 0; the two cases differ in the message
    // logged.
    EXPECT_EQ(IeCheckCompany("PAA"), 0);
    EXPECT_GE(scr_log_find("PAA is a pseudo company", 0), 0);
    EXPECT_EQ(IeCheckCompany("ZZZ"), 0);
    EXPECT_GE(scr_log_find("ZZZ is not in the inter-company company register", 0), 0);
}

TEST_P(IeCompanies, CompaniesOfTheCurrentDirectory)
{
    char company[4] = "";
    // Both BBB and CCC belong to the directory "company"; the first by code is taken.
    EXPECT_EQ(IeDefaultSourceCompany(company), 1) << "the working directory's name is \"company\"";
    EXPECT_STREQ(company, "BBB");
    IecodetRec other;
    // A company's own row does not block its directory, so AAA may keep "north". BBB may not, and
    // the record then names the company that holds it.
    EXPECT_EQ(IeDirFreeForCompany(3, "north", "AAA", &other), 1);
    EXPECT_EQ(IeDirFreeForCompany(3, "south", "AAA", &other), 1);
    EXPECT_EQ(IeDirFreeForCompany(3, "north", "BBB", &other), 0);
    EXPECT_STREQ(other.company_code, "AAA");
    LinkedList list;
    IeCompanyListCreate(&list);
    IeCompanyListFill(&list, "ALL");
    // AAA and BBB are already in the list from "ALL", and adding them again must not double them.
    // The pseudo companies do not get in.
    IeCompanyListFill(&list, "AAA");
    IeCompanyListFill(&list, "BBB");
    std::vector<std::string> codes;
    char key[8], entry[4];
    for (int mode = 'F'; ListRead(&list, mode, 0, key, entry) != 0; mode = 'N') codes.push_back(entry);
    IeCompanyListDestroy(&list);
    EXPECT_EQ(codes, (std::vector<std::string>{"AAA", "BBB", "CCC"}));
}

// The key joins source, target and short name, so one pair can have a row for each short name.
void put_pair_settings(const char *source, const char *target, const char *short_name, char auto_post, char bulk)
{
    IectctsnRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.source_co, source, 3);
    std::memcpy(r.target_co, target, 3);
    std::snprintf(r.short_name, sizeof r.short_name, "%s", short_name);
    r.auto_post[0] = auto_post;
    r.bulk[0] = bulk;
    char key[16];
    std::snprintf(key, sizeof key, "%.3s%.3s%s", source, target, short_name);
    testco::put_row(path(TABLE_IECTCTSN), &r, sizeof r, key);
}

// AAA to CCC has its own row for XYZ but none for ABC, so ABC is found one step later, under PAA
// and PCC. The 'q' row proves that the pseudo companies' row does not override the pair's own. BBB
// has no pseudo company, which leaves ABC with the file's values.
TEST_P(IeCompanies, PairSettingsOverTheFileByCompaniesThenPseudoCompanies)
{
    testco::set_key("CEFILESDD", (root_.path() + "/").c_str());
    std::ofstream(root_.file("trans.ini")) << "[ABC]\nDESCRIPTION=\"Recharge\"\n[XYZ]\nDESCRIPTION=\"Other\"\n";
    put_pair_settings("PAA", "PCC", "ABC", 'y', 'b');
    put_pair_settings("AAA", "CCC", "XYZ", 'z', 'z');
    put_pair_settings("PAA", "PCC", "XYZ", 'q', 'q');
    IeTransSettings s;
    IeTransactionSettings(&s, "ABC", "AAA", "CCC");
    EXPECT_STREQ(s.description, "Recharge");
    EXPECT_STREQ(s.auto_post, "y") << "the pseudo companies' row";
    EXPECT_STREQ(s.bulk, "b");
    IeTransactionSettings(&s, "XYZ", "AAA", "CCC");
    EXPECT_STREQ(s.auto_post, "z") << "the pair's own row comes first";
    // The same structure is used for all three calls, so the empty auto_post also shows that the
    // 'z' of the previous call was cleared.
    IeTransactionSettings(&s, "ABC", "BBB", "CCC");
    EXPECT_STREQ(s.auto_post, "") << "no row for the pair: the file's settings alone";
    EXPECT_STREQ(s.description, "Recharge");
}

ORDFEED_ON_BOTH_BACKENDS(IeCompanies);

}  // namespace
