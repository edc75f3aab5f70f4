// Journal-line texts linked to their transactions and the protocol numbers
// of a block of VAT register lines, on both backends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "defs.h"
#include "filea.h"
#include "nominal_company.h"
#include "postsupport.h"
#include "row_holder.h"
#include "vatrecs.h"

namespace {

using namespace nominal_test;

// Checks the keys that tie journal-line texts to their lines, the link written into a stored text,
// and the numbering of VAT register lines. The expected key is built here independently of the
// code under test, with each part padded or cut to its width: 6, 10, 10, 4 and 16 characters, 46
// in all. The backend tests put rows straight into the tables, call the posting function and read
// the second key back, where both the transaction link and the register number are kept.
std::string text_key(const char *journal, const char *page, const char *line)
{
    char key[64];
    std::snprintf(key, sizeof key, "NL001 %-10.10s%-10.10s%-4.4s%-16.16s", journal, page, line, "");
    return key;
}

// The text keys the posting and the journal screens make, against the layout
// the rows are stored under: "NL001 ", journal 10, page part 10, line 4.
TEST(JournalTextKeys, OwnerJournalPageAndLine)
{
    const struct {
        const char *journal, *page, *line;
    } cases[] = {
        {"J1", "", ""},
        {"J1", "/001", "   3"},
        {"1234567890", "", "  12"},
        {"12345678901", "/002", "12345"},
    };
    for (const auto &c : cases) {
        char key[CEGTEXT_M_KEY1_LEN + 1];
        // Filled with x so that a position left unwritten, or a missing terminator, shows up in
        // the comparison.
        std::memset(key, 'x', sizeof key);
        EXPECT_EQ(std::string(NlJournalLineTextKey(key, c.journal, c.page, c.line)), text_key(c.journal, c.page, c.line))
            << c.journal << "|" << c.page << "|" << c.line;
    }
    char key[CEGTEXT_M_KEY1_LEN + 1];
    EXPECT_EQ(std::string(NlJournalTextKey(key, "J1", "")), text_key("J1", "", ""));
    // The rest of a key copied to another journal stays as it was, cut at the key's width.
    EXPECT_EQ(std::string(NlJournalTextKey(key, "J2", "/001         7")), text_key("J2", "/001", "   7"));
    // Forty characters are more than the thirty that page, line and filler take after the journal.
    EXPECT_EQ(std::strlen(NlJournalTextKey(key, "J2", std::string(40, 'r').c_str())), (size_t)CEGTEXT_M_KEY1_LEN);
}

void put_text(const std::string &key)
{
    CegtextRow row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.key_text, sizeof row.key_text, "%s", key.c_str());
    std::snprintf(row.text_1, sizeof row.text_1, "a line's own words");
    testco::put_row(path(TABLE_CEGTEXT), &row, sizeof row, row.key_text);
}

std::string linked_to(const std::string &key)
{
    CegtextRow row;
    std::memset(&row, 0, sizeof row);
    // The marker tells an absent row from one whose second key is still empty.
    if (!testco::row_exists(path(TABLE_CEGTEXT), key.c_str(), &row, sizeof row)) return "<missing>";
    return row.key2_text;
}

class JournalTexts : public NominalCompany {};

TEST_P(JournalTexts, TextLearnsItsTransaction)
{
    const std::string key = text_key("JRN1", "0001", "0002");
    put_text(key);
    EXPECT_EQ(NlWriteNl001Text(key.c_str(), "JRN1", "0000000100"), NOERROR);
    // The link is the owner, the journal padded to ten and then the transaction number.
    EXPECT_EQ(linked_to(key), "NL001 JRN1      0000000100");
    // A text that is not there is not made.
    const std::string other = text_key("JRN1", "0001", "0003");
    EXPECT_EQ(NlWriteNl001Text(other.c_str(), "JRN1", "0000000101"), MISSING);
    EXPECT_EQ(linked_to(other), "<missing>");
}

TEST_P(JournalTexts, TextHeldByAnotherUserIsWaitedFor)
{
    const std::string key = text_key("JRN2", "0001", "0001");
    put_text(key);
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(path(TABLE_CEGTEXT), key, sizeof(CegtextRow), 1500));
    // The clock starts after the row is already held, so the wait measured can fall short of the
    // full 1500; the lower bound of 1000 leaves room for that.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NlWriteNl001Text(key.c_str(), "JRN2", "0000000007"), NOERROR);
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.release();
    EXPECT_GE(waited, std::chrono::milliseconds(1000)) << "not written while held";
    EXPECT_EQ(linked_to(key), "NL001 JRN2      0000000007");
}

// Register lines of the single register: 41-character key, then the
// 18-character field and the 6-character number.
void put_register_line(const char *key, const char *field, int position)
{
    CevatregRow row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.key_text, sizeof row.key_text, "%-41.41s", key);
    // The number sits behind the padded field, so FIELD-B at position 3 is stored as eighteen
    // characters followed by 000003.
    std::snprintf(row.key2_text, sizeof row.key2_text, "%-18.18s%06d", field, position);
    testco::put_row(path(TABLE_CEVATREG), &row, sizeof row, row.key_text);
}

std::string register_field(const char *key)
{
    CevatregRow row;
    std::memset(&row, 0, sizeof row);
    char k[64];
    std::snprintf(k, sizeof k, "%-41.41s", key);
    if (!testco::row_exists(path(TABLE_CEVATREG), k, &row, sizeof row)) return "<missing>";
    return row.key2_text;
}

NlVatRegisterEntry entry(const char *key)
{
    NlVatRegisterEntry e;
    std::snprintf(e.key, sizeof e.key, "%-41.41s", key);
    return e;
}

TEST_P(JournalTexts, RegisterLinesNumberedByTheirPositionInTheBlock)
{
    // The counter stands at 99 and the block takes three numbers, 100 to 102. Each line gets 99
    // plus its own stored position, whatever its place in the entries: LINE-C is last in the array
    // but has position 2 and becomes 101.
    testco::set_key("VATPROT", "000099");
    put_register_line("LINE-A", "FIELD-A", 1);
    put_register_line("LINE-B", "FIELD-B", 3);
    put_register_line("LINE-C", "FIELD-C", 2);
    const NlVatRegisterEntry entries[] = {entry("LINE-A"), entry("LINE-B"), entry("NOT-THERE"), entry("LINE-C")};
    // Success is -1 and failure 0. The entry without a row is passed over and neither fails the
    // block nor uses up a number.
    ASSERT_EQ(NumberVatRegisters(3, entries, 4, "VATPROT"), -1);
    EXPECT_EQ(key("VATPROT"), "000102");
    EXPECT_EQ(register_field("LINE-A"), "FIELD-A           000100");
    EXPECT_EQ(register_field("LINE-B"), "FIELD-B           000102") << "the old value advanced three times";
    EXPECT_EQ(register_field("LINE-C"), "FIELD-C           000101");
    EXPECT_EQ(register_field("NOT-THERE"), "<missing>");
}

TEST_P(JournalTexts, WithoutItsCounterNoLineIsNumbered)
{
    testco::drop_key("VATPROT");
    put_register_line("LINE-A", "FIELD-A", 1);
    const NlVatRegisterEntry entries[] = {entry("LINE-A")};
    EXPECT_EQ(NumberVatRegisters(1, entries, 1, "VATPROT"), 0);
    // The line still holds its position in the block, so nothing was written before the missing
    // counter was noticed.
    EXPECT_EQ(register_field("LINE-A"), "FIELD-A           000001");
}

ORDFEED_ON_BOTH_BACKENDS(JournalTexts);

}  // namespace
