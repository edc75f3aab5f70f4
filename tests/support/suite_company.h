// A suite's own company, dropped after the suite's last case.
#ifndef TESTS_SUPPORT_SUITE_COMPANY_H
#define TESTS_SUPPORT_SUITE_COMPANY_H

#include <gtest/gtest.h>

#include "dbihdr.h"
#include "filea.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "temp_company.h"

namespace testco {

// The run's open tables are closed first: a handle left on a removed company
// would be used by the next suite.
inline void drop_suite_company(TempCompany &co)
{
    FileCloseAllSlots();
    dbi_close(-1, 0);
    co.remove();
}

// A suite whose cases share a company of their own, made by the suite's
// SetUpTestSuite through make_company. Each case starts with the system-key
// fakes cleared; after the last case the real reader is back.
class OwnCompanySuite : public ::testing::Test {
protected:
    static inline TempCompany co;
    static void make_company(const char *prefix) { ASSERT_NO_FATAL_FAILURE(co.create(prefix)); }
    static void TearDownTestSuite()
    {
        drop_suite_company(co);
        fakekeys::restore_all();
    }
    void SetUp() override { fakekeys::reset_all(); }
};

// The same, with the system keys read from the company's own rows.
class CompanyKeysSuite : public OwnCompanySuite {
protected:
    static void make_company(const char *prefix)
    {
        ASSERT_NO_FATAL_FAILURE(OwnCompanySuite::make_company(prefix));
        SetSysKeyReader(nullptr);
    }
    void SetUp() override
    {
        OwnCompanySuite::SetUp();
        SetSysKeyReader(nullptr);
    }
    void TearDown() override { FileCloseAllSlots(); }
};

} // namespace testco

#endif
