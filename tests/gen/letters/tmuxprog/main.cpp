// The letter browse at a real terminal over the letters of the company named
// by the second argument (payment details on); the letter chosen is written
// to the file named by the first argument. With a third argument "forbid"
// the chooser of forbidden-date calendars runs instead; with "charge" the
// question of a charge invoice; with "dishonour" the interactive dishonour of
// letter 000001 of CUST1 (its item CUST1 CP000001); with "terms" the payment
// terms grid of sales order ORD1 in months and days, one term; with "screen"
// the payment details screen of sales document DOC1 for a customer of
// category CAT1, class CL1 and sales type S1.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "letterdates.h"
#include "letterdishonour.h"
#include "letterio.h"
#include "letterprint.h"
#include "paydetails.h"
#include "paydetscreen.h"
#include "paytermsgrid.h"
#include "tables.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    if (argc > 3 && std::string(argv[3]) == "forbid") {
        char code[3] = "";
        const int chosen = CmChooseForbidCalendar(code);
        tmuxprog::finish(argv[1], "calendar " + std::to_string(chosen) + " " + code);
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "charge") {
        const int answer = AskChargeInvoice("CHG001");
        tmuxprog::finish(argv[1], "charge " + std::to_string(answer));
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "dishonour") {
        LetterRec letter{};
        CmlettsX ext{};
        FindLetter("000001", 1, 0, &letter, &ext);
        SlcustRec customer{};
        std::snprintf(customer.account, sizeof customer.account, "CUST1");
        const int result = CmDishonourLetter(&letter, &ext, "CUST1   CP000001", 1, &customer, "", "", nullptr);
        tmuxprog::finish(argv[1], "dishonour " + std::to_string(result) + " " + std::string(1, LetterState(&letter)));
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "terms") {
        OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
        PayDetailsRec details{};
        const int key = GetPaymentTerms(TABLE_OPLTTRM, "ORD1", &details, 'D', 0, 1);
        PayTermRec term{};
        const int found = OpPayDetFind('D', "ORD1", "001", 0, &term);
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        tmuxprog::finish(argv[1], "terms " + std::to_string(key) + " " + (found ? std::string(term.terms) : "-"));
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "screen") {
        SlcustRec customer{};
        SlcustX ext{};
        std::snprintf(customer.account, sizeof customer.account, "CUST1");
        std::snprintf(ext.payment_category, sizeof ext.payment_category, "CAT1");
        std::snprintf(customer.pay_class, sizeof customer.pay_class, "CL1");
        std::snprintf(customer.pay_sales_type, sizeof customer.pay_sales_type, "S1");
        const int result = SoPaymentDetails("DOC1", &customer, &ext, 0);
        PayDetTableOpen(TABLE_SOHEADC);
        PayTermRec term{};
        const int found = PayDetFindTerm(TABLE_SOHEADC, 'D', "DOC1", "001", 0, &term);
        PayDetTableClose(TABLE_SOHEADC);
        tmuxprog::finish(argv[1], "screen " + std::to_string(result) + " " + (found ? std::string(term.terms) : "-"));
        return 0;
    }
    LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    char key[12] = "";
    const int chosen = ChooseLetter(LetterFileHandle(LETTER_HANDLE_GET, 0), key);
    LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
    tmuxprog::finish(argv[1], "letter " + std::to_string(chosen) + " " + key);
    return 0;
}
