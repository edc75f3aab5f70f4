// The letter screens at a real terminal: the letter browse with the text of
// their states and F9 on the second one, the calendar chooser, and the
// charge-invoice question answered with F4, and an interactive dishonour
// whose pop-ups come once the change is kept, the payment terms grid, and the
// payment details screen that leads to it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>

#include "cmrecs.h"
#include "company_rows.h"
#include "tables.h"

#include "letter_posting_rows.h"
#include "letter_rows.h"
#include "syskeys_fake.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

// Fixture for driving the letter screens through a real terminal. Each test seeds a company,
// starts letters_tmuxprog in tmux with an answer file, the company and, except for the browse, the
// name of a screen, then waits for text on the pane, sends keys and compares the first line of the
// answer file. Keys must follow the text they answer, because the program runs on its own and the
// test sees only its pane and that file.
class LettersTmux : public tmuxs::TmuxCompany {
protected:
    // Held by the fixture so that it lasts for the whole test, while the program is running. The
    // tests install their projects before they start it.
    fakekeys::Projects projects;
};

TEST_F(LettersTmux, TheLetterBrowseShowsStatesAndChoosesWithF9)
{
    // Payment details on for the program too: the terminal's server takes
    // this environment.
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        letterrows::put_sales_letter(TABLE_CMLETTS, "000001", "CUST1", "INV1", 60.0, 'A');
        // Lower-case 'd' and capital 'D' are different states, shown as Discounted and
        // Dishonoured, so the browse must not fold the case of the letter.
        letterrows::put_sales_letter(TABLE_CMLETTS, "000002", "CUST1", "INV1", 40.0, 'd');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000003", "CUST2", "INV9", 10.0, 'D');
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_, 120));
    // The title is waited for before keys are sent, and a failure prints the pane so that what was
    // on the screen can be seen.
    ASSERT_TRUE(shows("Payment letters")) << pane();
    EXPECT_TRUE(shows("Discounted")) << pane();
    EXPECT_TRUE(shows("Dishonoured")) << pane();
    // The cursor starts on the first letter, so one Down reaches 000002 before F9 chooses it.
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "letter 1 000002");
}

TEST_F(LettersTmux, TheCalendarChooserShowsCalendarsAndChoosesWithF9)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        for (const char *key : {"BK26", "BK27", "RV26"}) {
            CmForbidRec r{};
            // A key such as "BK26" is split into calendar BK and year 26. Both fields are two
            // characters wide, so memcpy fills them without a terminator.
            std::memcpy(r.calendar_code, key, 2);
            std::memcpy(r.forbid_year, key + 2, 2);
            testco::put_row(testco::table_path(TABLE_CMFORBID), &r, sizeof r, key);
        }
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " forbid", 120));
    ASSERT_TRUE(shows("Forbidden date calendars")) << pane();
    EXPECT_TRUE(shows("RV26")) << pane();
    // Two steps down pass from BK26 over BK27 to RV26. The answer holds only the calendar code,
    // RV, without its year.
    run(tmux("send-keys -t scr Down Down F9"));
    EXPECT_EQ(first_line(out), "calendar 1 RV");
}

TEST_F(LettersTmux, TheChargeInvoiceQuestionTakesF4)
{
    projects.install({"DA0417"});
    // The question reads nothing that has to be seeded, so the company is made without extra rows.
    ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " charge", 120));
    ASSERT_TRUE(shows("Charge invoice of batch CHG001")) << pane();
    EXPECT_TRUE(shows("F9 Keep it for the batch posting")) << pane();
    // The pair "F2,F4" is also tried with scripted keys in the printing tests, and both ways must
    // answer 2.
    run(tmux("send-keys -t scr F2 F4"));
    EXPECT_EQ(first_line(out), "charge 2") << "F2 is not one of its keys";
}

TEST_F(LettersTmux, AnInteractiveDishonourShowsItsNewItemsOnceKept)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows(letterposting::setup_rows());
        // The rows form one chain: letter 000001 has payment type PT1, the matrix row for PT1 in
        // state A names 1300-100 as the dishonour account, and the cross reference ties invoice
        // INV1 to the open item CP000001 that stands for the letter.
        testco::seed_rows(
            "[cmpaytyp.m]\npay_type_code,acceptance,debit_credit\nPT1,A,D\n"
            "\n[cmmatrix.m]\nmatrix_pay_type,matrix_state,posting_account,post_flag,dishonour_account,"
            "dishonour_item\nPT1,A,1100-100,,1300-100,C\n"
            "\n[cmletts.m]\nletter_no,customer_inv,status,letter_value,base_value,currency_value,bank_code,"
            "vat_date,invoice_date,due_date\n000001,CUST1   INV1,CPA,100,100,100,B1,15/06/01,01/06/01,30/06/01\n"
            "\n[cmlettc.m]\nkey_text,pay_type\n000001,PT1\n"
            "\n[slitem.m]\naccount,item_ref,doc_type,base_value,value,doc_value,outstanding,control_account,"
            "status,cop_status,item_date\nCUST1,CP000001,COP,100,100,100,100,1100-100,O,A,01/06/01\n"
            "\n[slxref.m]\ncustomer,batch_item_no,other_ref,amount\nCUST1,CP000001,INV1,100\n");
        // The posting needs both control accounts in the nominal ledger: 1100-100, which carries
        // the item, and 1300-100 from the matrix. Their codes without the suffix are stored as
        // well.
        for (const char *code : {"1100", "1100-100", "1300", "1300-100"}) nominal_test::put_master(code);
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " dishonour", 120));
    // The seeded item is CP000001, so the new debt takes the next number, CP000002, and the charge
    // item below takes CP000003.
    ASSERT_TRUE(shows("Letter 000001 dishonoured: the debt is carried by item CUST1   CP000002")) << pane();
    // Each pop-up waits for Enter, and the second is looked for only after the first has been
    // answered. The answer file is read last, when both are gone.
    run(tmux("send-keys -t scr Enter"));
    ASSERT_TRUE(shows("Charge letter 000003 raised with its item CUST1   CP000003")) << pane();
    run(tmux("send-keys -t scr Enter"));
    EXPECT_EQ(first_line(out), "dishonour 1 D");
}

TEST_F(LettersTmux, ThePaymentTermsGridRefusesAMonthThatIsThenRetyped)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        // The grid row typed below names payment type PT1, so that type has to be on file.
        testco::seed_rows("[cmpaytyp.m]\npay_type_code,description\nPT1,Sales bill\n");
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " terms", 120));
    ASSERT_TRUE(shows("Payment terms")) << pane();
    EXPECT_TRUE(shows("001")) << pane();
    // One grid row typed field by field, with 31 months, one above the limit. The two bare Enters
    // pass over fields left as they are, and F9 asks for the save that is refused.
    run(tmux("send-keys -t scr 31 Enter 31 Enter 100 Enter Enter Enter PT1 Enter A Enter F9"));
    ASSERT_TRUE(shows("The months must be 0 to 30")) << pane();
    run(tmux("send-keys -t scr Enter"));
    // Polls for up to five seconds (100 times 50 ms) until the pop-up has gone, because keys sent
    // while it is still up could be taken by it instead of the grid.
    for (int i = 0; i < 100 && pane().find("The months must be 0 to 30") != std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(pane().find("The months must be 0 to 30"), std::string::npos) << pane();
    // The refused month is typed again over the full field.
    run(tmux("send-keys -t scr 30"));
    // Waiting until the new value stands in row 001 makes sure that it was taken before Enter and
    // F9 follow.
    EXPECT_TRUE(shows("001  30")) << pane();
    run(tmux("send-keys -t scr Enter F9"));
    // The same answer as in the test that types 30 at once, so the refused try leaves no trace in
    // what is saved.
    EXPECT_EQ(first_line(out), "terms 9 991") << pane();
}

TEST_F(LettersTmux, ThePaymentTermsGridSavesMonthsAndDays)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[cmpaytyp.m]\npay_type_code,description\nPT1,Sales bill\n");
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " terms", 120));
    ASSERT_TRUE(shows("F6 Next page")) << pane();
    // 30 is the highest number of months allowed, and 31 is accepted in the field after it, so the
    // limit applies to the months alone.
    run(tmux("send-keys -t scr 30 Enter 31 Enter 100 Enter Enter Enter PT1 Enter A Enter F9"));
    EXPECT_EQ(first_line(out), "terms 9 991") << pane();
}

TEST_F(LettersTmux, ThePaymentDetailsScreenRefusesAnUnknownCategoryThenSavesTheSetsTerms)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        // The category CAT1 announces one term, and the terms row under method CAT1 supplies it:
        // number 001 with terms of 30, the figure looked for later in the grid and in the answer.
        testco::seed_rows(
            "[cmpaytyp.m]\npay_type_code,description\nPT1,Sales bill\n"
            "\n[cmpaycat.m]\ncategory_code,description,letter_indicator,terms_type,number_of_terms\n"
            "CAT1,One term,Y,,1\n"
            "\n[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,description,amount,"
            "balance_indicator,payment_type,status\nCAT1,CL1,S1,001,30,100,Thirty days,0,,PT1,A\n");
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " screen", 120));
    ASSERT_TRUE(shows("Category")) << pane();
    EXPECT_TRUE(shows("One term")) << pane();
    EXPECT_TRUE(shows("F6 Customer's terms")) << pane();
    // The category typed over with one not on file.
    run(tmux("send-keys -t scr ZZZZ F9"));
    // ZZZZ is as long as CAT1, so typing it replaces the whole code and the message names exactly
    // what was typed.
    ASSERT_TRUE(shows("Payment method ZZZZ is not on file")) << pane();
    run(tmux("send-keys -t scr Enter"));
    // As in the terms grid, the pop-up has to leave the pane before more is typed, or the start of
    // CAT1 could be lost to it. The wait ends after at most five seconds.
    for (int i = 0; i < 100 && pane().find("is not on file") != std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Typing the known code over the refused one and pressing F9 is what leads on to the grid.
    run(tmux("send-keys -t scr CAT1 F9"));
    // The set's term in the grid, saved as it is.
    ASSERT_TRUE(shows("F6 Next page")) << pane();
    EXPECT_TRUE(shows("30")) << pane();
    run(tmux("send-keys -t scr F9"));
    // Nothing was typed in the grid, so the 30 in the answer is the seeded value carried through
    // both screens.
    EXPECT_EQ(first_line(out), "screen 1 30") << pane();
}

}  // namespace
