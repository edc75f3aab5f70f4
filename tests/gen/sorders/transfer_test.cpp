// Transfer-order settings, numbers and audit rows: the allocation order key,
// the counter that wraps and steps over numbers in use (two processes at
// once), and the three-digit audit sequence that refuses its 1,001st row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "picklistrecs.h"
#include "xstructs.h"
#include "oprecs.h"
#include "korel.h"
#include "picking.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

// Exercises the allocation order setting, the transfer number counter and the audit rows, and
// then, without a company, the functions that build keys and sort values. For the audit tests
// order() fills a record, TransferAuditWrite stores one row for each call, and sequences() reads
// them back in key order. The counter tests put a known value in STLASTTORD first, because the
// next number follows from it. SetUp places SLEEP in the process environment, so TearDown has to
// take it out again or later tests would inherit it.
class Transfers : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    static TransferOrderRec order(const char *number)
    {
        TransferOrderRec r;
        // Zeroing first leaves every field not set below empty instead of holding stack bytes.
        std::memset(&r, 0, sizeof r);
        r.to_type[0] = 'S';
        std::memcpy(r.warehouse, "01", 2);
        fieldtext::copy(r.number, number);
        fieldtext::copy(r.sales_order, "S000000001");
        r.status[0] = 'N';
        return r;
    }
    // The sequences of the transfer order's audit rows, in key order.
    static std::vector<std::string> sequences(const char *number)
    {
        std::vector<std::string> out;
        TransferOrderAuditRec row;
        char key[DBI_KEY_SIZE];
        // The empty sequence places the key ahead of the number's first row, 000, so the scan can
        // start there.
        TransferOrderAuditRecKey1(key, "S", "01", number, "");
        // The direct read is expected to miss, as no row has a blank sequence. A MISSING code then
        // lets the scan go on to the next row in key order, while another error ends it at once.
        for (bool st = FileReadRow(TABLE_STTOAUD, 1, 'D', 1, key, 0, row) ||
                           (*Geterrcode() == MISSING && FileReadRow(TABLE_STTOAUD, 1, 'N', 1, key, 0, row));
             st;
             st = FileReadRow(TABLE_STTOAUD, 1, 'N', 1, key, 0, row)) {
            // Reading on would run into the rows of the next number. The wanted number is padded
            // to ten characters first, so a short one compares with its stored form.
            if (std::strncmp(row.number, fieldtext::printed("%-10.10s", number).c_str(), 10) != 0) break;
            // The field is copied by length, three characters, without relying on a terminator.
            out.emplace_back(row.sequence, 3);
        }
        // Running off the end leaves an error code behind; it is reset so that the next step does
        // not take it for its own.
        Seterrcode(NOERROR);
        return out;
    }
};

TEST_P(Transfers, TheAllocationOrderKeyTakesDateOrderAndPriorityOnceEach)
{
    // DOPO repeats a letter as well, yet the length is what gets reported, and the small d is
    // refused, so case counts.
    const struct {
        const char *value;
        int valid;
        const char *message;
    } cases[] = {
        {"DOP", 1, nullptr}, {"P", 1, nullptr},          {"DD", 0, "STALLCORD_dups"},
        {"DOPO", 0, "STALLCORD_too_long"},                {"DX", 0, "STALLCORD_invalid"},
        {"", 0, "STALLCORD_too_short"},                  {"d", 0, "STALLCORD_invalid"},
    };
    for (const auto &c : cases) {
        scr_log_clear();
        testco::set_key("STALLCORD", c.value);
        // Three letters and a terminator are the longest valid value.
        char value[4] = "";
        EXPECT_EQ(CheckAllocOrderKey(value), c.valid) << c.value;
        if (c.valid) EXPECT_STREQ(value, c.value);
        else EXPECT_GE(scr_log_find((std::string("POPUP ") + c.message).c_str(), 0), 0) << c.value;
    }
}

TEST_P(Transfers, TheNumberWrapsAndStepsOverNumbersLinesCarry)
{
    // This is the highest ten-digit number, so the next one must start again at zero rather than
    // grow an eleventh digit.
    testco::set_key("STLASTTORD", "9999999999");
    char number[11] = "";
    ASSERT_EQ(NextTransferNumber(number), 1);
    EXPECT_STREQ(number, "0000000000");
    EXPECT_EQ(testco::key_value("STLASTTORD"), "0000000000");

    testco::set_key("STLASTTORD", "9999999999");
    // The lines now carry 0000000000 and 0000000001, so the wrapped counter has to pass over both
    // and settle on 0000000002. The number stored afterwards is the one given out, not the first
    // one tried.
    testco::seed_rows("[opdet.m]\norder_no,line_no,transfer_order\nS000000001,   1,0000000000\n"
                      "S000000001,   2,0000000001\n");
    ASSERT_EQ(NextTransferNumber(number), 1);
    EXPECT_STREQ(number, "0000000002");
    EXPECT_EQ(testco::key_value("STLASTTORD"), "0000000002");
}

TEST_P(Transfers, AMissingCounterIsNamed)
{
    // The key is removed altogether, not just emptied; the check answers 0 for that and -1 once a
    // usable number is back.
    testco::drop_key("STLASTTORD");
    EXPECT_EQ(CheckLastTransferNumber(), 0);
    EXPECT_GE(scr_log_find("POPUP STLASTTORD_invalid", 0), 0);
    testco::set_key("STLASTTORD", "0000000005");
    EXPECT_EQ(CheckLastTransferNumber(), -1);
}

TEST_P(Transfers, TwoProcessesNeverTakeOneNumber)
{
    testco::set_key("STLASTTORD", "0000000100");
    // The parent lets go of its open files before the children start, so they do not work through
    // its handles.
    FileCloseAllSlots();
    const std::vector<std::string> all = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        for (int i = 0; i < 15; ++i) {
            char number[11] = "";
            // A refusal is written as a line of its own, so the total stays at thirty and the
            // later count of "none" shows it.
            const std::string n = NextTransferNumber(number) ? number : "none";
            if (!testco::write_text(fd, n + "\n")) return 1;
        }
        return 0;
    });
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 30u) << "a number given twice";
    EXPECT_EQ(std::count(all.begin(), all.end(), "none"), 0);
    // Two children taking fifteen each move the counter from 100 to exactly 130, so no number was
    // skipped either.
    EXPECT_EQ(testco::key_value("STLASTTORD"), "0000000130");
}

TEST_P(Transfers, AuditSequencesRunFromZeroAndTheThousandAndFirstIsRefused)
{
    const TransferOrderRec first = order("0000000007");
    ASSERT_EQ(TransferAuditWrite(&first), 1);
    ASSERT_EQ(TransferAuditWrite(&first), 1);
    EXPECT_EQ(sequences("0000000007"), (std::vector<std::string>{"000", "001"}));

    // A different number starts its own sequence at 000, untouched by the two rows written above.
    const TransferOrderRec full = order("0000000009");
    // A thousand writes use up 000 to 999, all that three digits can hold.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(TransferAuditWrite(&full), 1) << i;
    EXPECT_EQ(sequences("0000000009").back(), "999");
    scr_log_clear();
    EXPECT_EQ(TransferAuditWrite(&full), 0);
    EXPECT_GE(scr_log_find("POPUP to_audit_full", 0), 0);
    EXPECT_EQ(sequences("0000000009").size(), 1000u) << "nothing written past 999";
}

TEST_P(Transfers, AHostileNumberIsOnlyText)
{
    // The text fills the ten-character field exactly, quotes included, so it is stored uncut and
    // must find only its own two rows.
    const TransferOrderRec hostile = order("1' OR '1'=");
    ASSERT_EQ(TransferAuditWrite(&hostile), 1);
    ASSERT_EQ(TransferAuditWrite(&hostile), 1);
    EXPECT_EQ(sequences("1' OR '1'=").size(), 2u);
    EXPECT_TRUE(sequences("0000000001").empty());
}

ORDFEED_ON_BOTH_BACKENDS(Transfers);

// The keys of the transfer tables as their rows lay them out: each part
// blank-padded or cut to its width, and split back part by part.
TEST(TransferKeys, EachKeyIsItsPartsAtTheirWidthsAndSplitsBack)
{
    char key[64];
    // The warehouse is padded to two characters and the number to ten, on the right.
    EXPECT_STREQ(TransferOrderKey(key, 'S', "1", "42"), "S1 42        ");
    // The sequence is padded with blanks like any other text, not filled with leading zeros.
    EXPECT_STREQ(TransferAuditKey(key, 'S', "01", "0000000007", "3"), "S010000000007" "3  ");
    // Here the pick list is too long and is cut to six characters, PL1234.
    EXPECT_STREQ(PickListKey(key, "01", "PL1234567"), "01PL1234");
    EXPECT_STREQ(PickBranchKey(key, "2", "P1", "S1"), "2 P1    S1        ");
    EXPECT_STREQ(StockLineKey(key, "01", "WIDGET", "S000000001   1"), "01WIDGET              S000000001   1");

    char type = 0, warehouse[3], number[11], sequence[4], pick_list[7], order[11], product[21], line[15];
    TransferAuditSplitKey("S020000000012004", &type, warehouse, number, sequence);
    EXPECT_EQ(type, 'S');
    EXPECT_STREQ(warehouse, "02");
    EXPECT_STREQ(number, "0000000012");
    EXPECT_STREQ(sequence, "004");
    TransferOrderSplitKey("S1 42", &type, warehouse, number);
    EXPECT_STREQ(warehouse, "1 ");
    EXPECT_STREQ(number, "42        ") << "a short key's missing part reads as blanks";
    // A null pointer skips a part; the parts after it must still be taken from their own
    // positions.
    PickBranchSplitKey("01PL0001S000000009", nullptr, pick_list, order);
    EXPECT_STREQ(pick_list, "PL0001");
    EXPECT_STREQ(order, "S000000009");
    PickListSplitKey("01PL0001", warehouse, nullptr);
    EXPECT_STREQ(warehouse, "01");
    StockLineSplitKey("01WIDGET              S000000001   1", nullptr, product, line);
    EXPECT_STREQ(product, "WIDGET              ");
    EXPECT_STREQ(line, "S000000001   1");
}

// A sort value is as wide as its letter; a customer without a priority sorts
// after every priority; a letter out of the table gives nothing.
TEST(TransferKeys, SortValuesAndCaptionsFollowTheLetters)
{
    SlcustX customer;
    std::memset(&customer, 0, sizeof customer);
    fieldtext::copy(customer.branch, "NORTH");
    OpdetRec line;
    std::memset(&line, 0, sizeof line);
    fieldtext::copy(line.transfer_order, "0000000042");
    // The first argument of SortFieldValue is a position in this string, so 1 means C and 4 lies
    // past the end.
    const char *letters = "ACHZ";
    EXPECT_EQ(std::string(SortFieldValue(0, letters, &customer, nullptr, &line, nullptr)),
              "NORTH" + std::string(15, ' '));
    const std::string priority = SortFieldValue(1, letters, &customer, nullptr, &line, nullptr);
    ASSERT_EQ(priority.size(), 1u);
    // The zeroed customer has no priority, and the high character makes it sort last.
    EXPECT_EQ((unsigned char)priority[0], (unsigned char)HighChar(1)[0]);
    EXPECT_STREQ(SortFieldValue(2, letters, &customer, nullptr, &line, nullptr), "0000000042");
    EXPECT_STREQ(SortFieldValue(3, letters, &customer, nullptr, &line, nullptr), "");
    EXPECT_STREQ(SortFieldValue(4, letters, &customer, nullptr, &line, nullptr), "") << "no fifth letter";

    char captions[5][79];
    SortFieldCaptions(captions, "MI");
    EXPECT_STREQ(captions[0], "Bin");
    EXPECT_STREQ(captions[1], "Sales Order");
    // Two letters fill two captions; the next slot must be set to empty, since the array starts
    // uninitialised.
    EXPECT_STREQ(captions[2], "");
}

}  // namespace
