// Analysis codes of the three ledgers on both backends: the ledger named
// last is the one read and written, a document's rows deleted together, the
// sales rows of items no longer on file purged, the codes checked against
// their narrative types, and the codes of a document's lines edited on a
// form by scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis.h"
#include "cwin.h"
#include "filea.h"
#include "filex.h"
#include "fieldtext.h"
#include "nominal_company.h"
#include "porecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using namespace nominal_test;

// Shared ground for the tests below: a company seeded with one code for each of nine narrative
// types. The sales checks use types 011 to 013, the purchase form 052 to 054 and the nominal
// checks 082 to 084, so a code such as NORTH is right for one ledger and wrong for another.
class AnalysisLedgers : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before any rows are seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[cenatype.m]\nnarrative_type,validate\n011,Y\n012,Y\n013,Y\n052,Y\n053,Y\n054,Y\n"
                          "082,Y\n083,Y\n084,Y\n"
                          "[cenacode.m]\nnarrative_type,narrative_code,description\n011,NORTH,North\n"
                          "012,RETAIL,Retail\n013,PROMO,Promotion\n052,A1,First\n053,B1,Second\n054,C1,Third\n"
                          "082,DEPT1,Department\n083,SITE1,Site\n084,JOB1,Job\n");
        ResetRunState();
    }
    void TearDown() override
    {
        // The ledger named last outlives the call that named it. Naming the nominal ledger here
        // stops one test's choice from reaching the next.
        AnalysisFileHandle("n", 99, 0);
        NominalCompany::TearDown();
    }
    static std::string codes_of(const char *part1, const char *part2, int line)
    {
        char c1[11], c2[11], c3[11];
        if (!ReadAnalysisCodes(AnalysisKey(part1, part2, line), c1, c2, c3)) return "<none>";
        return fieldtext::trimmed(c1) + "/" + fieldtext::trimmed(c2) + "/" + fieldtext::trimmed(c3);
    }
};

TEST_P(AnalysisLedgers, TheLedgerNamedLastIsTheOneUsed)
{
    const struct {
        const char *ledger;
        // The order of the cases matters: an empty name answers with the ledger chosen by the case
        // before it, so the first "" gives 1 after "sales" and the second gives 2 after
        // "purchase".
        int index;
    } cases[] = {{"sales", 1}, {"", 1}, {"purchase", 2}, {"", 2}, {"nominal", 0}, {"x", 0}};
    for (const auto &c : cases) EXPECT_EQ(AnalysisFileHandle(c.ledger, 99, 0), c.index) << c.ledger;
    AnalysisFileHandle("s", 99, 0);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("CUST1", "INV1", 1), "NORTH", "RETAIL", "PROMO", '2'), -1);
    EXPECT_EQ(codes_of("CUST1", "INV1", 1), "NORTH/RETAIL/PROMO");
    AnalysisFileHandle("p", 99, 0);
    EXPECT_EQ(codes_of("CUST1", "INV1", 1), "<none>");
    AnalysisFileHandle("n", 99, 0);
    EXPECT_EQ(codes_of("CUST1", "INV1", 1), "<none>");
    SlanalRec row;
    // The row is looked up in the sales table itself, without going through the current ledger,
    // which is nominal by now. This shows that the row was there all along and only the ledger
    // being read had changed.
    EXPECT_TRUE(testco::row_exists(path(TABLE_SLANAL), AnalysisKey("CUST1", "INV1", 1), &row, sizeof row));
}

TEST_P(AnalysisLedgers, JournalWorkKeepsToTheNominalTable)
{
    AnalysisFileHandle("s", 99, 0);
    {
        // The inner block matters: the scope turns analysis work to the nominal table only while
        // it lives, and leaving the block makes sales current again, which the next check confirms
        // with an empty name.
        NominalAnalysisScope nominal;
        ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("J1", "", 1), "D", "S", "J", '2'), -1);
    }
    EXPECT_EQ(AnalysisFileHandle("", 99, 0), 1);
    EXPECT_EQ(codes_of("J1", "", 1), "<none>");
    AnalysisFileHandle("n", 99, 0);
    EXPECT_EQ(codes_of("J1", "", 1), "D/S/J");
}

// A journal's rows go to the number of its standing or reversing copy, every
// page and line of it; another journal's stay, and a quote in a number is
// only text.
TEST_P(AnalysisLedgers, JournalRowsRenamedToTheCopysNumber)
{
    AnalysisFileHandle("n", 99, 0);
    for (const char *journal : {"J1", "J'2"})
        for (const char *page : {"", "0001"})
            ASSERT_EQ(WriteAnalysisCodes(AnalysisKey(journal, page, 1), "D", "S", journal, '2'), -1);
    ASSERT_EQ(NlJournalRenameRows("J'2", "S'2"), -1);
    struct Case {
        const char *journal, *page, *codes;
    } cases[] = {
        {"S'2", "", "D/S/J'2"}, {"S'2", "0001", "D/S/J'2"}, {"J'2", "", "<none>"},
        {"J'2", "0001", "<none>"}, {"J1", "", "D/S/J1"}, {"J1", "0001", "D/S/J1"},
    };
    for (const Case &c : cases) EXPECT_EQ(codes_of(c.journal, c.page, 1), c.codes) << c.journal << " " << c.page;
}

// A document's rows go together, on each ledger, the values quoted safely.
TEST_P(AnalysisLedgers, DocumentRowsDeletedTogether)
{
    for (const char *ledger : {"s", "p", "n"}) {
        SCOPED_TRACE(ledger);
        AnalysisFileHandle(ledger, 99, 0);
        // Each ledger starts with four rows, two lines for each of two documents of the same
        // account. Deleting INV'1 must take both its lines, and the surviving INV2 row shows that
        // the document number limits the deletion as well as the account.
        for (const char *doc : {"INV'1", "INV2"})
            for (int line = 1; line <= 2; ++line)
                ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("ACC1", doc, line), "A", "B", "C", '2'), -1);
        ASSERT_EQ(DeleteAnalysisRows("ACC1", "INV'1"), -1);
        EXPECT_EQ(codes_of("ACC1", "INV'1", 1), "<none>");
        EXPECT_EQ(codes_of("ACC1", "INV'1", 2), "<none>");
        EXPECT_EQ(codes_of("ACC1", "INV2", 2), "A/B/C");
    }
}

TEST_P(AnalysisLedgers, SalesRowsOfItemsNoLongerOnFileGo)
{
    SlitemRec item;
    std::memset(&item, 0, sizeof item);
    std::snprintf(item.account, sizeof item.account, "%-7.7s", "CUST1");   // the field's seven places
    std::snprintf(item.item_ref, sizeof item.item_ref, "%-10.10s", "INV1");
    char key[32];
    // The row key is 18 characters long: the customer padded to eight places and then the invoice
    // to ten. It is built separately because the account field above is filled to seven places
    // only.
    std::snprintf(key, sizeof key, "%-8.8s%-10.10s", "CUST1", "INV1");
    testco::put_row(path(TABLE_SLITEM), &item, sizeof item, key);
    AnalysisFileHandle("s", 99, 0);
    const struct {
        const char *customer, *invoice;
        // Only the first case matches the item on file in both parts. The second differs in the
        // invoice alone and the third in the customer alone, so a purge that compared just one of
        // them would keep a row it should remove.
        bool stays;
    } cases[] = {{"CUST1", "INV1", true}, {"CUST1", "INV2", false}, {"CUST2", "INV1", false}};
    for (const auto &c : cases)
        ASSERT_EQ(WriteAnalysisCodes(AnalysisKey(c.customer, c.invoice, 3), "A", "B", "C", '2'), -1);
    ASSERT_EQ(DeleteOrphanSalesAnalysis(), -1);
    for (const auto &c : cases)
        EXPECT_EQ(codes_of(c.customer, c.invoice, 3) != "<none>", c.stays) << c.customer << c.invoice;
}

TEST_P(AnalysisLedgers, CodesCheckedAgainstTheirTypes)
{
    const struct {
        const char *c1, *c2, *c3;
        // The expected answers of the three validators: 0 when the codes are accepted, otherwise
        // the position of the first one refused. A1, XX, C1 gives 2 on the purchase form because
        // only XX is wrong there, but 1 for sales and nominal, where A1 is already refused.
        int form, sales, nominal;
    } cases[] = {
        {"A1", "B1", "C1", 0, 1, 1},
        {"NORTH", "RETAIL", "PROMO", 1, 0, 1},
        {"A1", "XX", "C1", 2, 1, 1},
        {"DEPT1", "NOSITE", "JOB1", 1, 1, 0},   // the second nominal code is not checked
        {"DEPT1", "SITE1", "NOJOB", 1, 1, 3},
        {"", "", "", 0, 0, 0},                  // blank codes are optional
    };
    testco::set_key("NLANALCOA", "YES");
    // Only the first and third nominal codes are switched on for checking. That is why the
    // settings count 2, the middle flag is 0, and NOSITE passes in the table above while NOJOB is
    // refused as code 3.
    testco::set_key("NLANALCOC", "YES");
    ResetRunState();
    int checked[3];
    EXPECT_EQ(NlAnalysisSettings(checked), 2);
    EXPECT_EQ(checked[1], 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.c1) + "," + c.c2 + "," + c.c3);
        const char *codes[3] = {c.c1, c.c2, c.c3};
        EXPECT_EQ(AnalysisFieldsValidate(codes, 0), c.form);
        EXPECT_EQ(AnalysisSalesValidate(codes, 0), c.sales);
        EXPECT_EQ(NlAnalysisCodesValidate(codes, 0), c.nominal);
    }
    const char *six[6] = {"A1", "B1", "C1", "", "", ""};
    EXPECT_EQ(AnalysisSixCodesValidate(six, 0), 0);
    // NORTH is on file, but as a sales code and not under the second purchase type, so position 2
    // is refused. The blank last three codes are accepted in both calls.
    six[1] = "NORTH";
    EXPECT_EQ(AnalysisSixCodesValidate(six, 0), 2);
    // A code without a list to choose from says so.
    char code[11] = "";
    // The log is emptied first so that the message found below can only come from this browse. The
    // second nominal code is the one left unchecked by the settings.
    scr_log_clear();
    EXPECT_EQ(NlAnalysisCodesBrowse(2, code), 0);
    EXPECT_GE(scr_log_find("no list to choose from", 0), 0);
}

TEST_P(AnalysisLedgers, DocumentLinesLoadedAndSaved)
{
    AnalysisFileHandle("s", 99, 0);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("CUST1", "INV1", 2), "NORTH", "", "", '2'), -1);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("CUST1", "INV1", 4), "NORTH", "RETAIL", "", '2'), -1);
    AnalysisLines lines;
    ASSERT_EQ(AnalysisListLoad("CUST1", "INV1", &lines), -1);
    EXPECT_EQ(fieldtext::trimmed(lines.code[1][0]), "NORTH");
    EXPECT_EQ(fieldtext::trimmed(lines.code[0][0]), "");
    std::strcpy(lines.code[0][2], "PROMO");
    std::memset(lines.code[3], 0, sizeof lines.code[3]);
    ASSERT_EQ(AnalysisListSave("CUST1", "INV1", &lines), -1);
    EXPECT_EQ(codes_of("CUST1", "INV1", 1), "//PROMO");
    EXPECT_EQ(codes_of("CUST1", "INV1", 2), "NORTH//");
    EXPECT_EQ(codes_of("CUST1", "INV1", 4), "<none>");   // a line without codes keeps no row
    EXPECT_EQ(codes_of("CUST1", "INV1", 5), "<none>");
}

// A line's codes copied in and out of the document's lines; a line out of
// range, another direction or a code without its end changes nothing.
TEST_P(AnalysisLedgers, DocumentLineCodesCopiedInAndOut)
{
    AnalysisLines lines;
    std::memset(&lines, 0, sizeof lines);
    char codes[3][11] = {"NORTH", "", "PROMO"};
    ASSERT_EQ(AnalysisListCopy(&lines, 3, 'I', codes), 1);
    EXPECT_STREQ(lines.code[2][0], "NORTH");
    EXPECT_STREQ(lines.code[2][2], "PROMO");
    char out[3][11] = {"x", "x", "x"};
    ASSERT_EQ(AnalysisListCopy(&lines, 3, 'O', out), 1);
    EXPECT_STREQ(out[0], "NORTH");
    EXPECT_STREQ(out[1], "");
    EXPECT_STREQ(out[2], "PROMO");
    const AnalysisLines before = lines;
    char unended[3][11] = {"SOUTH", "", ""};
    // All eleven places are filled, leaving no terminator in the second code. The first code,
    // SOUTH, is valid, so the comparison with the earlier copy also catches a version that stores
    // SOUTH before it finds the bad one.
    std::memset(unended[1], 'Y', sizeof unended[1]);
    const struct {
        int line;
        char direction;
        char (*codes)[11];
    } refused[] = {{0, 'I', codes}, {11, 'O', out}, {3, 'X', codes}, {3, 'I', unended}};
    for (const auto &r : refused) {
        SCOPED_TRACE(std::to_string(r.line) + r.direction);
        EXPECT_EQ(AnalysisListCopy(&lines, r.line, r.direction, r.codes), 0);
        EXPECT_EQ(std::memcmp(&lines, &before, sizeof lines), 0);
    }
    EXPECT_STREQ(out[0], "NORTH") << "nothing copied out of a line out of range";
}

// The edit form by scripted keys: F9 refuses a wrong code and puts input on
// it; F2 takes a code from its list; F1 leaves the lines as they were.
TEST_P(AnalysisLedgers, EditedByScriptedKeys)
{
    AnalysisFileHandle("s", 99, 0);
    const struct {
        const char *keys;
        int answer;
        const char *line1, *line2;
    } cases[] = {
        {"=north,=retail,=promo,F9", -1, "NORTH/RETAIL/PROMO", "//"},
        {"=north,=wrong,F9,RETURN,=retail,F9", -1, "NORTH/RETAIL/", "//"},
        {"RETURN,RETURN,RETURN,F2,F9,F9", -1, "//", "NORTH//"},
        {"=north,F1", 0, "//", "//"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        AnalysisLines lines;
        std::memset(&lines, 0, sizeof lines);
        // The keys must be queued before the form is called, since the form takes its input from
        // them.
        scr_script_push(c.keys);
        EXPECT_EQ(AnalysisCodesEdit(&lines), c.answer);
        const auto line = [&](int i) {
            return fieldtext::trimmed(lines.code[i][0]) + "/" + fieldtext::trimmed(lines.code[i][1]) + "/" +
                   fieldtext::trimmed(lines.code[i][2]);
        };
        EXPECT_EQ(line(0), c.line1);
        EXPECT_EQ(line(1), c.line2);
    }
}

// F2 on the purchase form's analysis field browses the codes of its own
// narrative type; another field has nothing to browse.
TEST_P(AnalysisLedgers, FormFieldBrowsedByItsType)
{
    const struct {
        const char *field, *keys;
        int answer;
        // Each type has a single code on file, so F9 on the opened list can only take A1, B1 or
        // C1. Leaving with F1 keeps the caller's text, and "analysis1" needs no keys because no
        // list opens for it.
        const char *code;
    } cases[] = {
        {"gl_analysis1", "F9", -1, "A1"},
        {"gl_analysis2", "F9", -1, "B1"},
        {"gl_analysis3", "F9", -1, "C1"},
        {"gl_analysis2", "F1", 0, "KEPT"},
        {"analysis1", "", 0, "KEPT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.keys);
        char code[11] = "KEPT";
        scr_script_push(c.keys);
        EXPECT_EQ(AnalysisFieldBrowse(c.field, code), c.answer);
        EXPECT_STREQ(code, c.code);
    }
}

// Adds purchase invoice lines that carry their codes in an extension record, next to the rows kept
// by the purchase ledger, so that copying between the two can be tested.
class InvoiceLineAnalysis : public AnalysisLedgers {
protected:
    void SetUp() override
    {
        AnalysisLedgers::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        keep_codes(true);
    }
    // The lines keep their codes (the extension "poinvdx1.m") while
    // POINVABC is "YES".
    static void keep_codes(bool on)
    {
        testco::set_key("POINVABC", on ? "YES" : "NO");
        ResetRunState();
        ResetPredicateCells();
        // The setting decides whether the lines have their extension, so after the key is changed
        // the open files are closed and what is remembered of the table is dropped. The next
        // access then opens it under the new setting.
        FileCloseAllSlots();
        FXForgetTable(TABLE_POINVD);
    }
    // A line of supplier SUPP1, written or rewritten with its codes.
    static void put_line(const char *invoice, const char *number, const char *analysis = "")
    {
        // The number must be exactly four characters, right-aligned, as in "   1", because it is
        // copied by length. The three codes share one text, each starting eleven places after the
        // last: A1 at 0, B1 at 11, C1 at 22.
        PoinvdRec line;
        std::memset(&line, 0, sizeof line);
        std::memcpy(line.supplier, "SUPP1   ", 8);
        char padded[11];
        std::snprintf(padded, sizeof padded, "%-10.10s", invoice);
        std::memcpy(line.invoice_no, padded, 10);
        std::memcpy(line.invoice_line, number, 4);
        PoinvdX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.analysis, sizeof x.analysis, "%s", analysis);
        char key[FILE_KEY_LEN + 1];
        PoinvdRecKey1(key, "SUPP1", invoice, number);
        PoinvdRec old;
        PoinvdX old_x;
        // Every read, rewrite and write in these helpers has its own extension selection directly
        // before it; keep the pairs together when changing them.
        SelectExtensions(TABLE_POINVD, -1);
        if (FileReadX(TABLE_POINVD, 2, -1, 'D', 1, key, 1, &old, &old_x, 0, sizeof old, sizeof old_x)) {
            SelectExtensions(TABLE_POINVD, -1);
            // A failed assertion here leaves only this helper, so callers wrap it in
            // ASSERT_NO_FATAL_FAILURE to stop the test as well.
            ASSERT_TRUE(FileRewriteX(TABLE_POINVD, 2, -1, &line, &x, nullptr, sizeof line, sizeof x)) << *Geterrcode();
            FileUnlock(TABLE_POINVD, 2);
            return;
        }
        SelectExtensions(TABLE_POINVD, -1);
        ASSERT_TRUE(FileWriteX(TABLE_POINVD, 2, -1, &line, &x, 0, sizeof line, sizeof x)) << *Geterrcode();
    }
    static std::string line_codes(const char *invoice, const char *number)
    {
        char key[FILE_KEY_LEN + 1];
        PoinvdRecKey1(key, "SUPP1", invoice, number);
        PoinvdRec line;
        PoinvdX x;
        std::memset(&x, 0, sizeof x);
        SelectExtensions(TABLE_POINVD, -1);
        if (!FileReadX(TABLE_POINVD, 2, -1, 'D', 1, key, 0, &line, &x, 0, sizeof line, sizeof x)) return "<no line>";
        return fieldtext::trimmed(x.analysis);
    }
};

// The codes go from the purchase ledger's rows into the invoice's lines and
// back; a line marked cleared loses its row; another invoice is left alone.
TEST_P(InvoiceLineAnalysis, CarriedBetweenLinesAndRows)
{
    for (const char *number : {"   1", "   2", "   3"}) ASSERT_NO_FATAL_FAILURE(put_line("PINV1", number));
    // This line has codes but no row in the purchase ledger. At the end its codes must still be
    // there and still have no row, which shows that loading and saving PINV1 did not reach it.
    ASSERT_NO_FATAL_FAILURE(put_line("PINV2", "   1", "A1         B1         C1"));
    AnalysisFileHandle("p", 99, 0);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("SUPP1", "PINV1", 1), "A1", "B1", "C1", '2'), -1);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("SUPP1", "PINV1", 3), "A1", "", "", '2'), -1);
    AnalysisFileHandle("s", 99, 0);   // the lines' own ledger is used whatever was named

    ASSERT_EQ(AnalysisInvoiceLines('L', "SUPP1", "PINV1", 0), -1);
    EXPECT_EQ(line_codes("PINV1", "   1"), "A1         B1         C1");
    EXPECT_EQ(line_codes("PINV1", "   2"), "");
    EXPECT_EQ(line_codes("PINV1", "   3"), "A1");
    EXPECT_EQ(AnalysisFileHandle("", 99, 0), 1) << "the ledger named before is current again";

    // Eleven leading blanks leave the first code empty and put B1 in the second place, so the save
    // must create a row reading /B1/ for a line that had none.
    ASSERT_NO_FATAL_FAILURE(put_line("PINV1", "   2", "           B1"));
    ASSERT_EQ(AnalysisInvoiceLines('C', "SUPP1", "PINV1", 1), -1);
    EXPECT_EQ(line_codes("PINV1", "   1"), ANALYSIS_CLEARED);
    ASSERT_EQ(AnalysisInvoiceLines('S', "SUPP1", "PINV1", 0), -1);
    // The purchase ledger has to be named again because each call on the invoice lines puts back
    // the ledger that was current before it, here sales.
    AnalysisFileHandle("p", 99, 0);
    EXPECT_EQ(codes_of("SUPP1", "PINV1", 1), "<none>") << "the line cleared on the invoice";
    EXPECT_EQ(line_codes("PINV1", "   1"), "") << "the mark goes once its row has";
    EXPECT_EQ(codes_of("SUPP1", "PINV1", 2), "/B1/");
    EXPECT_EQ(codes_of("SUPP1", "PINV1", 3), "A1//");
    EXPECT_EQ(codes_of("SUPP1", "PINV2", 1), "<none>");
    EXPECT_EQ(line_codes("PINV2", "   1"), "A1         B1         C1");
}

TEST_P(InvoiceLineAnalysis, LinesWithoutCodesCarryNothing)
{
    ASSERT_NO_FATAL_FAILURE(put_line("PINV1", "   1"));
    // The line is written while codes are kept, and the setting is turned off afterwards. Load,
    // save and clear must then each answer 0 and leave the ledger's own row as it was.
    keep_codes(false);
    AnalysisFileHandle("p", 99, 0);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("SUPP1", "PINV1", 1), "A1", "", "", '2'), -1);
    EXPECT_EQ(AnalysisInvoiceLines('L', "SUPP1", "PINV1", 0), 0);
    EXPECT_EQ(AnalysisInvoiceLines('S', "SUPP1", "PINV1", 0), 0);
    EXPECT_EQ(AnalysisInvoiceLines('C', "SUPP1", "PINV1", 1), 0);
    EXPECT_EQ(codes_of("SUPP1", "PINV1", 1), "A1//");
}

ORDFEED_ON_BOTH_BACKENDS(AnalysisLedgers);
// The derived fixture is a suite of its own and needs its own instantiation. The tests written for
// AnalysisLedgers are not run again under it.
ORDFEED_ON_BOTH_BACKENDS(InvoiceLineAnalysis);

}  // namespace
