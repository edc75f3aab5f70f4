// Payment letters and ledger cross-references put in below the layers under
// test: a purchase or sales letter with its state, and the cross-reference
// rows by which an item names the letters that pay it.
#ifndef TESTS_SUPPORT_LETTER_ROWS_H
#define TESTS_SUPPORT_LETTER_ROWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cmrecs.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "filex.h"
#include "xstructs.h"
#include "plrecs.h"
#include "slrecs.h"
#include "tables.h"

namespace letterrows {

// Writes a row of a table whose key allows duplicates.
inline void add_row(int file, const void *row, int length)
{
    int h = dbi_open(testco::table_path(file).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0) << testco::table_path(file);
    ASSERT_GE(dbi_write(h, row, length, 0), 0) << testco::table_path(file);
    dbi_close(h, 0);
}

// An account code in its unterminated 8 bytes.
inline void put_account(char (&field)[8], const char *account)
{
    char padded[9];
    std::snprintf(padded, sizeof padded, "%-8.8s", account);
    std::memcpy(field, padded, sizeof field);
}

inline void put_pl_letter(const char *number, const char *supplier, const char *document, double amount, char state)
{
    PlLetterRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.letter_no, sizeof r.letter_no, "%s", number);
    std::snprintf(r.supplier_inv, sizeof r.supplier_inv, "%-8.8s%-10.10s", supplier, document);
    r.state[0] = state;
    r.letter_value = amount;
    r.currency_value = amount;
    r.base_value = amount;
    testco::put_row(testco::table_path(TABLE_CMPLLET), &r, sizeof r, number);
}

inline void put_sales_letter(int file, const char *number, const char *customer, const char *document, double amount,
                             char state)
{
    LetterRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.letter_no, sizeof r.letter_no, "%s", number);
    std::snprintf(r.customer_inv, sizeof r.customer_inv, "%-8.8s%-10.10s", customer, document);
    std::snprintf(r.status, sizeof r.status, "CP%c", state);
    r.letter_value = amount;
    testco::put_row(testco::table_path(file), &r, sizeof r, number);
}

// The purchase pair of a letter: the document names the letter's item
// ("INV"), the letter's item names the document ("COP").
inline void put_pl_xref_pair(const char *supplier, const char *document, const char *letter, double amount)
{
    PlxrefRec r;
    std::memset(&r, 0, sizeof r);
    put_account(r.customer, supplier);
    std::snprintf(r.batch_item_no, sizeof r.batch_item_no, "%s", document);
    std::snprintf(r.other_ref, sizeof r.other_ref, "CP%-8.8s", letter);
    r.amount = amount;
    std::snprintf(r.item_type, sizeof r.item_type, "INV");
    add_row(TABLE_PLXREF, &r, sizeof r);
    std::snprintf(r.batch_item_no, sizeof r.batch_item_no, "CP%-8.8s", letter);
    std::snprintf(r.other_ref, sizeof r.other_ref, "%s", document);
    std::snprintf(r.item_type, sizeof r.item_type, "COP");
    add_row(TABLE_PLXREF, &r, sizeof r);
}

// The sales pair, both of type "COP": in "slxrefr.m" (numbered from seq) or
// in "slxref.m".
inline void put_sl_xref_pair(bool numbered, const char *customer, const char *document, const char *letter,
                             double amount, int seq = 1)
{
    const std::string letter_ref = "CP" + std::string(letter);
    auto one = [&](const char *ref, const char *other) {
        if (numbered) {
            SlxrefrRec r;
            std::memset(&r, 0, sizeof r);
            char key[25];
            std::snprintf(key, sizeof key, "%-8.8s%-10.10s%05d", customer, ref, seq);
            std::memcpy(&r, key, 24);
            std::snprintf(r.other_ref, sizeof r.other_ref, "%s", other);
            r.amount = amount;
            std::snprintf(r.item_type, sizeof r.item_type, "COP");
            add_row(TABLE_SLXREFR, &r, sizeof r);
        } else {
            SlxrefRec r;
            std::memset(&r, 0, sizeof r);
            put_account(r.customer, customer);
            std::snprintf(r.batch_item_no, sizeof r.batch_item_no, "%s", ref);
            std::snprintf(r.other_ref, sizeof r.other_ref, "%s", other);
            r.amount = amount;
            std::snprintf(r.item_type, sizeof r.item_type, "COP");
            add_row(TABLE_SLXREF, &r, sizeof r);
        }
    };
    const std::string padded = std::string(letter_ref + "        ").substr(0, 10);
    one(document, padded.c_str());
    one(padded.c_str(), document);
}

// A ledger item (sales or purchase) of a document in a pending register:
// its type, value, origin and the register fields of its extension.
struct ItemFields {
    const char *account, *reference, *type;
    double value;
    const char *reg_code = "VP1", *protno = "0000000003";
    char status = 'O';
    const char *our_reference = "";
};

// The item's fields (on top of those item already holds) and its register
// extension, written to the ledger's item table.
template <typename Item, typename Ext>
void put_item(int table, Item item, const ItemFields &f)
{
    Ext ext;
    std::memset(&ext, 0, sizeof ext);
    put_account(item.account, f.account);
    std::snprintf(item.item_ref, sizeof item.item_ref, "%s", f.reference);
    std::snprintf(item.doc_type, sizeof item.doc_type, "%s", f.type);
    item.doc_value = item.outstanding = f.value;
    item.status[0] = f.status;
    std::snprintf(item.origin_period, sizeof item.origin_period, "01");
    std::snprintf(item.origin_year, sizeof item.origin_year, "2026");
    std::snprintf(ext.vat_register, sizeof ext.vat_register, "%s", f.reg_code);
    std::snprintf(ext.vat_type, sizeof ext.vat_type, "P");
    std::snprintf(ext.vat_protocol, sizeof ext.vat_protocol, "%s", f.protno);
    SelectExtensions(table, -1);
    ASSERT_TRUE(FileWriteX(table, 2, -1, &item, &ext, 0, sizeof item, sizeof ext)) << f.reference;
}

inline void put_sl_item(const ItemFields &f)
{
    SlitemRec item;
    std::memset(&item, 0, sizeof item);
    put_item<SlitemRec, SlitemX>(TABLE_SLITEM, item, f);
}

inline void put_pl_item(const ItemFields &f)
{
    PlitemRec item;
    std::memset(&item, 0, sizeof item);
    std::snprintf(item.our_reference, sizeof item.our_reference, "%s", f.our_reference);
    put_item<PlitemRec, PlitemX>(TABLE_PLITEM, item, f);
}

} // namespace letterrows

#endif
