// The order-load job's print forms, driven the way the job prints its run
// report and its system log entries.
#include "print_fixture.h"

namespace {

// Prints an order-load report through the delivered forms and checks the spooled text and the
// system log. open_report must come first, since it sets the channel and spool id that the other
// report helpers use and prints the page header. print_order and print_error then add to the body,
// and finish_report logs the end message, prints the footer, closes the spool and returns its
// lines. log_block writes to the system log and needs no open report.
class JobForms : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // Has to follow the base SetUp, which points ORDFEED_HOME at the test's own home; the base
        // TearDown puts the earlier value back.
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);  // the delivered forms
    }

    // block, then field names and values
    template <class... Texts>
    void log_block(const char *block, Texts... fields)
    {
        ASSERT_GT(sysopen(), 0);
        // The log form is used on channel 0, between sysopen and sysclose, so a report on channel_
        // can stay open meanwhile; finish_report relies on this.
        ASSERT_EQ(useprint("sys_form", 0), 0);
        ASSERT_EQ(printfld(block, fields...), 0);
        ASSERT_EQ(endprint("sys_form"), 0);
        ASSERT_EQ(sysclose(), 0);
    }

    void open_report()
    {
        ASSERT_EQ(spoolopn(4, "ordfeed", &channel_, &spool_id_, ""), 0);
        ASSERT_EQ(useprint("print_form", channel_), 0);
        // The header block and its values are kept for the channel and printed again at the top of
        // each new page.
        ASSERT_EQ(printhdx("header", "header_file_name", "ordfeedh.m", "detail_file_name",
                           "ordfeedd.m", "start_date", "07/05/24", "start_time", "10:11:12"), 0);
    }

    void print_order(const char *number)
    {
        // One call of this helper takes four report lines: the order block is a blank line and the
        // order line, and two single lines follow.
        ASSERT_EQ(printfld("order", "order_no", number, "supp_no", "SUP001", "supp_name",
                           "Acme Supplies Ltd", "recd_date", "07/05/24", "reqd_date", "14/05/24"), 0);
        ASSERT_EQ(printfld("line", "warehouse", "01", "product", "WIDGET-10", "desc2",
                           "Blue widget, boxed", "qty", "10.000", "price", "     12.50",
                           "value", "125.00"), 0);
        // A line with text only: the product, quantity, price and value fields are not passed and
        // so stay blank.
        ASSERT_EQ(printfld("line", "warehouse", "d1", "desc2", "Deliver to the back door"), 0);
    }

    void print_error(const char *text)
    {
        ASSERT_EQ(useprint("sys_form", channel_), 0);
        ASSERT_EQ(printfld("error_message", "error_text", text), 0);
        // Ending sys_form makes print_form current again, so the next print_order finds its
        // blocks.
        ASSERT_EQ(endprint("sys_form"), 0);
    }

    std::vector<std::string> finish_report(const char *orders, const char *lines, const char *errors)
    {
        log_block("end_messages", "end_date", "07/05/24", "end_time", "10:20:30", "num_orders", orders,
                  "num_lines", lines, "num_errors", errors);
        // EXPECT is used from here on because the function returns a value, which ASSERT does not
        // allow.
        EXPECT_EQ(printblk(channel_, 3, 0), 0);
        EXPECT_EQ(printfld("footer", "num_orders", orders, "num_lines", lines, "num_errors",
                           errors), 0);
        EXPECT_EQ(endprint("print_form"), 0);
        EXPECT_EQ(spoolcl(channel_, spool_id_), 0);
        // The spool file is read only after spoolcl, when the report is complete.
        return lines_of(spool_text(spool_id_));
    }

    int channel_ = 0, spool_id_ = 0;
};

size_t end_of(const std::string &line, const std::string &word)
{
    // Gives the column just past the word, for comparing right-aligned values. A missing word
    // stays npos; adding the size to it would wrap round to a small number that looks like a
    // column.
    size_t at = line.find(word);
    return at == std::string::npos ? at : at + word.size();
}

TEST_F(JobForms, RunReportReadsAsATable)
{
    log_block("start_messages", "start_date", "07/05/24", "start_time", "10:11:12");
    open_report();
    print_order("PO00000001");
    print_error("Order no. PO00000002, supplier NOSUCH not found.");
    print_order("PO00000003");
    auto report = finish_report("       2", "       2", "       1");

    ASSERT_GE(report.size(), 15u);
    EXPECT_NE(report[0].find("Page    1"), std::string::npos);
    EXPECT_NE(report[1].find("Started 07/05/24   10:11:12"), std::string::npos) << report[1];
    EXPECT_NE(report[1].find("Header file ordfeedh.m"), std::string::npos);
    EXPECT_NE(report[1].find("Detail file ordfeedd.m"), std::string::npos);
    // Captions take two rows: report[3] heads the order lines and report[4] the stock lines. Each
    // value is compared with the caption in its own row.
    const std::string &captions = report[4];
    const std::string &order = report[7];
    EXPECT_EQ(order.find("PO00000001"), 0u);
    EXPECT_EQ(order.find("SUP001"), report[3].find("Supplier"));
    EXPECT_EQ(order.find("Acme Supplies Ltd"), report[3].find("Supplier name"));
    EXPECT_EQ(order.find("07/05/24"), report[3].find("Order date"));
    EXPECT_EQ(order.find("14/05/24"), report[3].find("Required"));
    const std::string &stock = report[8];
    // Numbers end under their captions.
    EXPECT_EQ(end_of(stock, "10.000"), end_of(captions, "Quantity"));
    EXPECT_EQ(end_of(stock, "12.50"), end_of(captions, "Price"));
    EXPECT_EQ(end_of(stock, "125.00"), end_of(captions, "Value"));
    EXPECT_EQ(stock.find("WIDGET-10"), captions.find("Product"));
    EXPECT_EQ(stock.find("Blue widget"), captions.find("Description"));
    EXPECT_EQ(report[9].find("Deliver to the back door"), captions.find("Description"));
    EXPECT_NE(report[10].find("** Order no. PO00000002, supplier NOSUCH not found."),
              std::string::npos);
    EXPECT_EQ(report[12].substr(0, 10), "PO00000003");
    EXPECT_EQ(report[15], "");
    EXPECT_EQ(report[16], "");
    EXPECT_EQ(report[17], "");
    EXPECT_EQ(report.back(), "*** End of report ***");
    EXPECT_NE(report[report.size() - 2].find("Orders loaded        2"), std::string::npos);

    auto log = lines_of(read_file(company_ + "/log/system.log"));
    // Only the start and end messages are logged; the error printed between them goes to the
    // report channel.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "07/05/24   10:11:12  ORDFEED  Purchase Order Load started");
    EXPECT_EQ(log[1],
              "07/05/24   10:20:30  ORDFEED  Purchase Order Load ended: orders        2  lines        2  errors        1");
}

TEST_F(JobForms, LongRunRepeatsTheHeaderOnEveryPage)
{
    open_report();
    // With this line, page 1 holds 1 + 13 x 4 = 53 lines, and the two-line block of order 14 moves
    // to page 2. Page 2 takes 13 orders and the order block of the next, 54 lines. Page 3 takes
    // that order's last two lines and 13 more orders, 54 again, which leaves the footer for page
    // 4.
    print_error("Order  no order number.");  // one line puts an order on a page end
    for (int i = 1; i <= 40; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "PO%08d", i);
        print_order(number);
    }
    auto report = finish_report("      40", "      40", "       1");
    int pages = 0;
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i].find("Purchase Order Load - Run Report") == std::string::npos) continue;
        ++pages;
        // The form feed stands at the front of the header line, on pages after the first only.
        EXPECT_EQ(report[i][0] == '\f', pages > 1) << i;
        EXPECT_NE(report[i].find("Page " + std::string(pages < 10 ? "   " : "  ") +
                                 std::to_string(pages)), std::string::npos) << report[i];
    }
    EXPECT_EQ(pages, 4);  // 6 header lines + 54 lines of orders a page
    SpoolEntry e[2];
    ASSERT_EQ(spool_list(e, 2), 1);
    EXPECT_EQ(e[0].pages, pages);
    // A block is never split: a page never opens on an order line cut off
    // from the blank line above it.
    for (size_t i = 1; i + 6 < report.size(); ++i) {
        if (report[i][0] == '\f') {
            // Six header lines start at i, so i + 6 is the first body line. An order number there
            // would mean its blank line had stayed on the page before.
            EXPECT_NE(report[i + 6].rfind("PO", 0), 0u) << i;
        }
    }
}

TEST_F(JobForms, FormsAreFoundFromTheJobsContextOnly)
{
    // The home still holds the delivered forms, and open_report succeeds with the same form name;
    // the changed context alone makes useprint fail.
    setapp_context("sl", "sl_inv_batch_print");
    int ch = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "x", &ch, &id, ""), 0);
    EXPECT_NE(useprint("print_form", ch), 0);
    ASSERT_EQ(spoolcl(ch, id), 0);
}

}  // namespace
