/* Purchase settings read once per run, next purchase-order numbers, line
 * price rows and transaction codes, and small purchase checks. */
#ifndef POSETTINGS_H
#define POSETTINGS_H

#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* Settings of the purchase-order line builders. */
typedef struct PoSettings {
    char st_dir[32];          /* STFILESDD */
    char po_dir[32];          /* POFILESDD */
    char pl_dir[32];          /* PLFILESDD */
    char op_dir[32];          /* OPFILESDD */
    char supp_select[32];     /* STSUPPSEL */
    char qty_decimals[32];    /* STQTYDEC as text */
    char doc_copy[32];        /* OPPODCOPY, "" when missing or empty */
    char po_cost_type;        /* POCOSTTYPE, first character */
    char st_cost_type;        /* STCOSTTYPE, first character */
    char buyer_auth;          /* POBUYAUTH, first character */
    int purchase_unit_mode;   /* 0 off, -1 buying unit, 1 multiple units */
    int sales_unit_mode;      /* 0 off, -1 selling unit, 1 multiple units */
    int pricing;              /* POPRICING begins with "P"; the stock-line builder overwrites it */
    int reserved;
    int nl_category;          /* PONLCAT "YES" */
    int value_decimals;       /* STVALDEC */
    int order_address;        /* OPPOADDR "YES" */
} PoSettings;

/* Settings of the purchase programs and the commitment services. */
typedef struct PoReqKeys {
    char po_dir[31];
    char pl_dir[31];
    char st_dir[31];
    char work_dir[31];
    char nl_dir[31];
    char calc_fqty[31];
    char default_service[21]; /* PODEFSERV blank-padded to 20 */
    int qty_decimals;
    int weight_decimals;
    int value_decimals;
    int local_decimals;
    int copy_si;              /* POCOPYSI "YES" */
    char po_cost_type;
    char st_cost_type;
    char spare;
    char pricing;             /* 'P' or 'S' */
    char req_numbering;       /* 'N' none, 'C' sequence, 'Y' counter */
    char show_desc;
    char nl_category;
    char multi_unit;
    char nl_installed;
    char st_installed;
    char negative_req;        /* 1 or 0 */
    char per_code;
    char delete_complete;
    char post_ledger[9];
    char urgent[11];
    char format_chars[3];     /* "@#" when POFMTCHAR is missing */
    char print_po;
    char ce_dir[31];          /* only with DA0269 */
    char base_currency[31];   /* only with DA0269 */
    int po_period;            /* only with DA0269 */
    int po_year;              /* only with DA0269 */
} PoReqKeys;
#pragma pack(pop)

/* Filled at the first call, then the same block for the run. The order-load
 * and supplier routes use LoadPoSettings; the sales-order route its own copy. */
PoSettings *LoadPoSettings(void);
PoSettings *LoadOpPoSettings(void);
PoReqKeys *LoadPoReqKeys(void);
int  IsDA0269InUse(void);
/* Forget the kept settings (test harnesses; a run never needs it). */
void ResetPoSettings(void);
void ResetPoReqKeys(void);

/* Next purchase-order number from POLASTORD: "nnnnnn    " into number_out
 * (11 bytes). 1 handed out, 0 none (number_out and the counter unchanged).
 * A counter another process holds is read again a second apart. */
int  PoNextOrderNumber(char *number_out);
/* PoNextOrderNumber, or with look 0 the counter's next number as it
 * stands, not looked for among the headers: for a caller whose header write
 * refuses a number in use (a unique key) and then asks again, looking. It
 * costs no read of the headers while the counter is held. */
int  PoTakeOrderNumber(char *number_out, int look);
int  OpPoNextOrderNumber(char *number_out);

/* ---- line price rows and transaction codes ---- */
void PoRecordLinePrice(const char *directory, const PodetRec *line, int value_decimals);
int  PoWriteLinePriceRow(int handle, const PodetRec *line);
/* line null: the header's codes; else the line's. */
void PoApplyTransactionCodes(PoheadRec *header, PodetRec *line, const PlsuppRec *supplier);

/* ---- purchase checks and company lookups ---- */
int  PoSupplierCurrencyDecimals(const char *company, const char *supplier);
int  PlSupplierReadForCompany(const char *company, const char *supplier, PlsuppRec *supplier_out);
/* The company's rate of currency: under dual currency a copy of the shared
 * conversion into conversion_out, else of the period rate into rate_out. */
int  PqCompanyRate(const char *company, const char *currency, struct PeriodRateRec *rate_out,
                   struct CurrConversion *conversion_out);
const char *PickCurrencyCode(const char *fallback, const char *currency);
int  IsNonStockLineKind(char kind);
int  IsCommentWarehouseCode(const char *code);
/* The purchase user's row and its extension columns; 1 when the user is on
 * file. Either may be null. */
int  PoUserRead(const char *user, PouserRec *user_out, PouserX *extension_out);
int  PoUserExists(const char *user, PouserRec *user_out);
/* 1 when the user may take the action ('0'..'5', 'E', 'P', 'R'), else 0. */
int  PoUserMay(const char *user, char action);
/* STPREXPCOD (20 characters into code_out) is a project expense code: -1,
 * else 0 with a pop-up, shown once while the code stays the same. */
int  PoCheckPriceExpiryCode(char *code_out);
/* PRBUDCODE names a budget whose header hierarchy is sound: -1, else 0. */
int  PoCheckBudgetCode(void);
/* Forget the kept answers of the checks (test harnesses). */
void ResetPoCheckCaches(void);

/* ---- the invoices of a purchase order (form "invoice", context
 *      "pq"/"linked_enquiry"), page by page ---- */
/* Where an enquiry stands: its page, its pages, the form's rows per page and
 * the order line number the last row shown came from. */
typedef struct PqInvoicePages {
    int page;
    int pages;
    int per_page;
    int line_reached;
} PqInvoicePages;
/* The enquiry, left with F1; F3 shows the first page, F6 the next. */
void PqOrderInvoiceEnquiry(const char *order_number);
/* Counts the order's invoice lines, shows both totals and page 1 of n;
 * answers the number of lines. */
int  PqInvoiceTotals(const char *order_number, PqInvoicePages *pages, int invoice_lines);
/* Fills one page from the line reached onwards (0: from the first line). */
void PqShowInvoicePage(const char *order_number, PqInvoicePages *pages, int invoice_lines,
                       int invoice_headers, int order_headers);
/* The next page, or the first after the last. */
void PqTurnPage(const char *order_number, PqInvoicePages *pages, int invoice_lines,
                int invoice_headers, int order_headers);
void PqPageKeys(const char *order_number, PqInvoicePages *pages, int invoice_lines,
                int invoice_headers, int order_headers);
/* "%-32.32s" of the supplier's name, 32 blanks when not on file. */
void PqSupplierName(const char *supplier_code, char *name_out);
/* Supplier (9 bytes), its name (33) and reference (21) of an order, from its
 * requisition when it has one (requisition_out 11 bytes). */
void PqOrderParties(const char *order_number, char *requisition_out, char *supplier_out,
                    char *name_out, char *reference_out);

#ifdef __cplusplus
}
#endif
#endif
