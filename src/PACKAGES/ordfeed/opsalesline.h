// Sales-order lines as the purchase routes that buy them read them: their
// keys, outstanding quantities, the walk over an order's lines, and the
// stock item whose quantity on order follows what is bought.
#ifndef OPSALESLINE_H
#define OPSALESLINE_H

#include <functional>
#include <string>

#include "oprecs.h"
#include "plrecs.h"
#include "porecs.h"
#include "posettings.h"
#include "strecs.h"
#include "xstructs.h"

namespace salesline {

// "%-10.10s%-4.4s" of the line's order and line number.
std::string key_of(const OpdetRec &line);
// The stock key of the line's warehouse and product.
std::string stock_key_of(const OpdetRec &line);
// One of the line's two-character decimal counts (no terminator of its own).
int decimals_of(const char (&text)[2]);
// First and second quantities less what is under way, rounded to their decimals.
double outstanding(const OpdetRec &line);
double outstanding_ou(const OpdetRec &line);
// Two quantities that differ by more than the routes' tolerance.
bool differs(double a, double b);
// The path of a descriptor in the directory of a system key ("OPFILESDD").
std::string path_in(const char *dir_key, const char *descriptor);
// Each line of the order, in line order, read without locks.
void for_each_line(const char *order_number, const std::function<void(const OpdetRec &)> &visit);

// The stock row with its extension columns, locked; the status (LOCKED
// when another process holds it).
int read_stock_locked(const std::string &key, StockRec &stock, StockX &stock_x);
// Waits, outside any transaction, until the stock row is free to be taken.
void wait_for_stock(const std::string &key);
// Adds change to the stock item's quantity on order (the diagnostic line
// first, under the program's name) and rewrites the row; false when the
// rewrite failed.
bool add_on_order(StockRec &stock, const OpdetRec &line, double change, const char *program);

// The purchase order's type reference of the sales-order route (SOPOTYPE
// and the order number) and the type's description, in its extension.
void fill_order_type(PoheadX &x, const char *number);
// The sales order's project, read again with its project columns, into the
// purchase order's extension.
void fill_project(PoheadX &x, const OpheadRec &ophead);
// The purchase-order line of a sales line through the amending line
// builder: a new line of order number_or_line_key (ten characters) or that
// line amended to the sales line's outstanding quantity; ref_code and
// source_key (a sales line key whose codes the line takes, or "") as the
// route gives them. The line, or null when something could not be written.
const PodetRec *write_or_amend(const PoSettings &settings, const char *number_or_line_key, const char *date,
                               StockRec &stock, const OpdetRec &line, const PlsuppRec &supplier,
                               PoheadRec &header, const StockX &stock_x, const char *ref_code,
                               const char *source_key, int *group_flag);
// A supplier that may not be sent purchase orders (switch DA0383).
bool supplier_blocked(const PlsuppRec &supplier);
// A new purchase order's header from its supplier: dated today, required
// on required_date, marked "Y" when header_flag is "Y" (else "N").
void start_header(PoheadRec &h, PoheadX &x, const PlsuppRec &supplier, const char *number,
                  const char *required_date, const char *header_flag);
// Projects in use: switch DA1197 with PR_INSTAL "YES".
bool projects_in_use();

}  // namespace salesline

#endif
