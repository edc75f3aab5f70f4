/* Browse windows over the price-list tables: the lists of a sales or
 * purchase price table (all, one partner's, one list's partners) and the
 * special prices of a table with filters for list, customer and validity
 * date; a price net of VAT. A window ends with the runtime's function key;
 * F9 means chosen. Rows are 120 bytes; a list's header row has a blank
 * product. Sales keys: list 3, product 20, sequence 2, customer 8; purchase
 * keys: supplier 8, list 3, product 20, sequence 2. */
#ifndef PRICELISTS_H
#define PRICELISTS_H

#ifdef __cplusplus
extern "C" {
#endif

#define PRICE_ROW_SIZE 120

/* mode 0 every list, 1 the lists of the price-list filter, 2 of the partner
 * filter. The row buffer holds the start key and gets the chosen row. */
void BrowsePriceListHeaders(int handle, char *row, int mode);
/* layout 0 sales keys, non-zero purchase keys; 1 when left with F9. */
int  BrowsePriceLists(int handle, char *row, int layout);
int  PriceListBrowse(int handle, char *row, int layout);
int  SelectSalesPriceList(char *price_list);
int  BrowsePartnerPriceLists(char *partner, char *price_list, int handle, char *row, int layout);
int  BrowseSupplierPriceLists(char *supplier, char *price_list);
int  BrowsePriceListPartners(char *partner, char *price_list, int handle, char *row, int layout);

/* The special prices of "oplist.m" (or "polist.m" with purchase set) in the
 * directory; -1 when left with F9 (the chosen row in the buffer), else 0. A
 * blank filter keeps the previous window's; the high character clears it. */
int  BrowseSpecialPrices(const char *directory, char *row, const char *price_list, int value_decs,
                         const char *customer, const char *date_check, const char *date,
                         const char *title, int purchase);
const char *PriceBrowseList(const char *text);
const char *PriceBrowseCustomer(const char *text);
const char *PriceBrowseDateCheck(const char *text);
const char *PriceBrowseDate(const char *text);
int  SpecialPriceRowFilter(const char *row);
/* The customer's own code of the row's product (text of 21 bytes). */
const char *CustomerProductColumn(char *text, const char *row);

/* The price net of VAT at the given places: a flag beginning "Y" and a
 * non-zero rate take the VAT out. */
double VatExclusivePrice(double price, const char *vat_inclusive, double rate, int decimals);

#ifdef __cplusplus
}
#endif
#endif
