// The invoices of a purchase order at a real terminal: the enquiry over the
// company in argv[1] for the order in argv[2]; "left" is written to the file
// named by argv[3] once the operator leaves it.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "posettings.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[1]);
    // The master data path is the company directory's parent.
    const std::string company = argv[1];
    std::snprintf(Get_mdpath(), 512, "%s", company.substr(0, company.rfind('/')).c_str());
    blkscn();
    PqOrderInvoiceEnquiry(argv[2]);
    scr_end();
    FileCloseAllSlots();
    dbi_close(-1, 0);
    if (FILE *f = std::fopen(argv[3], "w")) {
        std::fprintf(f, "left\n");
        std::fclose(f);
    }
    return 0;
}
