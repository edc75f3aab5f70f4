// The descriptions the runtime gives must match the generated record structs
// byte for byte: both come from dict/, and callers use both on the same rows.
#include "ddict.h"
#include "plrecs.h"
#include "porecs.h"
#include "strecs.h"
#include "sysrecs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

// One member of a generated struct as the compiler laid it out. For a text member the size counts
// the byte of its NUL, so it is compared with stored_size() and not with the column's width alone.
struct Field {
    const char *name;
    size_t offset;
    size_t size;
};

// The member's own spelling becomes the column name to look up, so this works only where struct
// and dictionary name the field alike. The null pointer is never followed, because sizeof does not
// evaluate its operand.
#define FIELD(rec, member) Field{#member, offsetof(rec, member), sizeof(((rec *)nullptr)->member)}

struct TableCase {
    const char *table;
    const char *descriptor;
    size_t reclen;
    std::vector<Field> fields;
    std::vector<std::vector<std::string>> keys; // parts of key 1, 2, ...
    // Runs parallel to keys: the test reads both with the same index, so a key added there without
    // an entry here would be read past the end.
    std::vector<int> dups;
};

using Desc = std::unique_ptr<TableDescription, decltype(&db_undescribe)>;

// An unknown name gives an empty Desc, and the deleter is then not called. When used as a
// temporary, the description lives to the end of the full expression: its members may be read
// there, but no pointer into it may be kept.
Desc describe(const char *name) { return Desc(db_describe(name, 0), &db_undescribe); }

// Bytes a column takes in the record: a terminated text of width 20 takes 21, a column without the
// flag just its width.
size_t stored_size(const ColumnDescription &c) { return c.width + (c.terminated ? 1 : 0); }

// Offsets and sizes come from the compiler, while names, key parts and dups are written out by
// hand. The keys must be complete, since their number is compared, but the fields may be a
// selection: alpha of st_stock is a key part and is not listed, so its offset is not compared
// here.
std::vector<TableCase> cases()
{
    return {
        {"po_header", "pohead.m", sizeof(PoheadRec),
         {FIELD(PoheadRec, order_no), FIELD(PoheadRec, supplier), FIELD(PoheadRec, supplier_name),
          FIELD(PoheadRec, order_date), FIELD(PoheadRec, currency), FIELD(PoheadRec, order_status),
          FIELD(PoheadRec, exch_rate), FIELD(PoheadRec, company), FIELD(PoheadRec, trans_code_1),
          FIELD(PoheadRec, tax_class), FIELD(PoheadRec, del_address_6), FIELD(PoheadRec, yn_flag_2)},
         {{"order_no"}, {"supplier", "order_no"}}, {0, 1}},
        {"po_detail", "podet.m", sizeof(PodetRec),
         {FIELD(PodetRec, order_no), FIELD(PodetRec, line_no), FIELD(PodetRec, line_type),
          FIELD(PodetRec, warehouse), FIELD(PodetRec, product), FIELD(PodetRec, line_status),
          FIELD(PodetRec, qty_outstanding), FIELD(PodetRec, order_price_ou), FIELD(PodetRec, vat_code),
          FIELD(PodetRec, stock_code), FIELD(PodetRec, discount_text)},
         {{"order_no", "line_no"}}, {0}},
        {"st_stock", "stock.m", sizeof(StockRec),
         {FIELD(StockRec, warehouse), FIELD(StockRec, product), FIELD(StockRec, description),
          FIELD(StockRec, stock_unit), FIELD(StockRec, qty_decimals), FIELD(StockRec, on_order_qty),
          FIELD(StockRec, standard_cost), FIELD(StockRec, current_cost), FIELD(StockRec, average_cost),
          FIELD(StockRec, buyer), FIELD(StockRec, stock_code), FIELD(StockRec, obsolete)},
         {{"warehouse", "product"}, {"product", "warehouse"}, {"alpha", "warehouse", "product"}}, {0, 1, 1}},
        {"pl_supplier", "plsupp.m", sizeof(PlsuppRec),
         {FIELD(PlsuppRec, supplier), FIELD(PlsuppRec, name), FIELD(PlsuppRec, address_1),
          FIELD(PlsuppRec, currency), FIELD(PlsuppRec, trans_code_1), FIELD(PlsuppRec, tax_class),
          FIELD(PlsuppRec, postcode), FIELD(PlsuppRec, code_3ch), FIELD(PlsuppRec, price_basis)},
         {{"supplier"},
          {"supp_code2", "supplier"},
          {"bank_account", "supplier"},
          {"address_4", "supplier"},
          {"address_5", "supplier"},
          {"postcode", "supplier"},
          {"name", "supplier"}},
         {0, 1, 1, 1, 1, 1, 1}},
        {"system_keys", "sysdir.m", sizeof(SysdirRec),
         {FIELD(SysdirRec, key_name), FIELD(SysdirRec, key_value), FIELD(SysdirRec, description)},
         {{"key_name"}}, {0}},
        {"po_load_header", "ordfeedh.m", sizeof(OrdfeedhRec),
         {FIELD(OrdfeedhRec, order_id), FIELD(OrdfeedhRec, supp_no), FIELD(OrdfeedhRec, order_date),
          FIELD(OrdfeedhRec, reqd_date), FIELD(OrdfeedhRec, supp_ref), FIELD(OrdfeedhRec, anal_1),
          FIELD(OrdfeedhRec, memo_2), FIELD(OrdfeedhRec, status), FIELD(OrdfeedhRec, message),
          FIELD(OrdfeedhRec, reserved)},
         {{"order_id"}}, {0}},
        {"po_load_detail", "ordfeedd.m", sizeof(OrdfeeddRec),
         {FIELD(OrdfeeddRec, order_id), FIELD(OrdfeeddRec, wh), FIELD(OrdfeeddRec, prod),
          FIELD(OrdfeeddRec, qty_s), FIELD(OrdfeeddRec, price_s), FIELD(OrdfeeddRec, comment)},
         {{"order_id"}}, {1}},
    };
}

// Looks each listed table up by name at run time and holds the answer against the struct. A failed
// ASSERT leaves the whole test, so the tables after it are not compared in that run.
TEST(DescribeTest, MatchesGeneratedStructs)
{
    for (const TableCase &tc : cases()) {
        SCOPED_TRACE(tc.table);
        Desc d = describe(tc.table);
        ASSERT_TRUE(d);
        EXPECT_STREQ(d->descriptor, tc.descriptor);
        EXPECT_EQ(size_t(d->reclen), tc.reclen);
        for (const Field &f : tc.fields) {
            SCOPED_TRACE(f.name);
            ColumnDescription *c = db_findcol(d.get(), f.name);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(size_t(c->offset), f.offset);
            EXPECT_EQ(stored_size(*c), f.size);
        }
        // The loop below indexes the description's keys by the expected count, so the counts have
        // to agree first.
        ASSERT_EQ(size_t(d->nkeys), tc.keys.size());
        for (size_t k = 0; k < tc.keys.size(); ++k) {
            const KeyDescription &key = d->keys[k];
            // Keys are numbered from 1 but stored from 0: keys[0] is key 1.
            EXPECT_EQ(key.number, int(k + 1));
            EXPECT_EQ(key.dups, tc.dups[k]);
            ASSERT_EQ(size_t(key.nparts), tc.keys[k].size());
            // A key's length is the sum of its parts' widths, with no NUL counted: warehouse 2 and
            // product 20 give 22 for key 1 of st_stock.
            int keylen = 0;
            for (int p = 0; p < key.nparts; ++p) {
                EXPECT_EQ(tc.keys[k][p], key.parts[p].name);
                keylen += key.parts[p].width;
            }
            EXPECT_EQ(key.keylen, keylen);
        }
    }
}

TEST(DescribeTest, LoadAndStockKeysHaveTheWidthsTheJobBuilds)
{
    // The stock key is "%-2.2s%-20.20s"; the line key "%-10s%4d".
    EXPECT_EQ(describe("st_stock")->keys[0].keylen, 22);
    EXPECT_EQ(describe("po_detail")->keys[0].keylen, 14);
    // Key 1 of po_header is order_no alone, so 11 is the width of that column itself.
    EXPECT_EQ(describe("po_header")->keys[0].keylen, 11);
}

// The generated key builders write what the dictionary's key describes: each
// part blank-padded to its width, so that a short warehouse never runs into the product.
TEST(DescribeTest, KeyBuildersPadEachPartToTheWidthTheKeyDescribes)
{
    // In turn: parts that need padding only in the product, a warehouse of one character padded to
    // two, both parts cut (26 letters keep the first 20, A to T), and a null or empty part written
    // as blanks, 22 in all.
    const struct {
        const char *warehouse, *product, *key;
    } cases[] = {
        {"01", "WIDGET", "01WIDGET              "},
        {"1", "WIDGET", "1 WIDGET              "},
        {"012", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "01ABCDEFGHIJKLMNOPQRST"},
        {nullptr, "", "                      "},
    };
    for (const auto &c : cases) {
        // The length constant leaves out the NUL that the string comparison needs, hence one byte
        // more: 23 for a key of 22.
        char key[STOCK_M_KEY1_LEN + 1];
        EXPECT_STREQ(c.key, StockRecKey1(key, c.warehouse, c.product));
    }
    // Callers size buffers by the generated constants while the runtime goes by its descriptions,
    // so the two must agree. Key 2 is found at index 1.
    EXPECT_EQ(STOCK_M_KEY1_LEN, describe("st_stock")->keys[0].keylen);
    EXPECT_EQ(PODET_M_KEY1_LEN, describe("po_detail")->keys[0].keylen);
    EXPECT_EQ(POHEAD_M_KEY2_LEN, describe("po_header")->keys[1].keylen);
}

// Goes through the whole registered schema, not a selection. Each table gets a map with one entry
// a byte, -1 while no column has claimed it. Bytes left at -1 are accepted, as a record may have
// gaps between its columns.
TEST(DescribeTest, NoTwoColumnsShareAByteAndAllFitTheRecord)
{
    for (int i = 0; i < db_layout_count(); ++i) {
        const RtTableLayout *t = db_layout_at(i);
        SCOPED_TRACE(t->name);
        std::vector<int> owner(t->reclen, -1);
        for (int c = 0; c < t->ncols; ++c) {
            const RtColumnLayout &col = t->cols[c];
            int size = col.width + (col.terminated ? 1 : 0);
            // Must stay an ASSERT: the loop below writes to owner at each of these bytes, and a
            // column running past the record would write outside the vector.
            ASSERT_LE(col.offset + size, t->reclen) << col.name;
            for (int b = col.offset; b < col.offset + size; ++b) {
                EXPECT_EQ(owner[b], -1) << col.name << " overlaps at byte " << b;
                owner[b] = c;
            }
        }
    }
}

TEST(DescribeTest, NamesWithTrailingBlanksAndUnknownNames)
{
    // Names arrive blank-padded to 20 when they are taken from dictionary rows. The blanks must
    // not matter to the lookup, and the description gives the name back without them.
    Desc padded = describe("po_header           ");
    ASSERT_TRUE(padded);
    EXPECT_STREQ(padded->name, "po_header");
    EXPECT_NE(db_findcol(padded.get(), "order_no   "), nullptr);
    EXPECT_EQ(db_findcol(padded.get(), "no_such_column"), nullptr);
    EXPECT_FALSE(describe("no_such_table"));
    EXPECT_EQ(db_describe(nullptr, 0), nullptr);
    // Nothing is compared here: releasing a null description passes by returning.
    db_undescribe(nullptr);
}

TEST(DescribeTest, LocationAndTypeComeFromTheSource)
{
    Desc head = describe("po_header");
    EXPECT_STREQ(head->location, "POFILESDD");
    EXPECT_EQ(head->type, 0);
    EXPECT_EQ(head->kind, 1);
    // A table without a location gives an empty string, not a null pointer, which this comparison
    // would reject.
    EXPECT_STREQ(describe("po_load_header")->location, "");
    EXPECT_STREQ(describe("st_stock")->location, "STFILESDD");
    EXPECT_STREQ(describe("rw_tables")->location, "RWDICTDD");
}

TEST(DescribeTest, RecordBufferIsZeroedAtTheTableLength)
{
    // No such table exists, so the description is null, and db_recfor() must answer null in turn.
    Desc d = describe("ordfeedh_missing");
    EXPECT_EQ(db_recfor(d.get()), nullptr);
    Desc h = describe("po_load_header");
    char *rec = db_recfor(h.get());
    ASSERT_NE(rec, nullptr);
    for (int i = 0; i < h->reclen; ++i) ASSERT_EQ(rec[i], 0);
    // The record buffer is the caller's to free and is separate from the description, which h
    // releases on its own.
    free(rec);
}

// Both spellings must lead to the very same layout object as the table name, hence the comparison
// of pointers. The spelling without the dot is the one a table row stores. Unknown input has fixed
// answers: null for a descriptor, -1 for a letter and a blank for a code.
TEST(DescribeTest, LayoutLookupByDescriptorWithOrWithoutDot)
{
    EXPECT_EQ(db_layout_for("pohead.m"), db_layout("po_header"));
    EXPECT_EQ(db_layout_for("poheadm"), db_layout("po_header"));
    EXPECT_EQ(db_layout_for("pohead.x"), nullptr);
    EXPECT_EQ(db_type_code('A'), 4);
    EXPECT_EQ(db_type_code('X'), -1);
    EXPECT_EQ(db_type_letter(2), 'T');
    EXPECT_EQ(db_type_letter(5), ' ');
}

} // namespace
