/* Back-to-back purchase orders: the bought lines of a sales order gathered
 * into one purchase order per supplier, each sales line tied to its
 * purchase-order line in the link table ("optopo.m"), the sales order's
 * comment lines marked for copying added to every order raised, and the
 * stock items' quantities on order raised by what is bought. */
#ifndef NEWTOPO_H
#define NEWTOPO_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the line writers. */
enum {
    B2B_LINE_WRITTEN = 0,
    B2B_LINE_FAILED = -1,       /* a write failed: the status word says why */
    B2B_LINE_NO_STOCK = 1,      /* the stock item is not on file: nothing written */
    B2B_LINE_STOCK_BUSY = 2     /* another process holds the stock item: nothing written */
};
/* Buys the order's bought lines ('P', and bundles 'B'/'b' unless OPBCKBUNHD
 * is "YES") not yet linked. Each supplier's purchase order, its lines,
 * links, comment lines and stock changes are kept or dropped together; a
 * line left unbought stays unlinked for a later run. header_flag "Y" marks
 * the new headers. The number of purchase orders created. */
int  B2bCreateForOrder(const OpheadRec *ophead, const char *header_flag);
/* After an amendment of the sales order: open linked purchase-order lines
 * follow their sales lines' quantities; unlinked lines flagged "B" are
 * bought, on the supplier's open order when it has one. The number of new
 * purchase orders. */
int  B2bUpdateForOrder(const OpheadRec *ophead, const char *header_flag);
/* Sets the ship date (OPSHIPDATE "YES": only where empty; else blanks) and
 * the supplier (where empty: STSUPPSEL's of the stock item) of the order's
 * bought lines. */
void B2bPrepareOrderLines(const char *order_number, const char *ship_date);

/* Takes the next purchase-order number and writes the header of a new order
 * for the supplier. 1 written, 2 the supplier is not on file, 0 any other
 * failure (no number, a blocked supplier, a failed write). Inside a caller's
 * transaction nothing is shown: the caller shows B2bLastHeaderMessage()
 * once the transaction has ended. */
int  B2bBuildHeader(const char *supplier_code, const char *required_date, PoheadRec *pohead_out,
                    PlsuppRec *supplier_out, const OpheadRec *ophead, int copy_address,
                    const char *header_flag);
/* The message (id and argument) of the last header that was not written;
 * an empty id when there is none. */
const char *B2bLastHeaderMessage(const char **argument);

/* Writes the purchase-order line of a sales line into order po_number and
 * raises the stock item's quantity on order by the line's quantity (not
 * for a bundle 'B'). The line goes to podet_out, the stock item's buyer to
 * buyer_out (9 bytes). A stock item held elsewhere is not waited for. */
int  B2bCreateLine(const char *po_number, const char *date, const OpdetRec *line,
                   const PlsuppRec *supplier, PoheadRec *pohead, PodetRec *podet_out,
                   char *buyer_out, int *group_flag);
/* The same through the amending line builder: number_or_line_key of ten
 * characters adds a line, a line key amends that line (podet_io holds it
 * before) to the sales line's outstanding quantity; the quantity on order
 * moves by the change. */
int  B2bWriteLine(const char *number_or_line_key, const char *date, const OpdetRec *line,
                  const PlsuppRec *supplier, PoheadRec *pohead, PodetRec *podet_io, char *buyer_out,
                  int *group_flag);
/* Appends a comment line to the order ("di" is written as "d  "). 0 written. */
int  B2bWriteComment(const char *po_number, const char *text, const char *code);

/* 1 when token is one of the words of list (separated by blanks or commas). */
int  IsTokenInList(const char *list, const char *token);
/* -1 when the sales line's linked purchase-order line is open (copied to
 * podet_out); *closed_out -1 when it has a linked line no longer open. */
int  B2bLinkedLineOpen(const OpdetRec *line, PodetRec *podet_out, int *closed_out);
/* The six delivery lines and texts of the sales order, or none. */
void B2bCopyDeliveryAddress(int copy_address, PoheadRec *pohead, const OpheadRec *ophead);
/* 1 when the supplier is on file (its row copied when supplier_out is given). */
int  B2bSupplierExists(const char *supplier_code, PlsuppRec *supplier_out);
/* The route of a sales line: its own code, or default when that is blank,
 * in upper case; ' ' when both are blank. */
char B2bRouteCode(const char *text, const char *default_code);

#ifdef __cplusplus
}

#include <string>
#include <vector>

/* An open purchase order of a supplier that buys lines of a sales order. */
struct B2bOpenOrder {
    std::string supplier, number;
    bool extended = false;   /* lines added to it by this run */
};
/* Adds to suppliers the open purchase orders whose newest link names a line
 * of the sales order, one a supplier (a supplier already there keeps its
 * order); the number added. */
int B2bLoadOpenOrders(std::vector<B2bOpenOrder> &suppliers, const char *order_number);
#endif
#endif
