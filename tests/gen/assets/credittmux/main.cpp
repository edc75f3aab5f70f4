// The call-history window of the credit-control module at a real terminal:
// the company is the second argument, the customer the third; the call
// chosen is written to the file named by the first.
#include <string>

#include "credit.h"
#include "fieldtext.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    CkcallhRec row{};
    const int answer = CkCallHistoryBrowse(argv[3], &row);
    tmuxprog::finish(argv[1], std::to_string(answer) + " " + fieldtext::trimmed(row.customer) + " " +
                                  fieldtext::trimmed(row.reference) + " " + fieldtext::trimmed(row.main_text));
    return 0;
}
