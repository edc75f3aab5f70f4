/* Customer checks before a document accepts a customer, the despatch
 * warning of a warehouse's country, the shipping details of documents
 * (ship-to address, delivery codes, shippers), picking a ship-to address,
 * the ship tail of a despatched order and shipping-form numbers. */
#ifndef BROWSE_SHIP_H
#define BROWSE_SHIP_H

#include "browse_services.h"
#include "recnames.h"
#include "shiprecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- customer checks (custcheck.cpp) ----
 * x: the customer's extension part as the caller holds it, or null to read
 * the customer by account. 1 passed, 0 failed and the user went on (F9),
 * -1 failed and the user re-enters (F1). A customer that cannot be read is
 * checked as blank columns, and so passes. */
int  CheckCustomerActive(const char *account, const SlcustX *x);
/* letters: any of O I S G, the uses the document needs; one allowed use
 * suffices. */
int  CheckCustomerType(const char *account, const SlcustX *x, const char *letters);
int  CheckStatementCustomer(const char *account, const SlcustX *x);
/* Each of the first four letters named by its message "cust_type_<letter>"
 * and a blank; the text is the function's own until the next call. */
const char *CustomerTypeText(const char *letters);
/* The order's despatching warehouse (2 characters): the header's, else the
 * first stock line's; blank when there is none. The function's own text. */
const char *OrderDespatchWarehouse(const OpheadRec *header);
/* The notice "despatch_warn" when the warehouse's country asks to confirm
 * despatches; the caller's last keys are left as they were. */
void DespatchCountryWarning(const OpheadRec *header);

/* ---- shipping details (shipdetails.cpp) ---- */
/* Line n (1-6) of a ship-to address or of shipping details. */
char *ShipAddressLine(ShipToAddress *address, int n);
char *ShipDetailsLine(ShipDetails *details, int n);
/* The ship-to address at the head of the details, copied either way. */
void ShipDetailsGetAddress(const ShipDetails *details, ShipToAddress *address);
void ShipDetailsSetAddress(ShipDetails *details, const ShipToAddress *address);
/* The block's fields declared on the current form as items last+1, ...;
 * answers the last item number. */
int  ShipDefineFields(ShipDetails *details, int last);
void ShipInitialValues(ShipDetails *details);
void ShipShowDetails(ShipDetails *details);
void ShipShowDescriptions(ShipDetails *details);
/* -1 when the field has a browse (it ran), 0 when not ("no_browse" shown
 * with message set). */
int  ShipFieldBrowse(ShipDetails *details, int field, int message);
/* 1 valid, 0 not, the item at fault in details->field_at_fault. */
int  ShipValidateDetails(ShipDetails *details, int display);
int  ShipValidateDetailsShown(ShipDetails *details);
/* shippers: three codes of 11 bytes each (as in ShipDetails). 1 when every
 * one that is not blank exists, else 0 and the index (0-2) of the first one
 * that does not. */
int  ShipCheckShippers(const char shippers[3][11], int *bad_index);
/* 0 not found, 1 a supplier, 2 a general address; with copy the party's
 * name and address into address (which may be null without copy). */
int  ShipLookupShipper(const char *code, ShipToAddress *address, int copy);
void ShipShowShippers(const char shippers[3][11], const char *form);
void ShipPutShipper(const char *form, const ShipToAddress *address, int index);
/* -1 no question needed, 1 the user confirmed the new department, 0 not. */
int  ShipConfirmDeptChange(const char *dept_as_read, const char *dept_now, const char *status);

/* ---- ship-to address picking (shippick.cpp; ShipPickAddress in
 * browse_services.h, its address a ShipToAddress or null) ---- */
int  ShipPickClientAddress(char *code, ShipToAddress *address);
int  ShipPickClientCode(char *code);
/* The party's name and address as a ship-to address. */
void ShipAddressFromSupplier(ShipToAddress *address, const PlsuppRec *supplier);
void ShipAddressFromCustomer(ShipToAddress *address, const SlcustRec *customer);
void ShipAddressFromGeneral(ShipToAddress *address, const CeaddrRec *general);

/* ---- ship tail and shipping-form numbers (shiptail.cpp) ---- */
/* Runs the ship tail of a despatched order when OPSHIPTOT asks for it (and
 * number is not negative) or fiscal documents are in use; in a fiscal mode
 * the fiscal totals and the document entry of kind follow. -1 handled, 0
 * not. */
int  ShipDespatchTotals(const char *order, int note, OpheadRec *header, int skip, int number, OpheadlRec *fiscal,
                        int kind);
/* -1 accepted (values stored), 0 abandoned. Defaults present when both are
 * 0 or more. */
int  ShipTailEntry(int *packages, double *weight, int default_packages, double default_weight, int ask);
/* note -1: every line. */
void ShipOrderPackagesWeight(const char *order, int note, int *packages, double *weight);
int  ShipTailHasDefaults(void);
int  ShipAskRecalcTail(void);
/* 1 when the order line is on that pick or despatch note ("opmem.m"). */
int  OrderLineOnNote(const OpdetRec *line, int note);
/* The next number of the shipping forms of suffix, taken and stored as the
 * last one used under the key's row lock (two processes never get one
 * number). -1 with *number set (-1 for an unnumbered key), 0 when the key
 * is missing ("shipform_missing") or could not be taken (the status word
 * says why: LOCKED when it stayed held). */
int  ShipNextFormNumber(const char *suffix, double *number);
/* Stores value (digits up to 9999999999, or blank for unnumbered) as the
 * last number used; -1 stored, 0 not ("shipform_invalid" for any other). */
int  ShipSetLastFormNumber(const char *suffix, const char *value);

#ifdef __cplusplus
}
#endif
#endif
