/* VAT of a ledger document held as line records of ten analysis slots each
 * (goods 'G', VAT 'V', contra 'C' and debit 'D' VAT): the VAT worked out
 * per VAT code from the goods slots, checked against the VAT entered (with a
 * tolerance per code), and the VAT slots rebuilt from the calculation. The
 * caller's line records keep the slots at fixed places (VATDOC_* below) and
 * are read and written through its callbacks.
 * Answers: -1 true or passed, 0 false or failed, unless a function says. */
#ifndef VATCALC_H
#define VATCALC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VATDOC_SLOTS 10
/* Places in a line record; slot i adds i times the step shown. */
#define VATDOC_CURRENCY 33          /* text 3; blank: the base currency */
#define VATDOC_ACCOUNT 37           /* + 18 i, text 17; blank: a free slot */
#define VATDOC_TEXT 217             /* + 32 i, text 31 */
#define VATDOC_TYPE 537             /* + 2 i, one letter */
#define VATDOC_CODE 557             /* + 4 i, text 3 */
#define VATDOC_TEXT2 597            /* + 12 i, text 11 */
#define VATDOC_TEXT3 717            /* + 12 i, text 11 */
#define VATDOC_AMOUNT 837           /* + 8 i, document currency */
#define VATDOC_BASE 917             /* + 8 i, base currency */
#define VATDOC_EXRATE 997           /* the document's rate; 0 counts as 1 */
#define VATDOC_RATE 1005            /* + 8 i */
#define VATDOC_NONREC 1085          /* + 8 i, non-recoverable VAT (DA0370) */
#define VATDOC_NONREC_BASE 1165     /* + 8 i */
#define VATDOC_CASH 1245            /* + 8 i, amount of cash-accounting codes (DA0483) */
#define VATDOC_CURRENCY_BLOCK 1325  /* 135 bytes, the document's conversion (DA0659) */
#define VATDOC_MIN_RECORD 1460
/* Line records are read into buffers of this many bytes. */
#define VATDOC_RECORD_MAX 4096

/* The caller's access to its line records. */
typedef struct VatDocCallbacks {
    /* Reads the next line record of the table; non-zero when one was read. */
    int (*read_next)(int handle, void *record, char *key);
    /* Rewrites the line record read last; non-zero when done. */
    int (*rewrite)(int handle, const void *record);
    /* Writes a new line record; non-zero when done. */
    int (*write)(int handle, const void *record, char *key);
    void (*set_page)(void *record, void *page_field, int number);
    void (*page_field)(void *record, void **page_field);
    void (*page_number)(void *record, int *number);
} VatDocCallbacks;

/* What a document's VAT is worked out with. */
typedef struct VatDocument {
    int handle;                  /* the line records' table */
    int decimals;                /* of the document currency */
    int base_decimals;
    const char *ledger_prefix;   /* its first letter replaces an account's first */
    char *first_key;             /* the document's first line record */
    double total;                /* document total and discount, for the */
    double discount;             /* discount-VAT flag "NO" */
    const char *discount_vat;
    int non_recoverable;         /* work out non-recoverable VAT (DA0370) */
    const char *rounding_method; /* "BASE", "TRANSACTION" or "NONE" */
    char kind;                   /* 'C' contra document, 'P' pending, ... */
    const char *default_account;
    const VatDocCallbacks *callbacks;
} VatDocument;

/* One VAT code of a document, and its 'D'ebit, 'C'redit and contra ('K')
 * companions. */
typedef struct VatCodeNode {
    char code[4];
    char account[17];
    double entered;
    double calculated;
    double rate;
    double nonrec_rate;
    double nonrec_calculated;
    double nonrec_entered;
    double base_vat;
    char round_rule[4];
    char pending_account[17];
    char contra_account[17];
    double negative_entered;
    char po_debit[17];
    char po_credit[17];
    double recoverable_all, recoverable_positive, full_all, full_positive;
    double positive_net, negative_net;
    double goods_total;
    char kind;                   /* 'N' a code, 'D', 'C', 'K' */
    struct VatCodeNode *next;
} VatCodeNode;

/* Builds the nodes from all slots and checks the entered VAT (pop-ups
 * "vat_check_success", "vat_check_incorrect", ...). Returns 0. */
int VatDocumentCheck(const VatDocument *document);
/* Builds the nodes from the goods slots, clears the 'C', 'D' and 'V' slots
 * and writes new VAT slots. Returns 0; a line record that cannot be written
 * again ends the run. */
int VatDocumentRebuild(const VatDocument *document);
/* VatDocumentRebuild with rebuild set, else only builds the nodes. */
int VatDocumentCalculate(const VatDocument *document, int rebuild);
/* -1 when every code's entered VAT is within its tolerance, else 0 with the
 * first failing code in code (4 bytes); that node stays at the list's head. */
int VatDocumentToleranceCheck(const VatDocument *document, char *code);

double VatAmountOfNet(double net, double rate, double total, double discount, const char *discount_vat);
/* -1 when every code agrees, else 0; empties the node list. */
int VatCheckAmounts(int decimals, int non_recoverable, char kind);
/* -1 within the code's tolerance ("cevattl.m"; 0 or none: any VAT), else 0. */
int VatToleranceOk(const VatCodeNode *node);

/* The run's node list (head), for enquiries and tests. */
const VatCodeNode *VatCodeNodes(void);
void VatCodeNodesFree(void);
/* Where nodes come from (null: malloc); a null answer ends the run with
 * "insufficient_memory". For tests. */
void VatCodeNodeAllocator(void *(*allocate)(size_t));

#ifdef __cplusplus
}
#endif
#endif
