// The back-to-back type of a sales order: the classes of the letters, a
// change refused on partial types, and an accepted change carried into the
// order's stock and bundle lines with the supplier of type "C".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "b2b.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Seeds a small company with two stock items and two orders, then drives the back-to-back checks
// against it. The fixture keeps one header record naming SO1; the parameterised test changes its
// route_code, calls OpCheckB2bTypeChange() and reads the lines back through line(). The steps
// share that header and the stored rows, so their order counts: the change to C must run before
// the one that blanks it.
const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STSUPPSEL,P

[stock.m]
warehouse,product,supplier_1
01,BOLT,SUPPA
01,NUT,SUPPB

[opdet.m]
order_no,line_no,line_kind,warehouse,product,route_code,supplier
SO1,0001,P,01,BOLT,,
SO1,0002,C,,,X,KEEP
SO1,0003,b,01,NUT,,
SO2,0001,C,,,,
)";

TEST(B2bTypes, Classes)
{
    // The two predicates say yes differently, -1 here and 1 for the partial types below, so a
    // caller must not compare both with the same value.
    for (const char *t : {"c", "C", "w", "P", "l"}) EXPECT_EQ(OpIsB2bType(t), -1) << t;
    for (const char *t : {"", " ", "x"}) EXPECT_EQ(OpIsB2bType(t), 0) << t;
    for (const char *t : {"w", "p", "L"}) EXPECT_EQ(OpIsPartialB2bType(t), 1) << t;
    for (const char *t : {"c", "C", ""}) EXPECT_EQ(OpIsPartialB2bType(t), 0) << t;
}

class B2b : public BackendCompany {
protected:
    OpheadRec header_{};

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        fieldtext::copy(header_.order_no, "SO1");
    }
    // Slot 4 opens for update, as order entry's own handle is.
    int handle() { return FileHandle(TABLE_OPDET, 4); }
    std::string line(const char *number)
    {
        char key[FILE_KEY_LEN + 1];
        OpdetRecKey1(key, "SO1", number);
        OpdetRec row;
        std::memset(&row, 0, sizeof row);
        if (!FileReadRow(TABLE_OPDET, 2, 'D', 1, key, 0, row)) return "<none>";
        return fieldtext::trimmed(row.route_code, 1) + "|" +
               fieldtext::trimmed(row.supplier, sizeof row.supplier);
    }
};

TEST_P(B2b, ChangesCheckedAndCarriedIntoTheLines)
{
    // SO1 has lines of kinds P and b beside its comment; SO2 has only a line of kind C, hence the
    // 0 below.
    EXPECT_EQ(OpOrderHasStockLines(&header_, handle()), -1);
    OpheadRec other{};
    fieldtext::copy(other.order_no, "SO2");
    EXPECT_EQ(OpOrderHasStockLines(&other, handle()), 0);

    scr_log_clear();
    header_.route_code[0] = 'p';
    EXPECT_EQ(OpCheckB2bTypeChange(&header_, 1, 0, 0, handle(), " "), 0);
    EXPECT_GE(scr_log_find("POPUP disallow_partial_b2b", 0), 0);

    header_.route_code[0] = 'w';
    EXPECT_EQ(OpCheckB2bTypeChange(&header_, 0, 0, 1, handle(), "c"), 0);
    // A refusal puts the former type, passed as the last argument, back over the w just entered.
    EXPECT_EQ(header_.route_code[0], 'c');
    EXPECT_GE(scr_log_find("POPUP cant_change_partial", 0), 0);

    header_.route_code[0] = 'C';
    EXPECT_EQ(OpCheckB2bTypeChange(&header_, 0, 0, 1, handle(), " "), -1);
    // The supplier comes from supplier_1 of the line's own stock item: BOLT gives SUPPA, NUT gives
    // SUPPB.
    EXPECT_EQ(line("0001"), "C|SUPPA");
    EXPECT_EQ(line("0002"), "X|KEEP");     // a comment line is left alone
    EXPECT_EQ(line("0003"), "C|SUPPB");

    header_.route_code[0] = ' ';
    EXPECT_EQ(OpCheckB2bTypeChange(&header_, 0, 0, 1, handle(), "C"), -1);
    EXPECT_EQ(line("0001"), "|");
    EXPECT_EQ(line("0003"), "|");
}

// TEST_P tests run only once they are instantiated.
ORDFEED_ON_BOTH_BACKENDS(B2b);

}  // namespace
