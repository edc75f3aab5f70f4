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

// A receipt of quantity of the item from the module, dated 15/12/26, into
// batch with the inspection mark passed.
struct ReceiptLine {
    char movement;
    const char *module, *warehouse, *product;
    double quantity, value;
    const char *lot = "", *source = "", *batch = "B1", *passed = "Y";
};

// Receives the line valued its value: the quantity received; the lot
// goods in gave it into lot_out.
inline double receive_line(const ReceiptLine &line, std::string *lot_out = nullptr)
{
    StockRec rec = stored_item(line.warehouse, line.product);
    StockSettingsBlock()->movement.value = line.value;
    StReceipt r{};
    r.movement = line.movement;
    std::snprintf(r.module, sizeof r.module, "%s", line.module);
    r.stock_handle = -1;
    r.stock = &rec;
    r.quantity = line.quantity;
    r.date = "15/12/26";
    r.source = line.source;
    std::snprintf(r.batch, sizeof r.batch, "%s", line.batch);
    std::snprintf(r.lotno, sizeof r.lotno, "%s", line.lot);
    r.transaction_type = "TEST";
    r.description = "receipt";
    std::snprintf(r.passed_inspection, sizeof r.passed_inspection, "%s", line.passed);
    r.time = "";
    r.project = "";
    const double received = StGoodsIn(&r);
    if (lot_out) *lot_out = r.lotno;
    return received;
}

// Receives quantity of the item valued value from the module: the quantity
// received. lot: in and (lot_out) out.
inline double receive(char movement, const char *module, const char *warehouse, const char *product, double quantity,
                      double value, const char *lot = "", std::string *lot_out = nullptr, const char *source = "")
{
    return receive_line({movement, module, warehouse, product, quantity, value, lot, source}, lot_out);
}

}  // namespace stockreceipt

#endif
