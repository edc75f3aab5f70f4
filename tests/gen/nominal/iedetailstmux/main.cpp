// The inter-company details of a new journal at a real terminal: the
// company named by the second argument has the register; what the screen
// left in the journal's extension is written to the file named by the first.
#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "defs.h"
#include "iedetails.h"
#include "korel.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("nl", "journal_entry", 0);
    blkscn();
    NlJournalPage page;
    NlJournalClearPage(&page);
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    const int kept = IeDetailsScreen("", "J000000001", &page, &ext);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "kept %d status %s source %s target %s\n", kept, ext.ie_status, ext.orig_source_co,
                     ext.orig_target_co[0] ? ext.orig_target_co : "-");
        std::fclose(f);
    }
    return 0;
}
