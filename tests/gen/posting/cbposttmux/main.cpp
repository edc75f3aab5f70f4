// The cash-book batch posting at a real terminal: the company named by the
// second argument posts its transfer file "cm1.t"; a bank row held elsewhere
// is shown to the operator, and a key tries again. The answer and the bank's
// balance after it are written to the file named by the first argument.
#include <cstdio>
#include <string>

#include "cbpost.h"
#include "cwin.h"
#include "filea.h"
#include "korel.h"
#include "tables.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    const int result = CbBatchPosting("cm1.t");
    CbbankRec bank{};
    char key[FILE_KEY_LEN + 1];
    CbbankRecKey1(key, "BANK1");
    FileRead(TABLE_CBBANK, 3, 'D', 1, key, 0, &bank, 0);
    char answer[64];
    std::snprintf(answer, sizeof answer, "posted %d balance %.2f", result, bank.balance);
    tmuxprog::finish(argv[1], answer);
    return 0;
}
