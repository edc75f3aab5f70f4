// The dishonour of sales letters on both backends: an honoured letter ('I',
// stored 'D', the bank receipt reversed), a letter without a dishonour
// account left alone, the invoice item and the charge item with its letter,
// a missing item leaving nothing, the batch log line, a kill and a rerun,
// and two processes dishonouring at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "cashbook_rows.h"
#include "child_process.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "letter_posting_rows.h"
#include "letterdishonour.h"
#include "letterio.h"
#include "letterpost.h"
#include "paycats.h"
#include "run_log.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "typedrow.h"

namespace {

using letterposting::letter_of;

// PT1: accepted letters dishonoured to 1300-100 with a charge item (the
// charge letter accepted, the sign kept), honoured letters to 1300-100
// without one; presented letters have no row and no default.
const char *const kRows =
    "[cmpaytyp.m]\npay_type_code,acceptance,debit_credit\nPT1,A,D\n"
    "\n[cmmatrix.m]\nmatrix_pay_type,matrix_state,posting_account,post_flag,dishonour_account,dishonour_item\n"
    "PT1,A,1100-100,,1300-100,C\nPT1,H,1200-100,,1300-100,\nPT1,P,1200-100,,,\n";

// Helpers that read or write the company's files end with fresh(), so what one step leaves open or
// remembered does not serve the next. A test therefore checks what reached the files, not what the
// process still holds. Fixed names run through them all: account CUST1, payment type PT1, invoice
// INV1, and items named "CP" plus the letter's number.
class LetterDishonour : public LetterPostingCompany {
protected:
    void SetUp() override
    {
        LetterPostingCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before rows are seeded into a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kRows);
        fresh();
    }
    void TearDown() override
    {
        // Cleared here so that a kill point set by one test cannot stop a dishonour in the next
        // one.
        unsetenv("ORDFEED_TEST_KILL_DISHONOUR");
        // Handles are closed before the base class takes the company down.
        fresh();
        LetterPostingCompany::TearDown();
    }
    // Puts the process back to the state of a new run: the three letter handles and all file slots
    // are closed, then the run state is reset. It is called after each seeding or key change that
    // the code under test must see, and after each read.
    static void fresh()
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        LetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // A letter of CUST1 in the state with its item (receivable 1100-100) and,
    // when asked, the cross-reference of its item to invoice INV1.
    static void letter(const char *number, char state, bool xref = true)
    {
        LetterRec l = letter_of(number, state, 100.0);
        CmlettsX ext{};
        fieldtext::copy(ext.pay_type, "PT1");
        // ASSERT in a helper leaves only the helper. On a failed write the item is not seeded and
        // the calling test goes on, so its own checks fail as well.
        ASSERT_EQ(WriteLetter(&l, &ext, '1'), 1);
        fresh();
        // Item and letter are tied by name and state: letter 000001 in state H gives item CP000001
        // with cop_status H, all its amounts 100 like the letter's.
        std::string rows = "[slitem.m]\naccount,item_ref,doc_type,base_value,value,doc_value,outstanding,"
                           "control_account,status,cop_status,item_date\n"
                           "CUST1,CP" + std::string(number) + ",COP,100,100,100,100,1100-100,O," + state +
                           ",01/06/01\n";
        if (xref)
            rows += "\n[slxref.m]\ncustomer,batch_item_no,other_ref,amount\nCUST1,CP" + std::string(number) +
                    ",INV1,100\n";
        testco::seed_rows(rows);
        fresh();
    }
    // Reads the letter back by number through its first key, and its extension too when ext_out is
    // given.
    static LetterRec stored(const char *number, CmlettsX *ext_out = nullptr)
    {
        LetterRec l{};
        CmlettsX ext{};
        char k[FILE_KEY_LEN + 1];
        LetterRecKey1(k, number);
        FindLetter(k, 1, 0, &l, &ext);
        if (ext_out) *ext_out = ext;
        fresh();
        return l;
    }
    static char state_of(const char *number)
    {
        const LetterRec l = stored(number);
        return LetterState(&l);
    }
    // A row that cannot be read comes back zeroed, so a missing item shows as a blank doc_type
    // rather than as leftovers in the buffer. Callers can probe references that may not exist.
    static SlitemRec item(const char *reference)
    {
        SlitemRec row{};
        char k[FILE_KEY_LEN + 1];
        SlitemRecKey1(k, "CUST1", reference);
        FileRead(TABLE_SLITEM, 3, 'D', 1, k, 0, &row, 0);
        // The error code belongs to the read just above, so it is looked at before fresh() makes
        // further file calls.
        if (*Geterrcode() < 0) row = SlitemRec{};
        fresh();
        return row;
    }
    // Dishonours the letter as it now stands on file: record and extension are read first, and
    // batch reference and posting group are passed blank. The result is kept across fresh(), so
    // the caller's next read starts anew.
    static int dishonour(const char *number, int interactive = 0)
    {
        LetterRec l = stored(number);
        CmlettsX ext{};
        stored(number, &ext);
        SlcustRec customer{};
        fieldtext::copy(customer.account, "CUST1");
        // The item key is the account padded to eight, then "CP" and the number padded to eight:
        // "CUST1   CP000001  ", 18 characters.
        const std::string key = fieldtext::printed("%-8.8sCP%-8.8s", "CUST1", number);
        const int result = CmDishonourLetter(&l, &ext, key.c_str(), interactive, &customer, "", "", nullptr);
        fresh();
        return result;
    }
    // Returns the whole log, or an empty string when there is no log file. A search for an absent
    // line therefore passes in both cases.
    static std::string system_log()
    {
        std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_P(LetterDishonour, AnHonouredLetterIsDishonouredAfterHonourAndTheReceiptReversed)
{
    letter("000001", 'H');
    // With 000001 as the last number used, the reopened invoice must take 000002, which the item
    // and key checks below rely on.
    testco::set_key("CMLASTLETT", "000001");
    fresh();
    ASSERT_EQ(dishonour("000001"), DISHONOUR_DONE);
    const LetterRec l = stored("000001");
    EXPECT_EQ(LetterState(&l), 'D') << "the action is 'I', the letter keeps 'D'";
    EXPECT_FALSE(fieldtext::blank(l.posting_group)) << "a group of its own without a batch";
    const std::vector<LetterAuditRec> audit = testco::all_rows<LetterAuditRec>(TABLE_CMLETAUD);
    ASSERT_EQ(audit.size(), 1u);
    // The audit key is the letter number padded to ten, followed by the new state.
    EXPECT_EQ(std::string(audit[0].audit_key), "000001    D");
    const std::vector<CbtranRec> cash = cbrows::transactions();
    ASSERT_EQ(cash.size(), 1u) << "the bank receipt is reversed";
    EXPECT_DOUBLE_EQ(cash[0].amount, -100.0);

    const SlitemRec old = item("CP000001");
    EXPECT_EQ(old.cop_status[0], 'D');
    EXPECT_EQ(fieldtext::trimmed(old.control_account), "1300-100") << "the item moves to the dishonour account";
    EXPECT_EQ(fieldtext::trimmed(old.status), "C");
    const SlitemRec invoice = item("CP000002");
    EXPECT_EQ(fieldtext::trimmed(invoice.doc_type), "INV") << "the debt opened again under the next number";
    EXPECT_DOUBLE_EQ(invoice.base_value, 100.0);
    EXPECT_DOUBLE_EQ(invoice.outstanding, 100.0);
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "O");
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "000002    ");
    EXPECT_NE(system_log().find("Letter 000001 of CUST1 INV1 dishonoured"), std::string::npos)
        << "batch mode writes the log line of 'D'";
}

TEST_P(LetterDishonour, WithoutADishonourAccountNothingChanges)
{
    letter("000001", 'P');
    // The row for state P names no dishonour account, so the call must stop before it touches
    // letter, item or audit.
    ASSERT_EQ(dishonour("000001"), DISHONOUR_NO_ACCOUNT);
    EXPECT_EQ(state_of("000001"), 'P');
    EXPECT_EQ(item("CP000001").cop_status[0], 'P');
    EXPECT_TRUE(testco::all_rows<LetterAuditRec>(TABLE_CMLETAUD).empty());
}

TEST_P(LetterDishonour, AChargeItemTakesASecondNumberAndTheInvoiceItemIsClosed)
{
    letter("000001", 'A');
    // State A has the item mark C, so two numbers are drawn: 000002 for the invoice item and
    // 000003 for the charge item and its letter. The second argument selects interactive mode.
    ASSERT_EQ(dishonour("000001", 1), DISHONOUR_DONE);
    const SlitemRec invoice = item("CP000002");
    EXPECT_EQ(fieldtext::trimmed(invoice.doc_type), "INV");
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "C") << "the charge item carries the debt";
    const SlitemRec charge = item("CP000003");
    EXPECT_EQ(fieldtext::trimmed(charge.doc_type), "COP");
    EXPECT_EQ(charge.cop_status[0], 'A') << "the payment type accepts its letters";
    EXPECT_DOUBLE_EQ(charge.base_value, 100.0) << "the sign mark 'D' keeps the sign";
    EXPECT_DOUBLE_EQ(charge.outstanding, 100.0);
    const LetterRec charge_letter = stored("000003");
    EXPECT_EQ(LetterState(&charge_letter), 'A');
    EXPECT_EQ(system_log().find("dishonoured"), std::string::npos) << "interactive mode writes no log line";
}

TEST_P(LetterDishonour, AMissingItemLeavesNothingWritten)
{
    // The letter is written directly, not through letter(), because that helper would also seed
    // the item whose absence is tested.
    LetterRec l = letter_of("000005", 'H', 100.0);
    CmlettsX ext{};
    fieldtext::copy(ext.pay_type, "PT1");
    ASSERT_EQ(WriteLetter(&l, &ext, '1'), 1);
    fresh();
    ASSERT_EQ(dishonour("000005"), DISHONOUR_FAILED);
    EXPECT_EQ(state_of("000005"), 'H');
    // The key did not exist before the call, so after the failure it must be absent again, not
    // left at a number.
    EXPECT_EQ(testco::key_value("CMLASTLETT"), "<missing>") << "the number taken is given back with the rest";
    EXPECT_TRUE(testco::all_rows<LetterAuditRec>(TABLE_CMLETAUD).empty());
}

TEST_P(LetterDishonour, InTheAccountCurrencyTheInvoiceItemKeepsTheAccountsAmountAndTakesTheLettersAsDual)
{
    // The letter: 100.00 euros, 80.00 in base; its item: 120.00 in the
    // customer's account currency.
    projects.install({"DA0417", "DA0659", "DA0766", "DA0814", "DA0918"});
    // The project list has just changed, so settings remembered from the earlier one are dropped.
    ResetRunState();
    LetterRec l = letter_of("000001", 'A', 100.0);
    fieldtext::copy(l.currency, "EUR");
    l.base_value = 80.0;
    testco::seed_rows("[slitem.m]\naccount,item_ref,doc_type,base_value,value,doc_value,outstanding,control_account,"
                      "status,item_date\nCUST1,CP000001,COP,80,80,120,120,1100-100,O,01/06/01\n");
    fresh();
    CmlettsX ext{};
    fieldtext::copy(ext.pay_type, "PT1");
    SlcustRec customer{};
    // The item routine is called on its own, without CmDishonourLetter around it: item_key names
    // the old item, key the one to be written. The letter exists only in memory.
    DishonourItemCall call{};
    call.kind = "INV";
    call.item_key = "CUST1   CP000001";
    call.letter = &l;
    call.ext = &ext;
    call.customer = &customer;
    call.dishonour_account = "1300-100";
    call.batch_reference = "";
    call.posting_group = "";
    char key[32] = "CUST1   CP000002";
    ASSERT_EQ(CmLetterDishonourItem(&call, nullptr, nullptr, key), 1);
    fresh();
    SlitemRec row{};
    SlitemX x{};
    char k[FILE_KEY_LEN + 1];
    SlitemRecKey1(k, "CUST1", "CP000002");
    // The currency fields checked below come from the extension x, so it is selected before the
    // read.
    SelectExtensions(TABLE_SLITEM, -1);
    ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, k, 0, &row, &x, 0, sizeof row, sizeof x));
    EXPECT_DOUBLE_EQ(row.base_value, 80.0);
    EXPECT_DOUBLE_EQ(row.doc_value, 120.0) << "the old item's own amount";
    EXPECT_DOUBLE_EQ(row.outstanding, 120.0);
    EXPECT_EQ(fieldtext::trimmed(x.mc_extension), "Y");
    EXPECT_EQ(fieldtext::trimmed(x.trn_currency), "EUR") << "the letter's currency";
    EXPECT_DOUBLE_EQ(x.trn_amount, 100.0);
    EXPECT_DOUBLE_EQ(x.trn_uamount, 100.0);
}

TEST_P(LetterDishonour, ALetterChangedByAnotherProcessIsLeftAsItIs)
{
    // The caller's image says honoured; the file says presented.
    letter("000001", 'P');
    LetterRec image = stored("000001");
    // The third character of status holds the state, so this alone makes the image disagree with
    // the file.
    image.status[2] = 'H';
    CmlettsX ext{};
    fieldtext::copy(ext.pay_type, "PT1");
    SlcustRec customer{};
    // The log's size is taken first so that only text written by this call is searched.
    const long from = testco::run_log_size();
    EXPECT_EQ(CmDishonourLetter(&image, &ext, "CUST1   CP000001", 0, &customer, "", "", nullptr), DISHONOUR_FAILED);
    fresh();
    EXPECT_EQ(state_of("000001"), 'P');
    EXPECT_EQ(image.status[2], 'H') << "the caller's image is given back as it was";
    EXPECT_TRUE(testco::all_rows<LetterAuditRec>(TABLE_CMLETAUD).empty());
    EXPECT_NE(testco::run_log_since(from).find("changed by another user"), std::string::npos);
}

TEST_P(LetterDishonour, KilledMidDishonourThenRunAgain)
{
    letter("000001", 'H');
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_DISHONOUR", "letter", [] {
        // The child starts with the parent's run state, which is reset so that it behaves as a
        // process of its own.
        ResetRunState();
        return dishonour("000001") == DISHONOUR_DONE;
    });
    fresh();
    // Death by SIGKILL is required: a child that ended normally would never have reached the kill
    // point, and the checks below would prove nothing about a rollback.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    EXPECT_EQ(state_of("000001"), 'H') << "nothing of the killed dishonour is kept";
    EXPECT_EQ(item("CP000001").cop_status[0], 'H');
    ASSERT_EQ(dishonour("000001"), DISHONOUR_DONE);
    EXPECT_EQ(state_of("000001"), 'D');
    EXPECT_EQ(fieldtext::trimmed(item("CP000002").doc_type), "INV");
    // Counted after both runs, so a reversal kept from the killed one would make two.
    EXPECT_EQ(cbrows::transactions().size(), 1u) << "one reversal";
}

TEST_P(LetterDishonour, TwoProcessesDishonouringAtOnceTakeDistinctNumbers)
{
    letter("000001", 'P');
    letter("000011", 'H');
    letter("000012", 'H');
    const long from = testco::run_log_size();
    const std::vector<std::string> results = testco::lines_of_children(2, [](int fd) {
        // Real pauses between tries: the other process holds its rows for
        // as long as its posting takes.
        unsetenv("SLEEP");
        ResetRunState();
        // Both children try the same two letters in the same order, so they compete for each.
        const int a = dishonour("000011");
        const int b = dishonour("000012");
        testco::write_text(fd, std::to_string((a == DISHONOUR_DONE) + (b == DISHONOUR_DONE)) + "\n");
        return 0;
    });
    ASSERT_EQ(results.size(), 2u);
    std::set<std::string> raised;
    // Four references are probed for two expected items, so the test does not depend on which
    // numbers were drawn.
    for (const char *ref : {"CP000002", "CP000003", "CP000004", "CP000005"})
        if (fieldtext::trimmed(item(ref).doc_type) == "INV") raised.insert(ref);
    EXPECT_EQ(raised.size(), 2u) << "each letter dishonoured once, its item under a number of its own\n"
                                 << testco::run_log_since(from);
    EXPECT_EQ(cbrows::transactions().size(), 2u) << "one reversal each";
    // Each child reports how many letters it dishonoured. The sum must be 2 however they were
    // shared, 2 and 0 or 1 and 1; more would mean a letter was done twice.
    EXPECT_EQ(std::atoi(results[0].c_str()) + std::atoi(results[1].c_str()), 2)
        << "a process that finds a letter changed under it (or dishonoured) leaves it";
    EXPECT_EQ(state_of("000011"), 'D');
    EXPECT_EQ(state_of("000012"), 'D');
}

} // namespace

// TEST_P bodies run only when instantiated; this does it once for each backend.
ORDFEED_ON_BOTH_BACKENDS(LetterDishonour);
