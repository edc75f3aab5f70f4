/* VAT analysis of ledger cash postings: the keyed lists that carry the VAT
 * of a posting run by currency, account, period and document, and the share
 * of an invoice's VAT that a payment settles, worked out from the invoice's
 * VAT register rows and written to the register as lines of its own.
 * Lists are created here and destroyed by the poster (ListDestroy). */
#ifndef VATANALYSIS_H
#define VATANALYSIS_H

#include "linkedlist.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VAT_CURRENCY_BLOCK 135

#pragma pack(push, 1)
/* Entry of the analysis list; the first 48 bytes are its key. */
typedef struct VatAnalysisEntry {
    char line_kind[1];
    char year[4];
    char period[2];
    char currency[3];
    char account[16];
    char reference[10];
    char customer[8];
    char sd_code[3];       /* settlement-discount VAT code; blank without split discount */
    char key_end[2];
    char protocol_date[9];
    char oper[2];
    double base;
    double amount;
    double rate;
    char currency_block[VAT_CURRENCY_BLOCK];
    char analysis1[16];
    char analysis2[5];
    char analysis3[4];
    char analysis4[4];
    char analysis5[4];
} VatAnalysisEntry;

/* Entry of the payment list and of the totals list; the first 44
 * characters are the key (the totals list keys by posting reference). */
typedef struct VatPaymentEntry {
    char currency[3];
    char account[16];
    char year[4];
    char period[2];
    char reference[10];
    char customer[8];
    char key_flag[1];
    char key_end[1];
    char protocol_date[9];
    char oper[2];
    double rate;
    double base;
    double amount;
    char posting_ref[11];
    char currency_block[VAT_CURRENCY_BLOCK];
    char analysis1[16];
    char analysis2[5];
    char analysis3[4];
    char analysis4[4];
    char analysis5[2];
    char contra_account[17];
    char flag[2];
} VatPaymentEntry;

/* Entry of the code totals list: an invoice's gross and net per VAT code. */
typedef struct VatCodeTotalsEntry {
    char reference[10];
    char vatcode[3];
    char kind_flag[1];
    char key_end[1];
    double gross;
    double net;
    double rate;
    double nonrec;
    char spare[2];
} VatCodeTotalsEntry;
#pragma pack(pop)

/* The five analysis codes of a posting (texts, any may be null). */
typedef struct VatAnalysisCodes {
    const char *code[5];
} VatAnalysisCodes;

void VatListsInit(LinkedList *payments, LinkedList *totals, LinkedList *code_totals);
void VatAnalysisListInit(LinkedList *analysis);

void VatAnalysisAdd(LinkedList *list, const char *reference, const char *year, const char *period,
                    const char *account, const char *customer, const char *currency, const char *protocol_date,
                    const char *oper, double base, double amount, double rate, const char *line_kind,
                    const VatAnalysisCodes *codes, const char *sd_code);
/* -1 with the next entry (from the first when first is set), 0 at the end. */
int VatAnalysisNext(int first, LinkedList *list, VatAnalysisEntry *entry);

void VatDeductContra(LinkedList *payments, double *base_total, double *total, const char *currency,
                     const char *period, const char *year, const char *reference);
void VatTotalsAdd(LinkedList *totals, const VatPaymentEntry *payment);
int VatTotalsNext(int first, LinkedList *totals, VatPaymentEntry *entry);

/* What a payment is, for VatAnalysePosting. */
typedef struct VatPosting {
    const char *default_account;
    double exchange_rate;
    double amount;               /* the payment, signed */
    const char *reference;       /* the invoice it pays */
    int decimals;                /* of the payment currency */
    int base_decimals;
    const char *customer;
    const char *ledger;          /* "SL" or "PL" */
    const char *period;
    const char *year;
    const char *protocol_date;
    const char *posting_ref;
    const char *currency;
    const char *tran_date;
    const char *batch;
    const char *trans_item;
    const char *second_ref;
    double document_amount;      /* the document in the payment currency */
    const char *line_kind;       /* register line kind */
    VatAnalysisCodes codes;
    /* The customer and document the payment's settlement-discount VAT is
     * kept under, so that a poster finds it by the reference its discount
     * lines carry; null: the customer as the ledger posts and trans_item. */
    const char *discount_customer;
    const char *discount_document;
} VatPosting;

/* Apportions the payment over the invoice's VAT codes (by their register
 * rows), adds the VAT to the payment list and writes a register line per
 * code with VAT. -1 done (nothing to apportion included), 0 when the invoice
 * cannot be found under DA0659 (pop-up "vat_invoice_not_found") or a
 * register line could not be written. */
int VatAnalysePosting(const VatPosting *posting, LinkedList *payments, LinkedList *code_totals);

void VatPaymentRegisterInit(CevatrgRec *line, const char *customer, const char *year, const char *period,
                            const char *ledger, const char *protocol_date, const char *tran_date,
                            const char *batch, const char *currency);
int VatPaymentRegisterLine(CevatrgRec *line, const VatCodeTotalsEntry *entry, double base_vat, double vat,
                           double base_net, double net, double nonrec);
/* -1 when the register row (a line in memory) belongs to the invoice or
 * credit note of the customer in the ledger, else 0. */
int VatRowOfDocument(const CevatrgRec *row, const char *customer, const char *reference, const char *ledger);
/* 1 when the invoice has register rows: their currency (4 bytes) and their
 * gross with the sign of the payment, rounded; else 0. */
int VatDocumentGross(const char *customer, const char *reference, const char *ledger, char *currency,
                     double *gross, double payment, int decimals);
/* Scales a register line's amounts by amount / gross (a gross of 0: left). */
void VatRowRescale(CevatrgRec *row, double amount, double gross, int decimals);

#ifdef __cplusplus
}
#endif
#endif
