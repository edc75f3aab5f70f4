/* General addresses ("ceaddr.m", shared by all companies), the
 * cross-references that tie owners to them ("ceadxref.m"), flexible
 * addresses laid out per country ("ceflexad.m", "cecntry.m") and their
 * mapping onto the owners' own address columns ("cecntrymp.m"). */
#ifndef BROWSE_ADDRESSES_H
#define BROWSE_ADDRESSES_H

#include "browse_services.h"
#include "cerecs.h"
#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CE_FLEX_LINES 12
#define CE_FLEX_WIDTH 50      /* characters of a flexible line */
#define CE_PRINT_WIDTH 200    /* characters of a printed line */
#define CE_SEARCH_WIDTH 15    /* characters of a search key */

/* Owner types of a cross-reference; "OPAD" names an order's delivery
 * address, which has no cross-reference of its own. */
#define CE_OWNER_ADDRESS "CEGA"
#define CE_OWNER_CUSTOMER "SLMA"
#define CE_OWNER_DELIVERY "SLCU"
#define CE_OWNER_ORDER "OPAD"

typedef struct FlexibleLines {
    char line[CE_FLEX_LINES][CE_FLEX_WIDTH + 1];
} FlexibleLines;

typedef struct PrintedLines {
    char line[CE_FLEX_LINES][CE_PRINT_WIDTH + 1];
} PrintedLines;

/* What the address screens share while one address is entered. */
typedef struct CeAddressContext {
    char country[11];
    char owner_key[21];
    char owner_type[5];
    char customer[9];
    char main_address[11];
} CeAddressContext;

CeAddressContext *CeContext(void);
/* The working company as cross-references name it (8 characters at most). */
const char *CeCurrentCompany(void);

/* ---- rows (addresses.cpp) ---- */
/* The country of a code (padded to its key) with every present extension
   column, cleared first: 1 found, 0 not. */
int  CeCountryRead(const char *code, CecntryX *country, int slot, int lock);
/* The general address with its extension part: 1 found, 0 not. */
int  CeAddressRead(const char *code, CeaddrRec *address, CeaddrX *x, int slot, int lock);
int  CeFlexRead(const char *code, CeflexadRec *row, int slot, int lock);
void CeFlexLinesOf(const CeflexadRec *row, FlexibleLines *lines);
void CeFlexSetLines(CeflexadRec *row, const FlexibleLines *lines);
/* A locked read of another process's row: the wait, at a terminal behind
 * the notice "file_row_locked" (ask: F9 retries, F1 gives up), unattended
 * logged and bounded; inside a write transaction none (LOCKED at once).
 * The status the read left. */
int  CeWaitForRow(int file, const char *key_text, int ask, int (*read)(void *), void *context);
/* The row another process held in the last unit of work, waited for
 * outside any transaction: 1 free now (run the work again), 0 given up. */
int  CeWaitForHeld(void);
void CeForgetHeld(void);
/* After a write of a new row that failed: when another process wrote that
 * row meanwhile (DUPLICATE) it is waited for as a held one. Answers 0. */
int  CeNoteRace(int file, const char *key_text);
/* A notice; inside a transaction kept until CeShowNotices (show 0 drops them). */
void CeNotice(const char *id, const char *arg1, const char *arg2);
void CeShowNotices(int show);

/* ---- cross-references ---- */
void CeXrefKey(char *key, const char *code, const char *company, const char *type, const char *owner);
int  CeFindAddressXref(const char *owner_key, const char *company, const char *owner_type, CeadxrefRec *row);
/* 1 done, 0 a row could not be locked, erased or written (status word). */
int  CeWriteAddressXref(const CecntryX *country, const FlexibleLines *lines, const char *code,
                        const char *owner_key, const char *owner_type);
int  CeDeleteAddressXrefs(const char *key, const char *owner_type);
void CeSetXrefSearchKeys(const CecntryX *country, CeadxrefRec *row, const FlexibleLines *lines);
void CeFillXrefSearchKeys(const char *country_code, CeadxrefRec *row);
int  CeAddressInCountry(const char *code);
/* CeAddressCountryCode (browse_services.h): mode 1 reads the EC state of the
 * address's country ("" when there is none); any other mode answers the last
 * mode-1 answer again without reading. */

/* ---- layout and printing (addrlayout.cpp) ---- */
const char *CeOutputSeparator(const char *separator);
void CeAppendOutputLine(const CecntryX *country, const FlexibleLines *lines, char *text, int line);
const char *CeComposeOutputLine(const CecntryX *country, const FlexibleLines *lines, int *slot);
int  CeIsFixedOutputLine(const CecntryX *country, int printed_line);
void CeBuildPrintedLines(const CecntryX *country, const FlexibleLines *lines, PrintedLines *out);
void CeFormatAddressLines(const char *country_code, const char *owner_key, const char *owner_type,
                          const char *company, PrintedLines *out, const FlexibleLines *lines);
void CeShowAddress(const CecntryX *country, const FlexibleLines *lines);
int  CeValidateAddressLines(const char *country_code, const FlexibleLines *lines);
int  CeRegionBrowse(const char *country_code, char *region_out);
int  CeAddRegion(CecntryrgRec *row, int amend);
int  CeDeleteCountryRegions(const char *country_code);

/* ---- column mapping (addrcolmap.cpp) ---- */
int  IsQuotedLiteral(const char *text);
int  CeReadMapping(const char *country_code, const char *kind, CecntrympRec *map);
int  CeMapLinesToRecord(const char *kind, const CecntryX *country, void *record, void *x,
                        const CecntrympRec *map, const FlexibleLines *lines, int report);
void CeMapLinesToOrder(OpheadRec *order, OpheadX *x, const CecntryX *country, const FlexibleLines *lines,
                       int report);
/* The lines into a general address's or a customer's mapped columns (a
 * mapping row of "ce_address" or "sales_customer"): the columns changed. */
int  CeMapLinesToAddress(const CecntryX *country, CeaddrRec *address, CeaddrX *x, const CecntrympRec *map,
                         const FlexibleLines *lines, int report);
int  CeMapLinesToCustomer(const CecntryX *country, SlcustRec *customer, SlcustX *x, const CecntrympRec *map,
                          const FlexibleLines *lines, int report);
void CeMapRecordToLines(const CecntryX *country, const void *record, const void *x, const CecntrympRec *map,
                        FlexibleLines *lines, const char *kind);
int  CeLinesFromRecord(FlexibleLines *lines, const void *record, const void *x, const char *key_text,
                       const CecntryX *country, const char *owner_type);
/* 1 every owner brought up to date, 0 one could not be (status word). */
int  CePropagateAddress(const CeflexadRec *row, const CecntryX *country, const CeadxrefRec *origin,
                        int update_origin, int dummy, int report, const char *company);
int  CeUpdateOwnerRecord(const FlexibleLines *lines, const CecntryX *country, const CeadxrefRec *xref,
                         int locked, int dummy, int report);
int  CeUpdateGeneralAddress(const FlexibleLines *lines, const CecntryX *country, const CeadxrefRec *xref,
                            int locked, int dummy, int report);
int  CeUpdateCustomerAddress(const FlexibleLines *lines, const CecntryX *country, const CeadxrefRec *xref,
                             int locked, int dummy, int report);
void FlexRunPrintSubheading(const char *type, const char *key, const char *country, const char *prompt,
                            const char *field);
void FlexRunPrintDetail(const char *field, const char *from, const char *to, const char *source);
void FlexRunPrintError(const char *first, const char *second);

/* ---- entry (addrentry.cpp) ---- */
const char *CeLineFormat(int length);
int  CeInputAddress(const char *owner_type, char *code, const CecntryX *country, FlexibleLines *lines, int entry);
int  CeEnterAddressCode(const char *owner_type, char *code);
int  CeEditOwnerAddress(const char *owner_type, const char *country_code, const char *owner_key, int entry);
int  CeEditOrderDeliveryAddress(OpheadRec *order, OpheadX *x, const char *country_code, int entry);

/* ---- browses (addrbrowse.cpp) ---- */
typedef int (*CeAddressFilter)(const char *row);
int  CeAddressBrowse(char *code, CeAddressFilter filter);
int  CePickGeneralAddress(char *code, CeaddrRec *buffer, const char *title);
int  CeAddressXrefBrowse(const char *owner_key, const char *country_code, int maintain, const char *owner_type,
                         char *code);
int  CeAddAddressCode(CeadxrefRec *row, int amend);

/* ---- conversion run (addrconvert.cpp) ---- */
typedef struct FlexRunCounts {
    int read;
    int processed;
    int errors;
} FlexRunCounts;

int  FlexRunPrintHeader(int type, int dummy, const char countries[2][11], const char range[2][11],
                        const char *quotations, const char *std_orders);
void FlexRunPrintEnd(const FlexRunCounts *counts);
int  FlexFromCustomer(const SlcustRec *customer, const char *country_code, int dummy, FlexRunCounts *counts);
int  FlexFromGeneral(const CeaddrRec *address, const char *country_code, int dummy, FlexRunCounts *counts);
void GeneralFromFlex(const char *code, const char *country_code, int dummy, FlexRunCounts *counts);
void FlexFromSopOrder(OpheadRec *order, OpheadX *x, const char *country_code, FlexRunCounts *counts);
void SopOrderFromFlex(OpheadRec *order, OpheadX *x, const char *country_code, FlexRunCounts *counts);
/* A run of type 1 over the customers from..to (blank to: all after from),
 * each taken as of the country: header, one step each, end. 1 run, 0 the
 * report could not be opened. */
int  FlexConvertCustomers(const char *country_code, const char *from, const char *to, int dummy,
                          FlexRunCounts *counts);

#ifdef __cplusplus
}
#endif
#endif
