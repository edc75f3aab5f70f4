// A company per case on each backend for the stock services: FIFO layers,
// two quantity decimals, and no waits between lock retries.
#ifndef TESTS_GEN_STOCK_STOCK_COMPANY_H
#define TESTS_GEN_STOCK_STOCK_COMPANY_H

#include <cstdlib>

#include "../core/backend_company.h"
#include "stock_layers.h"

class StockCompany : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        stocklayers::use_settings('F');
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
};

#endif
