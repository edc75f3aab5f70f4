// A fresh company for the pricing tests: tables made from the dictionary,
// rows put in by seed text, system keys and installed projects held in memory.
#ifndef PRICES_FIXTURE_H
#define PRICES_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "prices.h"
#include "syskeys_fake.h"
#include "company_rows.h"

class PricingCompany : public ::testing::Test {
protected:
    // The binary's shared company, made afresh for each suite.
    static testco::TempCompany &co() { return testco::shared_company(); }

    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(co().create("ordfeed-prices")); }
    static void TearDownTestSuite()
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        SetSysKeyReader(nullptr);
        co().remove();
    }
    void SetUp() override
    {
        co().use();
        fakekeys::reset_all();
        for (const DdDirKey *k = dd_dir_keys(); k && k->name; ++k) fakekeys::values()[k->name] = k->value;
        unsetenv("ORDFEED_PROJECTS");
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        SetCustomerPricingReader(nullptr);
        Seterrcode(NOERROR);
    }

    static void key(const char *name, const char *value) { fakekeys::values()[name] = value; }

    void seed(const std::string &text) { co().seed(text); }
};

#endif
