// Keys of the purchase tables from the texts the programs carry: a line key
// (the key parts side by side, as the record begins) or a code wider than the
// purchase records keep it.
#ifndef PURCHASE_POKEYS_H
#define PURCHASE_POKEYS_H

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "plrecs.h"
#include "porecs.h"

// Where the part at byte at of a composed key text begins: a text that ends
// before it gives an empty part, which the key builder blanks.
inline const char *PoKeyPartAt(const char *text, size_t at) { return text + strnlen(text, at); }

// Key 1 of "podet.m" from an order line's key: order number, line number.
inline char *PoOrderLineKey(char *key, const char *line_key)
{
    const char *text = line_key ? line_key : "";
    return PodetRecKey1(key, text, PoKeyPartAt(text, offsetof(PodetRec, line_no)));
}

// Key 1 of "poinvd.m" from an invoice line's key: supplier, invoice, line.
inline char *PoInvoiceLineKey(char *key, const char *line_key)
{
    const char *text = line_key ? line_key : "";
    return PoinvdRecKey1(key, text, PoKeyPartAt(text, offsetof(PoinvdRec, invoice_no)),
                         PoKeyPartAt(text, offsetof(PoinvdRec, invoice_line)));
}

// Key 1 of "pohead.m" from an order number's first ten characters: the
// header's column is wider, and a line key goes on with the line number.
inline char *PoOrderHeaderKey(char *key, const char *number)
{
    char order[sizeof(PodetRec::order_no) + 1];
    std::snprintf(order, sizeof order, "%.*s", (int)sizeof(PodetRec::order_no), number ? number : "");
    return PoheadRecKey1(key, order);
}

// Key 1 of "plsupp.m" from a supplier code's first eight characters, the
// width the purchase records keep it at (the ledger's column is wider).
inline char *PoSupplierKey(char *key, const char *code)
{
    char supplier[sizeof(PoinvdRec::supplier) + 1];
    std::snprintf(supplier, sizeof supplier, "%.*s", (int)sizeof(PoinvdRec::supplier), code ? code : "");
    return PlsuppRecKey1(key, supplier);
}

// A line's id in its analysis shares ("ponlcode.m"): the line's type, then
// its line key blank-padded to the widest, an invoice line's.
constexpr size_t kPoLineIdLen = 1 + POINVD_M_KEY1_LEN;

inline void PoLineId(char (&id)[kPoLineIdLen + 1], char type, const char *line_key)
{
    id[0] = type;
    id[dict_key_part(id, 1, line_key, POINVD_M_KEY1_LEN)] = '\0';
}

// Key 1 of "ponlcode.m": one column, the line's id and the share's number.
inline char *PoShareKey(char *key, const char *line_id, int share)
{
    char text[kPoLineIdLen + 12];   // room for any int; the builder cuts the text at the key's width
    const size_t at = dict_key_part(text, 0, line_id, kPoLineIdLen);
    std::snprintf(text + at, sizeof text - at, "%06d", share);
    return PonlcodeRecKey1(key, text);
}

#endif
