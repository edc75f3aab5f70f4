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

/* Browses from the code given; F9 copies the chosen code back and answers
 * -1 (LpCommentBrowse 1), any other key 0. code: 4 bytes (operation code),
 * 3 (state), 7 (comment). */
int LpOpCodeBrowse(char *code);
int LpStateBrowse(char *code);
int LpCommentBrowse(char *code);

#ifdef __cplusplus
}
#endif
#endif
