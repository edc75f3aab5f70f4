/* The fiscal data of an order's statutory document on its screen: the
 * first document, or the second one with its own third party and delivery
 * state; the checks of a document and the browses of the reference tables
 * (operation codes, states, standard comments). */
#ifndef LPENTRY_H
#define LPENTRY_H

#include "oprecs.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Document kinds: their forms, and whether the transport data are needed
 * (invoice, despatch note, incoming document). */
enum { LP_KIND_INVOICE = 4, LP_KIND_DESPATCH = 5, LP_KIND_INCOMING = 8, LP_KIND_ORDER = 16,
       LP_KIND_QUOTATION = 64 };
/* Screen modes; any other text only displays. */
#define LP_MODE_FIRST "ENTRY"
#define LP_MODE_SECOND "ENTRY2"
#define LP_FIELD_NAME_SIZE 16

/* The tax comment keys printed on a document: the IPI and ICMS comment
 * codes, and for each tax its object (1 to 3) and tax type (1 to 4), which
 * the screen shows as the texts of messages "object_<n>" and "tax_type_<n>". */
typedef struct LpCommentKeys {
    char ipi_comment[7];
    char icms_comment[7];
    int ipi_object, ipi_tax_type, icms_object, icms_tax_type;
} LpCommentKeys;
/* Their texts as the screen edits them. */
typedef struct LpCommentKeyTexts {
    char ipi_comment[7];
    char icms_comment[7];
    char ipi_object[21], ipi_tax_type[21], icms_object[21], icms_tax_type[21];
} LpCommentKeyTexts;

/* -1 when each comment code given is on file and each text is one of its
 * list, else 0 after the pop-up, with *field the screen's item to go back
 * to (1 IPI comment, 2 ICMS comment, 3 IPI object, 4 ICMS object, 5 IPI tax
 * type, 6 ICMS tax type). */
int LpValidateCommentKeys(const LpCommentKeyTexts *texts, int *field);
/* Runs the screen (form "get_comment_keys"): "DISPLAY" only shows keys and
 * waits; otherwise F2 browses the comments, F4 puts the defaults back and F9
 * takes the keys when they pass (-1). F1 leaves keys as they were (0). */
int LpCommentKeysScreen(const char *mode, LpCommentKeys *keys, const LpCommentKeys *defaults);

/* Browses from the code given; F9 copies the chosen code back and answers
 * -1 (LpCommentBrowse 1), any other key 0. code: 4 bytes (operation code),
 * 3 (state), 7 (comment). */
int LpOpCodeBrowse(char *code);
int LpStateBrowse(char *code);
/* The transit codes, one row each (code: 2 bytes), and the tax-operation
 * codes (4 bytes). */
int LpTransitCodeBrowse(char *code);
int LpTaxOpBrowse(char *code);
/* The use codes of the operation codes of one transit code (use_code: 3
 * bytes, in and out). */
int LpUseCodeBrowseForTransit(char *use_code, const char *transit_code);
/* Every use code in use-code order, once each (use_code: 3 bytes). */
int LpUseCodeBrowse(char *use_code);
int LpCommentBrowse(char *code);
/* The legal product descriptions from the sales type given (sales_type: 21
 * bytes); F9 copies the chosen row's sales type back and answers 1. */
int LpSalesDescBrowse(char *sales_type);

/* The F2 lookup of the screen's field number item (from 1, as the screen
 * declares them) of the first document, or of the second
 * (LpSecondDocFieldLookup): what the lookup chose is put into the records. 1
 * when the field has a lookup, 0 when it has none. */
int LpFieldLookup(int item, OpheadRec *header, OpheadlRec *fiscal);
int LpSecondDocFieldLookup(int item, OpheadRec *header, OpheadlRec *fiscal);

/* -1 when the document of the mode passes its checks, else 0 after the
 * pop-up with the name of the field to go back to in field (16 bytes). A
 * shipment hour is 0 to 23, a minute 0 to 59. */
int LpValidateDocumentDetails(const OpheadRec *header, const OpheadlRec *fiscal, char *field, const char *mode,
                              int kind);

/* Runs the screen of the document kind in the mode. F9 (or F7, "ENTRY"
 * only: on to the second document) keep the changes when the document
 * passes its checks; F1 puts both records back as they were. F4 works the
 * freight, insurance and other expenses out again from the order's charge
 * lines (opdet_handle: "opdet.m"; the codes as LpOrderTaxTotals takes
 * them). -1 when left with F7, else 0. */
int LpEditDocumentDetails(const char *mode, OpheadRec *header, OpheadlRec *fiscal, int decimals, int opdet_handle,
                          char *freight_code, char *insurance_code, int kind);

#ifdef __cplusplus
}
#endif
#endif
