// The invoices of a purchase order, page by page: headless with scripted
// keys on both storage backends, and at a real terminal.
#include <string>
#include <vector>

#include "fieldtext.h"
#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "ddict.h"
#include "posettings.h"
#include "tmux_session.h"

namespace {

// An invoice header is keyed by the first 22 characters of its lines.
std::string padded(const char *invoice)
{
    // "INV01" becomes five characters and five blanks. With the eight of the supplier before it
    // and the four of the line number after it, that makes the 22 characters of the header's key.
    char text[16];
    std::snprintf(text, sizeof text, "%-10.10s", invoice);
    return text;
}

// Seed rows of n invoice lines of order 000500 (invoice INVn, line n), each
// of quantity n at 2.50 a unit (base 1.25), with their invoice headers in
// USD; header_every: only every so many lines has a header.
std::string invoice_seed(int n, int header_every = 1)
{
    std::string lines = "[poinvd.m]\nsupplier,invoice_no,invoice_line,order_no,order_line,product,description,"
                        "unit,qty_invoiced,unit_value_base,unit_value,value_base,value,value_flag\n";
    std::string headers = "[poinvh.m]\nsupplier,invoice_no,currency,our_ref,next_id,status,invoice_date\n";
    for (int i = 1; i <= n; ++i) {
        char invoice[16];
        std::snprintf(invoice, sizeof invoice, "INV%02d", i);
        char line_no[12];
        std::snprintf(line_no, sizeof line_no, "%4d", i);
        lines += std::string("SUPP0001,") + invoice + "," + testco::seed_value("   1") + ",000500," + testco::seed_value(line_no) +
                 ",WIDGET,Widget " + std::to_string(i) + ",EA," + std::to_string(i) + ",1.25,2.50,0,0,Y\n";
        if ((i - 1) % header_every == 0)
            headers += std::string("SUPP0001,") + testco::seed_value(padded(invoice) + "   1") + ",USD,REF" +
                       std::to_string(i) + ",N" + std::to_string(i) + ",P,01/02/26\n";
    }
    return lines + "\n" + headers;
}

// Lines of the orders either side, which the enquiry must not show.
const char *kNeighbours =
    "[poinvd.m]\nsupplier,invoice_no,invoice_line,order_no,order_line,product,unit,qty_invoiced,unit_value,value_flag\n"
    "SUPP0002,OTHER1,\"   1\",000499,\"   1\",BEFORE,EA,100,100,Y\n"
    "SUPP0002,OTHER2,\"   1\",000501,\"   1\",AFTER,EA,100,100,Y\n";

// Runs the enquiry without a terminal: keys are queued beforehand, the call runs until a key
// leaves it, and the test then reads from the screen log what was put into which field between two
// keys.
class InvoiceEnquiry : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or failure in the base SetUp ends just that function, so it has to be asked about
        // here before a company is used that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // Makes quantities show two decimals, such as 2.00.
        testco::set_key("STQTYDEC", "2");
        testco::seed_rows(kNeighbours);
    }
    // The value the enquiry first put into a field after log line from and
    // before the next key, "<never shown>" when it put none.
    static std::string field(const std::string &name, int from = 0)
    {
        // The equals sign is part of the search, so a field whose name merely begins with this one
        // does not match.
        std::string text = "FIELD invoice." + name + "=";
        std::string found = "<never shown>";
        int at = scr_log_find(text.c_str(), from);
        // Starts one line further on, since from may itself be the line of a key, which would
        // otherwise count as the end of its own output.
        int next_key = scr_log_find("KEY ", from + 1);
        // A value logged after the next key belongs to a later page and is treated as not shown.
        if (at >= 0 && (next_key < 0 || at < next_key)) {
            std::string line = scr_log_line(at);
            found = line.substr(line.find(text) + text.size());
        }
        return found;
    }
    // Gives the log position of a key, to be passed to field() as the start of what that key
    // brought up; negative when the key was not read from there on.
    static int after_key(const char *key, int from)
    {
        return scr_log_find((std::string("KEY ") + key).c_str(), from);
    }
    static std::string trim(const std::string &s) { return fieldtext::stripped(s.c_str()); }
};

TEST_P(InvoiceEnquiry, OrderWithoutInvoicesShowsOnePageAndNoValue)
{
    // F1 leaves the enquiry, so it must be queued before the call.
    scr_script_push("F1");
    PqOrderInvoiceEnquiry("000500");
    EXPECT_EQ(field("page_no"), " 1");
    EXPECT_EQ(field("page_of"), " 1");
    EXPECT_EQ(trim(field("total_fvalue")), "0.00000");
    EXPECT_EQ(trim(field("total_value")), "0.00000");
    EXPECT_EQ(field("invoice_no[1]"), "<never shown>") << "the neighbours' lines stay off the page";
}

TEST_P(InvoiceEnquiry, PagesTurnAndComeRoundToTheFirst)
{
    testco::seed_rows(invoice_seed(11));
    // Three F6 go through pages 2 and 3 and round to 1, F3 is pressed on the first page, and F1
    // leaves.
    scr_script_push("F6,F6,F6,F3,F1");
    PqOrderInvoiceEnquiry("000500");
    EXPECT_EQ(field("page_of"), " 3") << "11 lines at 5 a page";
    struct Step {
        const char *key;
        const char *page;
        const char *first;
        // Page 3 holds just the eleventh line, so its fifth row is expected never to be written.
        const char *last;   // of the page's fifth row
    } steps[] = {{"F6", " 2", "INV06", "INV10"}, {"F6", " 3", "INV11", "<never shown>"}, {"F6", " 1", "INV01", "INV05"},
                 {"F3", " 1", "INV01", "INV05"}};
    EXPECT_EQ(trim(field("invoice_no[1]")), "INV01");
    int at = 0;
    for (const Step &s : steps) {
        // Moving on by one keeps the search from finding the same F6 again; the three of them are
        // told apart by order alone.
        at = after_key(s.key, at + 1);
        // Must stop here: a negative position would make field() search from the wrong place.
        ASSERT_GE(at, 0) << s.key;
        EXPECT_EQ(field("page_no", at), s.page) << s.key;
        EXPECT_EQ(trim(field("invoice_no[1]", at)), s.first) << s.key << " to page" << s.page;
        EXPECT_EQ(trim(field("invoice_no[5]", at)), s.last) << s.key << " to page" << s.page;
    }
}

TEST_P(InvoiceEnquiry, TotalsAddStoredOrComputedValues)
{
    testco::seed_rows(invoice_seed(2));
    // A third line of stored values, flag 'N': its own values count.
    testco::seed_rows("[poinvd.m]\nsupplier,invoice_no,invoice_line,order_no,order_line,qty_invoiced,"
                      "unit_value_base,unit_value,value_base,value,value_flag\n"
                      "SUPP0001,INV03,\"   1\",000500,\"   3\",4,1000,1000,7.5,15,N\n");
    scr_script_push("F1");
    PqOrderInvoiceEnquiry("000500");
    // 1 x 2.50 + 2 x 2.50 + 15; in base 1.25 + 2.50 + 7.50.
    EXPECT_EQ(trim(field("total_fvalue")), "22.50000");
    EXPECT_EQ(trim(field("total_value")), "11.25000");
    EXPECT_EQ(trim(field("line_value[3]")), "15.00");
    EXPECT_EQ(trim(field("qty_invoiced[2]")), "2.00");
}

TEST_P(InvoiceEnquiry, RowWithoutItsInvoiceHeaderShowsTheLineOnly)
{
    testco::set_key("LOCALDEC", "3");   // the decimals of a currency not on file
    // The currency USD is in the header but not in a currency table seeded here, so the row with a
    // header takes its decimals from LOCALDEC.
    testco::seed_rows(invoice_seed(2, 2));   // INV01 has a header, INV02 has none
    scr_script_push("F1");
    PqOrderInvoiceEnquiry("000500");
    EXPECT_EQ(trim(field("line_no[1]")), "1");
    EXPECT_EQ(field("our_ref[1]"), "REF1");
    EXPECT_EQ(field("status[1]"), "P");
    EXPECT_EQ(trim(field("invoice_no[2]")), "INV02");
    EXPECT_EQ(trim(field("product[2]")), "WIDGET");
    EXPECT_EQ(field("our_ref[2]"), "<never shown>");
    // The line number is left out along with the header's fields, although the invoice line itself
    // carries one.
    EXPECT_EQ(field("line_no[2]"), "<never shown>");
    EXPECT_EQ(trim(field("line_value[1]")), "2.500") << "in the decimals of the invoice's currency";
    EXPECT_EQ(trim(field("line_value[2]")), "5.00") << "two decimals without a header";
}

TEST_P(InvoiceEnquiry, SupplierNameAndOrderParties)
{
    // Order 000500 names its supplier itself; 000501 names SUPP0001 too but also a requisition,
    // which has a different supplier and reference, so the source of each answer can be
    // recognised.
    testco::seed_rows("[plsupp.m]\nsupplier,name\nSUPP0001,Widgets Ltd\n"
                      "[pohead.m]\norder_no,supplier,supp_ref,req_no\n000500,SUPP0001,THEIR REF,\n"
                      "000501,SUPP0001,,REQ0000001\n"
                      "[poreq.m]\nreq_no,supplier,supp_ref,supplier_name\nREQ0000001,SUPP0009,REQ REF,Requested Ltd\n");
    // Thirty-two characters and the terminator. "Widgets Ltd" is eleven long, hence the 21 blanks
    // expected after it.
    char name[33];
    PqSupplierName("SUPP0001", name);
    EXPECT_EQ(std::string(name), std::string("Widgets Ltd") + std::string(21, ' '));
    PqSupplierName("NOSUCH", name);
    // An unknown supplier blanks the buffer, so the name from the call before does not remain.
    EXPECT_EQ(std::string(name), std::string(32, ' '));

    char req[11] = "", supplier[9] = "", supplier_name[33] = "", reference[21] = "";
    PqOrderParties("000500", req, supplier, supplier_name, reference);
    EXPECT_STREQ(req, "");
    EXPECT_STREQ(supplier, "SUPP0001");
    EXPECT_EQ(trim(reference), "THEIR REF");
    // The buffers still hold the first order's answers and must be overwritten. With a
    // requisition, its supplier SUPP0009 wins over the SUPP0001 on the order header.
    PqOrderParties("000501", req, supplier, supplier_name, reference);
    EXPECT_STREQ(req, "REQ0000001");
    EXPECT_STREQ(supplier, "SUPP0009");
    EXPECT_EQ(trim(supplier_name), "Requested Ltd");
    EXPECT_EQ(trim(reference), "REQ REF");
}

// Tests written with TEST_P run only when they are instantiated, which this does for the two
// storage backends.
ORDFEED_ON_BOTH_BACKENDS(InvoiceEnquiry);

// ---- at a real terminal ----

class InvoiceEnquiryTerminal : public tmuxs::Tmux {};

// Seven lines at five a page make two pages, driven through a program in a terminal session, so
// clearing and repainting are checked on the visible screen and not in the log.
TEST_F(InvoiceEnquiryTerminal, PageByPageAndLeaveWithF1)
{
    const std::string company = dir_ + "/company";
    char err[256] = "";
    ASSERT_EQ(dd_create_company(dir_.c_str(), company.c_str(), err, sizeof err), 0) << err;
    const std::string seed = dir_ + "/invoices.seed";
    // The unnamed stream is closed at the end of this statement, so the seed is fully written
    // before the company is loaded from it.
    std::ofstream(seed) << invoice_seed(7) << "\n" << kNeighbours;
    ASSERT_EQ(dd_seed_company(company.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;

    const std::string out = dir_ + "/left.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("invoice_tmuxprog", company + " 000500 " + out));
    // The page has to be up before the checks of absent texts below mean anything; on an empty
    // screen they would pass.
    ASSERT_TRUE(shows("INV01")) << pane();
    EXPECT_TRUE(shows("Page  1 of  2")) << pane();
    EXPECT_EQ(pane().find("INV06"), std::string::npos) << pane();
    EXPECT_EQ(pane().find("BEFORE"), std::string::npos) << pane();
    keys("F6");
    // INV07 is waited on as the last line of page two, so the search for INV01 after it looks at
    // the new page.
    ASSERT_TRUE(shows("INV07")) << pane();
    EXPECT_TRUE(shows("Page  2 of  2")) << pane();
    EXPECT_EQ(pane().find("INV01"), std::string::npos) << "the first page's rows are cleared\n" << pane();
    keys("F6");
    ASSERT_TRUE(shows("INV01")) << "after the last page comes the first\n" << pane();
    keys("F1");
    // The path was handed to the program at its start; finding "left" in the file shows that it
    // got past the enquiry after F1.
    EXPECT_EQ(first_line(out), "left");
}

}  // namespace
