// Stock transfer printing: each line with its quantity in the item's own
// decimals and the bins and batches of its movements under it; with a
// reference, only the lines whose movements carry it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "korel.h"
#include "korprint.h"
#include "scopes.h"
#include "spool_text.h"
#include "sttrnprt.h"

namespace {

const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STQTYDEC,0
BSTRANMESS,Moved between sites

[stock.m]
warehouse,product,stock_unit,qty_decimals
01,CABLE,METRE,3
01,BOLT,EACH,
01,LONELY,EACH,

[atsttrn.m]
transfer_key,tran_no,product,quantity
TR1,T000001,CABLE,12.345
TR1,T000002,BOLT,4
TR1,T000003,LONELY,2
TR2,T000009,BOLT,1

[stkhst.m]
warehouse,product,txn_day,sequence,reference,bin_issued,bin_received,batch,quantity
01,CABLE,046000,000001,I000001,BIN-A,REF9,B1,-12.345
01,CABLE,046000,000002,I000001,BIN-B,REF9,B2,-0.5
01,BOLT,046000,000003,I000002,BIN-C,REF7,B3,-4
01,OTHER,046000,000004,I000002,BIN-Z,REF7,B9,-1
01,BOLT,046000,000005,T000002,BIN-C,REF7,,4
01,CABLE,046000,000006,T000001,BIN-A,REF9,,12.345
)";

class TransferPrint : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
    }

    // Prints one transfer from warehouse 01 to a spool and returns its text. The spool is read
    // back after endprint and spoolcl, when the output is complete.
    std::string printed(const char *transfer, const char *reference)
    {
        AppContextScope app("st", "stock_transfer");
        int channel = -1, spool = -1;
        EXPECT_EQ(spoolopn(1, "transfer test", &channel, &spool, "sttrnprt"), 0);
        useprint("stock_transfer", channel);
        StPrintTransferDetail(channel, transfer, "01", reference);
        endprint("stock_transfer");
        EXPECT_EQ(spoolcl(channel, spool), 0);
        return testco::last_spool_of("sttrnprt");
    }
};

// The printed line holding needle ("" when none does).
std::string line_with(const std::string &text, const std::string &needle)
{
    const size_t at = text.find(needle);
    if (at == std::string::npos) return "";
    // On the first line no newline is found and the cut starts at 0. In "ab\ncd\n" a search for
    // "d" finds newlines at 2 and 5 and returns "cd".
    const size_t start = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       (end == std::string::npos ? text.size() : end) - (start == std::string::npos ? 0 : start + 1));
}

// Splitting at blanks keeps the checks independent of column widths.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

using Words = std::vector<std::string>;

TEST_P(TransferPrint, QuantitiesInTheItemsDecimals)
{
    // With no reference each line of TR1 is printed, even one without movements.
    const std::string text = printed("TR1", nullptr);
    EXPECT_EQ(words(line_with(text, "T000001")), (Words{"T000001", "CABLE", "12.345", "METRE", "Moved", "between", "sites"}))
        << text;
    EXPECT_EQ(words(line_with(text, "BIN-A")), (Words{"bin", "BIN-A", "batch", "B1", "12.345"})) << text;
    // The stored -0.5 loses its sign and gets CABLE's three decimals; the company's 0 decimals
    // would have rounded it.
    EXPECT_EQ(words(line_with(text, "BIN-B")), (Words{"bin", "BIN-B", "batch", "B2", "0.500"})) << text;  // not 1
    EXPECT_EQ(words(line_with(text, "T000002")), (Words{"T000002", "BOLT", "4", "EACH", "Moved", "between", "sites"}))
        << text;
    EXPECT_EQ(words(line_with(text, "BIN-C")), (Words{"bin", "BIN-C", "batch", "B3", "4"})) << text;   // issued -4
    EXPECT_EQ(text.find("BIN-Z"), std::string::npos) << text;      // another product's movement
    // Product, quantity, unit and the three-word message after the number make seven.
    EXPECT_EQ(words(line_with(text, "T000003")).size(), 7u) << text;  // no movements: the line alone
    EXPECT_EQ(text.find("T000009"), std::string::npos) << text;    // another transfer
    // Movements follow their line.
    EXPECT_LT(text.find("T000001"), text.find("BIN-A"));
    EXPECT_LT(text.find("BIN-B"), text.find("T000002"));
}

TEST_P(TransferPrint, OnlyLinesCarryingTheReference)
{
    // BOLT's issue carries REF7, CABLE's carry REF9 and LONELY has no movements, so one line of
    // the three is left.
    const std::string text = printed("TR1", "REF7");
    EXPECT_NE(text.find("T000002"), std::string::npos) << text;
    EXPECT_EQ(text.find("T000001"), std::string::npos) << text;
    EXPECT_EQ(text.find("T000003"), std::string::npos) << text;
}

// TEST_P bodies do not run until their suite is instantiated, which happens here.
ORDFEED_ON_BOTH_BACKENDS(TransferPrint);

}  // namespace
