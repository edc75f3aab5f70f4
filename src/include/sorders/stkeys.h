// The keys of an item and of its layers as the stock tables hold them, and
// the walk over the rows of a table whose keys begin with one of them: what
// the allocation, the bins and the item reservations share.
#ifndef SORDERS_STKEYS_H
#define SORDERS_STKEYS_H

#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "scopes.h"
#include "strecs.h"
#include "typedrow.h"

namespace stkeys {

// At most width bytes of text, blank-padded to width.
inline std::string padded(const char *text, size_t width)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    s.resize(width, ' ');
    return s;
}

// Warehouse 2 and product 20.
inline std::string stock_key(const StockRec &stock)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, padded(stock.warehouse, 2).c_str(), padded(stock.product, 20).c_str());
}

// The stock key and the layer's sequence 6.
inline std::string layer_key(const StqueRec &layer)
{
    char key[STQUE_M_KEY1_LEN + 1];
    return StqueRecKey1(key, padded(layer.warehouse, 2).c_str(), padded(layer.product, 20).c_str(),
                        padded(layer.sequence_number, 6).c_str());
}

// A layer key's fields, each blank-padded to its width as the key holds it.
struct LayerParts {
    std::string warehouse, product, sequence;
    std::string stock_key() const { return warehouse + product; }
};
inline LayerParts layer_parts(const std::string &layer_key)
{
    char key[STQUE_M_KEY1_LEN + 1], warehouse[3], product[21], sequence[7];
    fieldtext::pad(key, layer_key.c_str(), STQUE_M_KEY1_LEN);
    StqueRecSplitKey1(key, warehouse, product, sequence);
    return {warehouse, product, sequence};
}

// A stock key's warehouse and product, blank-padded.
struct StockParts {
    std::string warehouse, product;
};
inline StockParts stock_parts(const std::string &stock_key)
{
    char key[STOCK_M_KEY1_LEN + 1], warehouse[3], product[21];
    fieldtext::pad(key, stock_key.c_str(), STOCK_M_KEY1_LEN);
    StockRecSplitKey1(key, warehouse, product);
    return {warehouse, product};
}

// An allocation's order reference: source 1, order 10, line 4.
struct OrderRefParts {
    std::string source, order_no, line;
};
inline OrderRefParts order_ref_parts(const std::string &reference)
{
    char key[STALLOC_M_KEY2_LEN + 1], source[2], order_no[11], line[5];
    fieldtext::pad(key, reference.c_str(), STALLOC_M_KEY2_LEN);
    StallocRecSplitKey2(key, source, order_no, line);
    return {source, order_no, line};
}

// Reads the rows of the handle's table in the index's order from prefix
// while their key begins with it, each handed to each (false stops); the
// caller's status word is left as it was.
template <class Rec, class Each>
void each_row_from(int handle, int index, const std::string &prefix, Each each)
{
    if (handle < 0) return;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, prefix.c_str());
    Rec row;
    KeepStatus keep;
    int status = AReadRow(handle, DBI_READ_D, key, index, 0, row);
    if (status == MISSING) status = AReadRow(handle, DBI_READ_N, key, index, 0, row);
    for (; status >= 0 && std::strncmp(key, prefix.c_str(), prefix.size()) == 0;
         status = AReadRow(handle, DBI_READ_N, key, index, 0, row))
        if (!each(row)) return;
}

}  // namespace stkeys

#endif
