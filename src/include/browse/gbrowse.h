/* General browse windows over codes, and the hyphenated form of a code. */
#ifndef GBROWSE_H
#define GBROWSE_H

#include "browse_services.h"
#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next length of a "4-4-2" mask text, 0 at its end; restart non-zero
 * starts at the beginning of mask. */
int  NextSegmentLength(const char *mask, int restart);
/* Removes every hyphen and every blank, in place. */
void StripHyphensAndBlanks(char *text);

/* ---- customer and supplier windows (custbrowse.cpp) ----
 * Results 1 after F9, else 0; the exit key is in *Getfnkey(). */
/* Stores n when non-zero; answers the order last used (1 code, 2 alpha). */
int  CustomerBrowseOrder(int n);
/* The supplier window's order (1 code, 2 alpha, 3 bank account, 4 address
 * line 4, 5 telephone, 6 post code, 7 name), stored and answered the same way. */
int  SupplierBrowseOrder(int n);
/* The order from PLSUPPBROW stored up front (no_menu: "SELECT" is code
 * order): 0 when the choice list was abandoned, else -1. */
int  PlSupplierBrowseOrder(int no_menu);
/* The supplier order choice list: the order chosen, 0 abandoned. */
int  SupplierOrderChoice(int wide);
int  PlSupplierBrowse(int handle, char *code, const char *title, int order, int mode, const char *company,
                      int other_company, int ec, char *row);
int  PlSupplierBrowseMulti(int handle, char *code, const char *title, int order, int mode, const char *company,
                           int other_company, int ec, char *row, int multi_select);
/* Address columns: line 1, then each further non-blank line after ";"
 * while the text is shorter than 64 characters; 64 characters shown. */
void CustomerAddressText(char *target, const char *row);
void SupplierAddressText(char *target, const char *row);
/* The name search (F11) of both windows: the form, the filter it leaves on
 * the handle ("lower(name) like '...'", '*' a wildcard; blank removes it),
 * the empty-result function, and the text last searched for. */
int  NameSearchForm(void);
int  ApplyNameFilter(int handle);
int  BrowseNothingFound(void);
const char *NameSearchText(void);

/* Keys and columns of the windows: F11's name search (0); F5's EC trade
 * screen of the customer (0) or supplier (1) under the cursor; the
 * warehouse of a stock row (3 bytes); the short codes without projects
 * (DA1171) and the expense or revenue codes of the kind asked for. */
int  NameSearchKey(char *row);
int  CustomerEcKey(char *row);
int  SupplierEcKey(char *row);
void WarehouseCodeText(char *target, const char *row);
int  ShortCodeFilter(const char *row);
int  JcCodeKindFilter(const char *row);

/* ---- extended customer search (custsearch.cpp) ----
 * The menu: order and mode in/out; title (79 bytes) replaced; 0 when left
 * with F1, else -1. */
int  CustomerExtendedSearch(int handle, char *code, char *title, int *order, int *mode);
/* The where-clause of search key for order (3-6) and text on the tables
 * named (50-character padded names): 1 built, 0 no filter, -1 refused (the
 * order-point search outside order 3). The clause: CustomerSearchClause(). */
int  CustomerSearchBuild(int key, int order, const char *text, const char *customer_table,
                         const char *branch_table, const char *header_table, const char *line_table);
const char *CustomerSearchClause(void);
/* The clause has one '?' mark, bound to CustomerSearchValue() by
 * CustomerSearchApply(handle) (DBFilterValues' answer). */
const char *CustomerSearchValue(void);
int  CustomerSearchApply(int handle);
/* text trimmed, as a LIKE pattern's bound value matching it literally ('%',
 * '_' and '\' escaped by '\'); "" when blank. */
const char *SqlSearchText(const char *text);

/* ---- address cross-reference browse (xrefbrowse.cpp) ---- */
/* action 1 arms the switch and up to three filters (0 none, 1 statement,
 * 2 invoice, 3 group, 4 order customer, 5 order or invoice, 6 active);
 * action 0 answers the switch. */
int  AccountFilterSelect(int action, int browse_switch, int filter1, int filter2, int filter3);
/* Non-zero when the cross-reference window ran in place of the customer
 * window (after F9 the customer's code is in code); always disarms. */
int  SlAddressBrowse(char *code);
int  XrefBrowse(char *code, const char *owner_type, int order);
void XrefOrderMenu(int *order, const char *owner_type);
int  XrefRowFilter(const char *row);
int  XrefNothingFound(void);
void XrefOwnerKeyText(char *target, const char *row);
void XrefCompanyText(char *target, const char *row);
void XrefTypeText(char *target, const char *row);

/* ---- stock filters (stockfilter.cpp) ---- */
void StockHeldCheckOn(int value);
void StockObsoleteRefuseOn(int value);
void StockObsoleteAllowOn(int value);
/* -2 held and forbidden, -1 obsolete and refused, 1 obsolete and allowed,
 * 2 held, 0 neither or the test is off. */
int  StockHeldObsoleteCheck(const char *row);
int  StockNotHeld(const char *row);
int  StockCodeValid(const char *key);
/* Branch mode: DA0744 with the branch column on. */
int  StockBranchMode(void);
void StockSetCurrentBranch(const char *branch);
/* Sets the purchasing-group switch; answers the one before. */
int  StockPurchasingGroups(int value);
int  StockBranchFilter(const char *row);
int  StockAlphaBranchFilter(const char *row);
int  WarehouseBranchFilter(const char *row);
int  ProductsBranchFilter(const char *row);
int  StockShownFilter(const char *row);
/* "(warehouse = 'W1' OR warehouse = 'W2')" of the permitted warehouses, ""
 * when none; kept until ClearBranchWarehouseFilter. */
const char *BranchWarehouseSql(const char *branch);
int  ApplyBranchWarehouseFilter(int handle, const char *branch);
void ClearBranchWarehouseFilter(int handle);

/* ---- stock, warehouse and product windows (stockbrowse.cpp) ----
 * -1 after F9, else 0; the row carries the start in and the row out. */
int  StockBrowse(char *row, int groups);
int  StockAlphaBrowse(char *row, int groups);
int  StockFreeBrowse(int unused, char *row, int groups);
int  StockAlphaBranchBrowse(int unused, char *row, int groups, const char *branch);
int  StockAlphaAllBranchesBrowse(int unused, char *row, int groups);
int  WarehouseBrowse(int handle, char *row, const char *branch);
int  WarehouseAllBranchesBrowse(int handle, char *row);
/* product: 21 bytes, the chosen product back blank-padded to 20. */
int  ProductsOnlyBrowse(char *product, int maximum, const char *branch);
int  ProductsOnlyAllBranchesBrowse(char *product, int maximum);

/* ---- general address, factor, service and comment windows (genbrowse.cpp)
 * -1 after F9, else 0. ---- */
int  GenAddrBrowse(char *code);
void GenAddrAddressText(char *target, const char *row);
int  SupplierFactorBrowse(const char *supplier, char *factor);
void FactorJumpKey(char *text);
int  ServiceBrowse(int handle, char *row);
int  PoServiceBrowse(char *code, int maximum);
int  OpServiceBrowse(char *code, int maximum);
int  OpCommentBrowse(int handle, char *row);
void YPrefixJumpKey(char *text);
/* The texts of the source row at its fixed places copied to the
 * destination's: 1087 to 1052, 1350 to 1159, 1361 to 1170, 1403 to 1232,
 * the character at 1447 to 1230, and 1414, 1425, 1436 to 1243, 1254, 1265;
 * each kept to the room of its destination field. */
void CopyRowFields(const char *source, char *destination);

/* ---- one product across warehouses (prodbrowse.cpp) ----
 * What sales-order entry hands the window to price one unit of a
 * warehouse's stock as a line of its order: the order's header, the values
 * its price request takes unchanged, the document currency's decimals and
 * whether the unit-of-sale choice applies. */
typedef struct OrderEntryContext {
    OpheadRec *header;
    char *alt_list;          /* the order's alternative price list, or null */
    int currency_decimals;
    int qty_decimals;
    int unit_of_sale;        /* > 0: priced in the selling unit */
    int partner_only;
    int warn_vat;
    char account_choice;     /* 'G', 'I', 'S' or blank */
    char price_date[9];
} OrderEntryContext;
/* The product's stock rows (row: a warehouse+product key in, the row under
 * the cursor out) with the warehouse name, free stock, unit, the price of
 * one unit as a copy of line would get it, and the standard cost; the
 * title names the product and its free stock over the rows listed. 1 after
 * F9, else 0. context and line are copied, not changed. */
int  ProductWarehouseBrowse(char *row, const OrderEntryContext *context, const OpdetRec *line);
/* The free stock of the browsed product over the warehouses shown. */
void ProductFreeStockTotal(char *text);
void SellingPriceText(char *target, const char *row);

/* ---- short codes and job costing (jcbrowse.cpp) ---- */
void ShortCodeText(char *target, const char *row);
/* Stores order (1 code, 2 alpha) when non-zero; answers the job window's order. */
int  JcJobOrder(int order);

#ifdef __cplusplus
}
#endif
#endif
