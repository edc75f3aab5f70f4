// Price-list windows and the price net of VAT.
#include <gtest/gtest.h>

#include "pricelists.h"

namespace {

TEST(VatExclusive, PriceNetOfVat)
{
    const struct {
        double price;
        const char *flag;
        double rate;
        int places;
        double want;
    } cases[] = {
        {117.5, "Y", 17.5, 2, 100.00},
        {117.5, "N", 17.5, 2, 117.50},
        {117.5, "", 17.5, 2, 117.50},
        {117.5, "Y", 0, 2, 117.50},
        {117.456, "y", 17.5, 2, 117.46},   // only "Y" takes VAT out
        {10, "Yes", 20, 3, 8.333},
        {117.456, nullptr, 17.5, 1, 117.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(VatExclusivePrice(c.price, c.flag, c.rate, c.places), c.want)
            << c.price << " " << (c.flag ? c.flag : "null") << " " << c.rate;
}

}  // namespace
