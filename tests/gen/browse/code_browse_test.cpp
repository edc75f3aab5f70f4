// The small windows on both backends, headless with scripted keys: a
// supplier's factors with the current one marked and the typed jump, general
// addresses with their joined lines, services, standard comments, short
// codes shown once (those with projects hidden on request), jobs in the
// order kept for the run, and expense or revenue codes of one kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browse_company.h"
#include "cerecs.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "gbrowse.h"
#include "jcrecs.h"
#include "nlrecs.h"
#include "oprecs.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

using browse_test::shown_rows;


// Keeps the text before the first space of each row and joins the pieces with commas, so rows for
// E1 and E2 come out as "E1,E2". A row with no space is kept whole, because find then gives npos
// and substr takes everything. No rows give an empty string.
std::string first_words(const std::vector<std::string> &rows)
{
    std::string out;
    for (const std::string &r : rows) out.append(out.empty() ? "" : ",").append(r.substr(0, r.find(' ')));
    return out;
}

class CodeWindows : public browse_test::BrowseCompany {
protected:
    void SetUp() override
    {
        BrowseCompany::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function only, so it has
        // to be tested again here before anything else runs.
        if (IsSkipped() || HasFatalFailure()) return;
        // The job order is kept for the run and not per window; setting it to 1, code order, stops
        // a case from starting in an order it did not choose.
        JcJobOrder(1);
        scr_log_clear();
    }
};

TEST_P(CodeWindows, FactorsOfASupplierWithTheCurrentOneMarked)
{
    // F2 is the current_factor of S1, which is where the star on the second row comes from. S2
    // also has a row for F1, so a count of two shows that the list is held to S1.
    testco::seed_rows("[plsupp.m]\nsupplier,supp_code2,name,current_factor\n"
                      "S1,SONE,Supplier One,F2\nF1,FONE,Factor One,\nF2,FTWO,Factor Two,\n");
    testco::seed_rows("[plsupfct.m]\nsupplier,factor,comment\nS1,F1,first\nS1,F2,second\nS2,F1,other\n");
    char factor[9] = "";
    // The keys are queued before the call, because the window reads them while it runs and returns
    // only when it is closed.
    scr_script_push("F9");
    EXPECT_EQ(SupplierFactorBrowse("S1", factor), -1);
    const std::vector<std::string> rows = shown_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("F1 ", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("Factor One"), std::string::npos);
    EXPECT_NE(rows[0].find("FONE"), std::string::npos);
    EXPECT_EQ(rows[1].rfind("F2 *", 0), 0u) << rows[1];
    EXPECT_STREQ(factor, "F1");
    EXPECT_NE(scr_log_find("Factors of supplier S1", 0), -1);

    scr_log_clear();
    // DOWN moves to F2 first, so F9 would hand back F2 if the jump did nothing. The jump key in
    // the log is S1 padded to eight characters, followed by the typed F1.
    scr_script_push("DOWN,=F1,F9");
    EXPECT_EQ(SupplierFactorBrowse("S1", factor), -1);
    EXPECT_NE(scr_log_find("BROWSE JUMP S1      F1", 0), -1) << "the supplier part left-justified";
    EXPECT_STREQ(factor, "F1") << "the jump lands on S1's F1";
    char text[40] = "ABC";
    YPrefixJumpKey(text);
    EXPECT_STREQ(text, "YABC");
}

TEST_P(CodeWindows, GeneralAddressesWithTheirJoinedLines)
{
    // Three lines of 30 with their separators make 92 characters, well past the 64 the joined text
    // may hold, so the cut falls inside the third line.
    const std::string long_line(30, 'x');
    testco::seed_rows("[ceaddr.m]\naddress_code,description,name,address_1,address_2,address_3,address_4\n"
                      "A1,Head office of the group,Acme,1 High St,,Town,Shire\n"
                      "A2,Depot,Bee," + long_line + "," + long_line + "," + long_line + ",never\n");
    char code[11] = "A";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(GenAddrBrowse(code), -1);
    EXPECT_STREQ(code, "A2");
    // Zeroing the record leaves address_2 empty, which lets the check show that an empty line adds
    // no second semicolon.
    CeaddrRec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.address_1, "1 High St");
    fieldtext::copy(r.address_3, "Town");
    fieldtext::copy(r.address_4, "Shire");
    char text[65];
    GenAddrAddressText(text, reinterpret_cast<const char *>(&r));
    EXPECT_STREQ(text, "1 High St;Town;Shire");
    // The loop sees each field as a plain pointer, which has lost its array size, so the room of
    // 33 is passed by hand.
    for (char *line : {r.address_1, r.address_2, r.address_3}) fieldtext::copy(line, 33, long_line.c_str());
    // 30 + 1 + 30 + 1 leaves two characters of the third line: 64 in all, which with the
    // terminator fills the 65 of text.
    GenAddrAddressText(text, reinterpret_cast<const char *>(&r));
    EXPECT_EQ(std::string(text), (long_line + ";" + long_line + ";" + long_line).substr(0, 64))
        << "no line added once 64 characters are reached";
}

TEST_P(CodeWindows, ServicesAndComments)
{
    testco::seed_rows("[poserv.m]\nservice_code,desc_1,unit\nCLEAN,Cleaning,HR\nHAUL,Haulage,KM\n");
    testco::seed_rows("[opserv.m]\nservice_code,description,unit\nFIT,Fitting,HR\n");
    testco::seed_rows("[opcomm.m]\ncomment_code,description\nC1,Thank you\nC2,Handle with care\n");
    // H sorts after CLEAN, so the window opens on HAUL and F9 takes it without any movement.
    char code[22] = "H";
    scr_script_push("F9");
    EXPECT_EQ(PoServiceBrowse(code, 0), -1);
    EXPECT_STREQ(code, "HAUL");
    fieldtext::copy(code, "C");
    // From C the cursor starts on CLEAN and DOWN reaches HAUL; a single choice would therefore
    // have changed the code.
    scr_script_push("DOWN,F9");
    EXPECT_EQ(PoServiceBrowse(code, 3), -1);
    EXPECT_STREQ(code, "C") << "multi-select: the code is left alone";
    fieldtext::copy(code, "");
    scr_script_push("F9");
    EXPECT_EQ(OpServiceBrowse(code, 0), -1);
    EXPECT_STREQ(code, "FIT");
    OpcommRec comment;
    std::memset(&comment, 0, sizeof comment);
    scr_script_push("DOWN,F9");
    // This window hands back the chosen row in the caller's record and not a code, so the
    // description is read from there.
    EXPECT_EQ(OpCommentBrowse(FileHandle(TABLE_OPCOMM, 1), reinterpret_cast<char *>(&comment)), -1);
    EXPECT_EQ(fieldtext::trimmed(comment.description), "Handle with care");
    scr_script_push("F1");
    EXPECT_EQ(OpCommentBrowse(FileHandle(TABLE_OPCOMM, 1), reinterpret_cast<char *>(&comment)), 0);
}

TEST_P(CodeWindows, ShortCodesOnceAndThoseWithProjectsHidden)
{
    testco::seed_rows("[nlcode.m]\nshort_code,seq_no,description\nSC1,0001,Rent\nSC1,0002,Rent part two\n"
                      "SC2,0001,Travel\n");
    testco::seed_rows("[nlcodepr.m]\nshort_code,seq_no,project_0\nSC2,0001,PRJ1\n");
    NlcodeRec row;
    std::memset(&row, 0, sizeof row);
    scr_script_push("DOWN,F9");
    // The result is 0 even though a row was chosen; the key that closed the window, 9 for F9, is
    // what tells a choice from leaving.
    EXPECT_EQ(BrowseShortCodes(FileHandle(TABLE_NLCODE, 1), reinterpret_cast<char *>(&row), 0), 0);
    EXPECT_EQ(*Getfnkey(), 9);
    EXPECT_EQ(shown_rows().size(), 2u) << "SC1 once";
    // The string is built with the field's own size, so reading stops at its end even if no
    // terminator is stored there.
    EXPECT_EQ(fieldtext::trimmed(std::string(row.short_code, sizeof row.short_code).c_str()), "SC2");

    use({"DA1171"});
    testco::set_key("PR_INSTAL", "YES");
    scr_log_clear();
    std::memset(&row, 0, sizeof row);
    scr_script_push("F9");
    BrowseShortCodes(FileHandle(TABLE_NLCODE, 1), reinterpret_cast<char *>(&row), 0);
    EXPECT_EQ(shown_rows().size(), 1u) << "SC2 carries a project";
    scr_log_clear();
    scr_script_push("F9");
    // Only the last argument differs from the call before: 1 instead of 0 brings SC2 back although
    // its project row is still there.
    BrowseShortCodes(FileHandle(TABLE_NLCODE, 1), reinterpret_cast<char *>(&row), 1);
    EXPECT_EQ(shown_rows().size(), 2u) << "the caller asked for every code";
}

TEST_P(CodeWindows, JobsInTheOrderKeptForTheRun)
{
    // The alphas run against the codes: AAA is J3, ABCD is J2 and ZED is J1, so the code handed
    // back shows which order was in use.
    testco::seed_rows("[jcmast.m]\njob_code,alpha,description\nJ1,ZED,Last alpha\nJ2,ABCD,Second alpha\n"
                      "J3,AAA,First alpha\n");
    const int h = FileHandle(TABLE_JCMAST, 1);
    // The prefix asks for alpha order and ABC is the start; the first alpha not below it is ABCD,
    // so J2 is chosen. Order 2 then stays for the next call.
    char code[31] = "a/ABC";
    scr_script_push("F9");
    EXPECT_EQ(JcJobBrowse(h, code), 1);
    EXPECT_STREQ(code, "J2") << "alpha order, at ABC";
    EXPECT_EQ(JcJobOrder(0), 2);
    // Read as an alpha, J1 would open at ZED and give J1 back. J3 shows that the window starts at
    // the top of the alpha order instead.
    fieldtext::copy(code, "J1");
    scr_script_push("F9");
    EXPECT_EQ(JcJobBrowse(h, code), 1);
    EXPECT_STREQ(code, "J3") << "alpha order again, at the first alpha";
    scr_log_clear();
    fieldtext::copy(code, "");
    // The cursor is on AAA, job J3, when F4 is pressed. J1 heads the code order, so J3 shows that
    // the row was kept.
    scr_script_push("F4,F9");
    EXPECT_EQ(JcJobBrowse(h, code), 1);
    EXPECT_EQ(JcJobOrder(0), 1) << "F4 swaps the order";
    EXPECT_STREQ(code, "J3") << "reopened on the row under the cursor";
    const int swapped = scr_log_find("BROWSE END F4", 0);
    ASSERT_GE(swapped, 0);
    // The search starts after the line that closed the first window, so the next BROWSE line is
    // the heading of the reopened one.
    const std::string heading = scr_log_line(scr_log_find("BROWSE ", swapped + 1));
    EXPECT_LT(heading.find("ode"), heading.find("lpha")) << "the code column first: " << heading;
    scr_script_push("F1");
    EXPECT_EQ(JcJobBrowse(h, code), 0);
}

TEST_P(CodeWindows, ExpenseAndRevenueCodesOfAKind)
{
    testco::seed_rows("[jcexps.m]\nexp_code,description,kind\nE1,Fuel,E\nR1,Sales,R\nE2,Meals,E\nB1,Both,B\n");
    const int h = FileHandle(TABLE_JCEXPS, 1);
    const struct {
        const char *kind, *title, *rows;
    } cases[] = {
        {"E", "Expense codes", "E1,E2"},
        {"R", "Revenue codes", "R1"},
        {"", "Expense and revenue codes", "B1,E1,E2,R1"},
        {"B", "Expense and revenue codes", "B1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        scr_log_clear();
        // An empty code starts the window at its top row, so F9 gives the first code of the
        // expected list; the codes are two characters long, hence the substr below.
        char code[12] = "";
        scr_script_push("F9");
        EXPECT_EQ(JcExpRevCodeBrowse(h, code, c.kind), 1);
        EXPECT_EQ(first_words(shown_rows()), c.rows);
        EXPECT_NE(scr_log_find((std::string("BROWSE ") + c.title + " |").c_str(), 0), -1);
        EXPECT_EQ(std::string(code), std::string(c.rows).substr(0, 2));
    }
}

// A TEST_P case runs only once its fixture is instantiated, which this line does for every case of
// CodeWindows.
ORDFEED_ON_BOTH_BACKENDS(CodeWindows);

}  // namespace

// Each text lands at its place in the destination, kept to the room of its
// field; the one-character field takes only its character.
TEST(RowFields, EachTextMovesToItsPlaceWithinItsRoom)
{
    // The two fillers differ, so a byte copied too far shows up as S and a byte left alone stays a
    // dot.
    std::vector<char> source(1460, 'S'), destination(1300, '.');
    const struct {
        int from;
        const char *text;
    } texts[] = {{1087, "order ref"}, {1350, "0123456789"}, {1361, "address"}, {1403, "TOWN"},
                 {1447, "Y"},         {1414, "POST"},       {1425, "AREA"},    {1436, "ZONE"}};
    // The terminator is copied along with the text; without it the S filler would follow on as
    // part of the field.
    for (const auto &t : texts) std::memcpy(&source[t.from], t.text, std::strlen(t.text) + 1);
    CopyRowFields(source.data(), destination.data());
    EXPECT_STREQ(&destination[1052], "order ref");
    EXPECT_STREQ(&destination[1159], "0123456789");
    EXPECT_STREQ(&destination[1170], "address");
    EXPECT_STREQ(&destination[1232], "TOWN");
    EXPECT_EQ(destination[1230], 'Y');
    EXPECT_EQ(destination[1231], '.') << "one character only";
    EXPECT_STREQ(&destination[1243], "POST");
    EXPECT_STREQ(&destination[1254], "AREA");
    EXPECT_STREQ(&destination[1265], "ZONE");
    EXPECT_EQ(destination[1051], '.');

    // A source text without its terminator stops at the field's room.
    std::memset(&source[1350], 'X', 11);
    // Eleven X fill the ten characters and the terminator's place, so the source runs straight on
    // into "address" at 1361. The result must still be ten X with its own terminator at 1169, just
    // before the next field at 1170.
    CopyRowFields(source.data(), destination.data());
    EXPECT_EQ(std::string(&destination[1159]), std::string(10, 'X'));
    EXPECT_STREQ(&destination[1170], "address") << "the next field is left whole";
}
