// A posted sales invoice put in with its analysis slots, by field name.
#ifndef TESTS_SUPPORT_SALES_INVOICE_ROWS_H
#define TESTS_SUPPORT_SALES_INVOICE_ROWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "filex.h"
#include "numbered.h"
#include "slrecs.h"
#include "tables.h"
#include "xstructs.h"

namespace testco {

// An analysis slot: goods ('G') or VAT, its nominal and VAT codes, and its
// amount in base and in the invoice's currency.
struct InvoiceSlot {
    char type;
    const char *nl_code, *vat_code;
    double value, foreign;
};

// The row keyed by batch (6), customer (8) and invoice (10), its slots filled.
inline SlinvRec sales_invoice(const char *key, const std::vector<InvoiceSlot> &slots)
{
    SlinvRec base;
    std::memset(&base, 0, sizeof base);
    std::memcpy(&base, key, 24);
    for (size_t i = 0; i < slots.size(); ++i) {
        const int s = static_cast<int>(i);
        std::snprintf(numbered::text(base, &SlinvRec::nl_code_0, s), sizeof base.nl_code_0, "%s", slots[i].nl_code);
        numbered::text(base, &SlinvRec::goods_vat_0, s)[0] = slots[i].type;
        std::snprintf(numbered::text(base, &SlinvRec::vat_code_0, s), sizeof base.vat_code_0, "%s", slots[i].vat_code);
        numbered::set_number(base, &SlinvRec::value_0, s, slots[i].value);
        numbered::set_number(base, &SlinvRec::foreign_value_0, s, slots[i].foreign);
    }
    return base;
}

// Writes the row with every extension group the switches store.
inline void write_sales_invoice(const SlinvRec &base, const SlinvX &x = SlinvX{})
{
    SelectExtensions(TABLE_SLINV, -1);
    ASSERT_EQ(FileWriteX(TABLE_SLINV, 2, -1, &base, &x, 0, 0, sizeof x), 1);
}

} // namespace testco

#endif
