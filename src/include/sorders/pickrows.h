// The rows the pick-list code reads over and over: a line's key, the
// customer with the extension columns of its order settings, and the lines
// of an order.
#ifndef SORDERS_PICKROWS_H
#define SORDERS_PICKROWS_H

#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "oprecs.h"
#include "scopes.h"
#include "slrecs.h"
#include "stkeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace pickrows {

// Order number 10 and line number 4.
inline std::string line_key(const OpdetRec &line)
{
    return stkeys::padded(line.order_no, 10) + stkeys::padded(line.line_no, 4);
}

// A customer's order line as an allocation names it: "S" and its line key
// (appended: GCC 12 at -O3 misreads a literal joined with + as overlapping).
inline std::string order_ref(const OpdetRec &line)
{
    std::string ref = "S";
    return ref.append(line_key(line));
}

// The customer with its order-settings extension (branch, route, priority,
// back-order flag, transfer warehouses); both zeroed when it is missing.
inline bool read_customer(const char *account, SlcustRec &row, SlcustX &x, int slot = 1, int lock = 0)
{
    std::memset(&row, 0, sizeof row);
    std::memset(&x, 0, sizeof x);
    char key[DBI_KEY_SIZE];
    SlcustRecKey1(key, account);
    SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
    if (FileReadX(TABLE_SLCUST, slot, -1, 'D', 1, key, lock, &row, &x, 0, sizeof row, sizeof x)) return true;
    const int status = *Geterrcode();
    std::memset(&row, 0, sizeof row);
    std::memset(&x, 0, sizeof x);
    Seterrcode(status);
    return false;
}

// The lines of the order in line order, read without locks; the status
// word left as it was.
inline std::vector<OpdetRec> order_lines(const char *order_no)
{
    const std::string order = stkeys::padded(order_no, 10);
    std::vector<OpdetRec> lines;
    OpdetRec line;
    char key[DBI_KEY_SIZE];
    OpdetRecKey1(key, order.c_str(), "");
    KeepStatus keep;
    for (bool st = FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, line) ||
                   (*Geterrcode() == MISSING && FileReadRow(TABLE_OPDET, 1, 'N', 1, key, 0, line));
         st && std::strncmp(line.order_no, order.c_str(), 10) == 0;
         st = FileReadRow(TABLE_OPDET, 1, 'N', 1, key, 0, line))
        lines.push_back(line);
    return lines;
}

}  // namespace pickrows

#endif
