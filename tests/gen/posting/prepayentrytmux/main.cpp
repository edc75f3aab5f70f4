// The prepayment window at a real terminal: the company is the second
// argument, the installed projects' list the third. A receipt of 121.00
// without a VAT code is shown; what the window leaves in the line (accepted,
// code, VAT, prepayment control account) is written to the file named by
// the first argument. With a fourth argument "enquiry" the enquiry of item
// REC1 of CUST1 runs instead, and "done" is written as it ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "prepayentry.h"
#include "prepayrecs.h"
#include "tables.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[2]);
    setenv("ORDFEED_PROJECTS", argv[3], 1);
    blkscn();
    if (argc > 4 && std::string(argv[4]) == "enquiry") {
        SlPrepaymentEnquiry("CUST1   REC1      ", FileHandle(TABLE_SLITEMPRE, 1));
        tmuxprog::finish(argv[1], "done");
        return 0;
    }
    SlcashRec line{};
    SlcashX ext{};
    SlCashLine view{};
    fieldtext::copy(view.batch_key, "SC0001CUST1   REC1      ");
    fieldtext::copy(view.currency, "GBP");
    fieldtext::copy(view.rate_date, "10/03/26");
    view.amount = view.currency_amount = 121;
    view.exchange_rate = 1;
    static_assert(sizeof view == sizeof line, "the cash line's view");
    std::memcpy(&line, &view, sizeof line);
    const int accepted = SlPrepaymentEntry(&line, &ext, 0);
    char answer[128];
    std::snprintf(answer, sizeof answer, "accepted %d code %s vat %.2f control %s", accepted,
                  fieldtext::trimmed(ext.vat_code).c_str(), ext.vatbase,
                  fieldtext::trimmed(ext.prepayment_control).c_str());
    tmuxprog::finish(argv[1], answer);
    return 0;
}
