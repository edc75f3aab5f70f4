// A receipt into stock as goods in's callers make one: the item's stock
// record read from the company, the receipt value set in the work area.
#ifndef TESTS_SUPPORT_STOCK_RECEIPT_H
#define TESTS_SUPPORT_STOCK_RECEIPT_H

#include <cstdio>
#include <cstring>
#include <string>

#include "company_rows.h"
#include "stengine.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "stsettings.h"
#include "tables.h"

namespace stockreceipt {

// The item's stock record as stored (batch control 'Y' when there is none).
inline StockRec stored_item(const char *warehouse, const char *product)
{
    StockRec rec = stocklayers::stock_item(warehouse, product, 'Y');
    testco::row_exists(stockrows::path(TABLE_STOCK), stockrows::stock_key(warehouse, product).c_str(), &rec,
                       sizeof rec);
    return rec;
}

// Receives quantity of the item valued value, dated 15/12/26, from the
// module: the quantity received. lot: in and (lot_out) out.
inline double receive(char movement, const char *module, const char *warehouse, const char *product, double quantity,
                      double value, const char *lot = "", std::string *lot_out = nullptr, const char *source = "")
{
    StockRec rec = stored_item(warehouse, product);
    StockSettingsBlock()->movement.value = value;
    StReceipt r{};
    r.movement = movement;
    std::snprintf(r.module, sizeof r.module, "%s", module);
    r.stock_handle = -1;
    r.stock = &rec;
    r.quantity = quantity;
    r.date = "15/12/26";
    r.source = source;
    std::snprintf(r.batch, sizeof r.batch, "B1");
    std::snprintf(r.lotno, sizeof r.lotno, "%s", lot);
    r.transaction_type = "TEST";
    r.description = "receipt";
    std::snprintf(r.passed_inspection, sizeof r.passed_inspection, "Y");
    r.time = "";
    r.project = "";
    const double received = StGoodsIn(&r);
    if (lot_out) *lot_out = r.lotno;
    return received;
}

}  // namespace stockreceipt

#endif
