// A company for the allocation tests: item 01 WIDGET (batch-kept, in stock)
// under FIFO with two quantity decimals, inspection NONE, and no sleeps
// between retries; the item's stock key and the rows' checks at hand.
#ifndef TESTS_SUPPORT_ALLOCATION_COMPANY_H
#define TESTS_SUPPORT_ALLOCATION_COMPANY_H

#include <cstdlib>
#include <string>

#include "../gen/core/backend_company.h"
#include "company_rows.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "stsettings.h"

class AllocationCompany : public BackendCompany {
protected:
    std::string item_ = stockrows::stock_key("01", "WIDGET");

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        stocklayers::use_settings('F');
        StockSettingsBlock()->inspection = 'N';
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows("[stock.m]\nwarehouse,product,batch_control,qty_in_stock\n"
                                                  "01,WIDGET,Y,15\n"));
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    std::string layer(const char *sequence) const { return stockrows::layer_key("01", "WIDGET", sequence); }
    // The line's allocation of the layer, or -1 when it has none.
    double row(const char *sequence, const char *line = "S0000000001   1") const
    {
        return stockrows::allocation(layer(sequence), line);
    }
};

#endif
