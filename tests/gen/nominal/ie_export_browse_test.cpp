// The transactions waiting for the inter-company export on both backends:
// the browse of their output files (one row a name, the long name under
// the extended functions), the browse that chooses several transactions,
// the print fields of one header, and the check of a machine; run headless
// with scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "cwin.h"
#include "form_home.h"
#include "ieexpbrowse.h"
#include "journal_company.h"
#include "korel.h"
#include "korprint.h"
#include "syskeys_fake.h"

namespace {

using namespace journal_test;
using Codes = std::vector<std::string>;

// The columns that vary between the test headers, all as text. Of status and route only the first
// letter reaches the record, so a longer text there changes nothing.
struct Header {
    const char *number, *status, *route, *file, *long_name, *date;
};

// The record is zeroed first, so an empty text leaves its column empty and a column not set here
// stays zero. The number doubles as the table key when the row is stored, so two headers with one
// number would collide.
IeauhdrRec header_row(const Header &h)
{
    IeauhdrRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.trans_seqno, sizeof r.trans_seqno, "%s", h.number);
    std::snprintf(r.trans_type, sizeof r.trans_type, "JRN");
    std::snprintf(r.trans_key, sizeof r.trans_key, "key of %s", h.number);
    r.trans_status[0] = h.status[0];
    r.route_status[0] = h.route[0];
    std::snprintf(r.out_ascii_file, sizeof r.out_ascii_file, "%s", h.file);
    std::snprintf(r.out_ascii_ext, sizeof r.out_ascii_ext, "%s", h.long_name);
    std::snprintf(r.out_ascii_date, sizeof r.out_ascii_date, "%s", h.date);
    std::snprintf(r.create_date, sizeof r.create_date, "01/05/26");
    return r;
}

using nominal_test::keys;
using nominal_test::offered;

class IeExportBrowses : public NominalWithoutProjects {
protected:
    // The base may skip or fail while making the company. The return keeps the rows from being
    // written to a company that was not set up.
    void SetUp() override
    {
        NominalWithoutProjects::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("IE_INSTAL", "YES");
        // Headers 1 and 2 share a short file name but differ in long name and date, so the browse
        // must pick one of them. Header 3 has a file but the wrong status, and header 4 the right
        // status but no file. Header 5 has a high number and a name that sorts first. Header 6
        // belongs in the file browse but not in the transaction browse, because its route is T.
        const Header headers[] = {
            {"0000000001", "P", "S", "OUT0001.IUF", "OUT0001-NORTH.IUF", "02/05/26"},
            {"0000000002", "P", "E", "OUT0001.IUF", "OUT0001-SOUTH.IUF", "03/05/26"},
            {"0000000003", "D", "S", "DONE.IUF", "", "01/05/26"},
            {"0000000004", "P", "T", "", "", ""},
            {"0000000005", "P", "S", "AOUT.IUF", "", "04/05/26"},
            {"0000000006", "P", "T", "TARGET.IUF", "", "05/05/26"},
        };
        for (const Header &h : headers) {
            IeauhdrRec r = header_row(h);
            testco::put_row(path(TABLE_IEAUHDR), &r, sizeof r, r.trans_seqno);
        }
    }
    // The table slots are closed before the base takes the company down, so its teardown does not
    // start with tables still open.
    void TearDown() override
    {
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
};

// The keys are queued before each call because the browse reads them while it runs. Leaving with
// F1 returns 0 and keeps the caller's name, while F9 returns -1 and fills it in.
TEST_P(IeExportBrowses, OutputFilesOfferedOncePerName)
{
    char name[IE_EXPORT_FILE_NAME + 1] = "";
    keys("F1");
    EXPECT_EQ(IeBrowseExportFiles(name), 0);
    EXPECT_EQ(offered(), (Codes{"AOUT.IUF", "OUT0001.IUF", "TARGET.IUF"}))
        << "headers of status P with a file, each name once";
    EXPECT_STREQ(name, "") << "left as it was";
    EXPECT_GE(scr_log_find("02/05/26", 0), 0) << "the first header of a name gives its date";

    // The rows are in name order, so one DOWN moves from AOUT.IUF to OUT0001.IUF.
    keys("DOWN,F9");
    EXPECT_EQ(IeBrowseExportFiles(name), -1);
    EXPECT_STREQ(name, "OUT0001.IUF");
}

// The name goes in as the short one and comes back as the long one. F9 is pressed without moving,
// so the answer also shows which row the browse opened on. Headers 1 and 2 still make one row, and
// the first of them supplies the long name.
TEST_P(IeExportBrowses, LongNamesUnderTheExtendedFunctions)
{
    projects.install({"DA0582"});
    char name[IE_EXPORT_FILE_NAME + 1] = "OUT0001.IUF";
    keys("F9");
    EXPECT_EQ(IeBrowseExportFiles(name), -1) << "started on the name given";
    EXPECT_STREQ(name, "OUT0001-NORTH.IUF");
    EXPECT_GE(scr_log_find("OUT0001-NORTH.IUF", 0), 0);
    EXPECT_LT(scr_log_find("OUT0001-SOUTH.IUF", 0), 0) << "one row for the name";
}

TEST_P(IeExportBrowses, SeveralTransactionsChosenAtOnce)
{
    char selection[IE_EXPORT_SELECTIONS][11];
    // The fill makes any write visible. It leaves the entries without a terminator, so after F1 a
    // single character is compared and not a string.
    std::memset(selection, 'x', sizeof selection);
    keys("F1");
    EXPECT_EQ(IeBrowseExportTransactions(selection), 0);
    EXPECT_EQ(offered(), (Codes{"0000000001", "0000000002", "0000000005"}))
        << "status P on the source's side or en route";
    EXPECT_EQ(selection[0][0], 'x') << "nothing copied without F9";

    // The offered rows are 1, 2 and 5. SPACE marks the first, two DOWNs reach the third, and SPACE
    // marks that. The choices are packed into the front entries, and each unused entry holds ten
    // blanks, not an empty string.
    keys("SPACE,DOWN,DOWN,SPACE,F9");
    EXPECT_EQ(IeBrowseExportTransactions(selection), -1);
    EXPECT_STREQ(selection[0], "0000000001");
    EXPECT_STREQ(selection[1], "0000000005");
    for (int n = 2; n < IE_EXPORT_SELECTIONS; ++n) EXPECT_STREQ(selection[n], "          ") << n;
}

// Both letters count: status P is needed together with route S or E. The records are built in
// memory and never stored, so the answer comes from the record passed in.
TEST_P(IeExportBrowses, ExportableTransactions)
{
    const struct {
        const char *status, *route;
        int exportable;
    } cases[] = {{"P", "S", 1}, {"P", "E", 1}, {"P", "T", 0}, {"D", "S", 0}, {"P", " ", 0}};
    for (const auto &c : cases) {
        const IeauhdrRec r = header_row({"0000000009", c.status, c.route, "", "", ""});
        EXPECT_EQ(IeTransactionExportable(&r), c.exportable) << c.status << c.route;
    }
}

TEST_P(IeExportBrowses, MachineMissingOnlyWhenItHasNoRow)
{
    IemcdetRec m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.machine_code, sizeof m.machine_code, "M01");
    testco::put_row(path(TABLE_IEMCDET), &m, sizeof m, m.machine_code);
    EXPECT_EQ(IeMachineExists(3, "M01"), 1);
    EXPECT_EQ(IeMachineExists(3, "M02"), 0);
}

TEST_P(IeExportBrowses, HeaderColumnsPrintedWithTheRoutePosition)
{
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    // The bracketed widths fix the spacing of the lines expected below. A.IUF is padded to 12 and
    // followed by one blank, so 8 blanks stand before the long name. Changing a width here means
    // changing those texts as well.
    home.form("ie/ie_exp_tran_br/ie_trans_fields.prt",
              "form ie_trans_fields\n\nblock row\n"
              "|[trans_seqno:10] [trans_status:1] [out_ascii_file:12] [out_ascii_ext:17] [route_position:10]\n"
              "end\n");
    const IeauhdrRec rows[] = {header_row({"0000000011", "P", "E", "A.IUF", "A-LONG.IUF", ""}),
                               header_row({"0000000012", "P", "S", "B.IUF", "", ""}),
                               header_row({"0000000013", "P", "T", "C.IUF", "", ""}),
                               header_row({"0000000014", "P", "X", "D.IUF", "", ""})};
    // The application context is saved before it is switched and put back at the end. The two
    // names given to setapp match the directory of the form written above, which is where useprint
    // has to find it.
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("ie", "ie_exp_tran_br", 0);
    sysopen();
    ASSERT_EQ(useprint("ie_trans_fields", 0), 0);
    for (const IeauhdrRec &r : rows) {
        // The counter starts at zero for each row, since the call adds its fields from there and
        // printout is told how many there are.
        int counter = 0;
        IeTransactionFields(&r, &counter);
        EXPECT_EQ(counter, 31) << "thirty columns and the route position";
        printout("row", counter);
    }
    endprint("ie_trans_fields");
    sysclose();
    restapp(app);
    // The log is read only after endprint and sysclose, when the printing is finished.
    const std::string all = testco::system_log();
    for (const char *line : {"0000000011 P A.IUF        A-LONG.IUF        En route", "0000000012 P B.IUF",
                             "0000000012 P B.IUF                          Source",
                             "0000000013 P C.IUF                          Target"})
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    EXPECT_NE(all.find("0000000014 P D.IUF"), std::string::npos) << all;
    EXPECT_EQ(all.find("D.IUF                          Source"), std::string::npos) << "no position for X";
}

// The TEST_P cases above run only when the fixture is instantiated, which happens here.
ORDFEED_ON_BOTH_BACKENDS(IeExportBrowses);

}  // namespace
