// Letter charges and charge invoices on both backends: charges gathered per
// payment type (percentages on the amount or on it with the lines before,
// fixed values, VAT slots, a VAT code not on file), and the charge invoice's
// number, pages and included charges, written whole (a kill and a rerun, two
// processes taking numbers).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "cwin.h"
#include "spool_text.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_company.h"
#include "linkedlist.h"
#include "numbered.h"
#include "oprecs.h"
#include "lettertables.h"
#include "typedrow.h"
#include "lettercharges.h"
#include "run_log.h"
#include "runstate.h"
#include "sales_posting_rows.h"
#include "slrecs.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// Charges: C2 2 % of the amount alone; CV a fixed 5.00 with 20 % VAT, then
// 2 % of the amount with the lines before it; CX a fixed 5.00 whose VAT code
// is not on file, then a fixed 3.00; C12 twelve lines of 1.00 over six
// codes of twenty per cent (each line with its VAT slot).
const char *const kSeed =
    "[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\nOPIBATCH,CHG001\nOPLASTORD,999999\n"
    "\n[cevat.m]\ncode,description,rate,vat_account\nS,Standard,20,2200\nZ,Zero,0,2201\n"
    "\n[nlmast.m]\npost_code,description\n2200,VAT on charges\n"
    "\n[cmpaytyp.m]\npay_type_code,charge_code,charge_inclusion\nPT2,C2,\nPTV,CV,I\nPTX,CX,\nP12,CT,I\n"
    "\n[cmcharge.m]\ncharge_code,description,line_desc_0,line_account_0,line_kind_0,line_value_0,line_base_0,"
    "line_vat_0,line_desc_1,line_account_1,line_kind_1,line_value_1,line_base_1,line_vat_1\n"
    "C2,Two per cent,Handling,4000,P,2,n,Z,,,,0,,\n"
    "CV,Fixed and per cent,Fee,4001,V,5,,S,Handling,4002,P,2,,Z\n"
    "CX,Unknown VAT,Fee,4001,V,5,,XX,Postage,4003,v,3,,Z\n";

// Seeds the payment types and charges, then lets a case gather charges into a work table and turn
// them into an invoice. charge() adds one payment's charges to the row of its payment type,
// work_row() reads such a row back, and invoice() writes all the rows as invoice pages, leaving
// them in the table for a further invoice. fresh() comes between writing and checking, so that
// values are read from the backend and not from the run's state. It leaves the work handle alone;
// cases that need a new one call open_work() after it.
class LetterCharges : public LetterCompany {
protected:
    // -1 while no work table is open. SetUp can return before open_work(), and TearDown closes
    // only a handle of 0 or more.
    int work = -1;

    void SetUp() override
    {
        LetterCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kSeed);
        // CT: ten lines of 1.00 with 20 % VAT, twenty slots in all.
        std::string header = "\n[cmcharge.m]\ncharge_code,description";
        std::string row = "CT,Twenty slots";
        // Each line fills two slots, its charge and then its VAT, so charges sit at even slots and
        // VAT at odd ones. The sum is 10 x 1.00 + 10 x 0.20 = 12.00.
        for (int i = 0; i < 10; ++i) {
            const std::string n = std::to_string(i);
            header += ",line_desc_" + n + ",line_account_" + n + ",line_kind_" + n + ",line_value_" + n +
                      ",line_vat_" + n;
            row += ",Line " + n + ",50" + n + ",V,1,S";
        }
        testco::seed_rows(header + "\n" + row + "\n");
        // The rows were seeded behind the program's handles, so these are closed before the first
        // read.
        fresh();
        open_work();
    }
    // The run's work table, opened again after the connections were let go.
    void open_work()
    {
        work = LetterChargeWorkOpen((std::string(Get_wdname()) + "/lchgwork").c_str());
        // The assertion leaves only this helper, not the case that called it.
        ASSERT_GE(work, 0);
    }
    void TearDown() override
    {
        // The work table is not among those close_letter_tables() closes, so it is closed here,
        // before the company is taken down.
        if (work >= 0) dbi_close(work, 0);
        unsetenv("ORDFEED_TEST_KILL_CHARGE_INVOICE_AFTER");
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCompany::TearDown();
    }
    static void fresh()
    {
        close_letter_tables();
        // PaymentTypeHandle is not covered by close_letter_tables() and needs its own close, here
        // as in TearDown.
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // Returns the charges of this one payment with their VAT, while the work row holds the sum
    // over all calls for the type. A payment type not on file fails the case but does not stop it.
    double charge(const char *pay_type, double amount)
    {
        CmPayTypeRec type{};
        {
            // The block limits the handle's life to the read; the charges are computed from the
            // copy in type.
            const LetterHandleOpen open(PaymentTypeHandle, DBI_MODE_ENQUIRY);
            EXPECT_EQ(ReadPaymentType(pay_type, 0, &type), 1) << pay_type;
        }
        double out = 0;
        EXPECT_EQ(AddLetterCharges(amount, &type, work, 2, &out, ""), 1) << pay_type;
        return out;
    }
    LetterChargeWorkRec work_row(const char *key)
    {
        LetterChargeWorkRec row{};
        char k[FILE_KEY_LEN + 1];
        LetterChargeWorkRecKey1(k, key);
        // A missing key is reported and the case goes on with a row of zeros, so the checks after
        // it fail as well.
        EXPECT_TRUE(AReadRow(work, DBI_READ_D, k, 1, 0, row) >= 0) << key;
        return row;
    }
    static SlcustRec customer(const char *code)
    {
        SlcustRec c{};
        fieldtext::copy(c.account, code);
        fieldtext::copy(c.name, "Charged customer");
        return c;
    }
    // The charge invoice of the work table's rows for customer: 1 written.
    int invoice(const char *code, std::string *number = nullptr, int *pages = nullptr, double *included = nullptr)
    {
        // The call keeps a pointer to the customer, so this copy has to live until
        // WriteChargeInvoice returns.
        const SlcustRec c = customer(code);
        ChargeInvoiceCall call{};
        call.work_handle = work;
        call.customer = &c;
        call.base_date = "10/01/26";
        call.pay_category = "CAT1";
        // A fixed total, whatever the rows add up to. Cases using this helper check lines, pages
        // and included charges, not the invoice's total.
        call.charge_total = 12.0;
        char no[16] = "";
        // pages and included go on as they came, null included, so a case asks only for what it
        // checks.
        const int result = WriteChargeInvoice(&call, no, pages, included);
        if (number) *number = no;
        return result;
    }
    static std::vector<SlinvRec> pages() { return testco::all_rows<SlinvRec>(TABLE_SLINV); }
};

TEST_P(LetterCharges, TermsOfOnePaymentTypeAddIntoOneRow)
{
    EXPECT_DOUBLE_EQ(charge("PT2", 1000.0), 20.0);
    EXPECT_DOUBLE_EQ(charge("PT2", 500.0), 10.0);
    LetterChargeWorkRec row = work_row("PT2");
    // 2 % of 1000 is 20.00 and 2 % of 500 is 10.00; both land in slot 0, as the second call finds
    // the row of PT2 already there.
    EXPECT_DOUBLE_EQ(numbered::number(row, &LetterChargeWorkRec::slot_amount_00, 0), 30.0);
    EXPECT_EQ(std::string(numbered::text(row, &LetterChargeWorkRec::slot_kind_00, 0)), "G");
    EXPECT_EQ(std::string(numbered::text(row, &LetterChargeWorkRec::slot_account_00, 0)), "4000");
    EXPECT_EQ(ChargeSlotsInUse(&row), 1) << "a VAT rate of 0 leaves no VAT slot";
}

TEST_P(LetterCharges, APercentageAfterAFixedLineIsOnTheAmountWithIt)
{
    // 5.00 fixed, 1.00 VAT on it, then 2 % of 100 + 6.00.
    EXPECT_DOUBLE_EQ(charge("PTV", 100.0), 5.0 + 1.0 + 2.12);
    LetterChargeWorkRec row = work_row("PTV");
    // Slot 0 is the fee, slot 1 its VAT and slot 2 the handling charge. Code Z has a rate of 0 and
    // adds no fourth slot.
    ASSERT_EQ(ChargeSlotsInUse(&row), 3);
    EXPECT_DOUBLE_EQ(numbered::number(row, &LetterChargeWorkRec::slot_amount_00, 1), 1.0);
    EXPECT_EQ(std::string(numbered::text(row, &LetterChargeWorkRec::slot_kind_00, 1)), "V");
    EXPECT_EQ(std::string(numbered::text(row, &LetterChargeWorkRec::slot_account_00, 1)), "2200");
    EXPECT_EQ(std::string(numbered::text(row, &LetterChargeWorkRec::slot_desc_00, 1)), "VAT on charges");
    EXPECT_DOUBLE_EQ(numbered::number(row, &LetterChargeWorkRec::slot_amount_00, 2), 2.12);
}

TEST_P(LetterCharges, AVatCodeNotOnFileLeavesNoEmptySlot)
{
    // The log's size is taken first, so that only messages written by this charge are counted.
    const long from = testco::run_log_size();
    // 5.00 + 3.00: the line with the unknown code keeps its charge and merely goes without VAT.
    EXPECT_DOUBLE_EQ(charge("PTX", 100.0), 8.0);
    LetterChargeWorkRec row = work_row("PTX");
    ASSERT_EQ(ChargeSlotsInUse(&row), 2) << "the line after it still counts";
    EXPECT_DOUBLE_EQ(numbered::number(row, &LetterChargeWorkRec::slot_amount_00, 1), 3.0);
    EXPECT_EQ(testco::run_log_count(from, "Charge CX: VAT code XX is not on file"), 1);
}

TEST_P(LetterCharges, UnderVatProtocolsEachVatCodeKeepsItsVatAndCharges)
{
    CmChargeRec fixed_and_percent{}, twenty_slots{};
    ASSERT_EQ(ReadCharge("CV", 0, &fixed_and_percent), 1);
    ASSERT_EQ(ReadCharge("CT", 0, &twenty_slots), 1);
    // One list serves all the calls below and adds up over them, while the row is cleared before
    // each call so that its slots start again from the first.
    LinkedList list{};
    CreateChargeVatList(&list);
    LetterChargeWorkRec row{};
    // Without VAT protocols nothing is kept.
    EXPECT_DOUBLE_EQ(ComputeChargeLines(100.0, 2, &fixed_and_percent, &row, &list, ""), 8.12);
    EXPECT_EQ(list.count, 0);

    // This closes the tables and resets the run state, but the two charges read above are copies
    // and can still be used.
    use({"DA0417", "DA0370"});
    // On 100: 5.00 with 1.00 VAT under S, 2 % of 106 = 2.12 under Z. On 200:
    // 5.00 with 1.00 under S, 2 % of 206 = 4.12 under Z. Ten lines of 1.00
    // with 0.20 VAT each under S.
    row = LetterChargeWorkRec{};
    EXPECT_DOUBLE_EQ(ComputeChargeLines(100.0, 2, &fixed_and_percent, &row, &list, ""), 8.12);
    row = LetterChargeWorkRec{};
    EXPECT_DOUBLE_EQ(ComputeChargeLines(200.0, 2, &fixed_and_percent, &row, &list, ""), 10.12);
    row = LetterChargeWorkRec{};
    EXPECT_DOUBLE_EQ(ComputeChargeLines(10.0, 2, &twenty_slots, &row, nullptr, ""), 12.0) << "no list: no entry";
    row = LetterChargeWorkRec{};
    EXPECT_DOUBLE_EQ(ComputeChargeLines(10.0, 2, &twenty_slots, &row, &list, ""), 12.0);
    const struct {
        // The S entry takes VAT from three calls, 1.00 + 1.00 + 10 x 0.20 = 4.00, on charges of
        // 5.00 + 5.00 + 10.00 = 20.00. The call without a list adds nothing to it.
        const char *key;
        double vat, charge;
    } expected[] = {
        {"          S  ", 1.0 + 1.0 + 2.0, 5.0 + 5.0 + 10.0},
        {"          Z  ", 0.0, 2.12 + 4.12},
    };
    ASSERT_EQ(list.count, 2);
    for (const auto &e : expected) {
        ChargeVatEntry entry{};
        char key[CHARGE_VAT_KEY + 1];
        std::snprintf(key, sizeof key, "%s", e.key);
        ASSERT_TRUE(ListRead(&list, 'D', 0, key, &entry)) << "[" << e.key << "]";
        // The entries are sums of several computed amounts, so they are compared within a
        // tolerance.
        EXPECT_NEAR(entry.vat, e.vat, 1e-9) << e.key;
        EXPECT_NEAR(entry.charge, e.charge, 1e-9) << e.key;
    }
    ListDestroy(&list);
}

TEST_P(LetterCharges, TheFirstChargeInvoiceAfter999999IsOne)
{
    // The seeded last number is 999999, the highest that six digits hold, so the next one starts
    // again at 000001.
    charge("PT2", 600.0);
    std::string number;
    ASSERT_EQ(invoice("CUST1", &number), 1);
    EXPECT_EQ(number, "OP/I000001");
    fresh();
    EXPECT_EQ(testco::key_value("OPLASTORD"), "000001");
    // Once OPLASTINV holds a number it is the counter in use: 41 becomes 42, and OPLASTORD stays
    // at the 000001 of the first invoice. The work rows are still there, so the second invoice
    // needs no new charge.
    testco::set_key("OPLASTINV", "000041");
    fresh();
    ASSERT_EQ(invoice("CUST2", &number), 1);
    EXPECT_EQ(number, "OP/I000042") << "OPLASTINV while it is set";
    fresh();
    EXPECT_EQ(testco::key_value("OPLASTINV"), "000042");
    EXPECT_EQ(testco::key_value("OPLASTORD"), "000001");
}

TEST_P(LetterCharges, UnderReferenceRangesTheInvoiceTakesTheNumberOfTheSalesOrderRange)
{
    use({"DA0417", "DA0687"});
    // OPLASTINV names range code CHGINV (its leading blank dropped); of its
    // kinds only "SOP" numbers charge invoices.
    char range_key[40];
    // The key is the range code and kind padded with blanks to 20 columns, followed by datchk's
    // number for the date in ten digits. Both parts have a fixed width, so a shift of one column
    // would miss the row.
    std::snprintf(range_key, sizeof range_key, "%-20.20s%010d", "CHGINV    SOP", datchk("01/01/26"));
    testco::set_key("OPLASTINV", " CHGINV");
    testco::seed_rows(std::string("[cestype.m]\nrange_code,range_kind\nCHGINV,ABC\nCHGINV,SOP\n"
                                  "\n[ceirang.m]\nnumbering_key,description,date_check,prefix_length,number_width\n"
                                  "CHGINV    SOP,Charge invoices,N,2,6\n"
                                  "\n[ceirand.m]\nrange_key,exhaust_rule,range_code,prefix_text,next_number,end_number\n") +
                      testco::seed_value(range_key) + ",4,R1,CI,CI000007,000100\n");
    fresh();
    // -1 says that a range is in use; the loop at the end of the case gets 0 where none is.
    EXPECT_EQ(ChargeInvoiceRangeCheck(), -1);
    charge("PT2", 600.0);
    std::string number;
    ASSERT_EQ(invoice("CUST1", &number), 1);
    EXPECT_EQ(fieldtext::trimmed(number.c_str()), "CI000007") << "the range's next number, not OP/I";
    fresh();
    EXPECT_EQ(testco::key_value("OPLASTINV"), " CHGINV") << "the range code is left as it is";
    ASSERT_EQ(pages().size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(pages()[0].invoice_no), "CI000007");

    // ABC is on file only as a kind of CHGINV, not as a range code, so it must not match either.
    for (const char *code : {"ABC", "NONE", ""}) {
        testco::set_key("OPLASTINV", code);
        fresh();
        EXPECT_EQ(ChargeInvoiceRangeCheck(), 0) << "'" << code << "': no \"SOP\" row of the code";
    }
}

TEST_P(LetterCharges, ChargesBecomeServiceLinesAfterTheOrdersLastWithTheirVatMerged)
{
    // Order ORD1 has two lines; PTV's charges on 100.00 are 5.00 with 1.00 of
    // VAT (code S, 20 %) and 2.12 (code Z).
    for (const char *number : {"   1", "   2"}) {
        // Line numbers are right-justified in four columns, which keeps 2 before 10 in key order
        // and makes the next line "   3".
        OpdetRec line{};
        fieldtext::fill(line.order_no, "ORD1");
        fieldtext::copy(line.line_no, number);
        fieldtext::copy(line.line_kind, "S");
        ASSERT_TRUE(FileWriteRow(TABLE_OPDET, 2, line));
    }
    charge("PTV", 100.0);
    // PTV's three slots become two lines, since the VAT slot is merged into the fee's line: 5.00 +
    // 1.00 = 6.00. The order without lines gets none, and the loop below fails on any that turns
    // up.
    ASSERT_EQ(ChargesToOrderLines(work, "ORD1", -1, 2), 1);
    ASSERT_EQ(ChargesToOrderLines(work, "ORD9", -1, 2), 1) << "an order without lines";
    fresh();
    std::vector<OpdetRec> lines;
    for (const OpdetRec &l : testco::all_rows<OpdetRec>(TABLE_OPDET))
        if (fieldtext::trimmed(std::string(l.order_no, sizeof l.order_no).c_str()) == "ORD1") lines.push_back(l);
        else ADD_FAILURE() << "a line of an order without lines";
    ASSERT_EQ(lines.size(), 4u) << "a line a charge, the VAT in its charge's line";
    // Indexes 0 and 1 are the order's own lines, read back in key order.
    const OpdetRec &fee = lines[2], &handling = lines[3];
    EXPECT_EQ(std::string(fee.line_no), "   3");
    EXPECT_EQ(fieldtext::trimmed(fee.line_kind), "S");
    EXPECT_EQ(fieldtext::trimmed(fee.nominal_code), "4001");
    EXPECT_EQ(fieldtext::trimmed(fee.description), "Fee");
    EXPECT_DOUBLE_EQ(fee.net_price, 6.0) << "5.00 and its VAT";
    EXPECT_DOUBLE_EQ(fee.net_price_pu, 6.0);
    EXPECT_DOUBLE_EQ(fee.vat_amount, 1.0);
    // The rate agrees with the merged amounts: 6.00 less 1.00 of VAT leaves 5.00, and 1.00 of that
    // is 20 %.
    EXPECT_DOUBLE_EQ(fee.vat_rate, 20.0) << "1.00 of 5.00";
    EXPECT_EQ(fieldtext::trimmed(fee.vat_inclusive), "Y");
    EXPECT_EQ(fieldtext::trimmed(fee.unit_operator), "*");
    EXPECT_DOUBLE_EQ(fee.quantity, 1.0);
    EXPECT_EQ(fieldtext::trimmed(fee.text_730), "L");
    EXPECT_EQ(std::string(handling.line_no), "   4");
    EXPECT_EQ(fieldtext::trimmed(handling.nominal_code), "4002");
    EXPECT_DOUBLE_EQ(handling.net_price, 2.12);
    EXPECT_DOUBLE_EQ(handling.vat_amount, 0.0) << "code Z";
    EXPECT_EQ(fieldtext::trimmed(handling.vat_inclusive), "N");
}

TEST_P(LetterCharges, TheChargeBrowseChoosesWithF9AndLeavesTheCodeOnAnyOtherKey)
{
    // The charges in code order: C2, CT, CV, CX.
    ASSERT_GE(ChargeHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    scr_reset();
    scr_log_clear();
    // The browse starts on the first charge, C2, so one step down puts it on CT before F9 takes
    // it.
    scr_script_push("DOWN,F9");
    char code[3] = "";
    EXPECT_EQ(ChargeBrowse(ChargeHandle(LETTER_HANDLE_GET, 0), code), 1);
    EXPECT_STREQ(code, "CT");
    EXPECT_GE(scr_log_find("Twenty slots", 0), 0) << "the description column";
    // The cursor moves off the first row here too, so the case shows that moving alone does not
    // change the caller's code.
    scr_script_push("DOWN,F1");
    char kept[3] = "CV";
    EXPECT_EQ(ChargeBrowse(ChargeHandle(LETTER_HANDLE_GET, 0), kept), 0);
    EXPECT_STREQ(kept, "CV");
    // Neither close_letter_tables() nor TearDown closes this handle, so the case does it.
    ChargeHandle(LETTER_HANDLE_CLOSE, 0);
}

TEST_P(LetterCharges, TenLinesMakeOnePageTwelveTwoAndEverySlotCountsAsIncluded)
{
    charge("PT2", 100.0);
    charge("PTV", 100.0);
    charge("PTX", 100.0);
    // The second PT2 raises the amount in that type's one slot to 4.00 and adds no line.
    charge("PT2", 100.0);
    // PT2 1, PTV 3, PTX 2: six lines.
    int n = 0;
    double included = 0;
    ASSERT_EQ(invoice("CUST1", nullptr, &n, &included), 1);
    EXPECT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(included, 8.12) << "the row of PTV, whose charges the letters carry";

    // Twenty slots of P12 (every one counted, not the first ten): 22 lines.
    charge("P12", 100.0);
    // The first invoice left its rows in the work table, so this one has P12's twenty lines and
    // the earlier six: pages of ten, ten and six.
    ASSERT_EQ(invoice("CUST2", nullptr, &n, &included), 1);
    EXPECT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(included, 8.12 + 12.0);
    fresh();
    const std::vector<SlinvRec> all = pages();
    // One page for CUST1 and three for CUST2. They come in key order, so back() is CUST2's third
    // page and all[1] its first.
    ASSERT_EQ(all.size(), 4u);
    const SlinvRec &last = all.back();
    EXPECT_EQ(std::string(last.customer, 8), "CUST2   ");
    EXPECT_EQ(std::string(last.invoice_no, 10), "OP/I000002");
    EXPECT_EQ(fieldtext::trimmed(last.page_no), "/003");
    // Rows in key order: P12's twenty slots, then PT2, PTV and PTX.
    EXPECT_EQ(fieldtext::trimmed(last.nl_code_0), "4000");
    EXPECT_EQ(fieldtext::trimmed(last.nl_code_5), "4003");
    EXPECT_EQ(fieldtext::trimmed(last.nl_code_6), "") << "the rest of the last page is clear";
    EXPECT_EQ(fieldtext::trimmed(all[1].nl_code_1), "2200") << "P12's first VAT slot";
    EXPECT_DOUBLE_EQ(numbered::number(all[1], &SlinvRec::value_0, 1), 0.2);
    EXPECT_EQ(std::string(all[0].batch_no, 6), "CHG001");
    EXPECT_EQ(fieldtext::trimmed(all[0].cust_name), "Charged customer");
}

// The boundary between one page and two: 1 + 3 + 2 + 4 lines fill the page exactly, and no empty
// second page may follow.
TEST_P(LetterCharges, ExactlyTenLinesMakeOneWrittenPage)
{
    // PT2 one line, PTV three, PTX two and P4 four.
    charge("PTV", 100.0);
    charge("PTX", 100.0);
    charge("PT2", 100.0);
    std::string header = "[cmpaytyp.m]\npay_type_code,charge_code\nP4,C4\n\n[cmcharge.m]\ncharge_code";
    std::string row = "C4";
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        header += ",line_account_" + n + ",line_kind_" + n + ",line_value_" + n + ",line_vat_" + n;
        row += ",60" + n + ",V,1,Z";
    }
    testco::seed_rows(header + "\n" + row + "\n");
    fresh();
    charge("P4", 100.0);
    int n = 0;
    ASSERT_EQ(invoice("CUST1", nullptr, &n), 1);
    EXPECT_EQ(n, 1);
    fresh();
    ASSERT_EQ(pages().size(), 1u);
    // P4 sorts before the PT types, so its four lines take places 0 to 3 and PTX's last line
    // closes the page in place 9.
    EXPECT_EQ(fieldtext::trimmed(pages()[0].nl_code_3), "603");
    EXPECT_EQ(fieldtext::trimmed(pages()[0].nl_code_9), "4003");
}

TEST_P(LetterCharges, KilledMidInvoiceThenRunAgain)
{
    charge("P12", 100.0);
    // The child opens the work table for itself and finds the charges gathered before it started.
    // The variable makes it die while the invoice is being written.
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_CHARGE_INVOICE_AFTER", "1", [this] {
        ResetRunState();
        open_work();
        return invoice("CUST1") == 1;
    });
    fresh();
    open_work();
    // Death by SIGKILL proves that the child was stopped on its way; had it finished or failed
    // normally, the checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    // Pages and number are kept or lost together: a page without its number, or a number without
    // its pages, would break the rerun.
    EXPECT_TRUE(pages().empty());
    EXPECT_EQ(testco::key_value("OPLASTORD"), "999999") << "no number taken";
    std::string number;
    ASSERT_EQ(invoice("CUST1", &number), 1);
    EXPECT_EQ(number, "OP/I000001");
    fresh();
    // The twenty slots fill two pages, both from the rerun.
    EXPECT_EQ(pages().size(), 2u);
}

TEST_P(LetterCharges, TwoProcessesNeverTakeOneNumberTwice)
{
    testco::set_key("OPLASTORD", "000100");
    fresh();
    const std::vector<std::string> numbers = testco::lines_of_children(2, [](int fd) {
        // Each child drops the run state it inherited before it takes its first number.
        ResetRunState();
        for (int i = 0; i < 10; ++i) {
            char number[16] = "";
            if (!NextChargeInvoiceNumber(number)) return 1;
            testco::write_text(fd, std::string(number) + "\n");
        }
        return 0;
    });
    // Twenty distinct numbers from 101 to 120 leave room for neither a duplicate nor a gap. The
    // digits are zero-filled, so the set's text order is also the numeric order.
    ASSERT_EQ(numbers.size(), 20u);
    const std::set<std::string> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), 20u);
    EXPECT_EQ(*distinct.begin(), "OP/I000101");
    EXPECT_EQ(*distinct.rbegin(), "OP/I000120");
    fresh();
    EXPECT_EQ(testco::key_value("OPLASTORD"), "000120");
}

TEST_P(LetterCharges, AnInvoiceTheOperatorKeepsStaysUnpostedInItsBatch)
{
    charge("PTV", 100.0);
    const SlcustRec c = customer("CUST1");
    // Each answer raises an invoice of its own from the same rows. F1 returns 1 and F9 returns 3,
    // and in both cases the invoice stays in the batch.
    for (const auto &answer : {std::make_pair("F1", 1), std::make_pair("F9", 3)}) {
        ChargeInvoiceCall call{};
        call.work_handle = work;
        call.customer = &c;
        call.base_date = "10/01/26";
        call.charge_total = 8.12;
        // Keys left over from the previous round would otherwise answer this one.
        scr_reset();
        scr_script_push(answer.first);
        char batch[8] = "";
        EXPECT_EQ(RaiseChargeInvoice(&call, 1, batch), answer.second) << answer.first;
        EXPECT_STREQ(batch, "CHG001");
        EXPECT_EQ(call.work_handle, work) << "the work table stays the caller's";
    }
    scr_reset();
    fresh();
    const std::vector<SlinvRec> all = pages();
    ASSERT_EQ(all.size(), 2u) << "two invoices of one page each, neither posted";
    EXPECT_EQ(fieldtext::trimmed(all[0].posting_ind), "n");
    // No ledger item exists, which is the second sign, beside the posting mark, that nothing was
    // posted.
    EXPECT_TRUE(testco::count_rows(TABLE_SLITEM) == 0);
}

TEST_P(LetterCharges, AChargeInvoicePageIsPrintedWithItsLines)
{
    charge("PTV", 100.0);
    ASSERT_EQ(invoice("CUST1"), 1);
    fresh();
    const std::vector<SlinvRec> all = pages();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(PrintChargeInvoice(&all[0]), 0);
    const std::string text = testco::last_spool_of("6c44ecef-22ea-41e4-a659-61e2e3ff452b");
    EXPECT_NE(text.find("Charge invoices of batch CHG001"), std::string::npos) << text;
    EXPECT_NE(text.find("Invoice OP/I000001"), std::string::npos) << text;
    EXPECT_NE(text.find("S   2200             VAT on charges"), std::string::npos) << text;
    // The three lines are the fee, its VAT and the handling charge: 5.00 + 1.00 + 2.12 = 8.12.
    EXPECT_NE(text.find("Lines          3  Total              8.12000"), std::string::npos) << text;
}

TEST_P(LetterCharges, TheItemTakesTheChargesItsLettersCarry)
{
    // The included charges come off what is outstanding: 20.00 - 8.12 leaves 11.88 and the item
    // open, while 8.12 - 8.12 closes it. With 0 outstanding and 5.00 included the result stops at
    // 0 and does not go negative.
    const struct {
        double outstanding, included;
        const char *status;
        double left;
    } cases[] = {{8.12, 8.12, "C", 0}, {20.0, 8.12, "O", 11.88}, {0, 5.0, "C", 0}};
    int n = 0;
    for (const auto &c : cases) {
        const std::string number = "OP/I00000" + std::to_string(++n);
        SlitemRec item{};
        fieldtext::fill(item.account, "CUST1");
        fieldtext::copy(item.item_ref, number.c_str());
        fieldtext::copy(item.status, "O");
        item.outstanding = item.value = c.outstanding;
        char key[FILE_KEY_LEN + 1];
        SlitemRecKey1(key, "CUST1", number.c_str());
        testco::put_row(testco::table_path(TABLE_SLITEM), &item, sizeof item, key);
        // The item was put in directly, so the handles are closed before the reduction, and again
        // after it so that the check reads the stored row.
        fresh();
        EXPECT_EQ(ReduceChargeInvoiceItem("CUST1", number.c_str(), c.included, "DOC1", "28/02/26", "CAT1"), 1);
        fresh();
        SlitemRec back{};
        ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_SLITEM), key, &back, sizeof back)) << number;
        EXPECT_EQ(fieldtext::trimmed(back.status), c.status) << c.outstanding;
        EXPECT_NEAR(back.outstanding, c.left, 1e-9) << c.outstanding;
        EXPECT_NEAR(back.value, c.left, 1e-9) << c.outstanding;
        EXPECT_EQ(fieldtext::trimmed(back.reference), "DOC1");
        EXPECT_EQ(fieldtext::trimmed(back.due_date), "28/02/26");
    }
    EXPECT_EQ(ReduceChargeInvoiceItem("CUST1", "OP/I000099", 1.0, "", "", ""), 0) << "no such item";
}

TEST_P(LetterCharges, ElevenChargeLinesFillAnInvoicesLastPageAndOneMore)
{
    // Eleven lines: PTV three, PTX two, PT2 one and P5 five.
    testco::seed_rows("[cmpaytyp.m]\npay_type_code,charge_code\nP5,C5\n\n[cmcharge.m]\ncharge_code,"
                      "line_account_0,line_kind_0,line_value_0,line_vat_0,line_account_1,line_kind_1,line_value_1,"
                      "line_vat_1,line_account_2,line_kind_2,line_value_2,line_vat_2,line_account_3,line_kind_3,"
                      "line_value_3,line_vat_3,line_account_4,line_kind_4,line_value_4,line_vat_4\n"
                      "C5,700,V,1,Z,701,V,1,Z,702,V,1,Z,703,V,1,Z,704,V,1,Z\n");
    fresh();
    for (const char *type : {"PTV", "PTX", "PT2", "P5"}) charge(type, 100.0);
    // An unposted invoice of one page with two lines.
    slrows::invoice("B00001", "CUST1", "INV1", 1, {{"4000", 100}, {"2200", 20, 'V'}});
    // Only the fields that identify the page are filled. The lines already on it come from the
    // stored row, which is why they survive.
    SlinvRec page{};
    fieldtext::fill(page.batch_no, "B00001");
    fieldtext::fill(page.customer, "CUST1");
    fieldtext::fill(page.invoice_no, "INV1");
    // The new rows are in place before the work table is opened again; its gathered charges are
    // still there.
    fresh();
    open_work();
    ASSERT_EQ(ChargesToSlInvoice(work, 15.12, &page), 1);
    fresh();
    const std::vector<SlinvRec> all = pages();
    // The page has two lines, so eight places are free for the eleven: P5's five, PT2's one and
    // the first two of PTV. PTV's 4002 and PTX's two lines go on page two.
    ASSERT_EQ(all.size(), 2u) << "eight lines fill the first page, three go on a new one";
    EXPECT_EQ(fieldtext::trimmed(all[0].nl_code_1), "2200") << "the invoice's own lines stay";
    EXPECT_EQ(fieldtext::trimmed(all[0].nl_code_2), "700") << "P5's first line follows them";
    EXPECT_EQ(fieldtext::trimmed(all[0].nl_code_9), "2200") << "work rows in key order: P5, PT2, PTV, PTX";
    EXPECT_EQ(fieldtext::trimmed(all[1].page_no), "/002");
    EXPECT_EQ(fieldtext::trimmed(all[1].nl_code_2), "4003");
    EXPECT_EQ(fieldtext::trimmed(all[1].nl_code_3), "") << "the rest of the new page is clear";
    // The invoice's 120.00 and the 15.12 handed over as the charge total; the amount follows that
    // argument.
    EXPECT_DOUBLE_EQ(all[0].amount, 135.12);
    EXPECT_DOUBLE_EQ(all[1].foreign_amount, 135.12) << "the new page carries the invoice's totals";
}

// The TEST_P bodies above run only through this line, once for each backend.
ORDFEED_ON_BOTH_BACKENDS(LetterCharges);

} // namespace
