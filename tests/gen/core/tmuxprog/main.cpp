// The period screens in a real terminal: the dates screen, then the choice
// of a period unit starting at months. The answers are written to the file
// named by the first argument.
#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "korel.h"
#include "periods.h"
#include "periodunits.h"

int main(int argc, char **argv)
{
    setapp("sy", "dates", 10);
    blkscn();
    PeriodDatesRec dates;
    std::memset(&dates, 0, sizeof dates);
    const int dates_answer = PeriodDatesScreen(&dates, "03", "19", "01/03/19", "31/03/19", "SL");
    char code[4] = "003";
    const int unit_answer = ChoosePeriodUnit(code, 0);
    scr_end();
    if (argc > 1)
        if (FILE *f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "dates %d change=%s period=%s unit %d %s\n", dates_answer, dates.change, dates.period,
                         unit_answer, code);
            std::fclose(f);
        }
    return 0;
}
