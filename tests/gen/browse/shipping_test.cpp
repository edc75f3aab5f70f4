// Customer checks, the despatch warning, the shipping details' checks,
// ship-to picking, the ship tail and shipping-form numbers, on both
// backends and driven headless with scripted keys; form numbers taken by
// two processes at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "address_rows.h"
#include "addresses.h"
#include "browse_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "form_home.h"
#include "korel.h"
#include "lock_sleeps.h"
#include "narrative_rows.h"
#include "oprecs.h"
#include "row_holder.h"
#include "runstate.h"
#include "scopes.h"
#include "ship.h"
#include "slrecs.h"
#include "strecs.h"
#include "sysrecs.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

using browse_test::log_text;

// Position 0 is a real place in the log, so only -1 means that the text was not found.
bool logged(const char *text) { return scr_log_find(text, 0) != -1; }

// Fixture for the shipping tests, run without a terminal. A test writes its settings and rows,
// calls fresh(), pushes the keys a user would press and then makes the call. What was shown is
// looked up afterwards in the screen log.
class Shipping : public browse_test::BrowseCompany {
protected:
    void TearDown() override
    {
        // The environment and the lock wait limit belong to the whole process, so a value left
        // here would reach the tests that run later.
        unsetenv("ORDFEED_AUTO");
        unsetenv("SLEEP");
        FileLockSetWaitLimit(0);
        BrowseCompany::TearDown();
        // with_account_flags has these two tables defined with their extension files. The
        // definitions are forgotten so that a later test without DA0954 does not inherit them.
        FXForgetTable(TABLE_SLCUST);
        FXForgetTable(TABLE_STKWH);
    }

    // The customer's account flags and the warehouse's address live in
    // extension files that DA0954 brings: the definitions made afresh.
    void with_account_flags()
    {
        // To be called before put_customer and put_warehouse, because the extension parts they
        // write exist only with this switch on.
        use({"DA0954"});
        FileCloseAllSlots();
        FXForgetTable(TABLE_SLCUST);
        FXForgetTable(TABLE_STKWH);
    }

    // A fresh read of settings and cached answers, the screen log cleared.
    void fresh()
    {
        // Comes after the rows and keys are written and before any key is pushed. A setting
        // changed later in a test needs another call, or the old answer may still be in use.
        FileCloseAllSlots();
        ResetRunState();
        scr_reset();
        scr_log_clear();
    }

    // The four use flags forbid with "n" and allow when blank, so a customer made with empty
    // strings may be used for everything.
    static SlcustX customer_flags(const char *status, const char *order, const char *invoice, const char *statement,
                                  const char *group)
    {
        SlcustX x;
        std::memset(&x, 0, sizeof x);
        fieldtext::copy(x.status, status);
        fieldtext::copy(x.order_cust, order);
        fieldtext::copy(x.invoice_cust, invoice);
        fieldtext::copy(x.statement_cust, statement);
        fieldtext::copy(x.group_cust, group);
        return x;
    }

    // Stores a customer whose base row has only the account; everything the checks look at is in
    // the extension part.
    static void put_customer(const char *account, const SlcustX &flags)
    {
        SlcustRec base;
        std::memset(&base, 0, sizeof base);
        fieldtext::copy(base.account, account);
        SlcustX x = flags;
        SelectExtensions(TABLE_SLCUST, -1);
        ASSERT_TRUE(FileWriteX(TABLE_SLCUST, 2, -1, &base, &x, 0, sizeof base, sizeof x)) << account;
    }

    static void put_warehouse(const char *warehouse, const char *address_code)
    {
        StkwhRec w;
        StkwhX x;
        std::memset(&w, 0, sizeof w);
        std::memset(&x, 0, sizeof x);
        std::memcpy(w.warehouse, warehouse, sizeof w.warehouse);   // two characters, no terminator
        fieldtext::pad(x.address_code, address_code);
        SelectExtensions(TABLE_STKWH, -1);
        ASSERT_TRUE(FileWriteX(TABLE_STKWH, 2, -1, &w, &x, 0, sizeof w, sizeof x)) << warehouse;
    }

    // A header with just an order number and a warehouse. An empty warehouse is padded to blanks,
    // which makes the despatch warehouse come from the order's lines.
    static OpheadRec order_header(const char *order, const char *warehouse)
    {
        OpheadRec h;
        std::memset(&h, 0, sizeof h);
        fieldtext::copy(h.order_no, order);
        fieldtext::pad(h.warehouse, warehouse);
        return h;
    }

    // The details of a document with status 'P' allowed per case, every
    // coded field blank and the field numbers as a form would give them.
    static ShipDetails details(char note, char status)
    {
        ShipDetails d;
        std::memset(&d, 0, sizeof d);
        d.ship_note[0] = note;
        d.document_status[0] = status;
        // The numbers are all different, so field_at_fault tells exactly which check refused the
        // details.
        d.field_shipnote = 5;
        d.field_iso_country = 4;
        d.field_shipper_1 = 6;
        d.field_shipdept = 9;
        d.field_postcode = 10;
        return d;
    }

    // "%.0f" of the next form number, or the failure.
    static std::string next_form(const char *suffix)
    {
        // -1 is a result ShipNextFormNumber can give, for an empty key, so the start value is one
        // that shows up as neither that nor a real number.
        double number = -2;
        if (!ShipNextFormNumber(suffix, &number)) return "failed";
        return fieldtext::printed("%.0f", number);
    }
};

// ---- customer checks ----

TEST_P(Shipping, CustomerChecksPassFailAndAskAsTheColumnsSay)
{
    with_account_flags();
    put_customer("ACTIVE", customer_flags("A", "", "", "", ""));
    put_customer("BLANK", customer_flags("", "", "", "", ""));
    // HELD fails each check it is put to: its status is neither A nor blank, and all four uses are
    // forbidden.
    put_customer("HELD", customer_flags("H", "n", "n", "n", "n"));
    fresh();
    EXPECT_EQ(CheckCustomerActive("ACTIVE", nullptr), 1);
    EXPECT_EQ(CheckCustomerActive("BLANK", nullptr), 1) << "a blank status is active";
    EXPECT_EQ(CheckCustomerActive("NOSUCH", nullptr), 1) << "a customer that cannot be read passes";
    // Keys are pushed before the call because the question is asked and answered inside it. The
    // results are 1 for passed, 0 for asked and gone on with, and -1 for re-enter.
    scr_script_push("F9");
    EXPECT_EQ(CheckCustomerActive("HELD", nullptr), 0) << "F9 goes on";
    EXPECT_TRUE(logged("Customer HELD is not active")) << log_text();
    scr_script_push("F1");
    EXPECT_EQ(CheckCustomerActive("HELD", nullptr), -1) << "F1 re-enters";
    scr_script_push("F9");
    EXPECT_EQ(CheckStatementCustomer("HELD", nullptr), 0);
    EXPECT_TRUE(logged("Customer HELD does not receive statements")) << log_text();
    EXPECT_EQ(CheckStatementCustomer("ACTIVE", nullptr), 1);
}

TEST_P(Shipping, TheCallersExtensionPartIsCheckedWithoutReadingTheCustomer)
{
    with_account_flags();
    put_customer("C1", customer_flags("A", "", "", "", ""));
    fresh();
    // The stored row has status A and would pass, so the -1 below can only come from the part
    // handed in.
    const SlcustX held = customer_flags("X", "", "", "", "");
    scr_script_push("F1");
    EXPECT_EQ(CheckCustomerActive("C1", &held), -1) << "the part given, not the stored row";
}

TEST_P(Shipping, OneAllowedUseOfThoseAskedForSuffices)
{
    struct Case {
        const char *order, *invoice, *statement, *group, *letters;
        int result;
    } cases[] = {
        {"n", "", "n", "n", "OI", 1},  {"", "n", "n", "n", "OI", 1}, {"n", "n", "", "", "OI", 0},
        {"n", "n", "n", "", "G", 1},   {"n", "n", "", "n", "S", 1},  {"n", "n", "n", "n", "OISG", 0},
    };
    for (const Case &c : cases) {
        scr_log_clear();
        const SlcustX x = customer_flags("A", c.order, c.invoice, c.statement, c.group);
        // F9 is pushed for every case, so a customer who is questioned gives 0, which keeps that
        // result apart from the 1 of an allowed use.
        scr_script_push("F9");
        EXPECT_EQ(CheckCustomerType("C1", &x, c.letters), c.result) << c.letters << " " << c.order << c.invoice;
    }
    // The log is cleared at the start of each round, so this text comes from the last case, the
    // one that asks for all four uses and is allowed none.
    EXPECT_TRUE(logged("Customer may not be used as: order invoice statement group")) << log_text();
    // The words follow the order of the letters given, and a letter that is not known, here X,
    // adds nothing.
    EXPECT_EQ(std::string(CustomerTypeText("OIGSX")), "order invoice group statement ");
}

// ---- the despatch warning ----

TEST_P(Shipping, TheDespatchWarehouseIsTheHeadersElseTheFirstStockLines)
{
    // Each line has its own warehouse, so the answer shows which one was taken. The comment line
    // (W9) and the service line (W8) come first and must be passed over; of the two stock lines
    // the earlier, W2, wins over W3.
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse\n"
                      "ORD1,0001,C,W9\nORD1,0002,S,W8\nORD1,0003,P,W2\nORD1,0004,P,W3\n"
                      "ORD2,0001,C,W1\n");
    fresh();
    OpheadRec h = order_header("ORD1", "W1");
    EXPECT_EQ(std::string(OrderDespatchWarehouse(&h)), "W1");
    h = order_header("ORD1", "");
    EXPECT_EQ(std::string(OrderDespatchWarehouse(&h)), "W2");
    h = order_header("ORD2", "");
    EXPECT_EQ(std::string(OrderDespatchWarehouse(&h)), "  ") << "no stock line: blank";
}

// The warning is reached in steps: the order's warehouse, the address code in its extension row,
// that address's country, and the confirm_despatch flag of the country. Only "y" at the end gives
// the popup.
TEST_P(Shipping, ACountryThatConfirmsDespatchesWarnsAndLeavesTheCallersKeys)
{
    with_account_flags();
    CecntryX country = addrrows::layout("TL");
    fieldtext::copy(country.confirm_despatch, "y");
    addrrows::put_country(country);
    CecntryX quiet = addrrows::layout("QU");
    fieldtext::copy(quiet.confirm_despatch, "n");
    addrrows::put_country(quiet);
    addrrows::put_address("WHADDR", "Warehouse one", "TL");
    addrrows::put_address("WHQUIET", "Warehouse two", "QU");
    put_warehouse("W1", "WHADDR");
    put_warehouse("W2", "WHQUIET");
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse\nORD3,0001,C,W1\n");
    fresh();
    *Getfnkey() = 7;
    *Getgotkey() = 7;
    OpheadRec h = order_header("ORD1", "W1");
    DespatchCountryWarning(&h);
    EXPECT_TRUE(logged("POPUP despatch_warn: Despatches to Testland must be confirmed")) << log_text();
    // Both were set to 7 before the call. The popup reads a key of its own, so the old values have
    // to be put back afterwards.
    EXPECT_EQ(*Getfnkey(), 7);
    EXPECT_EQ(*Getgotkey(), 7);
    // Cleared so that the last check of the test covers only the two orders that must stay silent.
    scr_log_clear();
    h = order_header("ORD2", "W2");
    DespatchCountryWarning(&h);
    // The order's only line is a comment at W1, a warehouse that would warn. It does not count as
    // a stock line, so there is no warehouse and no warning.
    h = order_header("ORD3", "");
    DespatchCountryWarning(&h);
    EXPECT_FALSE(logged("despatch_warn")) << log_text();
}

// ---- shipping details ----

TEST_P(Shipping, TheShipNoteIsCheckedAgainstTheDocumentStatus)
{
    fresh();
    // P is good only while the document status is P, and H only where the caller allows it. An
    // empty note is refused, and where H is allowed the message is the variant whose name ends in
    // _h.
    struct Case {
        char note, status;
        int h_allowed, valid;
        const char *message;
    } cases[] = {
        {'Y', ' ', 0, 1, ""},
        {'N', 'P', 0, 1, ""},
        {'P', 'P', 0, 1, ""},
        {'P', 'A', 0, 0, "POPUP shipnote_invalid:"},
        {'H', ' ', 1, 1, ""},
        {'H', ' ', 0, 0, "POPUP shipnote_invalid:"},
        {'\0', ' ', 1, 0, "POPUP shipnote_invalid_h:"},
        {'X', 'P', 0, 0, "POPUP shipnote_invalid:"},
    };
    for (const Case &c : cases) {
        scr_log_clear();
        ShipDetails d = details(c.note, c.status);
        d.ship_note_h_ok = c.h_allowed;
        EXPECT_EQ(ShipValidateDetails(&d, 0), c.valid) << "note " << c.note << " status " << c.status;
        // The plus turns the member into a plain value, since the macro would otherwise bind a
        // reference to the field inside the structure. The fault is 0 when the details are valid.
        EXPECT_EQ(+d.field_at_fault, c.valid ? 0 : d.field_shipnote);
        if (*c.message) {
            EXPECT_TRUE(logged(c.message)) << log_text();
        }
    }
}

// The checks run in field order, country before shipper. The country name is therefore already
// filled in when the shipper is refused, and a bad country is reported first.
TEST_P(Shipping, TheCountryNameIsFilledEvenWhenALaterFieldFails)
{
    testco::put_narrative_type("071", 'y');
    testco::put_narrative_code("071", "DE", "Germany");
    fresh();
    ShipDetails d = details('Y', ' ');
    fieldtext::copy(d.iso_country_code, "DE");
    fieldtext::copy(d.shipper_1, "NOSHIPPER");
    EXPECT_EQ(ShipValidateDetails(&d, 0), 0);
    EXPECT_EQ(+d.field_at_fault, +d.field_shipper_1);
    EXPECT_EQ(fieldtext::trimmed(d.country_name), "Germany");
    EXPECT_TRUE(logged("Shipper NOSHIPPER is neither a supplier nor a general address")) << log_text();
    // The shipper is cleared so that the unknown country XX is the only thing left to refuse.
    fieldtext::copy(d.iso_country_code, "XX");
    fieldtext::copy(d.shipper_1, "");
    EXPECT_EQ(ShipValidateDetails(&d, 0), 0);
    EXPECT_EQ(+d.field_at_fault, +d.field_iso_country);
}

TEST_P(Shipping, ABlankPostCodeIsRefusedWarnedOrLetThroughBySetting)
{
    // The post code checks below are made with this switch on. MANDATORY refuses a blank code
    // outright, WARN leaves it to the user, and NONE says nothing. In automatic mode even
    // MANDATORY lets it through, as nobody is there to answer.
    use({"DA0820"});
    struct Case {
        const char *setting, *keys;
        int automatic, valid;
        const char *message;
    } cases[] = {
        {"MANDATORY", "", 0, 0, "POPUP error_postcode_empty:"},
        {"WARN", "F9", 0, 1, "The post code is blank"},
        {"WARN", "F1", 0, 0, "The post code is blank"},
        {"MANDATORY", "", 1, 1, nullptr},
        {"NONE", "", 0, 1, nullptr},
    };
    for (const Case &c : cases) {
        testco::set_key("POSTCODWRN", c.setting);
        // Called in each round after the setting is written, because the setting used in the round
        // before would otherwise still be remembered.
        fresh();
        if (c.automatic) setenv("ORDFEED_AUTO", "1", 1);
        else unsetenv("ORDFEED_AUTO");
        if (*c.keys) scr_script_push(c.keys);
        ShipDetails d = details('Y', ' ');
        // details() leaves this at zero; it is set here to have the post code looked at.
        d.postcode_checked = 1;
        EXPECT_EQ(ShipValidateDetails(&d, 0), c.valid) << c.setting << " " << c.keys;
        EXPECT_EQ(+d.field_at_fault, c.valid ? 0 : d.field_postcode) << c.setting;
        if (c.message) {
            EXPECT_TRUE(logged(c.message)) << c.setting << "\n" << log_text();
        } else {
            EXPECT_FALSE(logged("postcode")) << c.setting << "\n" << log_text();
        }
    }
    // A post code given is never asked about.
    testco::set_key("POSTCODWRN", "MANDATORY");
    fresh();
    unsetenv("ORDFEED_AUTO");
    ShipDetails d = details('Y', ' ');
    d.postcode_checked = 1;
    // The same strict setting as the first case, this time with a code, so neither popup nor
    // refusal is due.
    fieldtext::copy(d.postcode, "AB1 2CD");
    EXPECT_EQ(ShipValidateDetails(&d, 0), 1);
}

TEST_P(Shipping, ShippersAreSuppliersOfEightCharactersOrGeneralAddresses)
{
    testco::set_key("PL_INSTAL", "YES");
    testco::seed_rows("[plsupp.m]\nsupplier,name,address_1,postcode,town_city,iso_country,country\n"
                      "SUP1,Freight Ltd,1 Dock Rd,DK1,Harbour,GB,Britain\n");
    addrrows::put_address("LONGCODE9", "Carrier Nine", "");
    // The same code as the supplier but another name, so the address line tells which table was
    // read.
    addrrows::put_address("SUP1", "Not this one", "");
    fresh();
    ShipToAddress a;
    std::memset(&a, 0, sizeof a);
    // The result says where the code was found: 1 for a supplier, 2 for a general address, 0 for
    // neither. The supplier's post code goes to the sixth address line.
    EXPECT_EQ(ShipLookupShipper("SUP1", &a, 1), 1) << "the supplier first";
    EXPECT_EQ(fieldtext::trimmed(a.address_line_1), "Freight Ltd");
    EXPECT_EQ(fieldtext::trimmed(a.address_line_2), "1 Dock Rd");
    EXPECT_EQ(fieldtext::trimmed(a.address_line_6), "DK1");
    EXPECT_EQ(fieldtext::trimmed(a.town_city), "Harbour");
    EXPECT_EQ(fieldtext::trimmed(a.country_name), "Britain");
    EXPECT_EQ(ShipLookupShipper("LONGCODE9", &a, 1), 2) << "nine characters: never a supplier";
    EXPECT_EQ(fieldtext::trimmed(a.address_line_1), "Carrier Nine");
    // The structure still held Harbour from the supplier before, so the lookup has to blank what
    // the new address does not supply.
    EXPECT_EQ(fieldtext::trimmed(a.town_city), "") << "a general address has no town";
    // Room for ten characters and a terminator each. The blank entry in the middle is passed over,
    // and the index reported for NOBODY counts from zero.
    char shippers[3][11] = {"SUP1", "", "NOBODY"};
    int bad = -1;
    EXPECT_EQ(ShipCheckShippers(shippers, &bad), 0);
    EXPECT_EQ(bad, 2);
    // From here general addresses no longer count: the code that gave 2 above now gives 0, while
    // the supplier is still found.
    testco::set_key("LEGALPAPER", "INVOICE");
    fresh();
    EXPECT_EQ(ShipLookupShipper("LONGCODE9", &a, 0), 0) << "with fiscal documents only suppliers";
    EXPECT_EQ(ShipLookupShipper("SUP1", &a, 0), 1);
}

TEST_P(Shipping, AChangedDepartmentIsAskedAboutOnlyForStatusP)
{
    fresh();
    *Getgotkey() = 31;
    // -1 means there was nothing to ask, because the status is not P or the department has not
    // changed. Once asked, F9 gives 1 and F1 gives 0.
    EXPECT_EQ(ShipConfirmDeptChange("D1", "D2", " "), -1);
    EXPECT_EQ(ShipConfirmDeptChange("D1", "D1", "P"), -1);
    scr_script_push("F9");
    EXPECT_EQ(ShipConfirmDeptChange("D1", "D2", "P"), 1);
    scr_script_push("F1");
    EXPECT_EQ(ShipConfirmDeptChange("D1", "D2", "P"), 0);
    EXPECT_EQ(*Getgotkey(), 31) << "the caller's last key";
    ShipDetails d = details('Y', 'P');
    fieldtext::copy(d.dept_as_read, "D1");
    fieldtext::copy(d.shipping_dept, "D2");
    // Refusing the change inside the full check makes the department the field at fault, so the
    // user is sent back to it.
    scr_script_push("F1");
    EXPECT_EQ(ShipValidateDetails(&d, 0), 0);
    EXPECT_EQ(+d.field_at_fault, +d.field_shipdept);
}

TEST_P(Shipping, TheBlockIsDeclaredShownAndBrowsedOnTheCallersForm)
{
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    // The path must match the application context opened below, op and despatch, because openform
    // is given only the form's bare name.
    home.form("op/despatch/shipping_block.frm",
              "array address_line 1 2 30 S64 6\n"
              "field shp_town_city 7 2 20 S64\nfield shp_county 7 24 20 S64\nfield shp_state_region 7 46 20 S64\n"
              "field shp_iso_country_code 8 2 2 S2\nfield shp_country 8 6 30 -S64\n"
              "field delmeth 9 2 10 U10\nfield delmeth_desc 9 14 30 -S30\n"
              "field payer_reference 10 2 10 U10\nfield payer_ref_desc 10 14 30 -S30\n"
              "field payer_response 11 2 10 U10\nfield payer_resp_desc 11 14 30 -S30\n"
              "field shipnote 12 2 1 U1\nfield delreason 12 6 10 U10\nfield delreason_desc 12 18 30 -S30\n"
              "field shipper1 13 2 10 S10\nfield shipper1_name 13 14 30 -S64\n"
              "field shipper2 14 2 10 S10\nfield shipper3 15 2 10 S10\n"
              "field shiptext 16 2 60 S60\nfield appear 17 2 60 S60\n"
              "field shipdept 18 2 2 U2\nfield postcode 18 6 20 S32\n"
              "init shiptext Handle with care\ninit shipdept D1\ninit shipnote N\n");
    testco::set_key("PL_INSTAL", "YES");
    testco::seed_rows("[plsupp.m]\nsupplier,name,address_1\nSUP1,Freight Ltd,1 Dock Rd\n");
    testco::put_narrative_type("017", 'y');
    testco::put_narrative_code("017", "PR1", "Prepaid");
    fresh();
    AppContextScope context("op", "despatch");
    ASSERT_EQ(openform("shipping_block"), NOERROR);
    ShipDetails d;
    std::memset(&d, 0, sizeof d);
    d.address_on_form = 1;
    d.delmeth_used = 1;
    d.postcode_checked = 1;
    fieldtext::copy(d.form_name, "shipping_block");
    // The 3 is the last field number the caller has already used, so the block starts at 4 and
    // ends at 26. Address lines take 4 to 9, town 10, county 11, state 12, ISO code 13 and country
    // 14. Delivery method follows at 15. The description fields get no number.
    EXPECT_EQ(ShipDefineFields(&d, 3), 26) << "six lines, town, county, state, ISO code, country, twelve more";
    EXPECT_EQ(+d.field_iso_country, 13);
    EXPECT_EQ(+d.field_delmeth, 15);
    EXPECT_EQ(+d.field_payer_ref, 16);
    EXPECT_EQ(+d.field_shipnote, 18);
    EXPECT_EQ(+d.field_shipper_1, 20);
    EXPECT_EQ(+d.field_shipdept, 25);
    EXPECT_EQ(+d.field_postcode, 26);
    // The values come from the init lines of the form above; fields without such a line are left
    // as they are.
    ShipInitialValues(&d);
    EXPECT_EQ(fieldtext::trimmed(d.ship_text), "Handle with care");
    EXPECT_EQ(fieldtext::trimmed(d.shipping_dept), "D1");
    EXPECT_EQ(fieldtext::trimmed(d.ship_note), "N");
    fieldtext::copy(d.shipper_1, "SUP1");
    fieldtext::copy(d.payer_reference, "PR1");
    fieldtext::copy(d.address_line_2, "High Street");
    // The names and descriptions shown are looked up from the codes just set: SUP1 through the
    // supplier row, PR1 through narrative type 017.
    ShipShowDetails(&d);
    EXPECT_TRUE(logged("FIELD shipping_block.shipper1_name=Freight Ltd")) << log_text();
    EXPECT_TRUE(logged("FIELD shipping_block.payer_ref_desc=Prepaid")) << log_text();
    EXPECT_TRUE(logged("FIELD shipping_block.address_line[2]=High Street")) << log_text();
    // A coded field's browse puts the chosen code's description.
    fieldtext::copy(d.payer_reference, "");
    // The description was already logged by ShipShowDetails, so the log is cleared to prove that
    // the browse puts it again.
    scr_log_clear();
    scr_script_push("F9");
    EXPECT_EQ(ShipFieldBrowse(&d, d.field_payer_ref, 1), -1);
    EXPECT_EQ(fieldtext::trimmed(d.payer_reference), "PR1") << log_text();
    EXPECT_TRUE(logged("FIELD shipping_block.payer_ref_desc=Prepaid")) << log_text();
    // A shipper's browse ran even when nothing was picked.
    scr_script_push("F1");
    // One past shipper 1 is shipper 2, since the three shippers are numbered 20, 21 and 22. The
    // result is -1 although F1 picked nothing: it says that a browse was run, not that a code was
    // chosen.
    EXPECT_EQ(ShipFieldBrowse(&d, d.field_shipper_1 + 1, 1), -1);
    EXPECT_TRUE(fieldtext::blank(d.shipper_2));
    // 23 is the ship text in the numbering above. With 0 as the last argument a field without a
    // browse is passed over silently; with 1 the user is told.
    EXPECT_EQ(ShipFieldBrowse(&d, 23, 0), 0) << "the ship text has no browse";
    EXPECT_FALSE(logged("no_browse"));
    EXPECT_EQ(ShipFieldBrowse(&d, 23, 1), 0);
    EXPECT_TRUE(logged("POPUP no_browse:")) << log_text();
    closform("shipping_block");
}

// ---- ship-to picking ----

TEST_P(Shipping, WithoutPurchaseLedgerTheShipperIsPickedAmongGeneralAddresses)
{
    testco::set_key("PL_INSTAL", "NO");
    addrrows::put_address("GEN1", "General One", "");
    fresh();
    char code[11] = "";
    ShipToAddress a;
    std::memset(&a, 0, sizeof a);
    // A marker: it must be gone once an address is picked, because a general address has no town,
    // and must survive when the window is left.
    fieldtext::copy(a.town_city, "kept");
    scr_script_push("F9");
    EXPECT_EQ(ShipPickAddress(code, &a), -1) << log_text();
    EXPECT_FALSE(logged("CHOSEN")) << "no menu";
    EXPECT_STREQ(code, "GEN1");
    EXPECT_EQ(fieldtext::trimmed(a.address_line_1), "General One");
    EXPECT_EQ(fieldtext::trimmed(a.town_city), "") << "town, county, state and country blank";
    // Leaving the window keeps the address as it was.
    fieldtext::copy(a.town_city, "kept");
    scr_script_push("F1");
    EXPECT_EQ(ShipPickAddress(code, &a), 0);
    EXPECT_EQ(fieldtext::trimmed(a.town_city), "kept");
}

TEST_P(Shipping, WithFiscalDocumentsTheMenuIsOfferedUntilASupplierListIsChosen)
{
    testco::set_key("LEGALPAPER", "INVOICE");
    testco::seed_rows("[plsupp.m]\nsupplier,name,address_1\nSUP1,Freight Ltd,1 Dock Rd\n");
    fresh();
    char code[11] = "";
    ShipToAddress a;
    std::memset(&a, 0, sizeof a);
    // F1 twice leaves the menu and it comes back each time. =1 and RETURN then choose the supplier
    // list, and F9 takes the supplier. That makes three menus in all.
    scr_script_push("F1,F1,=1,RETURN,F9");
    EXPECT_EQ(ShipPickAddress(code, &a), -1) << log_text();
    EXPECT_STREQ(code, "SUP1");
    EXPECT_EQ(fieldtext::trimmed(a.address_line_1), "Freight Ltd");
    int menus = 0;
    // Each search starts one past the last hit, so every logged menu is counted once.
    for (int at = scr_log_find("CHOSEN", 0); at != -1; at = scr_log_find("CHOSEN", at + 1)) ++menus;
    EXPECT_EQ(menus, 3) << log_text();
    // Nobody left to answer: the menu is not offered for ever.
    scr_log_clear();
    // No keys are left in the script here. The call has to end with 0 and not offer the menu
    // again, and it accepts a null address.
    EXPECT_EQ(ShipPickAddress(code, nullptr), 0);
}

TEST_P(Shipping, ClientsArePickedFromTheLedgersInstalled)
{
    testco::set_key("SL_INSTAL", "YES");
    testco::set_key("PL_INSTAL", "NO");
    testco::seed_rows("[slcust.m]\naccount,name,address_1,postcode,town_city\nCUST1,Client One,2 Road,PC9,Town\n");
    fresh();
    char code[11] = "";
    ShipToAddress a;
    std::memset(&a, 0, sizeof a);
    // =3 only rests on entry 3 so that its text is logged; =1 and RETURN then choose the
    // customers, and F9 takes the first.
    scr_script_push("=3,=1,RETURN,F9");
    EXPECT_EQ(ShipPickClientAddress(code, &a), -1) << log_text();
    EXPECT_TRUE(logged("SELECT 3: General addresses")) << "customers and the general addresses only\n" << log_text();
    EXPECT_FALSE(logged("Suppliers by code"));
    EXPECT_STREQ(code, "CUST1");
    EXPECT_EQ(fieldtext::trimmed(a.address_line_1), "Client One");
    EXPECT_EQ(fieldtext::trimmed(a.address_line_6), "PC9");
    EXPECT_EQ(fieldtext::trimmed(a.town_city), "Town");
    fieldtext::copy(a.town_city, "kept");
    scr_script_push("F1");
    EXPECT_EQ(ShipPickClientCode(code), 0) << "the menu left";
}

// ---- ship tail ----

TEST_P(Shipping, PackagesAndWeightComeFromTheLinesTaken)
{
    // Packages add up qty_ou_3 and weight adds up qty_3 times unit_weight. For ORD1 that is 3 +
    // 1.4 = 4.4, rounded to 4, and 2 x 1.5 + 1 x 0.25 = 3.25. The large figures on the C and S
    // lines would show at once if those lines were counted.
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,qty_3,unit_weight,qty_ou_3\n"
                      "ORD1,0001,P,W1,2,1.5,3\nORD1,0002,C,W1,9,9,9\nORD1,0003,S,W1,9,9,9\n"
                      "ORD1,0004,B,W1,1,0.25,1.4\nORD2,0001,C,W1,5,5,5\nORD2,0002,S,W1,5,5,5\n");
    fresh();
    int packages = -1;
    double weight = -1;
    ShipOrderPackagesWeight("ORD1", -1, &packages, &weight);
    EXPECT_EQ(packages, 4) << "3 + 1.4 rounded";
    EXPECT_DOUBLE_EQ(weight, 3.25);
    // The variables still hold 4 and 3.25, so zeros here mean that the call sets both even when no
    // line counts.
    ShipOrderPackagesWeight("ORD2", -1, &packages, &weight);
    EXPECT_EQ(packages, 0) << "comment and service lines only";
    EXPECT_DOUBLE_EQ(weight, 0);
}

TEST_P(Shipping, UnderFifoOnlyTheStockLinesOnTheNoteCount)
{
    testco::set_key("STLIFOFIFO", "FIFO");
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,qty_3,unit_weight,qty_ou_3\n"
                      "ORD1,0001,P,W1,2,1,2\nORD1,0002,P,W1,3,1,3\n"
                      "[opmem.m]\nwarehouse,product,layer_sequence,memo_sequence,reference,further_ref\n"
                      "W1,ITEM,000001,000001,ORD1      0001,17\n"
                      "W1,ITEM,000001,000002,ORD1      0002,18\n");
    fresh();
    OpdetRec line;
    std::memset(&line, 0, sizeof line);
    fieldtext::pad(line.order_no, "ORD1");
    fieldtext::copy(line.line_no, "0001");
    EXPECT_EQ(OrderLineOnNote(&line, 17), 1);
    EXPECT_EQ(OrderLineOnNote(&line, 18), 0);
    int packages = 0;
    double weight = 0;
    ShipOrderPackagesWeight("ORD1", 18, &packages, &weight);
    EXPECT_EQ(packages, 3);
    EXPECT_DOUBLE_EQ(weight, 3);
    ShipOrderPackagesWeight("ORD1", -1, &packages, &weight);
    EXPECT_EQ(packages, 5) << "note -1: every line";
}

TEST_P(Shipping, TheShipTailRefusesNegativeTotalsAndKeepsWhatWasAccepted)
{
    fresh();
    int packages = 2;
    double weight = 1.5;
    // -1 packages and 4.25 are entered and F9 is refused. RETURN closes the message, the packages
    // are corrected to 3 and F9 accepts. The weight entered before the refusal is kept.
    scr_script_push("=-1,=4.25,F9,RETURN,=3,F9");
    EXPECT_EQ(ShipTailEntry(&packages, &weight, -1, -1, 0), -1) << log_text();
    EXPECT_TRUE(logged("POPUP negative_tot_packs:")) << log_text();
    EXPECT_EQ(packages, 3);
    EXPECT_DOUBLE_EQ(weight, 4.25);
    scr_log_clear();
    // This time 5 and 6.5 are passed as defaults. Leaving with F1 returns 0 and changes neither
    // variable, so the entered 1 is lost along with the bad weight.
    scr_script_push("=1,=-2,F9,RETURN,F1");
    EXPECT_EQ(ShipTailEntry(&packages, &weight, 5, 6.5, 0), 0) << "F1 with defaults abandons";
    EXPECT_TRUE(logged("POPUP negative_ship_weight:")) << log_text();
    EXPECT_EQ(packages, 3);
    EXPECT_DOUBLE_EQ(weight, 4.25);
    // Only the packages are typed in this round. The weight ends as the default 6.5 and not as the
    // 4.25 the variable held when the call was made.
    scr_script_push("=99999999999,F9,RETURN,=7,F9");
    EXPECT_EQ(ShipTailEntry(&packages, &weight, 5, 6.5, 0), -1);
    EXPECT_TRUE(logged("POPUP tot_packs_too_large:")) << "more than the header holds\n" << log_text();
    EXPECT_EQ(packages, 7);
    EXPECT_DOUBLE_EQ(weight, 6.5) << "the default accepted";
}

TEST_P(Shipping, DespatchTotalsActOnlyWhenAskedFor)
{
    testco::set_key("OPSHIPTOT", "YES");
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,qty_3,unit_weight,qty_ou_3\n"
                      "ORD1,0001,P,W1,2,1.5,3\n");
    fresh();
    OpheadRec h = order_header("ORD1", "W1");
    OpheadlRec fiscal;
    std::memset(&fiscal, 0, sizeof fiscal);
    // Either condition alone stops the call: a negative fifth argument, or a fourth argument that
    // is not zero. The log count after them shows that nothing was put on the screen.
    EXPECT_EQ(ShipDespatchTotals("ORD1", -1, &h, 0, -1, &fiscal, 1), 0) << "a negative number";
    EXPECT_EQ(ShipDespatchTotals("ORD1", -1, &h, 1, 0, &fiscal, 1), 0) << "skipped";
    EXPECT_EQ(scr_log_count(), 0) << log_text();
    scr_script_push("F9");
    // Accepted as offered, the defaults go into the header: 3 packages, and 2 x 1.5 = 3 as net
    // weight.
    EXPECT_EQ(ShipDespatchTotals("ORD1", -1, &h, 0, 0, &fiscal, 1), -1) << log_text();
    EXPECT_EQ(+h.total_packages, 3) << "the defaults from the lines accepted";
    EXPECT_DOUBLE_EQ(h.net_weight, 3);
}

TEST_P(Shipping, WithFiscalDocumentsTheChargesGoToTheDocumentBeforeItsEntry)
{
    // The ship tail's own setting is off here, and fiscal documents alone bring the entry up.
    testco::set_key("LEGALPAPER", "INVOICE");
    testco::set_key("OPSHIPTOT", "NO");
    testco::set_key("LPFREIGHT", "FRT");
    testco::set_key("LOCALDEC", "2");
    // The line whose product equals LPFREIGHT is the freight, 12.5; the other service line, 4,
    // goes to other expenses. Each order line has its opdetl row, keyed by the padded order number
    // and the line number.
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,product,net_value\n"
                      "ORD1,0001,S,,FRT,12.5\nORD1,0002,S,,MISC,4\n"
                      "[opdetl.m]\nline_key\n\"ORD1      0001\"\n\"ORD1      0002\"\n");
    fresh();
    OpheadRec h = order_header("ORD1", "");
    OpheadlRec fiscal;
    std::memset(&fiscal, 0, sizeof fiscal);
    // The ship tail accepted, then the document entry left with F1.
    scr_script_push("F9,F1");
    EXPECT_EQ(ShipDespatchTotals("ORD1", -1, &h, 0, -1, &fiscal, 1), -1) << "a negative number is no bar then";
    EXPECT_TRUE(logged("FORM OPEN ce/ce_legal_paper_dets/")) << log_text();
    // The document entry was left with F1, so these values were in place before it opened and do
    // not depend on its being accepted.
    EXPECT_DOUBLE_EQ(fiscal.freight_value, 12.5) << log_text();
    EXPECT_DOUBLE_EQ(fiscal.other_expenses, 4);
}

TEST_P(Shipping, AFormWithoutDefaultsAsksWhetherToRecalculate)
{
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    // This ship tail form has fields for the totals but none for defaults, which is what
    // ShipTailHasDefaults reports on.
    home.form("sy/shipping/ship_tail.frm", "field ret_total_pack_msg 2 2 26 -S26\n"
                                           "field total_packages 2 30 20 N20.0\n"
                                           "field ret_ship_weight_msg 3 2 26 -S26\n"
                                           "field ship_weight 3 30 20 N20.5\n");
    testco::set_key("OPSHIPTOT", "YES");
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,qty_3,unit_weight,qty_ou_3\n"
                      "ORD1,0001,P,W1,2,1.5,3\n");
    fresh();
    EXPECT_EQ(ShipTailHasDefaults(), 0);
    OpheadRec h = order_header("ORD1", "W1");
    // The header starts with 8 and 2.5 where the lines give 3 and 3, so the outcome shows which of
    // the two was used.
    h.total_packages = 8;
    h.net_weight = 2.5;
    OpheadlRec fiscal;
    std::memset(&fiscal, 0, sizeof fiscal);
    // The first key answers the question and the second accepts the ship tail that follows. The
    // same holds for the pair of F9 keys further down.
    scr_script_push("F1,F9");
    EXPECT_EQ(ShipDespatchTotals("ORD1", -1, &h, 0, 0, &fiscal, 1), -1) << log_text();
    EXPECT_EQ(+h.total_packages, 8) << "F1 keeps the header's totals";
    EXPECT_DOUBLE_EQ(h.net_weight, 2.5);
    scr_script_push("F9,F9");
    EXPECT_EQ(ShipDespatchTotals("ORD1", -1, &h, 0, 0, &fiscal, 1), -1) << log_text();
    EXPECT_EQ(+h.total_packages, 3) << "F9 works them out from the lines";
    EXPECT_DOUBLE_EQ(h.net_weight, 3);
    setenv("ORDFEED_AUTO", "1", 1);
    // 0 means that the totals are not worked out again. TearDown removes the variable.
    EXPECT_EQ(ShipAskRecalcTail(), 0) << "never asked in automatic mode";
}

// ---- shipping-form numbers ----

TEST_P(Shipping, FormNumbersStepAndAreStoredWrappingAfterTheLast)
{
    // The key holds the last number used, so 41 gives 42 and stores 42. 9999999999 is the highest,
    // and the number after it is 0. An empty key gives -1 and stays empty, which is a success and
    // not a failure.
    struct Case {
        const char *stored, *number, *after;
    } cases[] = {
        {"41", "42", "42"},
        {"9999999998", "9999999999", "9999999999"},
        {"9999999999", "0", "0"},
        {"", "-1", ""},
    };
    for (const Case &c : cases) {
        // Written before fresh() in each round, so that the stored value is read anew.
        testco::set_key("LASTSHFMA", c.stored);
        fresh();
        EXPECT_EQ(next_form("A"), c.number) << "stored " << c.stored;
        EXPECT_EQ(fieldtext::trimmed(testco::key_value("LASTSHFMA").c_str()), c.after) << "stored " << c.stored;
    }
    testco::set_key("LASTSHFMA", "12X");
    fresh();
    // A key holding something other than a number fails, unlike an empty one, and its content is
    // left for someone to put right.
    EXPECT_EQ(next_form("A"), "failed") << "not a number: never stepped";
    EXPECT_TRUE(logged("holds \"12X\"")) << log_text();
    EXPECT_EQ(testco::key_value("LASTSHFMA"), "12X");
    scr_log_clear();
    EXPECT_EQ(next_form("Z"), "failed");
    EXPECT_TRUE(logged("POPUP shipform_missing: No shipping-form number key LASTSHFMZ")) << log_text();
    EXPECT_EQ(ShipSetLastFormNumber("A", "5O0"), 0) << "a letter O";
    EXPECT_EQ(ShipSetLastFormNumber("A", "12345678901"), 0) << "beyond the last number";
    EXPECT_EQ(testco::key_value("LASTSHFMA"), "12X") << "left alone";
    // The setter returns -1 when it has stored the number and 0 when it has refused it. It may
    // replace a key that held no valid number, and counting goes on from the new value.
    EXPECT_EQ(ShipSetLastFormNumber("A", "500"), -1);
    EXPECT_EQ(testco::key_value("LASTSHFMA"), "500");
    EXPECT_EQ(next_form("A"), "501");
}

TEST_P(Shipping, AFormKeyHeldElsewhereIsWaitedForAndTheUnattendedWaitEnds)
{
    testco::set_key("LASTSHFMB", "7");
    fresh();
    {
        // Holds the key's row from outside for as long as this block lasts. Each of the three
        // cases has a holder of its own, so one has let go before the next begins.
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_SYSDIR), "LASTSHFMB", sizeof(SysdirRec)));
        setenv("SLEEP", "1", 1);
        // With the shortest limit the wait soon gives up and reports LOCKED, and the caller gets
        // no number.
        FileLockSetWaitLimit(1);
        ResetRunState();
        EXPECT_EQ(next_form("B"), "failed");
        EXPECT_EQ(*Geterrcode(), LOCKED);
    }
    EXPECT_EQ(testco::key_value("LASTSHFMB"), "7") << "nothing taken";
    {
        // Inside a transaction that holds the write lock the holder could
        // never commit: no wait at all, the caller rolls back and retries.
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_SYSDIR), "LASTSHFMB", sizeof(SysdirRec)));
        unsetenv("SLEEP");
        FileLockSetWaitLimit(30);
        ResetRunState();
        // Counts the sleeps made while waiting for a lock. The limit of 30 would allow a wait, so
        // a count of zero shows that none was attempted.
        testco::LockSleeps sleeps;
        ASSERT_GE(dbi_beginx(), 0);
        ASSERT_GE(dbi_write_lock(FileHandle(TABLE_SYSDIR, 2)), 0);
        EXPECT_EQ(next_form("B"), "failed");
        EXPECT_EQ(*Geterrcode(), LOCKED);
        // Ends the transaction, and with it the write lock, before the last case needs the table.
        dbi_abortx();
        EXPECT_EQ(sleeps.calls(), 0);
    }
    {
        // Let go after a while: the wait ends with the number.
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_SYSDIR), "LASTSHFMB", sizeof(SysdirRec), 300));
        unsetenv("SLEEP");
        FileLockSetWaitLimit(30);
        ResetRunState();
        // 8 follows directly on 7, because neither failed attempt above used up a number.
        EXPECT_EQ(next_form("B"), "8");
    }
    EXPECT_EQ(testco::key_value("LASTSHFMB"), "8");
}

TEST_P(Shipping, TwoProcessesNeverTakeTheSameFormNumber)
{
    constexpr int kEach = 100;
    testco::set_key("LASTSHFMC", "100");
    // The parent lets go of its files and its connection before the children are started, so that
    // each child opens its own and none is shared between processes.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int w = 0; w < 2; ++w)
        writers.push_back(testco::spawn_line_writer([](int fd) {
            setenv("SLEEP", "1", 1);
            // The child begins with the parent's memory, so remembered settings are dropped and
            // the SLEEP set just above is taken up.
            ResetRunState();
            for (int i = 0; i < kEach; ++i) {
                double number = 0;
                // A child that fails stops writing. The count of lines below then falls short of
                // 200, so a failure cannot pass unnoticed.
                if (!ShipNextFormNumber("C", &number)) return 1;
                if (!testco::write_text(fd, fieldtext::printed("%.0f\n", number))) return 1;
            }
            return 0;
        }));
    const std::vector<std::string> taken = testco::drain_all(writers);
    ASSERT_EQ(taken.size(), 2u * kEach);
    const std::set<std::string> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), taken.size()) << "no number twice";
    // Besides being distinct, the numbers must have no gaps: from the stored 100, two times 100
    // numbers are exactly 101 to 300.
    for (int n = 101; n <= 100 + 2 * kEach; ++n) EXPECT_EQ(distinct.count(std::to_string(n)), 1u) << n;
    // Needed to read the key as the children left it, since they changed it outside this process.
    fresh();
    EXPECT_EQ(testco::key_value("LASTSHFMC"), std::to_string(100 + 2 * kEach));
}

// Runs each test of the fixture once for each backend.
ORDFEED_ON_BOTH_BACKENDS(Shipping);

}  // namespace
