// Order lines priced in a box of twelve stock units: the price-unit prices
// set, the line- and stock-unit ones left for a restatement to fill.
#ifndef LINE_PRICES_H
#define LINE_PRICES_H

#include <cstring>

#include "oprecs.h"
#include "porecs.h"

namespace lineprices {

inline OpdetRec sales_line_in_boxes()
{
    OpdetRec line;
    std::memset(&line, 0, sizeof line);
    std::strcpy(line.price_unit, "BOX");
    std::strcpy(line.unit_operator, "*");
    std::strcpy(line.price_unit_op, "*");
    std::strcpy(line.disc_kind, " ");
    line.unit_factor = 12.0;   // a line unit (box) holds 12 stock units
    line.price_factor = 1.0;
    line.list_price_pu = 120.0;
    line.net_price_pu = 108.0;
    line.discount_pu = -10.0;
    return line;
}

inline PodetRec po_line_in_boxes()
{
    PodetRec line;
    std::memset(&line, 0, sizeof line);
    std::strcpy(line.order_unit_2, "BOX");
    std::strcpy(line.unit_operator, "*");
    std::strcpy(line.unit_operator_2, "*");
    std::strcpy(line.flag_1, " ");
    line.unit_factor = 12.0;
    line.unit_factor_3 = 1.0;
    line.price_ou_copy_3 = 120.0;
    line.price_ou_copy_2 = 108.0;
    line.disc_pct_copy_2 = -10.0;
    return line;
}

}  // namespace lineprices

#endif
