// General addresses on both backends: cross-references found, replaced and
// removed; flexible lines composed into printed lines by the country's
// layout; the entry of an owner's address written whole on F9 and not at
// all on F1; the conversion run's dummy run and a step killed half-way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "address_rows.h"
#include "addresses.h"
#include "company_rows.h"
#include "held_row.h"
#include "other_company.h"
#include "filelock.h"
#include "dbihdr.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "oprecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "spool_text.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using addrrows::lines_of;
using addrrows::xrefs;

// Composing needs no tables: the layout alone decides.
struct ComposeCase {
    // Label shown with a failed comparison.
    const char *why;
    FlexibleLines lines;
    // Expected lines up to the last one with text, as printed() returns them.
    std::vector<std::string> printed;
};

CecntryX two_on_one_line()
{
    CecntryX c = addrrows::layout("TL");
    // Lines 3 and 4 share printed line 3, the fourth after a comma and a blank.
    c.output_line[3] = 3;
    c.output_seq[3] = 1;
    // The caret stands for a blank, so this separator prints as a comma and a blank.
    fieldtext::copy(c.output_sep[3], ",^");
    return c;
}

// Composes the lines and returns them as strings. Empty lines at the end are dropped so that a
// test lists just what it expects, but empty lines in between stay, because they show whether the
// address closed up.
std::vector<std::string> printed(const CecntryX &c, const FlexibleLines &l)
{
    PrintedLines out;
    CeBuildPrintedLines(&c, &l, &out);
    std::vector<std::string> texts;
    for (const auto &line : out.line) texts.emplace_back(line);
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    return texts;
}

TEST(AddressLayout, LinesShareAPrintedLineWithTheirSeparator)
{
    const CecntryX c = two_on_one_line();
    const ComposeCase cases[] = {
        {"both", lines_of({"Name", "Street", "L3", "L4"}), {"Name", "Street", "L3, L4"}},
        {"line 3 blank", lines_of({"Name", "Street", "", "L4"}), {"Name", "Street", "L4"}},
        {"line 4 blank", lines_of({"Name", "Street", "L3", ""}), {"Name", "Street", "L3, "}},
        {"line 2 blank: the rest move up", lines_of({"Name", "", "L3", "L4"}), {"Name", "L3, L4"}},
    };
    for (const ComposeCase &k : cases) EXPECT_EQ(printed(c, k.lines), k.printed) << k.why;
    // Each caret becomes a blank, the blank between the carets is kept and the two at the end are
    // cut, which leaves a comma and three blanks.
    EXPECT_STREQ(CeOutputSeparator(",^ ^  "), ",   ");
}

// Sets one line fixed and two out of range in the same layout, so that the fixed line has gaps in
// front of it that would otherwise close up.
TEST(AddressLayout, FixedLinesKeepTheirNumberAndOthersStayOut)
{
    CecntryX c = addrrows::layout("TL");
    c.output_line[3] = 5;   // the post code fixed at printed line 5
    fieldtext::copy(c.output_fix[3], "y");
    c.output_line[1] = 13;  // the street out of range: not printed
    c.output_seq[2] = 4;    // nor the town, its order out of range
    EXPECT_EQ(printed(c, lines_of({"Name", "Street", "Town", "PC1"})),
              (std::vector<std::string>{"Name", "", "", "", "PC1"}));
    // The function takes the printed line's number counted from 1, the same number that is stored
    // in output_line.
    EXPECT_EQ(CeIsFixedOutputLine(&c, 5), 1);
    EXPECT_EQ(CeIsFixedOutputLine(&c, 1), 0);
}

TEST(AddressLayout, SearchKeysTakeTheLastLineFeedingThem)
{
    CecntryX c = addrrows::layout("TL");
    c.input_key[4] = c.input_key[5] = 1;
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    // The keys start as blanks, so a key that no line feeds compares as empty afterwards.
    for (char *k : {row.search_key_1, row.search_key_2, row.search_key_3, row.search_key_4})
        fieldtext::pad(k, "", CE_SEARCH_WIDTH);
    const FlexibleLines l = lines_of({"", "", "", "", "Fifth line", "Sixth line is long enough"});
    CeSetXrefSearchKeys(&c, &row, &l);
    EXPECT_STREQ(row.search_key_1, "Sixth line is l");
    EXPECT_EQ(fieldtext::trimmed(row.search_key_2), "");
    EXPECT_EQ(fieldtext::trimmed(row.search_key_4), "");
}

// Fixture for the table tests: countries TL and XX, column mappings for TL alone, and customers
// C001 and C002 with no general address, flexible address or cross-reference. The tests then
// compare whole tables as text, so a row too many fails them as surely as a row missing.
class Addresses : public BackendCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        BackendCompany::SetUp();
        // The base set-up can skip or fail without ending this function, and the rows below need
        // its company.
        if (IsSkipped() || HasFatalFailure()) return;
        projects_.install({"DA0954"});
        ResetRunState();
        // These two names come back in the logged form name, ce/flexible_address/show_address,
        // that a later test looks for.
        setapp("ce", "flexible_address", 0);
        // The context is shared by the address functions and outlives a test, so a country or main
        // address left by an earlier one has to be cleared.
        std::memset(CeContext(), 0, sizeof *CeContext());
        // Kept because cross-references store the company's name, which the expected texts need.
        company_name_ = CeCurrentCompany();
        ASSERT_NO_FATAL_FAILURE(addrrows::put_country(addrrows::layout("TL")));
        // XX exists so that an address can belong to a country other than the one being worked on.
        CecntryX other = addrrows::layout("XX");
        ASSERT_NO_FATAL_FAILURE(addrrows::put_country(other));
        ASSERT_NO_FATAL_FAILURE(addrrows::put_mapping("TL", "sales_customer",
                                                      {{"sales_customer", "name", 0},
                                                       {"sales_customer", "address_1", 0},
                                                       {"sales_customer", "town_city", 0},
                                                       {"sales_customer", "postcode", 0}}));
        ASSERT_NO_FATAL_FAILURE(addrrows::put_mapping("TL", "ce_address",
                                                      {{"ce_address", "name", 0},
                                                       {"ce_address", "address_1", 0},
                                                       {"ce_address", "address_2", 0},
                                                       {"ce_address", "address_3", 0}}));
        testco::seed_rows("[slcust.m]\naccount,name,address_1,town_city,postcode\n"
                          "C001,Acme Ltd,1 High St,Town,PC1\nC002,Bee Ltd,2 Low Rd,Ville,PC2\n");
    }

    // Reads the customer afresh from the table of the current company, so a test sees what was
    // written and not a record still in memory.
    SlcustRec customer(const char *account)
    {
        SlcustRec c;
        char key[FILE_KEY_LEN + 1];
        EXPECT_TRUE(FileReadRow(TABLE_SLCUST, 1, 'D', 1, SlcustRecKey1(key, account), 0, c)) << account;
        return c;
    }

    std::vector<std::string> flex_codes()
    {
        std::vector<std::string> out;
        for (const CeflexadRec &r : addrrows::rows_of<CeflexadRec>(TABLE_CEFLEXAD))
            out.push_back(fieldtext::trimmed(r.address_code) + ":" + fieldtext::trimmed(r.line_1) + "/" +
                          fieldtext::trimmed(r.line_2));
        return out;
    }

    // The expected text of a cross-reference belonging to this company, in the order code,
    // company, owner type, owner. The row a general address has for itself carries no company, so
    // tests spell that one out.
    std::string mine(const char *code, const char *type, const char *owner)
    {
        return std::string(code) + "|" + company_name_ + "|" + type + "|" + owner;
    }

    std::string company_name_;
};

TEST_P(Addresses, CrossReferencesAreFoundReplacedAndRemoved)
{
    const CecntryX c = addrrows::layout("TL");
    const FlexibleLines l = lines_of({"Name"});
    // A general address is its own owner, so code and owner are both A1. The next two rows give
    // the same address to customer C001, once for delivery and once as the main address.
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "A1", "A1", CE_OWNER_ADDRESS));
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "A1", "C001", CE_OWNER_DELIVERY));
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "A1", "C001", CE_OWNER_CUSTOMER));
    // A general address's own row has no company and is found from any.
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    // The search goes by owner, company and type, and hands back the address code in the row.
    EXPECT_EQ(CeFindAddressXref("A1", "ELSEWHERE", CE_OWNER_ADDRESS, &row), 1);
    EXPECT_EQ(addrrows::xref_text(row), "A1||CEGA|A1");
    // A customer's row belongs to its company, so the same account is not found from another one.
    // The row pointer may be null when just the answer matters.
    EXPECT_EQ(CeFindAddressXref("C001", "ELSEWHERE", CE_OWNER_CUSTOMER, nullptr), 0);
    // Replacing the main address leaves one row of that type, to the new code.
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "B2", "C001", CE_OWNER_CUSTOMER));
    // In these texts CEGA marks the address itself, SLCU a delivery address and SLMA a main
    // address. Only the SLMA row moves to B2; the delivery row still points to A1.
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"A1||CEGA|A1", mine("A1", "SLCU", "C001"),
                                                  mine("B2", "SLMA", "C001")}));
    // Deleting by owner and type leaves the main address of the same customer in place.
    ASSERT_TRUE(CeDeleteAddressXrefs("C001", CE_OWNER_DELIVERY));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"A1||CEGA|A1", mine("B2", "SLMA", "C001")}));
    ASSERT_TRUE(CeDeleteAddressXrefs("A1", ""));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{mine("B2", "SLMA", "C001")}));
}

TEST_P(Addresses, CountryOfAnAddress)
{
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "First", "TL"));
    // The check below compares the address's country with the one in the context, so this has to
    // be set first.
    fieldtext::pad(CeContext()->country, "TL", 10);
    EXPECT_EQ(CeAddressInCountry("A1"), 1);
    EXPECT_EQ(CeAddressInCountry("NONE"), 0);
    // The order of these three calls matters. The first reads and remembers TL, the second is told
    // not to read and repeats it, and the third reads again, finds no address and answers with an
    // empty code.
    EXPECT_STREQ(CeAddressCountryCode(1, "A1"), "TL");
    EXPECT_STREQ(CeAddressCountryCode(0, "NONE"), "TL") << "the last answer, nothing read";
    EXPECT_STREQ(CeAddressCountryCode(1, "NONE"), "");
}

// The first entry of a customer without an address makes the general address
// and the flexible address under its account, with both cross-references,
// and writes the lines into the customer; F1 leaves nothing.
TEST_P(Addresses, EntryWritesEverythingOnF9AndNothingOnF1)
{
    scr_log_clear();
    // An item starting with = types a line and the others are keys, so two lines are entered and
    // then abandoned.
    scr_script_push("=New Name,=9 New St,F1");
    EXPECT_EQ(CeEditOwnerAddress(CE_OWNER_CUSTOMER, "TL", "C001", 1), 0);
    EXPECT_TRUE(flex_codes().empty());
    EXPECT_TRUE(xrefs().empty());
    EXPECT_TRUE(addrrows::rows_of<CeaddrRec>(TABLE_CEADDR).empty());
    // The customer is mapped to the typed lines, so an early write would show here.
    EXPECT_EQ(fieldtext::trimmed(customer("C001").name), "Acme Ltd");

    // The abandoned entry left nothing behind, so this is again a first entry for the customer.
    scr_script_push("=New Name,=9 New St,=New Town,=PC9,F9");
    EXPECT_EQ(CeEditOwnerAddress(CE_OWNER_CUSTOMER, "TL", "C001", 1), 1);
    EXPECT_EQ(flex_codes(), (std::vector<std::string>{"C001:New Name/9 New St"}));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"C001||CEGA|C001", mine("C001", "SLMA", "C001")}));
    const std::vector<CeaddrRec> addresses = addrrows::rows_of<CeaddrRec>(TABLE_CEADDR);
    ASSERT_EQ(addresses.size(), 1u);
    // The same typed lines reach the general address through the ce_address mapping and the
    // customer through the sales_customer mapping.
    EXPECT_EQ(fieldtext::trimmed(addresses[0].name), "New Name");
    EXPECT_EQ(fieldtext::trimmed(addresses[0].address_1), "9 New St");
    const SlcustRec c = customer("C001");
    EXPECT_EQ(fieldtext::trimmed(c.name), "New Name");
    EXPECT_EQ(fieldtext::trimmed(c.town_city), "New Town");
    EXPECT_EQ(fieldtext::trimmed(c.postcode), "PC9");
}

TEST_P(Addresses, AMandatoryLineKeepsTheEntryOpen)
{
    scr_log_clear();
    // The first line is entered empty. F9 is refused with a message and the form stays open, so F1
    // is still needed to leave.
    scr_script_push("=,=9 New St,F9,F1");
    EXPECT_EQ(CeEditOwnerAddress(CE_OWNER_CUSTOMER, "TL", "C001", 1), 0);
    EXPECT_TRUE(fakekeys::popped("field_mandatory"));
    EXPECT_TRUE(flex_codes().empty());
}

TEST_P(Addresses, ADummyRunChangesNothing)
{
    FlexRunCounts counts;
    // The fourth argument makes it a dummy run. Both customers are still read and counted as
    // processed, so the report shows what a real run would do while the tables stay empty.
    ASSERT_TRUE(FlexConvertCustomers("TL", "C001", "C002", 1, &counts));
    EXPECT_EQ(counts.read, 2);
    EXPECT_EQ(counts.processed, 2);
    EXPECT_EQ(counts.errors, 0);
    EXPECT_TRUE(flex_codes().empty());
    EXPECT_TRUE(xrefs().empty());
    EXPECT_TRUE(addrrows::rows_of<CeaddrRec>(TABLE_CEADDR).empty());
    // The report is found by its identifier and is the last one spooled, so it has to be fetched
    // before another run spools its own.
    const std::string report = testco::last_spool_of("3f116ed1-4c4b-4a35-acef-5d28dcfdc799");
    EXPECT_NE(report.find("DUMMY RUN"), std::string::npos) << report;
    EXPECT_NE(report.find("Acme Ltd"), std::string::npos) << report;
    EXPECT_NE(report.find("processed 2"), std::string::npos) << report;
}

TEST_P(Addresses, ACustomerOfAnotherCountryIsAnError)
{
    // The address has the customer's account as its code, which is the code the conversion uses,
    // but it lies in country XX while the run is for TL.
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("C001", "Elsewhere", "XX"));
    FlexRunCounts counts;
    // True means that the run was carried out, not that each customer converted; a failed customer
    // shows in the error count.
    ASSERT_TRUE(FlexConvertCustomers("TL", "C001", "C001", 0, &counts));
    EXPECT_EQ(counts.errors, 1);
    EXPECT_EQ(counts.processed, 0);
    EXPECT_TRUE(flex_codes().empty()) << "no flexible row left behind";
    EXPECT_TRUE(xrefs().empty());
    EXPECT_NE(testco::last_spool_of("3f116ed1-4c4b-4a35-acef-5d28dcfdc799").find("Address of another country"),
              std::string::npos);
}

// A step killed half-way (its flexible address written, its cross-references
// not yet) leaves the customer unconverted; the rerun converts it once.
TEST_P(Addresses, AKilledStepIsUndoneAndTheRerunConvertsOnce)
{
    // Files and connection are closed before the fork, because parent and child must not share one
    // database connection.
    FileCloseAllSlots();
    dbi_disconnect();
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child alone, so the reruns in the parent are not killed.
        setenv("ORDFEED_TEST_KILL_IN_ADDRESS_STEP", "1", 1);
        FlexRunCounts counts;
        FlexConvertCustomers("TL", "C001", "C001", 0, &counts);
        // Reached only if the step was not killed; the parent then sees a normal exit and fails
        // the check below. _Exit also keeps the child from running the test program's own
        // clean-up.
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(flex_codes().empty());
    EXPECT_TRUE(xrefs().empty());
    EXPECT_TRUE(addrrows::rows_of<CeaddrRec>(TABLE_CEADDR).empty());
    // The first pass converts the customer and the second meets one already converted. Both count
    // it as processed without error, and the tables checked afterwards still hold one set of rows.
    for (int run = 0; run < 2; ++run) {
        FlexRunCounts counts;
        ASSERT_TRUE(FlexConvertCustomers("TL", "C001", "C001", 0, &counts));
        EXPECT_EQ(counts.processed, 1) << run;
        EXPECT_EQ(counts.errors, 0) << run;
    }
    EXPECT_EQ(flex_codes(), (std::vector<std::string>{"C001:Acme Ltd/1 High St"}));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"C001||CEGA|C001", mine("C001", "SLMA", "C001")}));
    EXPECT_EQ(addrrows::rows_of<CeaddrRec>(TABLE_CEADDR).size(), 1u);
}

// The printed address of an owner, from its cross-reference and stored
// flexible address; a missing cross-reference is logged and leaves it blank.
TEST_P(Addresses, AnOwnersAddressIsFormattedForPrinting)
{
    const CecntryX c = addrrows::layout("TL");
    const FlexibleLines l = lines_of({"Acme Ltd", "", "Town", "PC1"});
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "Acme Ltd", "TL"));
    // The printing starts from the owner, so this row is what leads from C001 to address A1 and
    // its flexible lines.
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "A1", "C001", CE_OWNER_CUSTOMER));
    CeflexadRec flex;
    std::memset(&flex, 0, sizeof flex);
    fieldtext::pad(flex.address_code, "A1");
    CeFlexSetLines(&flex, &l);
    ASSERT_TRUE(FileWriteRow(TABLE_CEFLEXAD, 2, flex));
    PrintedLines out;
    CeFormatAddressLines("", "C001", CE_OWNER_CUSTOMER, "", &out, nullptr);
    EXPECT_STREQ(out.line[0], "Acme Ltd");
    EXPECT_STREQ(out.line[1], "Town") << "the blank street closes up";
    EXPECT_STREQ(out.line[2], "PC1");
    // C002 has no cross-reference. The same output is passed again, so lines left over from C001
    // would show.
    CeFormatAddressLines("", "C002", CE_OWNER_CUSTOMER, "", &out, nullptr);
    EXPECT_STREQ(out.line[0], "");
}

// Shown, an address longer than the country allows is warned about once.
TEST_P(Addresses, ShowingWarnsOnceAboutTooManyLines)
{
    CecntryX c = addrrows::layout("TL");
    // The layout is changed in memory alone: it allows two lines and the address has four.
    c.max_lines = 2;
    const FlexibleLines l = lines_of({"Acme Ltd", "1 High St", "Town", "PC1"});
    scr_log_clear();
    scr_script_push("RETURN,F1");
    CeShowAddress(&c, &l);
    EXPECT_EQ(fakekeys::pop_count("address_exceeds_max"), 1);
    EXPECT_GE(scr_log_find("FORM OPEN ce/flexible_address/show_address", 0), 0);
    // Both keys must have been used, so the window neither closed early nor waited for more.
    EXPECT_EQ(scr_script_left(), 0);
}

// An order's delivery address: its customer's main address to start with,
// the accepted lines kept in the order and written into its mapped columns.
TEST_P(Addresses, AnOrdersDeliveryAddressIsEnteredInMemory)
{
    // The third line is mapped to the order number on purpose, to show that a key column is left
    // alone even when the mapping names it.
    ASSERT_NO_FATAL_FAILURE(addrrows::put_mapping("TL", "sop_order_header",
                                                  {{"sop_order_header", "del_address_1", 0},
                                                   {"sop_order_header", "del_address_2", 0},
                                                   {"sop_order_header", "order_no", 0}}));
    OpheadRec order;
    OpheadX x;
    std::memset(&order, 0, sizeof order);
    std::memset(&x, 0, sizeof x);
    fieldtext::pad(order.order_no, "ORD1");
    fieldtext::pad(order.account, "C001");
    // C001 has no main address here, so the entry starts without one and two lines are typed.
    scr_script_push("=Dock 4,=Quay Rd,F9");
    ASSERT_EQ(CeEditOrderDeliveryAddress(&order, &x, "TL", 1), 1);
    EXPECT_EQ(fieldtext::trimmed(x.delivery_code), "C001") << "no main address: the account";
    EXPECT_EQ(fieldtext::trimmed(x.fa_address_line_0), "Dock 4");
    EXPECT_EQ(fieldtext::trimmed(order.del_address_1), "Dock 4");
    EXPECT_EQ(fieldtext::trimmed(order.del_address_2), "Quay Rd");
    EXPECT_EQ(fieldtext::trimmed(order.order_no), "ORD1") << "the key column is never written";
    EXPECT_TRUE(flex_codes().empty()) << "the caller writes the order; nothing else is";
    // The main address must not stay in the shared context, where the next entry would find it.
    EXPECT_STREQ(CeContext()->main_address, "");
}

// The run's report: a header without range fields for type 2; an address
// without a flexible address reported for type 4.
TEST_P(Addresses, TheRunReportsItsHeaderAndMissingFlexibleAddresses)
{
    // Ten characters and the terminator for each code.
    const char countries[2][11] = {"TL", "TM"}, range[2][11] = {"RANGE1", "RANGE2"};
    ASSERT_TRUE(FlexRunPrintHeader(2, 0, countries, range, "Y", "Y"));
    // One record counts as read before the step starts, as a driver would have done.
    FlexRunCounts counts = {1, 0, 0};
    // No address NOFLEX was set up, so the step has to report it and raise the error count itself.
    GeneralFromFlex("NOFLEX", "TL", 0, &counts);
    FlexRunPrintEnd(&counts);
    EXPECT_EQ(counts.errors, 1);
    EXPECT_EQ(counts.read, 1) << "the steps never count what the driver read";
    const std::string report = testco::last_spool_of("3f116ed1-4c4b-4a35-acef-5d28dcfdc799");
    EXPECT_NE(report.find("Flexible addresses from general addresses"), std::string::npos) << report;
    // The ranges were passed in, but this type of run has none to print.
    EXPECT_EQ(report.find("RANGE1"), std::string::npos) << report;
    EXPECT_NE(report.find("No flexible address NOFLEX"), std::string::npos) << report;
    EXPECT_NE(report.find("in error 1"), std::string::npos) << report;
}

// F2 browses the regions on line 7 only; the chosen region fills the line.
TEST_P(Addresses, F2PicksARegionForLineSevenOnly)
{
    CecntryX c = addrrows::layout("TL");
    c.input_length[6] = 30;
    fieldtext::copy(c.input_prompt[6], "Region");
    CecntryX old;
    // The country row is read before it is rewritten. What lands in old is not used, as the
    // changed layout in c takes its place.
    ASSERT_TRUE(CeCountryRead("TL", &old, 2, 1));
    SelectExtensions(TABLE_CECNTRY, -1);
    ASSERT_TRUE(FileRewriteX(TABLE_CECNTRY, 2, -1, nullptr, &c, nullptr, 0, sizeof c));
    CecntryrgRec region;
    std::memset(&region, 0, sizeof region);
    fieldtext::fill(region.country_code, "TL");
    fieldtext::pad(region.region, "North");
    ASSERT_TRUE(FileWriteRow(TABLE_CECNTRYRG, 2, region));
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "First", "TL"));
    scr_log_clear();
    scr_script_push("F2,RETURN,=N,=S,=T,=P,F2,F9,F9");
    ASSERT_EQ(CeEditOwnerAddress(CE_OWNER_ADDRESS, "TL", "A1", 1), 1);
    EXPECT_EQ(fakekeys::pop_count("no_browse"), 1);
    CeflexadRec flex;
    ASSERT_TRUE(CeFlexRead("A1", &flex, 1, 0));
    EXPECT_EQ(fieldtext::trimmed(flex.line_7), "North");
    EXPECT_EQ(fieldtext::trimmed(flex.line_4), "P");
}

// F3 changes the code: an address of another country is refused, one of the
// country loads its own lines, and the entry goes on under that code.
TEST_P(Addresses, F3MovesTheEntryToAnotherAddress)
{
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("X1", "Abroad", "XX"));
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "First", "TL"));
    CeflexadRec flex;
    std::memset(&flex, 0, sizeof flex);
    fieldtext::pad(flex.address_code, "A1");
    // A1 gets lines of its own, so that the test can tell them from those of customer C001.
    const FlexibleLines l = lines_of({"First", "1 First St"});
    CeFlexSetLines(&flex, &l);
    ASSERT_TRUE(FileWriteRow(TABLE_CEFLEXAD, 2, flex));
    scr_log_clear();
    // F3 asks for another code. X1 lies in country XX and is refused, RETURN clears the message,
    // A1 is taken with F9, and the last F9 accepts the entry.
    scr_script_push("F3,=X1,F9,RETURN,=A1,F9,F9");
    ASSERT_EQ(CeEditOwnerAddress(CE_OWNER_CUSTOMER, "TL", "C001", 1), 1);
    EXPECT_TRUE(fakekeys::popped("wrong_country"));
    // No address is made under C001: the entry has moved to A1, and both cross-references point
    // there.
    EXPECT_EQ(flex_codes(), (std::vector<std::string>{"A1:First/1 First St"}));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"A1||CEGA|A1", mine("A1", "SLMA", "C001")}));
    EXPECT_EQ(fieldtext::trimmed(customer("C001").address_1), "1 First St") << "the customer takes the address's lines";
}

// The general-address picker starts at the code given and hands back the row.
TEST_P(Addresses, APickedGeneralAddressComesBackWhole)
{
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "First", "TL"));
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("B2", "Second", "TL"));
    // The code is passed in as the starting point and comes back as the choice.
    char code[11] = "B2";
    CeaddrRec picked;
    std::memset(&picked, 0, sizeof picked);
    // F9 is pressed at once, so getting B2 and not A1 shows that the window opened at the code
    // given.
    scr_script_push("F9");
    ASSERT_EQ(CePickGeneralAddress(code, &picked, nullptr), 1);
    EXPECT_EQ(fieldtext::trimmed(code), "B2");
    EXPECT_EQ(fieldtext::trimmed(picked.name), "Second");
    scr_script_push("F1");
    EXPECT_EQ(CePickGeneralAddress(code, &picked, nullptr), 0);
}

// A customer's delivery addresses kept from the cross-reference window: the
// first offered when there is none, one of another country refused, F5
// removing the row under the cursor.
TEST_P(Addresses, DeliveryAddressesAreMaintainedFromTheirWindow)
{
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "First", "TL"));
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("X1", "Abroad", "XX"));
    scr_log_clear();
    // The first F9 takes up the offer to add an address. X1 is refused for its country, RETURN
    // clears the message, A1 is added, and F1 leaves the window.
    scr_script_push("F9,=X1,F9,RETURN,=A1,F9,F1");
    // The answer is 0 although a row was added, because no address was chosen for the caller.
    EXPECT_EQ(CeAddressXrefBrowse("C001", "TL", 1, CE_OWNER_DELIVERY, nullptr), 0);
    EXPECT_TRUE(fakekeys::popped("no_delivery_adds"));
    EXPECT_TRUE(fakekeys::popped("address_code_invalid"));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{mine("A1", "SLCU", "C001")}));
    // The window now opens on the one row left by the first visit; F5 removes it.
    scr_script_push("F5,F1");
    CeAddressXrefBrowse("C001", "TL", 1, CE_OWNER_DELIVERY, nullptr);
    EXPECT_TRUE(xrefs().empty());
    EXPECT_EQ(scr_script_left(), 0);
}

// Without maintenance F9 chooses the row; a general address is picked from
// the addresses of the current country only.
TEST_P(Addresses, WindowsChooseAnAddress)
{
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "First", "TL"));
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("X1", "Abroad", "XX"));
    const CecntryX c = addrrows::layout("TL");
    const FlexibleLines l = lines_of({"Name"});
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "A1", "C001", CE_OWNER_DELIVERY));
    char code[11] = "";
    scr_script_push("F9");
    EXPECT_EQ(CeAddressXrefBrowse("C001", "TL", 0, CE_OWNER_DELIVERY, code), 1);
    // The code comes back padded with blanks to its ten characters, so a caller has to trim it
    // before comparing it with a short code.
    EXPECT_STREQ(code, "A1        ");
    // The filter below asks for the country in the context, so changing it here changes which
    // addresses are offered.
    fieldtext::pad(CeContext()->country, "XX", 10);
    scr_script_push("F9");
    // The filter gets the raw row, whose first ten characters are the address code; the string
    // makes a terminated copy of them. A1 lies in TL and is passed over, so F9 takes X1.
    EXPECT_EQ(CeAddressBrowse(code, [](const char *row) { return CeAddressInCountry(std::string(row, 10).c_str()); }),
              1);
    EXPECT_EQ(fieldtext::trimmed(code), "X1");
}

// Regions: the first added from the empty window, then picked; a layout
// that checks line 7 refuses a region the country does not have.
TEST_P(Addresses, RegionsAreAddedPickedAndChecked)
{
    scr_log_clear();
    // Typed into the empty window, North becomes the first region, and F1 then leaves without
    // choosing one.
    scr_script_push("=North,F9,F1");
    EXPECT_EQ(CeRegionBrowse("TL", nullptr), 0);
    // Thirty characters for the region and the terminator.
    char region[31] = "";
    scr_script_push("F9");
    ASSERT_EQ(CeRegionBrowse("TL", region), 1);
    EXPECT_EQ(fieldtext::trimmed(region), "North");

    CecntryX c = addrrows::layout("TL");
    fieldtext::copy(c.validate_region, "y");
    c.input_length[6] = 30;
    CecntryX old;
    ASSERT_TRUE(CeCountryRead("TL", &old, 2, 1));
    SelectExtensions(TABLE_CECNTRY, -1);
    // The check is given a country code and not a layout, so the change has to be in the table
    // before it is called.
    ASSERT_TRUE(FileRewriteX(TABLE_CECNTRY, 2, -1, nullptr, &c, nullptr, 0, sizeof c));
    FlexibleLines l = lines_of({"Name", "", "", "", "", "", "South"});
    scr_log_clear();
    EXPECT_EQ(CeValidateAddressLines("TL", &l), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_region"));
    fieldtext::copy(l.line[6], "North");
    EXPECT_EQ(CeValidateAddressLines("TL", &l), 1);
    // With the regions gone, North is refused too: a country without regions does not switch the
    // check off.
    ASSERT_TRUE(CeDeleteCountryRegions("TL"));
    EXPECT_EQ(CeValidateAddressLines("TL", &l), 0);
}

// Another process holds the flexible address: an unattended step waits a
// bounded time, reports the record and writes nothing; once the row is free
// the record converts.
TEST_P(Addresses, AHeldFlexibleAddressFailsTheStepCleanly)
{
    CeflexadRec blank;
    std::memset(&blank, 0, sizeof blank);
    fieldtext::pad(blank.address_code, "C001");
    // A row has to exist before it can be held, so a blank flexible address is written first.
    ASSERT_TRUE(FileWriteRow(TABLE_CEFLEXAD, 2, blank));
    char key[FILE_KEY_LEN + 1];
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_CEFLEXAD, CeflexadRecKey1(key, "C001")));
    // Both setters return the previous value, which is put back at the end, since these settings
    // would otherwise carry over into later tests. The empty sleep lets the waiting run out
    // without taking time.
    const int limit = FileLockSetWaitLimit(2);
    const FileLockSleepFn sleep = FileLockSetSleep([](int) {});
    FlexRunCounts counts;
    // The run itself succeeds; the held customer is counted as an error and named in the report.
    ASSERT_TRUE(FlexConvertCustomers("TL", "C001", "C001", 0, &counts));
    EXPECT_EQ(counts.errors, 1);
    EXPECT_EQ(counts.processed, 0);
    EXPECT_NE(testco::last_spool_of("3f116ed1-4c4b-4a35-acef-5d28dcfdc799").find("Flexible address C001"),
              std::string::npos);
    // Still the blank row written above, so the failed step left no lines in it.
    EXPECT_EQ(flex_codes(), (std::vector<std::string>{"C001:/"}));
    EXPECT_TRUE(xrefs().empty());
    // The row has to be free before the second run, which then fills the blank row instead of
    // adding another.
    held.release();
    ASSERT_TRUE(FlexConvertCustomers("TL", "C001", "C001", 0, &counts));
    EXPECT_EQ(counts.processed, 1);
    EXPECT_EQ(flex_codes(), (std::vector<std::string>{"C001:Acme Ltd/1 High St"}));
    FileLockSetSleep(sleep);
    FileLockSetWaitLimit(limit);
}

// Kept outside the test so that the sleep function, a lambda without captures, can count into it.
int g_pauses = 0;

// A cross-reference held by another process: removing it pauses between
// tries, and unattended gives up within the limit, the row left as it was.
TEST_P(Addresses, AHeldCrossReferenceIsWaitedForABoundedTime)
{
    const CecntryX c = addrrows::layout("TL");
    const FlexibleLines l = lines_of({"Name"});
    ASSERT_TRUE(CeWriteAddressXref(&c, &l, "A1", "C001", CE_OWNER_DELIVERY));
    char key[FILE_KEY_LEN + 1];
    // The key takes its parts in the same order as the text form: code, company, owner type,
    // owner.
    CeXrefKey(key, "A1", company_name_.c_str(), CE_OWNER_DELIVERY, "C001");
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_CEADXREF, key));
    const int limit = FileLockSetWaitLimit(3);
    // The test runs once for each backend, so the count has to start again.
    g_pauses = 0;
    const FileLockSleepFn sleep = FileLockSetSleep([](int) { ++g_pauses; });
    // The answer is 0 when the row could not be removed within the limit.
    EXPECT_EQ(CeDeleteAddressXrefs("C001", CE_OWNER_DELIVERY), 0);
    EXPECT_EQ(g_pauses, 3) << "a pause between tries, as many as the limit";
    // The waiting is put back to normal before the table is looked at again.
    FileLockSetSleep(sleep);
    FileLockSetWaitLimit(limit);
    EXPECT_EQ(xrefs(), (std::vector<std::string>{mine("A1", "SLCU", "C001")}));
    held.release();
    EXPECT_EQ(CeDeleteAddressXrefs("C001", CE_OWNER_DELIVERY), 1);
    EXPECT_TRUE(xrefs().empty());
}

// Two runs over the same customers at once: each customer ends with one
// flexible address and one row of each cross-reference.
TEST_P(Addresses, TwoRunsAtOnceConvertEachCustomerOnce)
{
    // Closed before the fork, so that each child opens a connection of its own.
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t runs[2];
    // Both children are started before either is waited for, so that their runs can overlap.
    for (pid_t &pid : runs) {
        pid = fork();
        if (pid == 0) {
            FlexRunCounts counts;
            const bool ran = FlexConvertCustomers("TL", "C001", "C002", 0, &counts);
            // A failed check in a child would not reach the parent, so the outcome travels as the
            // exit status. Each run must count both customers without error, even where the other
            // got there first.
            std::_Exit(ran && counts.processed == 2 && counts.errors == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : runs) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // One flexible address for each customer, whichever run wrote it.
    EXPECT_EQ(flex_codes(), (std::vector<std::string>{"C001:Acme Ltd/1 High St", "C002:Bee Ltd/2 Low Rd"}));
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"C001||CEGA|C001", mine("C001", "SLMA", "C001"), "C002||CEGA|C002",
                                                  mine("C002", "SLMA", "C002")}));
}

ORDFEED_ON_BOTH_BACKENDS(Addresses);

// A general address whose main-address owner is a customer of another
// company: a change entered for the address rewrites that customer where
// its company keeps it, its extension columns too.
class OtherCompanyAddresses : public Addresses {
protected:
    // The second company's directory, and its schema name, which is filled in when the company is
    // made and needed again to drop it.
    std::string other_, other_schema_;

    void SetUp() override
    {
        Addresses::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // These tests run with a second project installed; the run state is reset afterwards, as
        // in the base set-up.
        projects_.install({"DA0954", "DA0460"});
        ResetRunState();
        other_ = root_.file("other");
        const std::string seed = root_.write("other.seed", "[slcust.m]\naccount,name,address_1\nK9,Old Name,Old St\n");
        ASSERT_NO_FATAL_FAILURE(testco::make_other_company(root_.path(), other_, pg(), "adco", seed, &other_schema_));
        // The tests work from the first company, so its name is set again, and the slots are
        // closed and the state reset so that nothing opened for the other company is used for it.
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        FileCloseAllSlots();
        ResetRunState();
    }
    void TearDown() override
    {
        // The other company is dropped first, while the base fixture's own company is still there.
        testco::drop_other_company(other_schema_);
        Addresses::TearDown();
    }
    // The other company's customer, base row and extension columns.
    void other_customer(const char *account, SlcustRec *c, SlcustX *x)
    {
        // Slots are closed before the company's name changes, in both directions, so that no open
        // table of one company is read as the other's.
        FileCloseAllSlots();
        std::snprintf(Get_wdname(), 512, "%s", other_.c_str());
        ResetRunState();
        char key[FILE_KEY_LEN + 1];
        // The extension columns are selected before the read, which fills the base row and the
        // extension record together.
        SelectExtensions(TABLE_SLCUST, -1);
        EXPECT_TRUE(FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, SlcustRecKey1(key, account), 0, c, x, 1, sizeof *c,
                              sizeof *x));
        FileCloseAllSlots();
        // Reached even when the read fails, since that check is not fatal, so the test goes on in
        // the first company.
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        ResetRunState();
    }
};

TEST_P(OtherCompanyAddresses, TheCustomerAndItsExtensionColumnsAreRewritten)
{
    ASSERT_NO_FATAL_FAILURE(addrrows::put_mapping("TL", "sales_customer",
                                                  {{"sales_customer", "name", 0},
                                                   {"sales_customer", "address_1", 0},
                                                   {"sales_customer", "town_city", 0},
                                                   {"sales_customer", "stax_code", 0}}));
    ASSERT_NO_FATAL_FAILURE(addrrows::put_address("A1", "Old Name", "TL"));
    // The cross-reference is written by hand because it has to name the other company, while
    // CeWriteAddressXref puts in the current one.
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.address_code, "A1");
    fieldtext::fill(row.company, "other");
    fieldtext::fill(row.owner_type, CE_OWNER_CUSTOMER);
    fieldtext::pad(row.owner_key, "K9");
    // Blank search keys, as the test does not look for the address by them.
    for (char *k : {row.search_key_1, row.search_key_2, row.search_key_3, row.search_key_4})
        fieldtext::pad(k, "", CE_SEARCH_WIDTH);
    ASSERT_TRUE(FileWriteRow(TABLE_CEADXREF, 2, row));
    scr_log_clear();
    scr_script_push("=New Name,=New St,=New Town,=GEO42,F9");
    // The entry is opened for the address itself and not for a customer, so K9 is reached through
    // its cross-reference alone.
    ASSERT_EQ(CeEditOwnerAddress(CE_OWNER_ADDRESS, "TL", "A1", 1), 1);
    // The address gains a row of its own, and the row of K9 still names the other company.
    EXPECT_EQ(xrefs(), (std::vector<std::string>{"A1||CEGA|A1", "A1|other|SLMA|K9"}));

    SlcustRec c;
    SlcustX x;
    ASSERT_NO_FATAL_FAILURE(other_customer("K9", &c, &x));
    EXPECT_EQ(fieldtext::trimmed(c.name), "New Name");
    EXPECT_EQ(fieldtext::trimmed(c.town_city), "New Town");
    EXPECT_EQ(fieldtext::trimmed(x.stax_code), "GEO42");
}

ORDFEED_ON_BOTH_BACKENDS(OtherCompanyAddresses);

}  // namespace
