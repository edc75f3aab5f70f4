// The analysis codes of a sales document's lines edited at a real terminal:
// the company named by the second argument; the codes stored for its first
// two lines afterwards are written to the file named by the first argument.
#include <cstdio>
#include <string>

#include "analysis.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"

namespace {

std::string stored(int line)
{
    char c1[11], c2[11], c3[11];
    if (!ReadAnalysisCodes(AnalysisKey("CUST1", "INV1", line), c1, c2, c3)) return "none";
    return fieldtext::trimmed(c1) + "/" + fieldtext::trimmed(c2) + "/" + fieldtext::trimmed(c3);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    AnalysisFileHandle("sales", 1, 0);
    AnalysisLines lines;
    AnalysisListLoad("CUST1", "INV1", &lines);
    blkscn();
    const int accepted = AnalysisCodesEdit(&lines);
    if (accepted) AnalysisListSave("CUST1", "INV1", &lines);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "accepted %d line1 %s line2 %s\n", accepted ? 1 : 0, stored(1).c_str(), stored(2).c_str());
        std::fclose(f);
    }
    return 0;
}
