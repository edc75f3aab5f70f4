// Stock items, new layers and seeded layer rows for the layer, history and
// memo tests, and the stock settings they run under.
#ifndef TESTS_SUPPORT_STOCK_LAYERS_H
#define TESTS_SUPPORT_STOCK_LAYERS_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fieldtext.h"
#include "runstate.h"
#include "stsettings.h"
#include "strecs.h"

namespace stocklayers {

inline std::string stock_key(const char *warehouse, const char *product)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, warehouse, product);
}

// Layer costing by method ('F' or 'L'), two quantity decimals, a fresh work area.
inline void use_settings(char method)
{
    StockSettings &s = *StockSettingsBlock();
    s.queue_method = method;
    s.qty_decimals = 2;
    s.value_decimals = 4;
    std::memset(&s.movement, 0, sizeof s.movement);
}

struct LayerRow {
    const char *warehouse, *product, *sequence;
};

// The seed text of layers of 10, all free.
inline std::string layer_rows(const std::vector<LayerRow> &rows)
{
    std::string text = "[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free\n";
    for (const LayerRow &r : rows)
        text += std::string(r.warehouse) + "," + r.product + "," + r.sequence + ",10,10\n";
    return text;
}

inline StockRec stock_item(const char *warehouse, const char *product, char batch_control = 'N')
{
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    fieldtext::fill(stock.warehouse, warehouse);
    fieldtext::copy(stock.product, product);
    stock.batch_control[0] = batch_control;
    stock.stock_flag[0] = ' ';
    return stock;
}

inline StqueRec new_layer(double quantity, const char *expiry)
{
    StqueRec layer;
    std::memset(&layer, 0, sizeof layer);
    layer.total_quantity = layer.quantity_free = quantity;
    layer.unit_cost = 2.5;
    fieldtext::copy(layer.expiry_date, expiry);
    fieldtext::copy(layer.batch, "B1");
    fieldtext::copy(layer.bin, "BIN1");
    return layer;
}

}  // namespace stocklayers

#endif
