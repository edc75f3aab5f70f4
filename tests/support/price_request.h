// A price request pointed at buffers of the test's own, as a caller's line
// and work fields would hold them.
#ifndef TESTS_SUPPORT_PRICE_REQUEST_H
#define TESTS_SUPPORT_PRICE_REQUEST_H

#include <cstddef>

#include "prices.h"

namespace pricereq {

// The nine prices (net, list and discount in the price, line and stock unit)
// kept in prices; a line unit of factor 1, the price unit's in *price_factor.
inline void bind_prices(PriceRequest &req, double (&prices)[9], double *price_factor)
{
    req.line_unit_factor = 1.0;
    req.price_unit_factor = price_factor;
    double **fields[9] = {&req.net_pu, &req.list_pu, &req.disc_pu, &req.net_lu, &req.list_lu,
                          &req.disc_lu, &req.net_su, &req.list_su, &req.disc_su};
    for (int i = 0; i < 9; ++i) *fields[i] = &prices[i];
}

// The line's texts kept in text, in this order: discount kind, VAT
// inclusive, stock unit, line unit, price unit, line and price unit
// operators, line type.
template <std::size_t N>
void bind_line_texts(PriceRequest &req, char (&text)[8][N])
{
    req.disc_kind = text[0];
    req.vat_inclusive = text[1];
    req.stock_unit = text[2];
    req.line_unit = text[3];
    req.price_unit = text[4];
    req.line_unit_op = text[5];
    req.price_unit_op = text[6];
    req.line_type = text[7];
}

}  // namespace pricereq

#endif
