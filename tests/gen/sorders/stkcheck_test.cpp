// The stock record against its queue layers after a movement: the report
// entry of a discrepancy, when there is nothing to report, the switches that
// turn the check off, and what the check leaves open or cannot write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "stkcheck.h"

namespace {

using testco::set_key;

// LAYERED has 10 in stock against layers of 4 and 5, a discrepancy of 1; NOLAYERS has 3 and no
// layer; AGREES has 9 in both places; EMPTY has nothing in either. The layer of LAYEREDX starts
// with the same letters as LAYERED, so a sum that matched the product by prefix alone would give
// 16 instead of the expected 9.
const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STLIFOFIFO,FIFO

[stock.m]
warehouse,product,qty_in_stock
01,LAYERED,10
01,EMPTY,0
01,NOLAYERS,3
01,AGREES,9

[stque.m]
warehouse,product,sequence_number,total_quantity
01,LAYERED,000001,4
01,LAYERED,000002,5
01,AGREES,000001,9
01,LAYEREDX,000001,7
)";

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Table handles the runtime holds open.
int open_handles()
{
    int n = 0;
    // Tries each handle number from 0 to 4095 and adds up the answers, so the sum is a count only
    // while DBIsTablefd answers 1 or 0. The tests compare two such sums rather than expect a fixed
    // one.
    for (int h = 0; h < 4096; ++h) n += DBIsTablefd(h);
    return n;
}

class StockCheck : public BackendCompany {
protected:
    // Path of the report under the test's own root. Nothing creates the file beforehand, so its
    // existence shows that an entry was written.
    std::string report_;
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be looked for here before any row is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        report_ = root_.file("tranval.txt");
        setenv("STTRANVAL", report_.c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, and some tests point the variable
        // elsewhere or turn it off; without this the next test would inherit it.
        unsetenv("STTRANVAL");
        BackendCompany::TearDown();
    }
};

TEST_P(StockCheck, ADiscrepancyIsShownAndReported)
{
    ASSERT_FALSE(exists(report_));
    StIntegrityCheck("01LAYERED", 'A');
    EXPECT_GE(scr_log_find("Adjustment: stock record 01LAYERED", 0), 0);
    const std::string text = testco::file_text(report_);   // created by the first entry
    // Only the end of the entry is compared whole; of the lines above it, just the program label
    // and the transaction are checked.
    const std::string expected_tail = std::string("Stock key           : 01LAYERED\n") +
                                      "Queue free          : 0.000000\n" + "Stock free          : 0.000000\n" +
                                      "Queue quantity      : 9.000000\n" + "Stock quantity      : 10.000000\n" +
                                      "Queue records exist\n#\n";
    // Stops the test on a short report, where the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(text.size(), expected_tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
    EXPECT_EQ(text.rfind("Program             : ", 0), 0u) << text;
    EXPECT_NE(text.find("\nTransaction         : Adjustment\n"), std::string::npos) << text;
    // A second discrepancy is appended.
    StIntegrityCheck("01NOLAYERS", 'W');
    const std::string both = testco::file_text(report_);
    // The first entry must still stand unchanged at the start of the file, which tells appending
    // from rewriting.
    EXPECT_EQ(both.substr(0, text.size()), text);
    EXPECT_NE(both.find("Stock quantity      : 3.000000\n* No queue records exist *\n#\n"), std::string::npos);
    EXPECT_NE(both.find("Transaction         : Warehouse transfer\n"), std::string::npos);
}

TEST_P(StockCheck, NothingToReport)
{
    const struct {
        const char *why;
        const char *stock_key;
        const char *tranval;   // null: unset
        const char *costing;
    } cases[] = {
        {"no quantity and no layers", "01EMPTY", "set", "FIFO"},
        {"layers that agree", "01AGREES", "set", "FIFO"},
        {"no report file named", "01LAYERED", nullptr, "FIFO"},
        {"the report turned off", "01LAYERED", "OFF", "FIFO"},
        {"no layered costing", "01LAYERED", "set", ""},
        {"no stock key", "", "set", "FIFO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Both switches are set again for each case, so the OFF or the empty costing of one does
        // not decide the next.
        set_key("STLIFOFIFO", c.costing);
        // "set" in the table is only a marker that is replaced by the real report path; OFF is
        // passed on as it stands.
        if (!c.tranval) unsetenv("STTRANVAL");
        else setenv("STTRANVAL", std::string(c.tranval) == "OFF" ? "OFF" : report_.c_str(), 1);
        scr_log_clear();
        StIntegrityCheck(c.stock_key, 'G');
        EXPECT_FALSE(exists(report_));
        EXPECT_EQ(scr_log_find("stock record", 0), -1);
        // With no report wanted the check must not even announce itself; the other cases make no
        // claim about that message.
        if (!c.tranval || std::string(c.tranval) == "OFF") {
            EXPECT_EQ(scr_log_find("Validating", 0), -1);
        }
    }
}

TEST_P(StockCheck, TheReportFileOfTheEnvironment)
{
    char path[ST_TRANVAL_PATH];
    // The answer is -1 with the path filled in when a file is named, and 0 when the variable is
    // OFF or unset.
    EXPECT_EQ(StTranValFile(path), -1);
    EXPECT_EQ(path, report_);
    setenv("STTRANVAL", "OFF", 1);
    EXPECT_EQ(StTranValFile(path), 0);
    unsetenv("STTRANVAL");
    EXPECT_EQ(StTranValFile(path), 0);
    // The path is a file name, never a command line.
    const std::string odd = root_.file("report;touch ran;$(touch ran2)`touch ran3`.txt");
    setenv("STTRANVAL", odd.c_str(), 1);
    StIntegrityCheck("01LAYERED", 'G');
    EXPECT_NE(testco::file_text(odd).find("Queue records exist"), std::string::npos);
    // A shell would have run the touch commands in the working directory, so the files are looked
    // for there as well as under the root.
    for (const char *made : {"ran", "ran2", "ran3"}) {
        EXPECT_FALSE(exists(made)) << made;
        EXPECT_FALSE(exists(root_.file(made))) << made;
    }
}

// A report that cannot be written is told, not lost.
TEST_P(StockCheck, AReportThatCannotBeWrittenIsTold)
{
    const std::string unwritable_dir = root_.file("locked");
    // Mode 0500 lets the owner list and enter the directory but not create a file in it.
    ASSERT_EQ(mkdir(unwritable_dir.c_str(), 0500), 0);
    // Three different failures: /dev/full opens but refuses the data, which buffered output may
    // show only at flush or close; a missing parent directory fails the open; the locked directory
    // refuses the new file.
    for (const std::string &path : {std::string("/dev/full"), root_.file("missing/dir/tranval.txt"),
                                    unwritable_dir + "/tranval.txt"}) {
        if (path == unwritable_dir + "/tranval.txt" && geteuid() == 0) continue;   // root writes anywhere
        SCOPED_TRACE(path);
        setenv("STTRANVAL", path.c_str(), 1);
        scr_log_clear();
        StIntegrityCheck("01LAYERED", 'G');
        EXPECT_GE(scr_log_find("The integrity report", 0), 0);
        EXPECT_GE(scr_log_find("could not be written", 0), 0);
    }
}

// Every check reads its keys through one handle of the system table and
// closes it, so that checks run one after another leave nothing open.
TEST_P(StockCheck, RepeatedChecksLeaveNoHandleOpen)
{
    StIntegrityCheck("01AGREES", 'I');   // what the first use opens for the run
    const int before = open_handles();
    // Fifty checks in all, half agreeing and half reporting, so a handle left open by either path
    // would show in the count.
    for (int i = 0; i < 25; ++i) {
        StIntegrityCheck("01AGREES", 'I');
        StIntegrityCheck("01LAYERED", 'J');
    }
    EXPECT_EQ(open_handles(), before);
    // The second argument 1 keeps the system table open for the next read; the call below with an
    // empty key and 0 closes it.
    StSysdirKey("STLIFOFIFO", 1);
    StSysdirKey("STFILESDD", 1);
    EXPECT_EQ(open_handles(), before + 1);   // one handle for every read
    EXPECT_STREQ(StSysdirKey("", 0), "");
    EXPECT_EQ(open_handles(), before);
}

TEST(StockCheckNames, TransactionLetters)
{
    const struct {
        char letter;
        const char *name;
    } cases[] = {{'A', "Adjustment"},        {'C', "Customer return"},    {'G', "Goods received"},
                 {'I', "Goods issued"},      {'J', "Goods issued"},       {'P', "Production receipt"},
                 {'W', "Warehouse transfer"}, {'X', "Unknown transaction"}, {'\0', "Unknown transaction"}};
    for (const auto &c : cases) EXPECT_STREQ(StTransactionName(c.letter), c.name) << c.letter;
}

ORDFEED_ON_BOTH_BACKENDS(StockCheck);

}  // namespace
