/* Pending VAT moved into the normal register: the deferred register lines
 * of a document (VAT declared only when paid) give up the share that a
 * payment, allocation or journal settles, as new lines of the normal
 * register with protocol numbers of their own; the VAT moved is collected
 * per code in a move list, which becomes the nominal-ledger transfer of the
 * same VAT from the pending VAT account to the VAT account.
 * The VAT protocol of a journal's posting file is here too. */
#ifndef VATMOVE_H
#define VATMOVE_H

#include "linkedlist.h"
#include "vatanalysis.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VAT_ANALYSIS_CODES 5

#pragma pack(push, 1)
/* Entry of the move list, keyed on the VAT code (its first 3 bytes). */
typedef struct VatMoveEntry {
    char vatcode[4];
    char first_account[17];    /* the code's VAT account */
    char second_account[17];   /* its pending account */
    double base;               /* VAT moved, base currency */
    double amount;             /* VAT moved, transaction currency */
    char currency[4];
    char currency_block[VAT_CURRENCY_BLOCK];
} VatMoveEntry;

/* Entry of the nominal-ledger transfer list: a 44-character key (kind,
 * currency, account, year, period, reference, account code). */
typedef struct VatTransferEntry {
    char key[45];
    char text[9];              /* posting text */
    char oper[2];              /* conversion operator; empty with dual currency */
    double rate;
    double base;
    double amount;
    char currency_block[VAT_CURRENCY_BLOCK];
    char analysis[VAT_ANALYSIS_CODES][16];   /* texts of 15, 4, 3, 3 and 3 */
} VatTransferEntry;
#pragma pack(pop)

#define VAT_MOVE_KEY 3
#define VAT_TRANSFER_KEY 44

/* Result codes of the movers. */
enum {
    VAT_MOVE_DONE = 0,          /* done, or nothing to do */
    VAT_MOVE_NO_NUMBER = 1,     /* the normal register refused a protocol number */
    VAT_MOVE_BAD_CODE = 2,      /* a deferred line's VAT code is not one of the ledger's */
    VAT_MOVE_NO_PENDING = 3     /* a VAT code has no pending account */
};

/* One movement of a document's pending VAT. */
typedef struct VatMovement {
    const void *item;           /* the ledger item: VatSlItem or VatPlItem by ledger */
    double amount;              /* paid or allocated */
    const char *document;       /* the document paid */
    const char *mode;           /* "NONE", "ALL", "PART", "END" */
    const char *account;
    const char *currency;
    const char *ledger;         /* "SL" or "PL" */
    int base_decimals;
    int tran_decimals;
    int date_order;             /* protocol dates may not go back in a register */
    const char *protocol_date;
    const char *period;
    const char *year;           /* four digits; the register keeps the last two */
    const char *pending_account;/* for codes that name none */
    const char *round_method;
    const char *reg_code;       /* the document's (pending) register */
    const char *reg_type;
    const char *reg_protno;     /* and its protocol number there */
    const char *payment_ref;    /* "%6.6s%10.10s": batch and reference */
} VatMovement;

/* Creates an empty move list or transfer list (ListDestroy when done). */
void VatMoveListInit(LinkedList *moves);
void VatTransferListInit(LinkedList *transfers);

/* Moves the paid share (or, by mode, all) of the document's deferred VAT
 * into the normal register, all or nothing: 1 when VAT was moved, else 0,
 * with the result code in *result. A row another run holds is waited for
 * outside the movement, which then runs again. moves may be null. */
int VatRegisterCashLine(const VatMovement *movement, int *result, LinkedList *moves);
/* Its reversal: the VAT an allocation moved goes back to the deferred lines. */
int VatRegisterAllocLine(const VatMovement *movement, int *result, LinkedList *moves);

/* Adds to (or creates) the entry of the code. */
void VatMoveListAdd(LinkedList *moves, const char *vatcode, double base, double amount, const char *first_account,
                    const char *second_account, const char *currency);

/* What the transfer entries made from a move list carry. */
typedef struct VatTransferPosting {
    const char *year;           /* 4 */
    const char *period;         /* 2 */
    const char *text;           /* posting text */
    const char *oper;
    double rate;
    const char *reference;      /* 10 */
    const char *account_code;   /* 8 */
    VatAnalysisCodes codes;
} VatTransferPosting;

/* Two transfer entries per move entry: 'P' on the VAT account with the VAT
 * negated, 'N' on the pending account as it is. Clears the move list. */
void VatRegLinesFromAnalysisPN(LinkedList *transfers, LinkedList *moves, const VatTransferPosting *posting);
/* One entry per move entry on the pending account (the VAT account when
 * there is none). Clears the move list. */
void VatRegLinesFromAnalysis(LinkedList *transfers, LinkedList *moves, const VatTransferPosting *posting);

/* 1 when every payment letter of the item is honoured or dishonoured (or
 * letters are not in use), else 0. */
int VatItemLettersSettledSl(const VatSlItem *item);
int VatItemLettersSettledPl(const VatPlItem *item);

/* The line the payment (and document reference) moved from the document
 * whose deferred key 3 starts key (in/out: the moved line's key 3; 52
 * bytes): -1 found, with line filled when given, else 0. */
int VatRegFindMovedLine(char *key, const char *payment_ref, const char *document_ref, CevatrgRec *line);

#pragma pack(push, 1)
/* Entry of the renumbering list: key 1 of a register row and the amounts
 * to move from it. */
typedef struct VatRenumberEntry {
    char key[55];
    double netbase;
    double nettran;
    double vatbase;
    double vattran;
} VatRenumberEntry;

/* Entry of the document totals list: account and document, then the full
 * VAT moved. */
typedef struct VatDocumentTotal {
    char key[19];
    double base;
    double amount;
} VatDocumentTotal;
#pragma pack(pop)

void VatRenumberListInit(LinkedList *renumber);
void VatDocumentTotalsInit(LinkedList *totals);

/* The journal transfer of a sales document's pending VAT: its deferred
 * lines (in the register reg_code of type reg_type, number reg_protno) are
 * listed with the item's share of them: in totals per document, in moves
 * per code (any list may be null). A payment-letter item while letters are
 * in use (DA0417) lists the lines of each document the letter pays, with the
 * letter's share of it. Answers the number of lines listed. */
int VatPendingTransfer(const VatSlItem *item, const char *reg_code, const char *reg_type, const char *reg_protno,
                       LinkedList *totals, LinkedList *moves, LinkedList *renumber);
/* Moves the listed amounts: a deferred row gives them up; any other row
 * gets a reversal line under a new number of its pair register (none when
 * the register refuses one). All or nothing: -1 done, 0 when a line could
 * not be written, nothing then being changed. */
int VatRegisterNumberLines(LinkedList *renumber);


/* Register rows changed all or nothing (RunWholeOrWait): a row or protocol
 * counter another run holds is noted when a read of it gives LOCKED, rolls
 * the work back, and is waited for outside it (VatWaitForHeld: 1 when it
 * came free and the work may run again). */
void VatNoteHeld(int table, const char *key);
int VatWaitForHeld(void);
/* Reads the register row of key 1 with its lock (slot 2, with its extension
 * parts): 1, or 0 (a row another run holds is noted). */
int VatReadRowForChange(const char *key1, CevatrgRow *row, CevatrgX *x);


#ifdef __cplusplus
}

#include <string>
#include <vector>

/* Every register row under key 3 (51 characters); any_currency:
 * whatever the currency part. */
struct VatStoredRow {
    CevatrgRow row;
    CevatrgX x;
};
std::vector<VatStoredRow> VatRowsUnderKey3(const std::string &key3, bool any_currency);
/* The document whose VAT the payment letter (its item's reference) shares
 * in the ledger, from the letter's first share row: false when it has none. */
bool VatLetterShareDocument(const std::string &letter, const std::string &ledger, std::string &document);
#endif
#endif
