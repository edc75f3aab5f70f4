// Keys of the purchase tables made from the texts the programs carry: each
// must be the key the rows are stored under, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "pokeys.h"

namespace {

struct KeyCase {
    const char *text;
    const char *key;
};

// Each text through the builder gives its key, and nothing past it.
void expect_keys(char *(*build)(char *, const char *), std::initializer_list<KeyCase> cases)
{
    for (const KeyCase &c : cases) {
        char key[64];
        std::memset(key, 'x', sizeof key);
        EXPECT_STREQ(build(key, c.text), c.key) << (c.text ? c.text : "(null)");
    }
}

// Order lines: order number ten, line number four; a short text blanks the rest.
TEST(PoKeys, OrderLineKeySplitsTheLineKeyAtTheOrderNumber)
{
    expect_keys(PoOrderLineKey, {
        {"PO00000012   3", "PO00000012   3"},
        {"PO00000012   3XY", "PO00000012   3"},
        {"PO1", "PO1           "},
        {"PO000000123", "PO000000123   "},
        {"", "              "},
        {nullptr, "              "},
    });
}

// Invoice lines: supplier eight, invoice ten, line four.
TEST(PoKeys, InvoiceLineKeySplitsTheLineKeyIntoItsThreeParts)
{
    expect_keys(PoInvoiceLineKey, {
        {"SUPP0001INV0000001   1", "SUPP0001INV0000001   1"},
        {"SUPP0001INV0000001   1 trailing", "SUPP0001INV0000001   1"},
        {"SUPP1", "SUPP1                 "},
        {"SUPP0001INV1", "SUPP0001INV1          "},
        {nullptr, "                      "},
    });
}

// The header's column is eleven wide; the number is cut at ten, so a line
// key's line number never reaches it.
TEST(PoKeys, OrderHeaderKeyTakesTheFirstTenCharacters)
{
    expect_keys(PoOrderHeaderKey, {
        {"PO00000012", "PO00000012 "},
        {"PO00000012   3", "PO00000012 "},
        {"PO7", "PO7        "},
        {nullptr, "           "},
    });
}

TEST(PoKeys, SupplierKeyTakesTheFirstEightCharacters)
{
    expect_keys(PoSupplierKey, {
        {"SUPP0001", "SUPP0001 "},
        {"SUPP0001X", "SUPP0001 "},
        {"S1", "S1       "},
        {nullptr, "         "},
    });
}

TEST(PoKeys, LineIdAndShareKeyPadTheLineKeyToTheInvoiceLineWidth)
{
    char id[kPoLineIdLen + 1];
    PoLineId(id, 'O', "PO00000012   3");
    EXPECT_STREQ(id, "OPO00000012   3        ");
    PoLineId(id, 'I', "SUPP0001INV0000001   1 and more");
    EXPECT_STREQ(id, "ISUPP0001INV0000001   1");

    char key[PONLCODE_M_KEY1_LEN + 1];
    EXPECT_STREQ(PoShareKey(key, "OPO00000012   3", 7), "OPO00000012   3        000007");
    EXPECT_STREQ(PoShareKey(key, "ISUPP0001INV0000001   1", 123456), "ISUPP0001INV0000001   1123456");
}

}  // namespace
