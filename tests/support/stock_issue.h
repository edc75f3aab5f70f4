// An issue request as the stock tests and their terminal programs make it:
// module "st", dated 15/12/26, type "TEST", every other text blank.
#ifndef TESTS_SUPPORT_STOCK_ISSUE_H
#define TESTS_SUPPORT_STOCK_ISSUE_H

#include <cstdio>

#include "stengine.h"

namespace stockissue {

inline StIssueRequest request(char movement, StockRec *stock, double quantity, const char *reference = "",
                              const char *description = "")
{
    StIssueRequest r{};
    r.movement = movement;
    std::snprintf(r.module, sizeof r.module, "st");
    r.stock_handle = -1;
    r.stock = stock;
    r.quantity = quantity;
    r.transaction_date = "15/12/26";
    r.account_ref = "";
    r.reference = reference;
    r.transaction_type = "TEST";
    r.description = description;
    r.required_batch = "";
    r.second_reference = "";
    r.transaction_time = "";
    r.issue_batch = "";
    return r;
}

}  // namespace stockissue

#endif
