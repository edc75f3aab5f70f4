// The prepayment of a receipt at a real terminal when its VAT register gives
// no protocol number: the company named by the second argument writes the
// prepayment row of item "REC1" of "CUST1"; the operator stops (F1), skips
// (F8) or goes on without a number (F9). The answer and the number of
// prepayment rows after it go to the file named by the first argument.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "prepay.h"
#include "tables.h"
#include "typedrow.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    SlitemRec item{};
    SlitemX item_ext{};
    fieldtext::copy(item.account, "CUST1");
    fieldtext::copy(item.item_ref, "REC1");
    fieldtext::copy(item.item_date, "10/03/26");
    fieldtext::copy(item.currency, "GBP");
    fieldtext::copy(item_ext.vat_register, "R1");
    item.base_value = item.doc_value = item.outstanding = item.value = -121;
    SlcashRec line{};
    SlcashX line_ext{};
    fieldtext::copy(line.batch_key, "SC0001CUST1   REC1      ");
    fieldtext::copy(line_ext.vat_code, "S21");
    line_ext.vatbase = line_ext.vattrans = 21;
    const int written = SlPrepaymentWrite(nullptr, &item, &item_ext, &line, &line_ext, 0);
    long rows = 0;
    char key[FILE_KEY_LEN + 1] = " ";
    SlitempreRec row{};
    FileFindKey(TABLE_SLITEMPRE, 1, 'D', 1, key);
    while (FileReadRow(TABLE_SLITEMPRE, 1, 'N', 1, key, 0, row)) ++rows;
    char answer[64];
    std::snprintf(answer, sizeof answer, "written %d rows %ld", written, rows);
    tmuxprog::finish(argv[1], answer);
    return 0;
}
