/* Payment details and payment terms of documents: one handler per kind of
 * document over its own table (sales orders "oplttrm.m" 268, contract
 * documents "rbconp.m" 538, service documents "sbcservp.m" 1231, sales
 * documents "soheadc.m" 1246), each with the same operations, a dispatcher
 * by catalogue number, and the terms a document takes from its payment-terms
 * set. Finds and reads answer 1 or 0 and leave the outcome in the status
 * word; nothing here shows a message. */
#ifndef LETTERS_PAYDETAILS_H
#define LETTERS_PAYDETAILS_H

#include "cmrecs.h"
#include "letters_services.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PayDetailsRec {
    char method[5];
    char pay_class[9];
    char sales_type[3];
    double minimum_amount;
    char payment_days[3][4];
    char charge[2];
    char description[21];
} PayDetailsRec;

typedef struct PayTermRec {
    char term_no[4];
    char terms[4];
    double apport;
    double amount;
    char balance_ind[2];
    char payment_type[5];
    char status_ind[2];
} PayTermRec;

/* The RB, SB and SO members: find by mode 'D' (the term) or 'N' (the next
 * term of the document), write (insert), erase (the row last read), delete
 * every term of a document, the handle (LETTER_HANDLE_*), read by key, read
 * next of a document, write by mode ('1' insert, '2' rewrite only when
 * changed, '3' erase the row last read) and the conversions. */
#define PAYDET_MEMBER_DECLARATIONS(P, Row)                                                                         \
    int P##PayDetFind(char mode, const char *document, const char *term_no, int lock, PayDetailsRec *details,     \
                      PayTermRec *term);                                                                          \
    int P##PayDetWrite(const char *document, const PayDetailsRec *details, const PayTermRec *term);               \
    int P##PayDetErase(const char *document, const PayTermRec *term);                                             \
    void P##PayDetDeleteAll(const char *document);                                                                \
    int P##PayDetHandle(int operation, int value);                                                                \
    int P##PayDetRead(const char *key, int lock, Row *row);                                                       \
    int P##PayDetNext(const char *document, int lock, Row *row);                                                  \
    int P##PayDetWriteMode(const Row *row, char mode);                                                            \
    void P##RowToPayDetails(PayDetailsRec *details, const Row *row);                                              \
    void P##PayDetailsToRow(Row *row, const PayDetailsRec *details);                                              \
    void P##RowToPayTerm(PayTermRec *term, const Row *row);                                                       \
    void P##PayTermToRow(Row *row, const char *document, const PayTermRec *term);

PAYDET_MEMBER_DECLARATIONS(Rb, RbconpRec)
PAYDET_MEMBER_DECLARATIONS(Sb, SbcservpRec)
PAYDET_MEMBER_DECLARATIONS(So, SoheadcRec)

/* The sales-order member: the terms only (the order header keeps the
 * details); under payment details (DA0417) each row has its extension. */
int OpPayDetFind(char mode, const char *order, const char *term_no, int lock, PayTermRec *term);
int OpPayDetWrite(const char *order, const PayTermRec *term);
int OpPayDetErase(const char *order, const PayTermRec *term);
int OpPayTermsRead(const char *key, int lock, OplttrmRec *row, OplttrmX *ext);
int OpPayTermsNext(const char *order, int lock, OplttrmRec *row, OplttrmX *ext);
int OpPayTermsWrite(const OplttrmRec *row, const OplttrmX *ext, char mode);
void OpRowToPayTerm(PayTermRec *term, const OplttrmRec *row, const OplttrmX *ext);
void OpPayTermToRow(OplttrmRec *row, OplttrmX *ext, const char *order, const PayTermRec *term);
/* Copies every term of one order to another, all or none: -1 copied, 0
 * not (a target term already on file, or a write failed). */
int OpCopyPayTerms(const char *source, const char *target);

/* The dispatcher by catalogue number; any other number selects nothing. */
int PayDetTableOpen(int file);
int PayDetTableClose(int file);
int PayDetFind(int file, char mode, const char *document, const char *term_no, int lock, PayDetailsRec *details,
               PayTermRec *term);
int PayDetWrite(int file, const char *document, const PayDetailsRec *details, const PayTermRec *term);
int PayDetErase(int file, const char *document, const PayTermRec *term);
int PayDetFindTerm(int file, char mode, const char *document, const char *term_no, int lock, PayTermRec *term);
int DocumentHasTerms(int file, const char *document, PayDetailsRec *details);
int DeleteDocumentTerms(int file, const char *document);
int HeaderHoldsDetails(int file);

/* Replaces the document's terms by those of its payment-terms set (method,
 * class and sales type of details), all or none: 1 kept, 0 not. */
int GenerateDefaultTerms(int file, const char *document, PayDetailsRec *details, const char *currency,
                         const char *date, int take_description);
/* -1 when CMCHARGE is "YES". */
int IsCmChargeOn(void);

#ifdef __cplusplus
}
#endif
#endif
