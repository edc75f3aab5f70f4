// The order header's audit trail: the columns the audit dictionary names, one
// row per changed column with the value of its own type, the sequence counter
// CEAUSEQNO, the caller's status word kept, and an unattended run that
// answers the reason itself instead of waiting at a form nobody sees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "opaudit.h"
#include "oprecs.h"
#include "picklistrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

// Exercises the audit calls for order header rows and reads back what they wrote. OpAuditSaveImage
// puts a before-image into a numbered slot, OpAuditAmend compares a record with that slot and
// writes a row per changed column, and OpAuditDelete writes from the slot itself; OpAuditCreate
// needs no slot. Which columns count for which event comes from the dictionary rows seeded in
// SetUp. Slots outlive a single call, so the fixture resets them around each test.
constexpr char kHeader = TABLE_OPHEAD;
constexpr char kEc = TABLE_OPHEADE;

// header_ starts zeroed except for its order number, territory NORTH and discount 2.5. The row
// counts in the tests rest on that: of the audited columns, only these two differ from an empty
// image.
class OrderAudit : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OpAuditReset();
        testco::set_key("CEAUSEQNO", "41");
        // The flags differ on purpose: discount_value is audited on amendment only, and territory
        // is the one header column audited on deletion. Only ec_client_regno has a reason type, so
        // only its change asks for a reason.
        testco::seed_rows("[opaudd.m]\ntable_name,column_name,audit_create,audit_amend,audit_delete,reason_type\n"
                          "sop_order_header,territory,Y,Y,Y,\n"
                          "sop_order_header,discount_value,N,Y,N,\n"
                          "sop_order_header,del_address_1,Y,Y,N,\n"
                          "sop_order_header,total_packages,Y,Y,N,\n"
                          "sop_header_ec,ec_client_regno,Y,Y,Y,RSN\n");
        std::memset(&header_, 0, sizeof header_);
        fieldtext::copy(header_.order_no, "S000000001");
        fieldtext::copy(header_.territory, "NORTH");
        header_.discount_value = 2.5;
    }
    void TearDown() override
    {
        OpAuditReset();
        BackendCompany::TearDown();
    }
    // Every audit row, in key order (table, order, sequence).
    static std::vector<OpAuditRec> rows()
    {
        std::vector<OpAuditRec> out;
        OpAuditRec row;
        char key[DBI_KEY_SIZE] = "";
        // F reads the first row of the key and N each following one, until a read fails at the end
        // of the table.
        for (bool st = FileReadRow(TABLE_OPAUD, 1, 'F', 1, key, 0, row); st;
             st = FileReadRow(TABLE_OPAUD, 1, 'N', 1, key, 0, row))
            out.push_back(row);
        // The read past the end leaves an error status behind. It has to be cleared, because
        // OpAuditCreate and OpAuditSaveImage do nothing while a failure status stands.
        Seterrcode(NOERROR);
        return out;
    }
    static std::string text(const char *field, size_t width) { return fieldtext::trimmed(field, width); }
    OpheadRec header_;
};

TEST_P(OrderAudit, TheCounterStepsFromFortyOneToFortyTwoRightJustified)
{
    char sequence[13] = "";
    ASSERT_EQ(OpAuditNextSequence(sequence), 1);
    // The number is padded to 12 characters with blanks on the left, so that text keys sort in
    // number order: 42 comes before 100.
    EXPECT_STREQ(sequence, "          42");
    EXPECT_EQ(testco::key_value("CEAUSEQNO"), "42");
}

TEST_P(OrderAudit, ACreationWritesTheCreatedColumnsWithTheirOwnTypes)
{
    // The field gets FIRST followed by 55 x, 60 characters in all; the audit row keeps 40 of them,
    // FIRST and 35 x.
    fieldtext::copy(header_.del_address_1, std::string(60, 'x').replace(0, 5, "FIRST").c_str());
    header_.total_packages = 7;
    OpAuditCreate(kHeader, &header_);
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u) << "discount_value is not audited at creation";
    // Columns in name order: del_address_1, territory, total_packages.
    EXPECT_EQ(text(r[0].column_name, 20), "del_address_1");
    EXPECT_EQ(std::string(r[0].text_value), "FIRST" + std::string(35, 'x')) << "cut to 40 characters";
    EXPECT_EQ(text(r[1].column_name, 20), "territory");
    EXPECT_EQ(std::string(r[1].text_value), "NORTH");
    EXPECT_EQ(+r[1].column_type, 1);
    EXPECT_EQ(text(r[2].column_name, 20), "total_packages");
    EXPECT_EQ(+r[2].int_value, 7);
    EXPECT_EQ(r[2].text_value[0], '\0') << "only the value of the column's type";
    for (const auto &row : r) {
        EXPECT_EQ(row.event[0], 'C');
        EXPECT_EQ(std::string(row.order_no, 10), "S000000001");
        EXPECT_EQ(std::string(row.table_name, 20), fieldtext::printed("%-20s", "sop_order_header"));
    }
    // Each row takes its own number from the counter, in column name order: 42, 43, 44.
    EXPECT_EQ(std::string(r[0].seq_no), "          42");
    EXPECT_EQ(std::string(r[2].seq_no), "          44");
}

TEST_P(OrderAudit, AnAmendmentAuditsOnlyWhatChangedAndKeepsTheNewImage)
{
    OpAuditSaveImage(0, kHeader, &header_);
    OpheadRec changed = header_;
    fieldtext::copy(changed.territory, "SOUTH");
    // Differs from 2.5 by 0.0000004, which must not count as a change, so territory gives the only
    // row.
    changed.discount_value = 2.5000004;   // the seventh decimal only
    OpAuditAmend(0, kHeader, &changed);
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].event[0], 'A');
    EXPECT_EQ(std::string(r[0].text_value), "SOUTH");

    OpAuditAmend(0, kHeader, &changed);
    EXPECT_EQ(rows().size(), 1u) << "the slot holds the amended image: nothing changed since";

    changed.discount_value = 3;
    OpAuditAmend(0, kHeader, &changed);
    // The new row comes second because its sequence, 43, follows 42 in the key.
    r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(text(r[1].column_name, 20), "discount_value");
    EXPECT_DOUBLE_EQ(r[1].dbl_value, 3);
}

TEST_P(OrderAudit, AnEmptySlotComparesAgainstZerosAndSlotsAreIndependent)
{
    OpAuditSaveImage(1, kHeader, &header_);
    // Slot 1 holds this very image, so a mix-up of the slots would find no difference and write no
    // row.
    OpAuditAmend(2, kHeader, &header_);   // slot 2 never filled
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u) << "territory and discount_value differ from zeros";
    EXPECT_EQ(text(r[0].column_name, 20), "discount_value");
    EXPECT_EQ(text(r[1].column_name, 20), "territory");
}

TEST_P(OrderAudit, ADeletionWritesTheSlotsImage)
{
    OpAuditSaveImage(3, kHeader, &header_);
    OpAuditDelete(3, kHeader);
    const auto r = rows();
    // No record is passed, so NORTH can only come from the slot. The discount was saved with it
    // but is not flagged for deletion.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].event[0], 'D');
    EXPECT_EQ(std::string(r[0].text_value), "NORTH");
}

TEST_P(OrderAudit, WrongSlotsTablesOrAFailedCallDoNothingAndTheStatusWordStays)
{
    const struct {
        const char *what;
        int status;
        std::function<void()> call;
    } cases[] = {
        {"slot 6", NOERROR, [&] { OpAuditAmend(6, kHeader, &header_); }},
        {"slot -1", NOERROR, [&] { OpAuditDelete(-1, kHeader); }},
        {"another table", NOERROR, [&] { OpAuditCreate(45, &header_); }},
        {"create after a failed write", DUPLICATE, [&] { OpAuditCreate(kHeader, &header_); }},
        {"image after a failed read", MISSING, [&] { OpAuditSaveImage(0, kHeader, &header_); }},
        {"amendment keeps a failure status", MISSING, [&] {
             OpheadRec other = header_;
             fieldtext::copy(other.territory, "EAST");
             OpAuditAmend(4, kHeader, &other);
         }},
    };
    size_t expected = 0;
    for (const auto &c : cases) {
        // Each case starts with a status the call must leave as it is. It is checked before rows()
        // is called, since rows() sets it back to NOERROR.
        Seterrcode(c.status);
        c.call();
        EXPECT_EQ(*Geterrcode(), c.status) << c.what;
        // The start of the case's text decides whether rows are expected, so rewording it changes
        // the test. That amendment runs in spite of the MISSING status and compares with the empty
        // slot 4, which gives two rows.
        if (std::string(c.what).rfind("amendment", 0) == 0) expected += 2;   // territory, discount_value
        EXPECT_EQ(rows().size(), expected) << c.what;
    }
    // An image kept in slot 0 would equal header_ and add nothing; the two further rows prove the
    // slot is still empty.
    OpAuditAmend(0, kHeader, &header_);
    EXPECT_EQ(rows().size(), expected + 2) << "slot 0 kept no image of the failed read";
}

TEST_P(OrderAudit, AnUnattendedRunAnswersTheReasonItself)
{
    OpheadeRec ec;
    std::memset(&ec, 0, sizeof ec);
    fieldtext::copy(ec.doc_key, "S000000001");
    fieldtext::copy(ec.ec_client_regno, "GB123");
    OpAuditSaveImage(0, kEc, &ec);
    fieldtext::copy(ec.ec_client_regno, "GB456");
    OpAuditAmend(0, kEc, &ec);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::string(r[0].text_value), "GB456");
    OpAuditReasonRec reason;
    // The reason row is found under the sequence number of the audit row it explains.
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_OPAUDR), r[0].seq_no, &reason, sizeof reason));
    EXPECT_EQ(std::string(reason.reason_type), "RSN");
    EXPECT_EQ(std::string(reason.reason_code), "");
    EXPECT_NE(std::string(reason.notes1).find("unattended"), std::string::npos) << reason.notes1;
}

// Each event asks its own flag of the dictionary row; only 'Y' audits.
TEST(OrderAuditEvents, EachEventItsOwnFlag)
{
    // The entry is filled in memory and needs no company, hence a plain TEST that is not repeated
    // for each backend.
    OpAuditEntry e;
    std::memset(&e, 0, sizeof e);
    e.dict.audit_create[0] = 'Y';
    e.dict.audit_amend[0] = 'N';
    e.dict.audit_delete[0] = 'y';
    EXPECT_EQ(OpAuditEventWanted(&e, 'C'), 1);
    EXPECT_EQ(OpAuditEventWanted(&e, 'A'), 0);
    EXPECT_EQ(OpAuditEventWanted(&e, 'D'), 0) << "only a capital Y audits";
}

ORDFEED_ON_BOTH_BACKENDS(OrderAudit);

}  // namespace
