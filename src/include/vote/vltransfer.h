/* The lines of a vote transfer file: the nominal ledger's transfer-file
 * layout as the vote ledger writes it, a HEADER line then detail lines of
 * three pieces (columns 1-92, 93-152, 153-247). */
#ifndef VL_TRANSFER_H
#define VL_TRANSFER_H

#include <string>

#include "vote_services.h"

struct VlTransferHeader {
    std::string reference, date, text, group;
    char summarise = 'N';
    char kind = ' ';        /* the posting type: ' ', 'A', 'L', 'N', 'O' or 'P' */
    char journal = 'Y';     /* 'Y' turns a file that fails into an unposted journal */
    char next_year = ' ';
};

struct VlTransferLine {
    std::string vote, reference, date, text;
    double amount = 0;            /* columns 55-74, left-justified */
    char ledger_flag = 'N';       /* column 93: blank on a nominal journal's line */
    std::string ledger;           /* columns 94-95 */
    std::string period, period_from;
    double currency_amount = 0;   /* columns 100-119 */
    std::string tran_date, currency, currency_type;
    double rate = 1;
    char rate_flag = 'O', rate_operator = '*';
    std::string vat_code;
    std::string field1, field2, field3;   /* columns 178-187, 188-197, 198-207 */
};

/* The HEADER line with its newline, its text cut to 20 characters; "" when
 * a value does not fit its column. */
std::string VlHeaderLine(const VlTransferHeader &header);
/* The EMU line with its newline: the two rates and operators, the reporting
 * pair empty; "" when a value does not fit its column. */
std::string VlEmuLine(double rate1, double rate2, const char *op1, const char *op2);
/* A detail line with its newline; "" when a value does not fit its column
 * (the file then does not balance and is not posted), the field named in
 * field_out (32 bytes) when given. */
std::string VlDetailLine(const VlTransferLine &line, char *field_out = nullptr);

#endif
