// A fresh company for the pricing tests: tables made from the dictionary,
// rows put in by seed text, system keys and installed projects held in memory.
#ifndef PRICES_FIXTURE_H
#define PRICES_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "prices.h"
#include "syskeys_fake.h"

// Gives one suite of tests a shared company in a temporary directory, made before the first test
// and removed after the last. The name behind Get_wdname(), the system keys and ORDFEED_PROJECTS
// are put back before each test, but no table is cleared here, so rows seeded by one test can meet
// the next. Calls to key() belong after SetUp, which resets the keys.
class PricingCompany : public ::testing::Test {
protected:
    static std::string &root()
    {
        static std::string r;
        return r;
    }
    static std::string company() { return root() + "/company"; }

    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/ordfeed-prices-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root() = tmpl;
        char err[256] = "";
        ASSERT_EQ(dd_create_company((root() + "/master").c_str(), company().c_str(), err, sizeof err), 0)
            << err;
        std::snprintf(Get_wdname(), 512, "%s", company().c_str());
    }
    static void TearDownTestSuite()
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        SetSysKeyReader(nullptr);
        std::error_code ec;
        // The overload taking an error code reports a failed removal there instead of throwing out
        // of the teardown.
        std::filesystem::remove_all(root(), ec);
    }
    void SetUp() override
    {
        std::snprintf(Get_wdname(), 512, "%s", company().c_str());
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

    void seed(const std::string &text)
    {
        const std::string path = root() + "/seed.txt";
        // The stream is a temporary that dies at the end of this statement, so the text is flushed
        // and the file closed before the seeding reads it.
        std::ofstream(path) << text;
        char err[256] = "";
        ASSERT_EQ(dd_seed_company(company().c_str(), path.c_str(), nullptr, err, sizeof err), 0) << err;
    }
};

#endif
