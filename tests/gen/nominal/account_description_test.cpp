// The description of an account read from the nominal master, on both
// backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "tables.h"

namespace {

class AccountDescription : public BackendCompany {};

TEST_P(AccountDescription, DescriptionOrBlank)
{
    NlmastRec m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.post_code, sizeof m.post_code, "%-16.16s", "1000-200");
    // Longer than the field: the row keeps what fits.
    std::snprintf(m.description, sizeof m.description, "%.*s", int(sizeof m.description) - 1,
                  "Sales of widgets to the trade, north");
    testco::put_row(testco::table_path(TABLE_NLMAST), &m, sizeof m, m.post_code);
    EXPECT_EQ(std::string(NlAccountDescription("1000-200")), "Sales of widgets to the trade,");
    EXPECT_EQ(std::string(NlAccountDescription("9999-999")), std::string(30, ' '));
}

ORDFEED_ON_BOTH_BACKENDS(AccountDescription);

}  // namespace
