// Cheque numbers: their text, the check of a typed number, the duplicate
// question, numbers reserved and taken in the register, on both backends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "cheques.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "letter_rows.h"
#include "plrecs.h"
#include "row_holder.h"
#include "runstate.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Each test works on the company that the base class sets up for one backend. The helpers seed
// cheque register rows, supplier items and settings, and the tests call the cheque functions and
// then read the register back through the table layer to see what was written. The list of skipped
// numbers is shared between calls, so it is dealt with at both ends of a test. Reserving only
// settles on a number, while taking also writes it to the register with status 'R'.
class Cheques : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip raised in the base SetUp leaves only that function, so it has to be tested here
        // before going on.
        if (IsSkipped()) return;
        CbSkippedChequeList(2);
    }
    void TearDown() override
    {
        // The list goes first, while the base class still has its company in place.
        CbSkippedChequeList(2);
        BackendCompany::TearDown();
    }
    // The run state is reset after every change of a setting, so a test can switch CBDUPCHEQ
    // halfway and the next call works by the new value.
    void key(const char *name, const char *value)
    {
        testco::set_key(name, value);
        ResetRunState();
    }
    // A cheque of the register, printed (status 'O') unless said.
    void registered(const char *bank, const char *cheque, char status = 'O')
    {
        CbchqRec r{};
        fieldtext::fill(r.bank, bank);
        fieldtext::copy(r.cheque_no, cheque);
        r.status[0] = status;
        letterrows::add_row(TABLE_CBCHQ, &r, sizeof r);
    }
    // Returns the bank's rows in key order as number plus status, such as "000005O". The search
    // starts from the bank with an empty cheque number, which sorts ahead of the bank's numbers,
    // and the reading stops at the first row of another bank.
    std::vector<std::string> register_of(const char *bank)
    {
        std::vector<std::string> rows;
        char k[CBCHQ_M_KEY1_LEN + 1] = "";
        FileFindKey(TABLE_CBCHQ, 1, 'D', 1, CbchqRecKey1(k, bank, ""));
        CbchqRec r{};
        while (FileReadRow(TABLE_CBCHQ, 1, 'N', 1, k, 0, r) &&
               fieldtext::trimmed(r.bank, sizeof r.bank) == bank)
            rows.push_back(fieldtext::trimmed(r.cheque_no) + std::string(1, r.status[0]));
        return rows;
    }
    // Walks the skipped list from its first record with mode 'F' and on with 'N', giving the
    // register keys as they are stored, padding included.
    std::vector<std::string> skipped()
    {
        std::vector<std::string> keys;
        char record[CBCHQ_M_KEY1_LEN + 1];
        for (int mode = 'F'; ListReadRec(CbSkippedChequeList(3), mode, record); mode = 'N') keys.push_back(record);
        return keys;
    }
    // The defaults make an item that can be paid. Status 'C' or pay flag 'H' makes one that a run
    // must pass over.
    void supplier_item(const char *supplier, const char *reference, const char *currency = "",
                       char status = 'O', char pay = ' ')
    {
        PlitemRec item{};
        letterrows::put_account(item.account, supplier);
        fieldtext::copy(item.item_ref, reference);
        fieldtext::copy(item.currency, currency);
        item.status[0] = status;
        item.open_flag[0] = pay;
        letterrows::add_row(TABLE_PLITEM, &item, sizeof item);
    }
    // Puts the given items into a work table in the order listed and reserves numbers for them
    // from 1 at BANK1. It returns the reservation's answer, or -99 when the work table can't be
    // made, which matches no answer the tests expect.
    int run(std::initializer_list<std::pair<const char *, const char *>> rows, const char *kind = "C")
    {
        const int handle = wk_create(sizeof(CbChequeRunRow), 10, sizeof(CbChequeRunRow::run_key));
        if (handle < 0) return -99;
        int n = 0;
        for (const auto &[supplier, reference] : rows) {
            CbChequeRunRow r{};
            // The zero-padded counter keeps the rows in the order given: as plain text "10" would
            // sort before "2", but "00000010" follows "00000002".
            fieldtext::fill(r.run_key, fieldtext::printed("%08d", ++n).c_str());
            fieldtext::fill(r.supplier, supplier);
            fieldtext::copy(r.item_ref, reference);
            AWrite(handle, &r, sizeof r, 0);
        }
        char start[FILE_KEY_LEN + 1] = "";
        dbi_read(handle, DBI_READ_D, start, 1, 0, nullptr, 0);   // before the first row
        CbbankRec bank{};
        const int answer = CbReserveRunChequeNumbers(1, "BANK1", handle, 0, kind, &bank, 0);
        wk_remove(handle);
        return answer;
    }
};

TEST_P(Cheques, NumbersInTheSetLengthWithTheirCheckDigitForP)
{
    // The check digit is the last digit of the weighted sum, so 16 gives 6 and 65 gives 5. In the
    // last case the weights fall on the number's own digits 123456 and not on the padded text:
    // 000123 would sum to 16 and end in 6. A kind beginning with P gets the digit, and REC does
    // not.
    const struct {
        const char *length;
        double number;
        const char *kind, *text;
    } cases[] = {
        {"6", 123, "P", "0001236"},     // 0*7+0*3+0*1+1*7+2*3+3*1 = 16
        {"6", 123, "PAY", "0001236"},
        {"6", 123.9, "REC", "000123"},  // truncated, no check digit
        {"8", 42, "REC", "00000042"},
        {"0", 42, "REC", "000042"},     // out of range: six
        {"11", 42, "REC", "000042"},
        {"3", 12345, "REC", "12345"},   // wider than the length: every digit
        {"10", 9876543210, "REC", "9876543210"},   // past an int: whole
        {"10", 1234567, "P", "00012345675"},       // its first six: 1*7+2*3+3*1+4*7+5*3+6*1 = 65
    };
    for (const auto &c : cases) {
        key("CECHEQNUM", c.length);
        EXPECT_STREQ(FormatChequeNumber(c.number, c.kind), c.text) << c.length << " " << c.number << " " << c.kind;
    }
}

TEST_P(Cheques, ATypedNumberIsANumberOfZeroOrMore)
{
    // The number starts at -7, which no accepted text can give, so a refused text is also shown to
    // leave the caller's number untouched.
    const struct {
        const char *text;
        int valid;
        double number;
    } cases[] = {{"123", -1, 123}, {"0", -1, 0}, {"", 0, -7}, {"   ", 0, -7}, {"12A", 0, -7}, {"-5", 0, -7},
                   {"9999999999", -1, 9999999999.0}, {"10000000000", 0, -7}};   // ten digits at most
    for (const auto &c : cases) {
        // Cleared for each text, or a message from an earlier refusal would be found again for a
        // valid one.
        scr_log_clear();
        double number = -7;
        EXPECT_EQ(ValidateChequeNumber(c.text, &number), c.valid) << "'" << c.text << "'";
        EXPECT_EQ(number, c.number) << "'" << c.text << "'";
        EXPECT_EQ(scr_log_find("Invalid cheque number", 0) >= 0, c.valid == 0) << "'" << c.text << "'";
    }
    // A caller that only wants the check may pass no place for the number.
    EXPECT_EQ(ValidateChequeNumber("17", nullptr), -1);
}

TEST_P(Cheques, TheDuplicateQuestionFollowsCbdupcheq)
{
    // YES allows without a question and WARN leaves it to the operator. NO refuses, and so does a
    // setting that is none of the three, each with its own message.
    const struct {
        const char *setting, *keys;
        int decision;
        const char *shown;
    } cases[] = {
        {"YES", "", CHEQUE_ALLOWED, nullptr},
        {"WARN", "F9", CHEQUE_USE, "has been used already"},
        {"WARN", "F1", CHEQUE_REFUSED, "F9 Use the number"},
        {"WARN", "F5,F9", CHEQUE_USE, "REFUSED F5"},   // only F9 and F1 answer
        {"NO", "", CHEQUE_REFUSED, "Cheque number 000123 has been used already"},
        {"MAYBE", "", CHEQUE_REFUSED, "CBDUPCHEQ must be YES, WARN or NO"},
    };
    for (const auto &c : cases) {
        key("CBDUPCHEQ", c.setting);
        // Drops keys left over from the case before, so that each question is answered by its own
        // script.
        scr_reset();
        scr_log_clear();
        if (*c.keys) scr_script_push(c.keys);
        EXPECT_EQ(CbDuplicateChequeAction("000123"), c.decision) << c.setting << " " << c.keys;
        if (c.shown) {
            EXPECT_GE(scr_log_find(c.shown, 0), 0) << c.setting << " " << c.keys;
        }
    }
}

// The register key is bank and number together, so 000123 used at BANK1 is still free at BANK2. A
// number that is held depends on CBDUPCHEQ: NO refuses it and YES lets it through.
TEST_P(Cheques, ANumberIsUsableUnlessTheRegisterHoldsItAndDuplicatesAreRefused)
{
    registered("BANK1", "000123");
    key("CBDUPCHEQ", "NO");
    EXPECT_EQ(CbChequeNumberUsable("000124", "BANK1"), -1);
    EXPECT_EQ(CbChequeNumberUsable("000123", "BANK2"), -1);
    EXPECT_EQ(CbChequeNumberUsable("000123", "BANK1"), 0);
    key("CBDUPCHEQ", "YES");
    EXPECT_EQ(CbChequeNumberUsable("000123", "BANK1"), -1);
}

TEST_P(Cheques, ReservingSkipsOrRefusesUsedNumbersAsDecided)
{
    registered("BANK1", "000005");
    registered("BANK1", "000006");
    key("CBDUPCHEQ", "NO");
    // With no allow or skip flag passed, the setting alone decides: 5 is held and refused, while 3
    // is free and accepted as it stands.
    double number = 5;
    EXPECT_EQ(CbReserveChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), 0);
    EXPECT_EQ(number, 5) << "refused: the number stays";
    number = 3;
    EXPECT_EQ(CbReserveChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), -1);
    EXPECT_EQ(number, 3);

    // With skip set, the search moves on past used numbers instead of refusing: 5 and 6 are held,
    // so it settles on 7 although CBDUPCHEQ is NO.
    int allow = 0, skip = 1;
    number = 5;
    EXPECT_EQ(CbReserveChequeNumber(&number, "BANK1", "REC", &allow, &skip), -1);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(skipped(), (std::vector<std::string>{"BANK1           000005    ", "BANK1           000006    "}))
        << "every skipped number of the bank is kept";

    key("CBDUPCHEQ", "YES");
    // Both flags are cleared again, so the 1 found in allow afterwards can only come from this
    // call.
    allow = 0;
    skip = 0;
    number = 6;
    EXPECT_EQ(CbReserveChequeNumber(&number, "BANK1", "REC", &allow, &skip), -1);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(allow, 1) << "allowed once, allowed for the rest";
    EXPECT_EQ(register_of("BANK1"), (std::vector<std::string>{"000005O", "000006O"})) << "reserving writes nothing";
}

TEST_P(Cheques, AWarnedDuplicateIsUsedOnF9OrAskedAgain)
{
    registered("BANK1", "000005");
    key("CBDUPCHEQ", "WARN");
    // F5 does not answer the question, which stays open until F9 accepts the duplicate.
    scr_script_push("F5,F9");
    double number = 5;
    EXPECT_EQ(CbReserveChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), -1);
    EXPECT_EQ(number, 5);
    // Clears the screen state before the second call. With no flags passed, the earlier F9 is not
    // remembered, so the same number raises the question again.
    scr_reset();
    scr_log_clear();
    EXPECT_EQ(CbReserveChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), 0)
        << "no keys left: the default F1 refuses";
}

TEST_P(Cheques, TheSkippedListHoldsEachRegisterKeyOnce)
{
    // Mode 3 hands out the list, and repeated calls return the same one, so keys written through
    // one pointer are seen by every later caller.
    LinkedList *list = CbSkippedChequeList(3);
    EXPECT_EQ(CbSkippedChequeList(3), list);
    char a[CBCHQ_M_KEY1_LEN + 1], b[CBCHQ_M_KEY1_LEN + 1];
    CbchqRecKey1(a, "BANK1", "000001");
    CbchqRecKey1(b, "BANK1", "000002");
    EXPECT_EQ(ListWrite(list, a), -1);
    EXPECT_EQ(ListWrite(list, b), -1) << "another number of the same bank";
    // A key already in the list is turned away with 0 and the count stays at 2.
    EXPECT_EQ(ListTryWrite(list, a), 0);
    EXPECT_EQ(list->count, 2);
    CbSkippedChequeList(1);
    EXPECT_EQ(CbSkippedChequeList(3)->count, 0) << "made anew";
}

// Status decides what happens to a number in the register. One marked 'R' is passed over silently
// even under NO, while one marked 'O' goes to the duplicate decision.
TEST_P(Cheques, TakingWritesTheNumberAndPassesOverNumbersTaken)
{
    registered("BANK1", "000002", 'R');
    key("CBDUPCHEQ", "NO");
    double number = 1;
    EXPECT_EQ(CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), -1);
    EXPECT_EQ(number, 1);
    // Asking for 1 again finds 000001R from the call above and the seeded 000002R, so 3 is the
    // first number free.
    number = 1;
    EXPECT_EQ(CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), -1);
    EXPECT_EQ(number, 3) << "numbers other runs took are passed over without a question";
    registered("BANK1", "000004", 'O');
    number = 4;
    EXPECT_EQ(CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), 0) << "a printed cheque is refused";
    EXPECT_EQ(number, 4);
    // Under YES the number 4 may be used again, but its row stays "000004O" and no second row
    // appears.
    key("CBDUPCHEQ", "YES");
    EXPECT_EQ(CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), -1) << "an allowed duplicate";
    EXPECT_EQ(number, 4);
    EXPECT_EQ(register_of("BANK1"), (std::vector<std::string>{"000001R", "000002R", "000003R", "000004O"}))
        << "a duplicate used writes nothing";
}

TEST_P(Cheques, AHeldRegisterRowIsWaitedForABoundedTimeThenRefused)
{
    registered("BANK1", "000001");
    // YES would allow the duplicate, so the refusals below can only come from the row being held.
    key("CBDUPCHEQ", "YES");
    testco::RowHolder holder;
    char held[CBCHQ_M_KEY1_LEN + 1];
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_CBCHQ), CbchqRecKey1(held, "BANK1", "000001"),
                            CBCHQ_M_RECLEN));
    unsetenv("SLEEP");
    // A lambda passed as a plain function pointer can't capture a local, so the counter is static.
    // It is zeroed by hand because the test runs once for each backend.
    static int slept;
    slept = 0;
    FileLockSetSleep([](int seconds) { slept += seconds; });
    FileLockSetWaitLimit(2);
    double number = 1;
    EXPECT_EQ(CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), 0);
    EXPECT_EQ(CbChequeNumberUsable("000001", "BANK1"), 0);
    // Both settings outlive the test, so they are put back before anything else takes a lock.
    FileLockSetSleep(nullptr);
    FileLockSetWaitLimit(0);
    EXPECT_GE(slept, 2) << "the wait pauses between its tries";
    EXPECT_LE(slept, 6);
    holder.release();
    EXPECT_EQ(register_of("BANK1"), (std::vector<std::string>{"000001O"})) << "nothing taken meanwhile";
    EXPECT_EQ(CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr), -1) << "free again: allowed";
}

TEST_P(Cheques, TwoProcessesTakingNumbersOfOneBankNeverTakeOneTwice)
{
    key("CBDUPCHEQ", "NO");
    constexpr int kEach = 12;
    // The parent closes its tables and its connection before starting the children, so that
    // neither works through one opened here and shared with the other.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int child = 0; child < 2; ++child) {
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            // Both children start from 1 and so compete for the same numbers. The one that comes
            // second finds the other's 'R' row and moves on, and the next try starts one above the
            // number taken.
            double number = 1;
            for (int n = 0; n < kEach; ++n) {
                if (!CbTakeChequeNumber(&number, "BANK1", "REC", nullptr, nullptr)) return 1;
                testco::write_text(fd, fieldtext::printed("%06d\n", static_cast<int>(number)));
                number += 1;
            }
            return 0;
        }));
    }
    const std::vector<std::string> lines = testco::drain_all(writers);
    // A child that fails to take a number stops early and writes fewer lines, so the total of 24
    // shows that both finished.
    ASSERT_EQ(lines.size(), 2u * kEach);
    const std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(distinct.size(), lines.size()) << "a number taken twice";
    // The register must agree with what the children reported: one row for each of the 24 numbers.
    EXPECT_EQ(register_of("BANK1").size(), 2u * kEach);
}

// A new number is needed each time the supplier changes from one payable item to the next, not
// once per item or per distinct supplier. With 000003 already held and duplicates refused, a run
// succeeds as long as it needs no more than two.
TEST_P(Cheques, ARunNeedsOneNumberPerSupplierOfPayableItems)
{
    key("CBDUPCHEQ", "NO");
    registered("BANK1", "000003");
    supplier_item("SUPP1", "INV1");
    supplier_item("SUPP1", "INV2");
    supplier_item("SUPP2", "INV3");
    supplier_item("SUPP3", "INV4", "", 'C');
    supplier_item("SUPP4", "INV5", "", 'O', 'H');
    // Numbers 1 and 2: the third (held in the register) is never reached.
    EXPECT_EQ(run({{"SUPP1", "INV1"}, {"SUPP1", "INV2"}, {"SUPP2", "INV3"}}), 1);
    // The same three items in another order: SUPP1 comes back after SUPP2 and needs a number of
    // its own, which would be 3.
    EXPECT_EQ(run({{"SUPP1", "INV1"}, {"SUPP2", "INV3"}, {"SUPP1", "INV2"}}), 0) << "the third number is refused";
    EXPECT_EQ(run({{"SUPP1", "INV1"}, {"SUPP2", "INV3"}, {"SUPP3", "INV4"}, {"SUPP4", "INV5"}, {"SUPP9", "NONE"}}), 1)
        << "closed, held and missing items need no number";
    EXPECT_EQ(run({{"SUPP1", "INV1"}, {"SUPP2", "INV3"}, {"SUPP1", "INV2"}}, "B"), 1) << "a run of kind B numbers none";
    // The seeded row is still the only one, so reserving for a run writes nothing to the register.
    EXPECT_EQ(register_of("BANK1"), (std::vector<std::string>{"000003O"}));
}

// Without this the TEST_P bodies above would have no backend to run on.
ORDFEED_ON_BOTH_BACKENDS(Cheques);

} // namespace
