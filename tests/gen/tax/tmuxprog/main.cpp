// VAT registers at a real terminal: the company named by the second argument
// has a pending register and a VAT code without a pending account. With no
// fourth argument the operator is asked whether to keep that register for
// the code; with "browse" the registers are browsed and one is chosen. The
// answer is written to the file named by the first argument. The third
// argument names the installed-projects list. With "fiscal" the operator
// completes the fiscal data of an invoice to the company's own state
// instead; with "usecodes" the operator browses the use codes and picks one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "lpentry.h"
#include "vatreg.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setenv("ORDFEED_PROJECTS", argv[3], 1);
    setapp("ce", "vat_registers", 10);
    blkscn();
    if (argc > 4 && std::strcmp(argv[4], "fiscal") == 0) {
        OpheadRec header{};
        OpheadlRec doc{};
        std::snprintf(header.order_no, sizeof header.order_no, "SO1");
        std::snprintf(header.licence, sizeof header.licence, "ABC1234");
        std::snprintf(header.freight_company, sizeof header.freight_company, "FRT1");
        std::snprintf(doc.del_state, sizeof doc.del_state, "SP");
        std::snprintf(doc.use_code, sizeof doc.use_code, "01");
        std::snprintf(doc.vehicle_state, sizeof doc.vehicle_state, "SP");
        std::snprintf(doc.ship_minute, sizeof doc.ship_minute, "30");
        const int answer = LpEditDocumentDetails("ENTRY", &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE);
        scr_end();
        if (FILE *f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "fiscal %d hour %s transit %s layout %s\n", answer, doc.ship_hour, doc.transit_code,
                         doc.doc_layout);
            std::fclose(f);
        }
        return 0;
    }
    if (argc > 4 && std::strcmp(argv[4], "usecodes") == 0) {
        char use_code[3] = "";
        const int answer = LpUseCodeBrowse(use_code);
        scr_end();
        if (FILE *f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "usecodes %d %s\n", answer, use_code);
            std::fclose(f);
        }
        return 0;
    }
    const bool browsing = argc > 4 && std::strcmp(argv[4], "browse") == 0;
    char code[4] = "";
    int answer = 0;
    if (browsing) {
        answer = CeVatRegisterBrowse(code, 'P');
    } else {
        int first = 1;
        answer = CeVatCodeRegisterCheck("S", "VP1", &first, 1);
    }
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        if (browsing) std::fprintf(f, "browse %d %s\n", answer, code);
        else std::fprintf(f, "answer %d\n", answer);
        std::fclose(f);
    }
    return 0;
}
