// The invoices of a purchase order at a real terminal: the enquiry over the
// company in argv[1] for the order in argv[2]; "left" is written to the file
// named by argv[3] once the operator leaves it.
#include "../../../support/tmux_program.h"
#include "posettings.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[1]);
    blkscn();
    PqOrderInvoiceEnquiry(argv[2]);
    tmuxprog::finish(argv[3], "left");
    return 0;
}
