// EAN numbers: the check digit for each length, what validation refuses,
// the duplicate rules under CEDUPEAN and STPRODEAN, and the rows saving and
// clearing leave behind, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "ean.h"
#include "fieldtext.h"
#include "po_rows.h"
#include "stock_rows.h"
#include "tables.h"

namespace {

using testco::set_key;

TEST(EanCheckDigit, GsOneCheckDigitForEveryLength)
{
    // Weights 3 and 1 alternate from the right, starting with 3 on the last digit, so the weight
    // of the first digit depends on the length. For 9638507 that is 21 + 0 + 15 + 8 + 9 + 6 + 27 =
    // 86, and a check digit of 4 brings it to 90.
    const struct {
        const char *digits;
        int check;
    } cases[] = {
        {"400638133393", 1},    // EAN-13 4006381333931
        {"590123412345", 7},    // EAN-13 5901234123457
        {"9638507", 4},         // EAN-8 96385074
        {"1234567", 0},         // EAN-8 12345670
        {"0001234567890", 5},   // GTIN-14 of 13 digits with leading zeros
        {"1001234567890", 2},   // the first of 13 digits weighs 3
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(EanCheckDigit(c.digits), c.check);
    }
}

TEST(EanNames, KindsAndFields)
{
    EXPECT_STREQ(EanKindName(EAN_RECEIPT), "receipt");
    EXPECT_STREQ(EanKindName(EAN_OP_SERVICE), "op_service");
    // An unknown kind is answered differently by the two functions: a single blank for its name,
    // the word "undefined" for its field.
    EXPECT_STREQ(EanKindName(7), " ");
    EXPECT_STREQ(EanFieldName(EAN_CONSUMER), "consumer_ean");
    EXPECT_STREQ(EanFieldName(EAN_PO_SERVICE), "ean");
    EXPECT_STREQ(EanFieldName(0), "undefined");
}

// Fixture for the tests on stored numbers. edited() prepares and reads a field and then changes
// its number, saved() takes it on through validation and saving, and stored() looks at the table
// itself, so a fault in EanRead() could not hide what was written.
class Ean : public BackendCompany {
protected:
    porows::Switches switches_{{TABLE_CEEAN}};

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Needed before any field is prepared: without the switch EanPrepare() leaves the kind at
        // 0, and nothing would be saved.
        switches_.install({"DA0658"});
        set_key("CEDUPEAN", "");
        set_key("STPRODEAN", "NO");
    }
    void TearDown() override
    {
        switches_.install({});
        BackendCompany::TearDown();
    }

    // A field of the item prepared and read, its number then edited.
    EanField edited(int kind, const char *warehouse, const char *product, const char *number)
    {
        EanField f;
        std::memset(&f, 0, sizeof f);
        EanPrepare(kind, warehouse, product, &f);
        // Read before the edit: found then tells whether a row is on file, and the new number
        // replaces the one read instead of being overwritten by it.
        EanRead(0, &f);
        // Padded to 13 places, so "9638507" is followed by six blanks and an empty number becomes
        // all blanks.
        fieldtext::copy(f.number, fieldtext::printed("%-13.13s", number).c_str());
        return f;
    }

    void saved(int kind, const char *warehouse, const char *product, const char *number)
    {
        EanField f = edited(kind, warehouse, product, number);
        // Validation comes first because it fills in the check digit, with which the stored number
        // ends.
        ASSERT_EQ(EanValidate(&f), -1) << number;
        ASSERT_EQ(EanSave(&f), -1);
    }

    std::string stored(int kind, const char *warehouse, const char *product)
    {
        char key[FILE_KEY_LEN + 1];
        EanKey(key, kind, warehouse, product);
        CeeanRec row;
        std::memset(&row, 0, sizeof row);
        if (!testco::row_exists(stockrows::path(TABLE_CEEAN), key, &row, sizeof row)) return "<none>";
        return fieldtext::trimmed(row.ean, sizeof row.ean);
    }
};

TEST_P(Ean, ValidationRefusesBadNumbers)
{
    const struct {
        const char *why;
        const char *number;
        int accepted;
        const char *message;
    } cases[] = {
        {"12 digits", "400638133393", -1, nullptr},
        {"7 digits", "9638507", -1, nullptr},
        {"13 digits with leading zeros", "0001234567890", -1, nullptr},
        {"a complete EAN-8 is 8 digits", "96385074", 0, "ean_bad_length"},
        {"too short", "12345", 0, "ean_bad_length"},
        {"a blank between digits", "4006 8133393", 0, "invalid_ean"},
        {"a letter", "40063813339X", 0, "invalid_ean"},
        {"blank: nothing to check", "", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        scr_log_clear();
        // Nothing is saved in this loop, so the accepted numbers cannot be refused as duplicates
        // of one another.
        EanField f = edited(EAN_STOCK, "01", "WIDGET", c.number);
        EXPECT_EQ(EanValidate(&f), c.accepted);
        if (c.message) EXPECT_GE(scr_log_find(c.message, 0), 0);
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    }
    EanField f = edited(EAN_STOCK, "01", "WIDGET", "400638133393");
    ASSERT_EQ(EanValidate(&f), -1);
    // The digit is kept in a field of its own; the full text joins 400638133393 and 1.
    EXPECT_STREQ(f.check_digit, "1");
    EXPECT_STREQ(EanFullText(&f), "4006381333931");
}

TEST_P(Ean, SaveRewriteAndClear)
{
    saved(EAN_DESPATCH, "01", "WIDGET", "400638133393");
    EXPECT_EQ(stored(EAN_DESPATCH, "01", "WIDGET"), "4006381333931");

    // The item has a row by now, and the second number replaces the first under the same key.
    saved(EAN_DESPATCH, "01", "WIDGET", "590123412345");
    EXPECT_EQ(stored(EAN_DESPATCH, "01", "WIDGET"), "5901234123457");

    // A blank number over a row on file means that the row is to go: found is -1 here, and saving
    // removes it.
    EanField f = edited(EAN_DESPATCH, "01", "WIDGET", "");
    EXPECT_EQ(f.found, -1);
    EXPECT_EQ(EanSave(&f), -1);
    EXPECT_EQ(stored(EAN_DESPATCH, "01", "WIDGET"), "<none>");

    // With no row to remove, saving a blank still answers -1 and makes none.
    EanField never = edited(EAN_CONSUMER, "01", "WIDGET", "");
    EXPECT_EQ(EanSave(&never), -1);
    EXPECT_EQ(stored(EAN_CONSUMER, "01", "WIDGET"), "<none>");

    EanFieldGroup group;
    saved(EAN_RECEIPT, "01", "WIDGET", "9638507");
    EanGroupPrepare("01", "WIDGET", &group);
    // One row is enough for -1, so the found of each field has to be asked to learn which of them
    // was read.
    EXPECT_EQ(EanGroupRead(0, &group), -1);
    EXPECT_EQ(group.receipt.found, -1);
    EXPECT_EQ(group.stock.found, 0);
    // The row holds 96385074; reading splits it again into the number as entered and its last
    // digit.
    EXPECT_EQ(fieldtext::trimmed(group.receipt.number), "9638507");
    EXPECT_STREQ(group.receipt.check_digit, "4");
}

TEST_P(Ean, DuplicatesUnderCedupean)
{
    // The one number on file. The cases below validate but never save, so each is set against this
    // row alone.
    saved(EAN_STOCK, "01", "WIDGET", "400638133393");
    const struct {
        const char *why;
        const char *cedupean;
        const char *stprodean;
        int kind;
        const char *warehouse;
        const char *product;
        const char *keys;
        int accepted;
    } cases[] = {
        {"another product: refused", "", "NO", EAN_STOCK, "01", "GADGET", "", 0},
        {"another kind of the item with a warehouse: its own", "", "NO", EAN_DESPATCH, "01", "WIDGET", "", -1},
        {"the product in another warehouse", "", "NO", EAN_STOCK, "02", "WIDGET", "", 0},
        {"the product in another warehouse under STPRODEAN", "", "YES", EAN_STOCK, "02", "WIDGET", "", -1},
        {"ALLOW: no search", "ALLOW", "NO", EAN_STOCK, "01", "GADGET", "", -1},
        {"WARN and F1: refused", "WARN", "NO", EAN_STOCK, "01", "GADGET", "F1", 0},
        {"WARN and F9: kept", "WARN", "NO", EAN_STOCK, "01", "GADGET", "F9", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        set_key("CEDUPEAN", c.cedupean);
        set_key("STPRODEAN", c.stprodean);
        scr_log_clear();
        // Queued before validation, which waits for the answer to its warning; the other cases
        // need no key.
        if (*c.keys) scr_script_push(c.keys);
        EanField f = edited(c.kind, c.warehouse, c.product, "400638133393");
        EXPECT_EQ(EanValidate(&f), c.accepted);
        // A warning is due when the number is refused, and also when F9 keeps it, which the answer
        // alone would not show. ALLOW gives none.
        const bool warned = std::string(c.cedupean) != "ALLOW" && (c.accepted == 0 || *c.keys);
        EXPECT_EQ(scr_log_find("already used", 0) >= 0, warned);
    }
}

// Without DA0658 nothing is read or written and every number passes.
TEST_P(Ean, OffWithoutTheSwitch)
{
    switches_.install({});
    EanField f;
    std::memset(&f, 0, sizeof f);
    EanPrepare(EAN_STOCK, "01", "WIDGET", &f);
    // The kind stays 0 from the memset, so "12X", with its letter, passes and saving answers 0
    // instead of -1.
    EXPECT_EQ(f.kind, 0);
    fieldtext::copy(f.number, "12X");
    EXPECT_EQ(EanValidate(&f), -1);
    EXPECT_EQ(EanSave(&f), 0);
    EXPECT_EQ(stored(EAN_STOCK, "01", "WIDGET"), "<none>");
    EanFieldGroup group;
    std::memset(&group, 0, sizeof group);
    // For a group the same situation answers -1, unlike the 0 of a single field.
    EXPECT_EQ(EanGroupSave(&group), -1);
}

// Codes with quotes are stored and found as they are.
TEST_P(Ean, HostileCodes)
{
    saved(EAN_STOCK, "0'", "O'BRIEN' OR '1'='1", "590123412345");
    EXPECT_EQ(stored(EAN_STOCK, "0'", "O'BRIEN' OR '1'='1"), "5901234123457");
    // The same number on another item is a duplicate, so the search has to find the row with the
    // quoted key, and the message has to name its product unchanged.
    EanField f = edited(EAN_STOCK, "01", "OTHER", "590123412345");
    EXPECT_EQ(EanValidate(&f), 0);
    EXPECT_GE(scr_log_find("O'BRIEN", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(Ean);

}  // namespace
