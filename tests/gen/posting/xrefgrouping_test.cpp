// The cross-reference grouping of an account's items over its two work
// tables, on both backends: settled payments drop out under their invoices,
// part payments mark the invoice "PD", discounts are counted, and a run
// killed part way leaves the work tables as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "runstate.h"
#include "slsettings.h"
#include "syskeys_fake.h"
#include "xrefgrouping.h"

namespace {

// Builds small customer accounts, runs LedgerXrefGrouping over an item and a group work table, and
// checks what is left in them. A test calls put for each item, which writes both the ledger row
// and the work row, then xref to link items, then group, and reads back with rows and group_rows.
// All of these share the two table handles of the fixture, which must be open before put, group or
// a read. The last test closes them around a fork to show that a killed run changes nothing.
struct Item {
    std::string account, reference, type, date;
    double amount;
};

class XrefGrouping : public BackendCompany {
protected:
    fakekeys::Projects projects;
    // -1 means not open; close_tables relies on it.
    int items_ = -1, groups_ = -1;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({});
        ResetRunState();
        // Both work tables have to exist before open_tables can get handles on them.
        ASSERT_EQ(CreateLedgerItemWorkTable("work/items1"), 0);
        ASSERT_EQ(dbi_gencreate("work/groups1", "ledger_group_work", 0, sizeof(LedgerGroupWorkRec), 0, 0, 0,
                                LGGROUPWK_KEY1_LEN, 0, 0),
                  0);
        open_tables();
    }
    void TearDown() override
    {
        close_tables();
        unsetenv("ORDFEED_TEST_KILL_GROUPING_AFTER");
        BackendCompany::TearDown();
    }
    void open_tables()
    {
        items_ = dbi_open("work/items1", DBI_MODE_UPDATE, 0, 1);
        groups_ = dbi_open("work/groups1", DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(items_, 0);
        ASSERT_GE(groups_, 0);
    }
    void close_tables()
    {
        if (items_ >= 0) dbi_close(items_, 0);
        if (groups_ >= 0) dbi_close(groups_, 0);
        // Resetting the handles makes a second close harmless: the killed-run test closes them
        // itself, and TearDown closes again even if that test stopped between closing and
        // reopening.
        items_ = groups_ = -1;
    }
    static std::string doc(const Item &i)
    {
        char text[17];
        return LedgerDocumentText(text, i.date.c_str(), i.type.c_str());
    }
    // The ledger's item and the caller's work row of it.
    void put(const Item &i, const char *marker = "")
    {
        testco::seed_rows("[slitem.m]\naccount,item_ref,item_date,doc_type,base_value,doc_value\n" + i.account + "," +
                          i.reference + "," + i.date + "," + i.type + "," + std::to_string(i.amount) + "," +
                          std::to_string(i.amount) + "\n");
        // The work row must agree with the ledger row just seeded: its text is the document text
        // followed by the reference, and its key is the account padded or cut to 8 characters
        // followed by the reference in 10. For C1 and P001 the reference therefore starts at
        // offset 8, where rows reads it.
        LedgerItemWorkRec w{};
        std::snprintf(w.xref_text, sizeof w.xref_text, "%s%s", doc(i).c_str(), i.reference.c_str());
        std::snprintf(w.item_key, sizeof w.item_key, "%-8.8s%-10.10s", i.account.c_str(), i.reference.c_str());
        std::snprintf(w.item_type, sizeof w.item_type, "%s", i.type.c_str());
        std::snprintf(w.marker, sizeof w.marker, "%s", marker);
        w.amount = i.amount;
        ASSERT_GE(dbi_write(items_, &w, sizeof w, 0), 0);
    }
    // The sales cross-reference of item to the other item.
    static void xref(const Item &item, const Item &other, double amount)
    {
        // The type written is that of the other item, not of the item holding the reference. A
        // payment P001 against invoice 12345 for 100 gives "C1,P001,12345,100.000000,INV".
        testco::seed_rows("[slxref.m]\ncustomer,batch_item_no,other_ref,amount,item_type\n" + item.account + "," +
                          item.reference + "," + other.reference + "," + std::to_string(amount) + "," + other.type +
                          "\n");
    }
    // The item rows left: "reference type amount [grouped]" in text order.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        char key[DBI_KEY_SIZE + 1] = "";
        LedgerItemWorkRec w{};
        // The first read uses DBI_READ_F and the later ones DBI_READ_N, until a read answers below
        // zero; an empty table gives an empty list.
        for (int mode = DBI_READ_F; dbi_read(items_, mode, key, 1, 0, &w, sizeof w) >= 0; mode = DBI_READ_N)
            out.push_back(fieldtext::trimmed(std::string(w.item_key + 8, 10).c_str()) + " " +
                          fieldtext::trimmed(w.item_type) + " " + fieldtext::printed("%.2f", w.amount) +
                          (w.grouped ? " grouped" : ""));
        return out;
    }
    // The totals are passed through as the test set them, since the grouping adds to them rather
    // than starting from zero. The letters q and r choose the layouts, and an unknown one is
    // answered with ERROR.
    int group(double *discounts, int *accounts, char q = 'a', char r = 'a')
    {
        FileCloseAllSlots();
        return LedgerXrefGrouping(items_, groups_, "SL", q, 2, r, discounts, accounts);
    }
    long group_rows()
    {
        long n = 0;
        char key[DBI_KEY_SIZE + 1] = "";
        LedgerGroupWorkRec g{};
        for (int mode = DBI_READ_F; dbi_read(groups_, mode, key, 1, 0, &g, sizeof g) >= 0; mode = DBI_READ_N) ++n;
        return n;
    }
};

// Payments carry negative amounts while their cross-references are given as positive ones, so -100
// and a reference of 100 net to zero.
const Item kInvoice{"C1", "12345", "INV", "01/03/26", 100};
const Item kPayment{"C1", "P001", "PMT", "05/03/26", -100};
const Item kPartPayment{"C1", "12345/D", "PMT", "06/03/26", -40};

TEST_P(XrefGrouping, AFullPaymentDropsOutUnderItsInvoice)
{
    put(kInvoice);
    put(kPayment);
    xref(kPayment, kInvoice, 100);
    double discounts = 0;
    // Starting at 5 rather than 0 shows that the count is added to, not overwritten.
    int accounts = 5;
    group(&discounts, &accounts);
    // The payment's own row netted to nothing and went; its amount stands
    // under the invoice's text, which keeps its own amount.
    EXPECT_EQ(rows(), (std::vector<std::string>{"12345 INV 100.00", "P001 PMT -100.00 grouped"}));
    EXPECT_EQ(accounts, 7) << "two item keys added to the count given";
    EXPECT_EQ(discounts, 0);
}

TEST_P(XrefGrouping, APartPaymentMarksTheInvoicePD)
{
    put(kInvoice);
    put(kPartPayment);
    xref(kPartPayment, kInvoice, 40);
    double discounts = 0;
    int accounts = 0;
    group(&discounts, &accounts);
    const std::vector<std::string> left = rows();
    ASSERT_EQ(left.size(), 1u) << "the part payment's own row netted out";
    // The first nine characters cover the reference and the marker; the amount left on the invoice
    // is not compared.
    EXPECT_EQ(left[0].substr(0, 9), "12345 PD ") << left[0];
    EXPECT_EQ(accounts, 1);
}

TEST_P(XrefGrouping, DiscountsAreCountedAndDropped)
{
    put(kInvoice);
    put({"C1", "D001", "DSC", "02/03/26", 2.5});
    put({"C1", "D002", "DSC", "02/03/26", 1.25});
    double discounts = 1;
    int accounts = 0;
    group(&discounts, &accounts);
    // 1 + 2.5 + 1.25 = 4.75, all exact in binary, so the doubles can be compared for equality.
    EXPECT_EQ(discounts, 4.75) << "added to the total given";
    EXPECT_EQ(rows(), (std::vector<std::string>{"12345 INV 100.00"}));
}

TEST_P(XrefGrouping, AZeroJournalTotalWritesNoJournalGroup)
{
    const Item journal{"C1", "J001", "JRN", "07/03/26", 0};
    put(kInvoice);
    put(journal, "M");
    // The two references cancel, 30 - 30 = 0, and the journal's own amount is 0 too. A third group
    // row would be the journal's.
    xref(journal, kInvoice, 30);
    xref(journal, kInvoice, -30);
    double discounts = 0;
    int accounts = 0;
    group(&discounts, &accounts);
    EXPECT_EQ(group_rows(), 2) << "the two cross-references only";
}

TEST_P(XrefGrouping, UnknownLayoutLettersChangeNothing)
{
    put(kInvoice);
    double discounts = 0;
    int accounts = 0;
    EXPECT_EQ(group(&discounts, &accounts, 'x', 'a'), ERROR);
    EXPECT_EQ(group(&discounts, &accounts, 'a', 'z'), ERROR);
    // A refused call must also leave the item row as it was.
    EXPECT_EQ(rows(), (std::vector<std::string>{"12345 INV 100.00"}));
}

TEST_P(XrefGrouping, AKilledRunLeavesTheTablesAsTheyWereAndARerunGroups)
{
    put(kInvoice);
    put(kPayment);
    put({"C1", "D001", "DSC", "02/03/26", 2.5});
    xref(kPayment, kInvoice, 100);
    const std::vector<std::string> before = rows();
    // The second round starts from the tables the first killed run left, so it depends on that run
    // having changed nothing.
    for (const char *pass : {"2", "4"}) {
        // Handles and the database connection are given up before the fork, because parent and
        // child must not share one connection; each side opens its own afterwards.
        close_tables();
        FileCloseAllSlots();
        dbi_disconnect();
        const pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();
            // Set in the child alone, so the parent's rerun below is not killed.
            setenv("ORDFEED_TEST_KILL_GROUPING_AFTER", pass, 1);
            open_tables();
            double d = 0;
            int a = 0;
            LedgerXrefGrouping(items_, groups_, "SL", 'a', 2, 'a', &d, &a);
            // Reached only if the kill point did not fire. _Exit skips the exit handlers inherited
            // from the test process, and the normal exit then fails the parent's signal check.
            std::_Exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // SIGKILL cannot be caught, so the child had no chance to tidy up; unchanged tables must
        // come from how the work is stored.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ResetRunState();
        open_tables();
        EXPECT_EQ(rows(), before) << "killed after pass " << pass;
        EXPECT_EQ(group_rows(), 0) << "killed after pass " << pass;
    }
    double discounts = 0;
    int accounts = 0;
    group(&discounts, &accounts);
    EXPECT_EQ(rows(), (std::vector<std::string>{"12345 INV 100.00", "P001 PMT -100.00 grouped"}));
    EXPECT_EQ(discounts, 2.5);
}

ORDFEED_ON_BOTH_BACKENDS(XrefGrouping);

} // namespace
