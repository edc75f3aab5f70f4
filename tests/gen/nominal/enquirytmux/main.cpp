// The transaction enquiry at a real terminal: the enquiry of transaction
// group G1 of the company named by the second argument, with the installed
// projects of the file named by the third when there is one; given a fourth,
// "<company>/<number>", the enquiry of that ledger document instead. When
// the operator leaves it, "left" is written to the file named by the first
// argument.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "nlenquiry.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    if (argc > 3) setenv("ORDFEED_PROJECTS", argv[3], 1);
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("nl", "transaction_enquiry", 10);
    blkscn();
    if (argc > 4) {
        const std::string document = argv[4];
        const size_t slash = document.find('/');
        if (slash == std::string::npos) return 2;
        NlDocumentTransactionEnquiry(document.substr(0, slash).c_str(), document.substr(slash + 1).c_str(), 0);
    } else {
        NlTransactionGroupEnquiry("G1", -1);
    }
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "left\n");
        std::fclose(f);
    }
    return 0;
}
