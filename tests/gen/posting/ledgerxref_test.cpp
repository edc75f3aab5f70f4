// Cross-references of ledger items read by the item key, on both backends.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "fieldtext.h"
#include "filea.h"
#include "ledgerxref.h"
#include "letter_rows.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

class LedgerXref : public BackendCompany {
protected:
    fakekeys::Projects projects;
    void use(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
    }
    template <typename Next>
    std::string walk(const char *account, const char *reference, Next next)
    {
        std::string seen;
        int first = 1;
        for (int n = 0; n < 10 && next(&first, LedgerItemKey(account, reference), seen); ++n) {
        }
        return seen;
    }
    std::string sales(const char *account, const char *reference)
    {
        return walk(account, reference, [](int *first, const char *key, std::string &seen) {
            SlxrefrRec r{};
            if (!SlXrefNext(first, 1, key, &r)) return false;
            seen += (seen.empty() ? "" : " ") + fieldtext::trimmed(r.other_ref);
            return true;
        });
    }
    std::string purchase(const char *account, const char *reference)
    {
        return walk(account, reference, [](int *first, const char *key, std::string &seen) {
            PlxrefRec r{};
            if (!PlXrefNext(first, 1, key, &r)) return false;
            seen += (seen.empty() ? "" : " ") + fieldtext::trimmed(r.other_ref) + "/" + fieldtext::trimmed(r.item_type);
            return true;
        });
    }
};

TEST_P(LedgerXref, TheItemKeyIsAccountAndReferenceCutToWidth)
{
    EXPECT_STREQ(LedgerItemKey("CUST1", "INV1"), "CUST1   INV1      ");
    EXPECT_STREQ(LedgerItemKey("CUSTOMER99", "REFERENCE123"), "CUSTOMERREFERENCE1");
}

TEST_P(LedgerXref, SalesRowsOfExactlyTheItemFromEitherTable)
{
    letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000001", 10.0);
    letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000002", 20.0);
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000003", 30.0);
    letterrows::put_sl_xref_pair(false, "CUST2", "INV1", "000004", 40.0);
    EXPECT_EQ(sales("CUST1", "INV1"), "CP000001 CP000002");
    EXPECT_EQ(sales("CUST1", "CP000003"), "INV2");
    EXPECT_EQ(sales("CUST1", "INV9"), "");

    use({"DA0167"});
    EXPECT_EQ(sales("CUST1", "INV1"), "") << "numbered cross-references are another table";
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000005", 10.0, 1);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000006", 10.0, 2);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV10", "000007", 10.0, 1);
    EXPECT_EQ(sales("CUST1", "INV1"), "CP000005 CP000006");
}

TEST_P(LedgerXref, PurchaseRowsOfTheItem)
{
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000001", 10.0);
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000002", 10.0);
    EXPECT_EQ(purchase("SUPP1", "PINV1"), "CP000001/INV CP000002/INV");
    EXPECT_EQ(purchase("SUPP1", "CP000002"), "PINV1/COP");
    EXPECT_EQ(purchase("SUPP2", "PINV1"), "");
}

ORDFEED_ON_BOTH_BACKENDS(LedgerXref);

} // namespace
