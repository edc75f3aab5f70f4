/* The parts of an item key (warehouse 2, product 20: the key of "stock.m"),
 * split by the stock record's generated key splitter. */
#ifndef ITEMKEY_H
#define ITEMKEY_H

#include "strecs.h"

#ifdef __cplusplus
struct ItemKeyParts {
    char warehouse[3];
    char product[21];
};

/* A key shorter than its parts gives blank-free short parts. */
inline ItemKeyParts SplitItemKey(const char *key)
{
    ItemKeyParts parts;
    StockRecSplitKey1(key ? key : "", parts.warehouse, parts.product);
    return parts;
}
#endif
#endif
