// The prepayment window of a cash line and the enquiry of an item's rows,
// headless with scripted keys, and the printing of prepayment and reversal
// rows with their totals against a stored page, on both backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <string>
#include <utility>

#include "prepay_company.h"
#include "cash_line_rows.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "file_text.h"
#include "filea.h"
#include "filex.h"
#include "korprint.h"
#include "prepayentry.h"
#include "row_holder.h"
#include "runstate.h"
#include "scopes.h"
#include "spool_text.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"
#include "vatbrowse.h"

namespace {

// The value a form's field was last shown with, blanks around taken off
// ("" when it was never shown).
std::string shown(const char *form, const char *field)
{
    // The equals sign closes the prefix, so a field whose name merely begins the same is not
    // matched.
    const std::string prefix = std::string("FIELD ") + form + "." + field + "=";
    std::string value;
    // Each search starts one line after the last hit, so the value left at the end is the latest
    // one shown. A negative position ends the loop.
    for (int at = scr_log_find(prefix.c_str(), 0); at >= 0; at = scr_log_find(prefix.c_str(), at + 1)) {
        const std::string line = scr_log_line(at);
        value = fieldtext::stripped(line.substr(line.find(prefix) + prefix.size()).c_str());
    }
    return value;
}

// Each field with the value it was last shown with.
void expect_shown(const char *form, std::initializer_list<std::pair<const char *, const char *>> fields)
{
    // EXPECT rather than ASSERT, so one run reports every field that differs.
    for (const auto &[field, value] : fields) EXPECT_EQ(shown(form, field), value) << field;
}

// The session so far, for a failure to show.
std::string session()
{
    std::string text;
    for (int i = 0; i < scr_log_count(); ++i) text.append(scr_log_line(i)).append("\n");
    return text;
}

// A prepayment row of an item, or a reversal of it against matching.
SlitempreRec prepayment_row(const char *account, const char *item, const char *matching, double vat, double gross,
                            const char *code = "S21")
{
    SlitempreRec r{};
    fieldtext::fill(r.account, account);
    fieldtext::fill(r.item_ref, item);
    fieldtext::copy(r.matching_ref, matching);
    fieldtext::copy(r.vat_code, code);
    fieldtext::copy(r.currency, "GBP");
    // An empty matching reference makes a prepayment, of kind P with number 101; any other makes a
    // reversal, of kind R with number 102.
    fieldtext::copy(r.kind, *matching ? "R" : "P");
    fieldtext::copy(r.prepayment_control, "PPCTRL");
    fieldtext::copy(r.vat_payable, "VATPAY");
    fieldtext::copy(r.prepayment_account, "PPACC");
    fieldtext::copy(r.vat_protocol, *matching ? "0000000102" : "0000000101");
    r.vat_base = r.vat_tran = vat;
    // As in rows written by the posting, a prepayment has all its VAT open and a reversal none.
    r.open_vat_base = r.open_vat_tran = *matching ? 0 : vat;
    r.gross_base = r.gross_tran = gross;
    return r;
}

// Stores rows directly, without the calculation or the protocol counter, so a test can choose the
// exact amounts it wants to see on the screen or the page.
class PrepayScreens : public PrepayCompany {
protected:
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    static void put(const SlitempreRec &row) { ASSERT_TRUE(FileWriteRow(TABLE_SLITEMPRE, 2, row)); }
};

// ---- the window ----

TEST_P(PrepayScreens, ACodeTypedAndAcceptedFillsTheLine)
{
    cashrows::Line l = receipt(121.00, "");
    // An equals sign types the text after it into the field. F8 recalculates and shows the result,
    // and F9 accepts it.
    scr_script_push("=S21,F8,F9");
    ASSERT_EQ(SlPrepaymentEntry(&l.rec, &l.ext, 0), 1);
    EXPECT_EQ(fieldtext::trimmed(l.ext.vat_code), "S21");
    EXPECT_EQ(fieldtext::trimmed(l.ext.prepayment_control), "PPCTRL");
    EXPECT_EQ(fieldtext::trimmed(l.ext.vat_payable), "VATPAY");
    EXPECT_EQ(fieldtext::trimmed(l.ext.prepayment_account), "PPACC");
    EXPECT_DOUBLE_EQ(l.ext.vatbase, 21.0);
    EXPECT_DOUBLE_EQ(l.ext.vattrans, 21.0);
    // What the operator saw after F8: 121.00 received, 21 % of it VAT.
    expect_shown("prepayment_entry", {{"vat_amt_base", "21.00"}, {"vat_amt_trans", "21.00"},
                                      {"prepay_amt_base", "100.00"}, {"control_amt_trans", "-121.00"},
                                      {"percent", "21%"}, {"vat_description", "Code S21"}, {"currency", "GBP"}});
    EXPECT_GE(scr_log_find("LEGEND F1 Abandon  F2 VAT codes  F8 Refresh  F9 Accept", 0), 0);
    // Left set, the accepting F9 could be taken by the next screen for a key of its own.
    EXPECT_EQ(*Getfnkey(), 0) << "the function-key word is cleared";
    EXPECT_EQ(*Getgotkey(), 0);
}

TEST_P(PrepayScreens, ABlankCodeAcceptedClearsTheAccountsAndTheVat)
{
    cashrows::Line l = receipt(121.00, "S21");
    // Fills the accounts and the VAT first, so that accepting a blank code has something to
    // remove.
    ASSERT_EQ(SlPrepaymentRecalc(&l.rec, &l.ext), 1);
    ASSERT_DOUBLE_EQ(l.ext.vatbase, 21.0);
    // An equals sign with nothing behind it empties the field.
    scr_script_push("=,F9");
    ASSERT_EQ(SlPrepaymentEntry(&l.rec, &l.ext, 0), 1);
    EXPECT_TRUE(fieldtext::blank(l.ext.vat_code));
    EXPECT_TRUE(fieldtext::blank(l.ext.prepayment_control));
    EXPECT_TRUE(fieldtext::blank(l.ext.vat_payable));
    EXPECT_TRUE(fieldtext::blank(l.ext.prepayment_account));
    EXPECT_EQ(+l.ext.vatbase, 0.0);
    EXPECT_EQ(+l.ext.vattrans, 0.0);
}

TEST_P(PrepayScreens, AbandoningPutsBothRecordsBack)
{
    // In the second case RETURN answers the refusal's popup, and only then does F1 reach the
    // window. In the third the script is empty, which the window takes as F1, so a test short of
    // keys ends instead of hanging.
    const struct {
        const char *keys;
        const char *why;
        const char *popup;
    } cases[] = {
        {"=S21,F8,F1", "a code shown, then abandoned", nullptr},
        {"=NC,F9,RETURN,F1", "a refused code keeps the window open until F1", "no_prepay_control"},
        {"", "no key left: the window answers F1", nullptr},
    };
    for (const auto &c : cases) {
        scr_log_clear();
        cashrows::Line l = receipt(121.00, "");
        // Set before the copy is taken, so the comparison shows whether abandoning restores old
        // accounts as well as a blank code.
        fieldtext::copy(l.ext.prepayment_control, "KEPT");
        const cashrows::Line before = l;
        // The empty case pushes nothing at all.
        if (*c.keys) scr_script_push(c.keys);
        EXPECT_EQ(SlPrepaymentEntry(&l.rec, &l.ext, 0), 0) << c.why;
        EXPECT_EQ(std::memcmp(&before.rec, &l.rec, sizeof l.rec), 0) << c.why;
        EXPECT_EQ(std::memcmp(&before.ext, &l.ext, sizeof l.ext), 0) << c.why;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << "the refusal names its cause";
        }
    }
}

TEST_P(PrepayScreens, ARefusedCodeIsNotAcceptedUntilCorrected)
{
    cashrows::Line l = receipt(121.00, "");
    // The refused F9 leaves the window open, RETURN closes the popup, and the second F9 is tried
    // on the corrected code.
    scr_script_push("=NC,F9,RETURN,=S21,F9");
    ASSERT_EQ(SlPrepaymentEntry(&l.rec, &l.ext, 0), 1) << session();
    // Exactly one popup: the corrected code raises none.
    EXPECT_EQ(fakekeys::pop_count("no_prepay_control"), 1);
    EXPECT_EQ(fieldtext::trimmed(l.ext.vat_code), "S21");
    EXPECT_DOUBLE_EQ(l.ext.vatbase, 21.0);
}

TEST_P(PrepayScreens, ViewOnlyNeitherEntersTheCodeNorChangesTheLine)
{
    cashrows::Line l = receipt(121.00, "S21");
    // What was stored when the line was entered; the code's accounts have
    // moved since.
    fieldtext::copy(l.ext.prepayment_control, "OLDCTRL");
    // A recalculation of 121.00 at 21 % would give 21.0 and PPCTRL. The stored 20.0 and OLDCTRL
    // differ from both, so any recalculation that reached the line would be caught.
    l.ext.vatbase = l.ext.vattrans = 20.0;
    const cashrows::Line before = l;
    // Tries both ways to change the code, the browse and typing, before accepting.
    scr_script_push("F2,=P20,F9");
    // The last argument of 1 opens the window for viewing. F9 still answers 1, although nothing
    // was changed.
    ASSERT_EQ(SlPrepaymentEntry(&l.rec, &l.ext, 1), 1);
    EXPECT_GE(scr_log_find("REFUSED F2", 0), 0) << "no VAT code browse";
    EXPECT_EQ(scr_log_find("INPUT", 0), -1) << "no field was entered";
    EXPECT_EQ(shown("prepayment_entry", "vat_code"), "S21");
    // F2 is missing from the legend, in step with its being refused.
    EXPECT_GE(scr_log_find("LEGEND F1 Abandon  F8 Refresh  F9 Accept", 0), 0);
    EXPECT_EQ(std::memcmp(&before.rec, &l.rec, sizeof l.rec), 0);
    EXPECT_EQ(std::memcmp(&before.ext, &l.ext, sizeof l.ext), 0) << "shown, not changed";
}

TEST_P(PrepayScreens, APurchasePaymentIsShownTurnedRound)
{
    Payment p = payment(120);
    scr_script_push("=P20,F8,F9");
    ASSERT_EQ(PlPrepaymentEntry(&p.rec, &p.ext, 0), 1);
    // Of the 20.00 VAT in 120.00 half remains, so the net is 110.00. The line keeps the VAT as
    // +10.00, while the window shows each amount with the opposite sign to a receipt's: -10.00,
    // 120.00 and -110.00.
    EXPECT_DOUBLE_EQ(p.ext.vattrans, 10.0) << "half of the VAT is recoverable";
    expect_shown("prepayment_entry", {{"vat_amt_trans", "-10.00"}, {"control_amt_trans", "120.00"},
                                      {"prepay_amt_trans", "-110.00"}});
}

TEST_P(PrepayScreens, TheBrowseFlagLastsOnlyWhileSet)
{
    // One sequence, where each answer depends on the call before: 1 raises the flag, 3 finds it
    // still up, 2 takes it down, and the last 0 finds it down.
    EXPECT_EQ(PrepaymentBrowseFlag(0), 0);
    EXPECT_EQ(PrepaymentBrowseFlag(1), 1);
    EXPECT_EQ(PrepaymentBrowseFlag(3), 1);
    EXPECT_EQ(PrepaymentBrowseFlag(2), 0);
    EXPECT_EQ(PrepaymentBrowseFlag(0), 0);
}

// ---- the enquiry ----

TEST_P(PrepayScreens, AnItemWithoutRowsSaysSo)
{
    // The same item reference under another customer, which must not answer for CUST1.
    put(prepayment_row("CUST2", "REC1", "", -21, -121));
    SlPrepaymentEnquiry("CUST1   REC1      ", FileHandle(TABLE_SLITEMPRE, 1));
    EXPECT_GE(scr_log_find("POPUP no_prepayments: Item CUST1 REC1 has no prepayment rows", 0), 0);
    EXPECT_EQ(scr_log_find("FORM OPEN", 0), -1);
    scr_log_clear();
    // CUST2 does have a row, so the silence here comes from the missing handle alone.
    SlPrepaymentEnquiry("CUST2   REC1      ", -1);
    EXPECT_EQ(scr_log_count(), 0) << "no table: nothing happens";
}

TEST_P(PrepayScreens, OneRowOpensItsFormWithoutABrowse)
{
    put(prepayment_row("CUST1", "REC1", "", -21, -121));
    // REC10 starts with the same letters as REC1. If it counted as a second row of the item, a
    // browse would open.
    put(prepayment_row("CUST1", "REC10", "", -1, -2));
    scr_script_push("RETURN");
    SlPrepaymentEnquiry("CUST1   REC1      ", FileHandle(TABLE_SLITEMPRE, 1));
    EXPECT_EQ(scr_log_find("BROWSE", 0), -1);
    EXPECT_GE(scr_log_find("FORM OPEN sl/prepayment/prepayment_enquiry", 0), 0) << session();
    // The row holds VAT -21 and gross -121. VAT and net are shown with the sign turned, 21.00 and
    // 100.00, while the control amount keeps the column's sign.
    expect_shown("prepayment_enquiry", {{"prepay_msg", "Prepayment"}, {"account", "CUST1"}, {"item", "REC1"},
                                        {"matching_msg", ""}, {"vat_amt_base", "21.00"},
                                        {"prepay_amt_base", "100.00"}, {"control_amt_trans", "-121.00"},
                                        {"percent", "21%"}, {"prepayment_control", "PPCTRL"}});
    EXPECT_GE(scr_log_find("KEY RETURN", 0), 0) << "any key closes it";
}

TEST_P(PrepayScreens, TheAccountsShownAreThoseTheRowWasPostedTo)
{
    put(prepayment_row("CUST1", "REC1", "", -21, -121));
    // Since the posting the code has been given another control account.
    CevatRec code{};
    CevatX x{};
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, "S21");
    SelectExtensions(TABLE_CEVAT, -1);
    // Record and extension are read together and rewritten together, so the code keeps all its
    // other values and only the control account moves.
    ASSERT_TRUE(FileReadX(TABLE_CEVAT, 2, -1, 'D', 1, key, 1, &code, &x, 1, sizeof code, sizeof x));
    fieldtext::copy(x.prepayment_control, "NEWCTRL");
    ASSERT_TRUE(FileRewriteX(TABLE_CEVAT, 2, -1, &code, &x, key, sizeof code, sizeof x));
    scr_script_push("F1");
    SlPrepaymentEnquiry("CUST1   REC1      ", FileHandle(TABLE_SLITEMPRE, 1));
    // The form takes the account from the stored row, where it is still PPCTRL, and not from the
    // VAT code as it is now.
    EXPECT_EQ(shown("prepayment_enquiry", "prepayment_control"), "PPCTRL");
}

TEST_P(PrepayScreens, SeveralRowsAreBrowsedAndEachShownUntilF1)
{
    put(prepayment_row("CUST1", "REC1", "", -21, -121));
    put(prepayment_row("CUST1", "REC1", "INV1", 10.5, 60.5));
    put(prepayment_row("CUST1", "REC1", "INV2", 4.2, 24.2));
    put(prepayment_row("CUST1", "REC10", "", -1, -2));
    // Down to INV1 and shown; a jump to INV2 and shown; then F1.
    scr_script_push("DOWN,F9,RETURN,=INV2,F9,RETURN,F1");
    SlPrepaymentEnquiry("CUST1   REC1      ", FileHandle(TABLE_SLITEMPRE, 1));
    // The position of the browse anchors the checks below, since its rows follow it line by line
    // in the log.
    const int browse = scr_log_find("BROWSE Prepayments of item CUST1   REC1", 0);
    ASSERT_GE(browse, 0) << session();
    EXPECT_GE(scr_log_find("Matched", browse), 0) << "the column headings";
    // The item's three rows and no other: the prepayment first, then its
    // reversals; REC10's row is outside the range.
    EXPECT_EQ(std::string(scr_log_line(browse + 1)).rfind("ROW            P S21", 0), 0u) << scr_log_line(browse + 1);
    EXPECT_EQ(std::string(scr_log_line(browse + 2)).rfind("ROW INV1       R S21", 0), 0u) << scr_log_line(browse + 2);
    EXPECT_EQ(std::string(scr_log_line(browse + 3)).rfind("ROW INV2       R S21", 0), 0u) << scr_log_line(browse + 3);
    // The line after the third row must not be another row, which proves that REC10 was left out.
    EXPECT_EQ(std::string(scr_log_line(browse + 4)).rfind("ROW", 0), std::string::npos) << scr_log_line(browse + 4);
    // The later searches start at the first form, so they see only what happened after a row was
    // chosen.
    const int first_form = scr_log_find("FORM OPEN sl/prepayment/prepayment_enquiry", browse);
    ASSERT_GE(first_form, 0);
    EXPECT_GE(scr_log_find("FIELD prepayment_enquiry.matching=INV1", first_form), 0);
    EXPECT_GE(scr_log_find("FIELD prepayment_enquiry.prepay_msg=Reversal", first_form), 0);
    // The typed INV2 is completed with the item's own padded key, so a jump cannot leave the item.
    EXPECT_GE(scr_log_find("BROWSE JUMP CUST1   REC1      INV2", first_form), 0) << "the jump is within the item";
    EXPECT_GE(scr_log_find("FIELD prepayment_enquiry.matching=INV2", first_form), 0);
    EXPECT_GE(scr_log_find("BROWSE END F1", first_form), 0);
    // The last form shown is that of INV2: VAT 4.2 and gross 24.2 give a net of 20, and VAT and
    // net appear negative.
    EXPECT_EQ(shown("prepayment_enquiry", "vat_amt_base"), "-4.20") << "VAT shown as minus the column";
    EXPECT_EQ(shown("prepayment_enquiry", "prepay_amt_base"), "-20.00");
    EXPECT_EQ(shown("prepayment_enquiry", "control_amt_base"), "24.20");
}

// Another user in the middle of changing the row and the VAT code: the
// enquiry and the window only read, so they show them at once rather than
// wait, and hold nothing open meanwhile.
TEST_P(PrepayScreens, RowsAnotherUserHoldsAreShownWithoutWaiting)
{
    put(prepayment_row("CUST1", "REC1", "", -21, -121));
    char row_key[FILE_KEY_LEN + 1], code_key[FILE_KEY_LEN + 1];
    SlitempreRecKey1(row_key, "CUST1", "REC1", "");
    CevatRecKey1(code_key, "S21");
    // Gives up the test's own handles, so that the tables are opened again after the rows are
    // held.
    FileCloseAllSlots();
    testco::RowHolder row_holder, code_holder;
    // Two holders, because the enquiry reads the item's row and the window reads the VAT code.
    ASSERT_TRUE(row_holder.hold(testco::table_path(TABLE_SLITEMPRE), row_key, sizeof(SlitempreRec)));
    ASSERT_TRUE(code_holder.hold(testco::table_path(TABLE_CEVAT), code_key, sizeof(CevatRec)));
    scr_script_push("RETURN");
    SlPrepaymentEnquiry("CUST1   REC1      ", FileHandle(TABLE_SLITEMPRE, 1));
    EXPECT_EQ(shown("prepayment_enquiry", "vat_amt_base"), "21.00") << session();
    cashrows::Line l = receipt(121.00, "");
    scr_script_push("=S21,F9");
    EXPECT_EQ(SlPrepaymentEntry(&l.rec, &l.ext, 0), 1);
    EXPECT_DOUBLE_EQ(l.ext.vatbase, 21.0);
    // Reading must leave no transaction open, or this user would hold up others in turn.
    EXPECT_EQ(dbi_in_transaction(), 0);
    EXPECT_EQ(scr_log_find("in use", 0), -1) << session();
}

// The purchase ledger's rows, in its own table and context.
TEST_P(PrepayScreens, APurchaseItemsRowIsShownAndPrintedFromItsOwnTable)
{
    const SlitempreRec sales = prepayment_row("SUPP1", "PAY1", "", 10, 120, "P20");
    // The purchase record is made from the sales one, so both tables are tested with the same
    // values.
    const PlitempreRec row = typedrow::record_of<PlitempreRec>(&sales);
    ASSERT_TRUE(FileWriteRow(TABLE_PLITEMPRE, 2, row));
    scr_script_push("RETURN");
    PlPrepaymentEnquiry("SUPP1   PAY1      ", FileHandle(TABLE_PLITEMPRE, 1));
    EXPECT_GE(scr_log_find("FORM OPEN pl/prepayment/prepayment_enquiry", 0), 0) << session();
    expect_shown("prepayment_enquiry", {{"vat_amt_base", "-10.00"}, {"control_amt_base", "120.00"}});
    // The same key in the sales table finds nothing, which shows that the two enquiries do not
    // share a table.
    SlPrepaymentEnquiry("SUPP1   PAY1      ", FileHandle(TABLE_SLITEMPRE, 1));
    EXPECT_TRUE(fakekeys::popped("no_prepayments")) << "not a sales item";

    int channel = -1, spool = 0;
    ASSERT_EQ(spoolopn(5, "prepayments", &channel, &spool, "pl-prepay-test"), 0);
    // The totals are kept between calls, so they are cleared before the one below is checked.
    PrepaymentTotal(0, 0);
    Payment p = payment(120);
    fieldtext::copy(p.ext.vat_code, "P20");
    char key[FILE_KEY_LEN + 1];
    // A blank matching reference in the key selects the prepayment row.
    PlitempreRecKey1(key, "SUPP1", "PAY1", "");
    EXPECT_EQ(PlPrepaymentPrint(&p.ext, key, "P1"), 1);
    // The spool is closed before its text is read back.
    spoolcl(channel, spool);
    const std::string page = testco::last_spool_of("pl-prepay-test");
    EXPECT_NE(page.find("Prepayment           VAT P20 GBP register P1"), std::string::npos) << page;
    // Adding 0 reads a total without changing it; index 2 is the net.
    EXPECT_DOUBLE_EQ(PrepaymentTotal(2, 0), 110.0) << "net of the gross 120 and VAT 10";
}

// ---- printing ----

class PrepayPrint : public PrepayScreens {
protected:
    int channel = -1, spool = 0;
    void SetUp() override
    {
        PrepayScreens::SetUp();
        // A base SetUp that gave up leaves nothing to work on, so this one stops as well.
        if (IsSkipped() || HasFatalFailure()) return;
        PrepaymentTotal(0, 0);
    }
    void open_report()
    {
        // A failed ASSERT leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(spoolopn(5, "prepayments", &channel, &spool, "prepay-test"), 0);
    }
    std::string close_report()
    {
        spoolcl(channel, spool);
        // Marks the report as closed, since the channel number is no longer valid.
        channel = -1;
        return testco::last_spool_of("prepay-test");
    }
};

// A receipt's prepayment row, then its reversal against the invoice of slot
// 1 (whose register is R2), then every total: the page as stored.
TEST_P(PrepayPrint, ARowAReversalAndTheTotalsMatchTheStoredPage)
{
    put(prepayment_row("CUST1", "REC1", "", -21, -121));
    // The reversal in euros: its transaction columns are its own.
    SlitempreRec reversal = prepayment_row("CUST1", "REC1", "INV1", 10.5, 60.5);
    fieldtext::copy(reversal.currency, "EUR");
    // The third decimal lets the stored page fix how the report rounds as well.
    reversal.vat_tran = 12.604;
    reversal.gross_tran = 72.6;
    put(reversal);
    SlitemX item_ext{};
    fieldtext::copy(item_ext.vat_register, "R2");
    // SlReversalPrint is given no register. It finds R2 through the item on file, so the item has
    // to be stored first.
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 60.5, 60.5, "GBP", &item_ext));
    cashrows::Line l = cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 121, {{"INV1", 60.5}});
    fieldtext::copy(l.ext.vat_code, "S21");
    char key[FILE_KEY_LEN + 1];
    SlitempreRecKey1(key, "CUST1", "REC1", "");

    ASSERT_NO_FATAL_FAILURE(open_report());
    // Here the register is passed in by the caller, unlike the reversal's.
    EXPECT_EQ(SlPrepaymentPrint(&l.ext, key, "R1"), 1);
    EXPECT_EQ(SlReversalPrint(&l.rec, 1), 1);
    EXPECT_EQ(PrepaymentPrintTotals(" "), 1);
    const std::string page = close_report();

    const std::string golden = std::string(ORDFEED_SOURCE_DIR) + "/tests/gen/posting/golden/prepayment_page.txt";
    // With PREPAY_GOLDEN_UPDATE beginning with 1 the new page replaces the stored one first, and
    // the comparison below then holds whatever was printed. Read the changed page before keeping
    // it.
    if (const char *update = std::getenv("PREPAY_GOLDEN_UPDATE"); update && *update == '1') {
        std::ofstream(golden, std::ios::binary) << page;
    }
    EXPECT_EQ(page, testco::file_text(golden)) << page;
}

TEST_P(PrepayPrint, TotalsAddByIndexAndPrintByKind)
{
    // The cases build on each other: index 1 gets 10, then 5, and stands at 15. Indexes 7 and -1
    // lie outside the six totals, so they add nothing and answer 0.
    const struct {
        int index;
        double value, total;
    } adds[] = {{1, 10, 10}, {1, 5, 15}, {6, 2.5, 2.5}, {7, 9, 0}, {-1, 9, 0}, {3, -1, -1}};
    for (const auto &a : adds) EXPECT_DOUBLE_EQ(PrepaymentTotal(a.index, a.value), a.total) << a.index;
    // Index 0 ignores its value and clears the whole set.
    EXPECT_EQ(PrepaymentTotal(0, 99), 0.0);
    EXPECT_EQ(PrepaymentTotal(1, 0), 0.0) << "index 0 cleared them all";
    // Totals 1 to 3 belong to the prepayments and 4 to 6 to the reversals, each in the order
    // gross, net, VAT.
    EXPECT_STREQ(PrepaymentTotalText(4), "Reversals, gross");
    EXPECT_STREQ(PrepaymentTotalText(7), "");

    // P and R each print their own three lines, and another letter prints all six. The totals are
    // zero at this point, so lines are printed even for zero amounts.
    const struct {
        const char *kind;
        int lines;
        const char *first;
    } kinds[] = {{"P", 3, "Prepayments, gross"}, {"R", 3, "Reversals, gross"}, {"X", 6, "Prepayments, gross"}};
    for (const auto &k : kinds) {
        ASSERT_NO_FATAL_FAILURE(open_report());
        EXPECT_EQ(PrepaymentPrintTotals(k.kind), 1);
        const std::string page = close_report();
        int lines = 0;
        for (char c : page) lines += c == '\n';
        EXPECT_EQ(lines, k.lines) << k.kind << "\n" << page;
        // The text starts at position 2 of the page, so it is the first total printed, after two
        // leading characters.
        EXPECT_EQ(page.find(k.first), 2u) << k.kind << "\n" << page;
    }
}

TEST_P(PrepayPrint, NothingToPrintAddsNothing)
{
    // Only reversal rows are stored. INV1 has a row but no item, INV3 has a row without a code,
    // and INV2 has no row, so each slot fails for a different reason.
    put(prepayment_row("CUST1", "REC1", "INV1", 10.5, 60.5));
    put(prepayment_row("CUST1", "REC1", "INV3", 1, 2, ""));
    cashrows::Line l =
        cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 121, {{"INV1", 60.5}, {"INV2", 1}, {"INV3", 1}});
    char key[FILE_KEY_LEN + 1];
    SlitempreRecKey1(key, "CUST1", "REC1", "");
    ASSERT_NO_FATAL_FAILURE(open_report());
    EXPECT_EQ(SlReversalPrint(&l.rec, 1), 0) << "the allocated item INV1 is not on file";
    EXPECT_EQ(SlReversalPrint(&l.rec, 2), 0) << "no reversal row for INV2";
    EXPECT_EQ(SlReversalPrint(&l.rec, 3), 0) << "a row without a VAT code";
    EXPECT_EQ(SlReversalPrint(&l.rec, 4), 0) << "an empty slot";
    EXPECT_EQ(SlReversalPrint(&l.rec, 31), 0) << "no such slot";
    EXPECT_EQ(SlPrepaymentPrint(&l.ext, key, "R1"), 0) << "the line has no VAT code";
    // With the code in place the next refusal can only come from the missing prepayment row, since
    // both stored rows have a matching reference.
    fieldtext::copy(l.ext.vat_code, "S21");
    EXPECT_EQ(SlPrepaymentPrint(&l.ext, key, "R1"), 0) << "the item has no prepayment row";
    EXPECT_EQ(close_report(), "");
    // A line that was not printed must not reach a total either.
    for (int i = 1; i <= PREPAY_TOTALS; ++i) EXPECT_EQ(PrepaymentTotal(i, 0), 0.0) << i;
}

// A purchase payment's slots: the reversal row of INV1 prints with the
// register of the purchase item (R7) and joins the reversal totals (gross
// 60.50, net 50.00, VAT 10.50); a row without VAT code, a row whose item is
// missing, a slot without row and an empty slot print nothing.
TEST_P(PrepayPrint, APurchaseReversalPrintsWithItsItemsRegister)
{
    const struct {
        const char *matching, *code;
    } rows[] = {{"INV1", "S21"}, {"INV2", ""}, {"INV3", "S21"}};
    for (const auto &r : rows) {
        PlitempreRec row{};
        fieldtext::fill(row.account, "SUPP1");
        fieldtext::fill(row.item_ref, "PAY1");
        fieldtext::copy(row.matching_ref, r.matching);
        fieldtext::copy(row.vat_code, r.code);
        fieldtext::copy(row.currency, "GBP");
        fieldtext::copy(row.kind, "R");
        row.vat_base = row.vat_tran = 10.5;
        row.gross_base = row.gross_tran = 60.5;
        ASSERT_TRUE(FileWriteRow(TABLE_PLITEMPRE, 2, row));
    }
    // INV3 gets no item on purpose, so that its row with a valid code is still refused.
    for (const char *ref : {"INV1", "INV2"}) {
        PlitemRec item{};
        PlitemX x{};
        fieldtext::copy(item.account, "SUPP1");
        fieldtext::copy(item.item_ref, ref);
        // The register is known only to the item, so finding R7 on the page proves that the item
        // was read.
        fieldtext::copy(x.vat_register, "R7");
        SelectExtensions(TABLE_PLITEM, -1);
        ASSERT_TRUE(FileWriteX(TABLE_PLITEM, 2, -1, &item, &x, 0, sizeof item, sizeof x));
    }
    FileCloseAllSlots();
    const cashrows::Line l = cashrows::line("PP0001", "SUPP1", "PAY1", 1, "GBP", 64.5,
                                            {{"INV1", 60.5}, {"INV2", 1}, {"INV3", 1}, {"INV4", 2}});
    PlcashRec payment{};
    static_assert(sizeof payment <= sizeof l.rec, "the purchase line is the shorter");
    // The purchase line is taken from the front of the sales line, which relies on both having the
    // same layout there. The assertion above keeps the copy within the sales record.
    std::memcpy(&payment, &l.rec, sizeof payment);
    ASSERT_NO_FATAL_FAILURE(open_report());
    EXPECT_EQ(PlReversalPrint(&payment, 1), 1);
    EXPECT_EQ(PlReversalPrint(&payment, 2), 0) << "a row without a VAT code";
    EXPECT_EQ(PlReversalPrint(&payment, 3), 0) << "the allocated item INV3 is not on file";
    EXPECT_EQ(PlReversalPrint(&payment, 4), 0) << "no reversal row for INV4";
    EXPECT_EQ(PlReversalPrint(&payment, 5), 0) << "an empty slot";
    EXPECT_EQ(PlReversalPrint(&payment, 0), 0) << "no such slot";
    const std::string page = close_report();
    EXPECT_NE(page.find("R7"), std::string::npos) << page;
    EXPECT_NE(page.find("60.50"), std::string::npos) << page;
    // Only INV1 may count: gross 60.5, VAT 10.5 and a net of 60.5 - 10.5 = 50. A refused slot that
    // was added anyway would change these.
    EXPECT_DOUBLE_EQ(PrepaymentTotal(4, 0), 60.5);
    EXPECT_DOUBLE_EQ(PrepaymentTotal(5, 0), 50.0);
    EXPECT_DOUBLE_EQ(PrepaymentTotal(6, 0), 10.5);
    EXPECT_DOUBLE_EQ(PrepaymentTotal(1, 0), 0.0) << "no prepayment printed";
}

TEST_P(PrepayPrint, ALineTheReportRefusesIsInNoTotal)
{
    // The row is handed over directly and need not be in the table.
    const SlitempreRec row = prepayment_row("CUST1", "REC1", "", -21, -121);
    // No report open: the line cannot be printed.
    EXPECT_EQ(SlPrepaymentPrintRow(&row, "R1", "P"), -1);
    EXPECT_LT(*Geterrcode(), 0);
    // The amounts join the totals only once the line has been printed, so a refused line can be
    // tried again without counting twice.
    EXPECT_EQ(PrepaymentTotal(1, 0), 0.0);
    // Printing the totals fails in the same way while no report is open.
    EXPECT_EQ(PrepaymentPrintTotals("P"), -1);
    ASSERT_NO_FATAL_FAILURE(open_report());
    EXPECT_EQ(SlPrepaymentPrintRow(&row, "R1", "P"), 1);
    close_report();
    // The totals keep the sign of the columns, unlike the screen: -121 gross is -100 net and -21
    // VAT.
    EXPECT_DOUBLE_EQ(PrepaymentTotal(1, 0), -121.0);
    EXPECT_DOUBLE_EQ(PrepaymentTotal(2, 0), -100.0);
    EXPECT_DOUBLE_EQ(PrepaymentTotal(3, 0), -21.0);
}

ORDFEED_ON_BOTH_BACKENDS(PrepayScreens);
// Each suite needs its own instantiation; PrepayPrint inherits the fixture of PrepayScreens but
// not its tests.
ORDFEED_ON_BOTH_BACKENDS(PrepayPrint);

} // namespace
