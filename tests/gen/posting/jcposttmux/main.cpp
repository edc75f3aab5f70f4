// The job-costing posting at a real terminal: the company named by the
// second argument posts its transfer file "jc1.t"; a summary row held
// elsewhere is shown to the operator, and a key tries again. The answer and
// the summary's total after it are written to the file named by the first
// argument.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "filea.h"
#include "jcpost.h"
#include "jcpostrecs.h"
#include "korel.h"
#include "tables.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    const int result = JcPostSalesTransfer("jc1.t");
    JcSummaryRec summary{};
    char key[FILE_KEY_LEN + 1];
    JcSummaryRecKey1(key, "JOB1", "LAB");
    FileRead(TABLE_JCSUMM, 3, 'D', 1, key, 0, &summary, 0);
    char answer[64];
    std::snprintf(answer, sizeof answer, "posted %d total %.2f", result, summary.total_1);
    tmuxprog::finish(argv[1], answer);
    return 0;
}
