// The report values of columns other than texts are not built yet: the
// enquiry engine reads text columns only, and a report reaching another kind
// ends the run naming the reader.
#include <cstdlib>

#include "colio.h"
#include "korel.h"

extern "C" {

void col_read_value(const ColumnDescription *, const char *, Rval *)
{
    aborterr("col_read_value (number, date and time columns of reports) is not available in this build");
    std::abort();
}

void moneycol_read(const ColumnDescription *, const char *, MoneyVal *)
{
    aborterr("moneycol_read (money columns of reports) is not available in this build");
    std::abort();
}

void unitcol_read(const ColumnDescription *, const char *, UnitVal *)
{
    aborterr("unitcol_read (unit columns of reports) is not available in this build");
    std::abort();
}

}
