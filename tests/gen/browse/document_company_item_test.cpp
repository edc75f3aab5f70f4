// The item pages of documents of two companies that use one customer code
// for two customers: each document shows its own company's customer.
#include <gtest/gtest.h>

#include <string>

#include "cwin.h"
#include "ddict.h"
#include "defs.h"
#include "docenquiry.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "temp_company.h"

namespace {

// Runs the document enquiry headless for two companies that both have a customer CUST01, and reads
// the name shown from the screen log. SetUp creates alpha and beta, gives each its own item and
// customer, and seeds one document header for each company through alpha. enquire() clears the log
// and queues the keys before opening a document, and shown_name() then looks through what that
// enquiry logged.
class DocumentsOfTwoCompanies : public ::testing::Test {
protected:
    testco::TempCompany co;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(co.create("ordfeed-docs", "alpha"));
        const std::string beta = co.file("beta");
        char err[256] = "";
        ASSERT_EQ(dd_create_company(co.root().c_str(), beta.c_str(), err, sizeof err), 0) << err;
        const std::string seed = co.write("beta.seed", items("Beta Customer"));
        ASSERT_EQ(dd_seed_company(beta.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        co.use();
        ASSERT_NO_FATAL_FAILURE(co.seed(items("Alpha Customer") +
                                        "[nldoch.m]\ncompany,document_number,line_counter,source_account,source_item,"
                                        "source_ledger,transaction_type\n"
                                        "alpha,000000000000001,0001,CUST01,0000000001,814,INV\n"
                                        "beta,000000000000002,0001,CUST01,0000000001,814,INV\n"));
        ResetRunState();
        // The held item is dropped only here, not between enquiries, so within a test each enquiry
        // meets whatever the one before it left held.
        DocItemForget();
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        scr_reset();
    }
    // Account and item reference are the same for both companies; only the customer name differs,
    // so the name alone tells whose record was read.
    static std::string items(const char *customer)
    {
        return std::string("[slitem.m]\naccount,item_ref,doc_type\nCUST01,0000000001,INV\n"
                           "[slcust.m]\naccount,name\nCUST01,") +
               customer + "\n";
    }
    static std::string shown_name()
    {
        std::string value;
        const std::string prefix = "FIELD document_detail_ar2.name=";
        for (int i = 0; i < scr_log_count(); ++i) {
            const std::string line = scr_log_line(i);
            // A later match replaces an earlier one, so the last name drawn counts; with no match
            // the value stays empty.
            if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
        }
        return fieldtext::stripped(value.c_str());
    }
    static void enquire(const char *company, const char *number)
    {
        scr_reset();
        setapp("nl", "transaction_enquiry", 0);
        scr_log_clear();
        // The keys must be queued first, because DocEnquiry takes its input while it runs.
        scr_script_push("F6,F9");
        DocEnquiry(company, number);
    }
};

TEST_F(DocumentsOfTwoCompanies, EachDocumentShowsItsOwnCompanysCustomer)
{
    enquire("alpha", "000000000000001");
    EXPECT_EQ(shown_name(), "Alpha Customer");
    enquire("beta", "000000000000002");
    EXPECT_EQ(shown_name(), "Beta Customer") << "the held customer is alpha's";
    // Going back to alpha checks the change of company in the other direction, with beta's
    // customer shown last.
    enquire("alpha", "000000000000001");
    EXPECT_EQ(shown_name(), "Alpha Customer");
}

}  // namespace
