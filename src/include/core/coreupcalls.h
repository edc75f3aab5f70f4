/* What core calls in the libraries above it. Core links none of them: each
 * library fills its table as the program starts (its registrar object, which
 * every binary linking the library carries) and core calls through it. A call
 * to a function no library registered ends the run naming it, so a binary
 * that lacks a library cannot go on as if the work were done.
 *
 * Core's sources call these by the upper functions' own names, in namespace
 * core_up; the libraries' registrars fill the tables with those functions. */
#ifndef COREUPCALLS_H
#define COREUPCALLS_H

#include "coreuprecs.h"
#include "general.h"      /* TEXT_LINE_SIZE */
#include "oprecs.h"
#include "slrecs.h"
#include "vatrecs.h"

struct TableDescription;
struct KeyDescription;
struct ColumnDescription;
struct CeaueveRec;

typedef char *(*CoreKeyBuilder)(char *row, char *rec, char mode, int index);
typedef void (*CoreRowMover)(char *row, char *rec, char direction);

/* The audit trail: fitting keys, the audit row tables, notes and the row enquiry. */
struct CoreAuditCalls {
    int (*AuditKeyTableFits)(char indicator, const KeyDescription *key, int *fits);
    int (*CreateAuditDictionary)(const char *table_name);
    int (*CreateAuditRowTable)(const char *table_name);
    const char *(*AudTableColumnKey)(const char *table, const char *column);
    int (*AuditValueTableOf)(int type, int width, int *size);
    void (*AudExtractPrimaryKey)(const TableDescription *desc, AuditKeyRec *rec, const char *keytext);
    int (*AuditNotesEntry)(int file, int batch, AuditNoteRec *note, const CeaueveRec *event,
                           const AuditKeyRec *key, const void *newrow, const void *oldrow, int column);
    int (*AuditSubNotes)(const char *event_name, char letter, int file, const char *reference);
    int (*CheckAuditableTable)(const char *name, int include_marked, int *table, int pop);
    void (*AuditRowEnquiry)(const TableDescription *desc, const void *row, int head, const char *history,
                            const char *comment, int ignored, const char *decimals);
    /* the audit tables' key builders and row movers, as the extension definitions name them */
    CoreKeyBuilder KeysCEAUK[8];   /* KeysCEAUK1 .. KeysCEAUK8 */
    CoreKeyBuilder KeysCEAUV;
    CoreKeyBuilder KeysCEAH;
    CoreRowMover XferCEAUK7, XferCEAUK8, XferCEAUVC, XferCEAUVF, XferCEAUVM, XferCEAUVO;
};

/* VAT, excise and fiscal-document taxes, and whether EC trade is in use. */
struct CoreTaxCalls {
    double (*AusTaxOnBasis)(double value, const OpdetRec *line, int decimals, const OpheadRec *header);
    double (*CeExciseCodeRate)(const char *code);
    double (*CeExciseTaxAmount)(double value, const LineExcise *excise, int decimals);
    int (*CeReadExciseCode)(const char *code, CeexcodRec *record, int show);
    int (*CeVatCodeRate)(const char *code, double *rate, int mode);
    int (*IsEcTradeInUse)(void);
    int (*LpCalcTaxAmount)(const char *situation, double state_rate, double second_rate, double *state_amount,
                           double *second_amount, double base, double addition, const char *addition_flag,
                           double *net_value, const char *warehouse, const char *product, double quantity,
                           LpLastValues *last, int decimals);
    int (*LpReadRec)(int mode, int selector, char *key, int lock, void *record, int kind);
};

struct CoreCurrencyCalls {
    int (*CeCurrencyDecimals)(int handle, const char *code);
};

/* key parts of the contract-billing tables */
struct CoreGentablesCalls {
    char *(*ExtractContract)(const char *key, int table);
    char *(*ExtractCoverageGroup)(const char *key, int table);
};

struct CoreStockCalls {
    int (*IsStAuditConverted)(void);
};

struct CorePostingCalls {
    int (*LangAmountInWords)(char lines[][TEXT_LINE_SIZE], const char *language, char *amount, const char *form,
                             int first_line);
};

/* Typed columns: core reads a column's text into the report value of a kind
 * and writes it into the row; the value itself never reaches core. */
struct CoreRslCalls {
    void (*NormaliseDateText)(char *text);
    int (*rsl_column_kind)(int type_code);
    /* 0 when the text read as the kind and went into the column; else the
     * reader's status, the row untouched */
    int (*ColumnWriteText)(const ColumnDescription *column, char *record, const char *text, int kind);
};

/* sales-order tables made on demand and the stock list of a batch */
struct CoreSordersCalls {
    void (*RbEnsureActualChargeTable)(void);
    void (*RbEnsureInvVatTable)(void);
    int (*StockListIsOpen)(void);
    int (*StockListApplyEntries)(int prompt);
};

/* The letters' risk amounts, which credit control (a sibling that does not
 * link the letters) reaches through core. */
struct CoreLettersCalls {
    double (*SlItemRiskAmount)(const SlitemRec *item, const char *mode);
};

/* -- the vote ledger's posting --
 * The vote ledger's posting of a transfer file into the vote-ledger company,
 * which the nominal ledger's engine reaches for source code "V"; the hand-off
 * of a posted sales cash or refund batch to the vote ledger. */
struct CoreVoteCalls {
    int (*VlPostingRoutine)(const char *file_name, const char *journal_number, char *source_code);
    void (*VlPostFromLedger)(const char *source, const char *batch, const char *period);
    int (*VlPostBatch)(const char *entry_type, const char *batch, const char *bank_code);
};

/* Each library registers its table once; the table must outlive the run. */
void core_register_audit_calls(const CoreAuditCalls *calls);
void core_register_tax_calls(const CoreTaxCalls *calls);
void core_register_currency_calls(const CoreCurrencyCalls *calls);
void core_register_gentables_calls(const CoreGentablesCalls *calls);
void core_register_stock_calls(const CoreStockCalls *calls);
void core_register_posting_calls(const CorePostingCalls *calls);
void core_register_rsl_calls(const CoreRslCalls *calls);
void core_register_sorders_calls(const CoreSordersCalls *calls);
void core_register_letters_calls(const CoreLettersCalls *calls);
void core_register_vote_calls(const CoreVoteCalls *calls);

namespace core_up {

/* The registered tables; a zero table when the library registered none. */
const CoreAuditCalls &audit();
const CoreTaxCalls &tax();
const CoreCurrencyCalls &currency();
const CoreGentablesCalls &gentables();
const CoreStockCalls &stock();
const CorePostingCalls &posting();
const CoreRslCalls &rsl();
const CoreSordersCalls &sorders();
const CoreLettersCalls &letters();
const CoreVoteCalls &vote();

/* A table no library registered reads as a table of nulls, which the
 * forwarders turn into the end of the run naming the function. */
template <class T>
const T &registered_or_none(const T *calls)
{
    static const T none{};
    return calls ? *calls : none;
}

/* Ends the run: "<library> service <name> is not registered in this program". */
[[noreturn]] void missing(const char *library, const char *name);

template <class F>
F need(F f, const char *library, const char *name)
{
    if (!f) missing(library, name);
    return f;
}

inline double SlItemRiskAmount(const SlitemRec *item, const char *mode)
{
    return need(letters().SlItemRiskAmount, "letters", "SlItemRiskAmount")(item, mode);
}

inline int VlPostingRoutine(const char *file_name, const char *journal_number, char *source_code)
{
    return need(vote().VlPostingRoutine, "vote", "VlPostingRoutine")(file_name, journal_number, source_code);
}
inline void VlPostFromLedger(const char *source, const char *batch, const char *period)
{
    need(vote().VlPostFromLedger, "vote", "VlPostFromLedger")(source, batch, period);
}
inline int VlPostBatch(const char *entry_type, const char *batch, const char *bank_code)
{
    return need(vote().VlPostBatch, "vote", "VlPostBatch")(entry_type, batch, bank_code);
}

/* the report-value kind of a text, as rsl numbers it */
enum { RSL_KIND_TEXT = 0 };

inline int AuditKeyTableFits(char indicator, const KeyDescription *key, int *fits)
{
    return need(audit().AuditKeyTableFits, "audit", "AuditKeyTableFits")(indicator, key, fits);
}
inline int CreateAuditDictionary(const char *table_name)
{
    return need(audit().CreateAuditDictionary, "audit", "CreateAuditDictionary")(table_name);
}
inline int CreateAuditRowTable(const char *table_name)
{
    return need(audit().CreateAuditRowTable, "audit", "CreateAuditRowTable")(table_name);
}
inline const char *AudTableColumnKey(const char *table, const char *column)
{
    return need(audit().AudTableColumnKey, "audit", "AudTableColumnKey")(table, column);
}
inline int AuditValueTableOf(int type, int width, int *size)
{
    return need(audit().AuditValueTableOf, "audit", "AuditValueTableOf")(type, width, size);
}
inline void AudExtractPrimaryKey(const TableDescription *desc, AuditKeyRec *rec, const char *keytext)
{
    need(audit().AudExtractPrimaryKey, "audit", "AudExtractPrimaryKey")(desc, rec, keytext);
}
inline int AuditNotesEntry(int file, int batch, AuditNoteRec *note, const CeaueveRec *event, const AuditKeyRec *key,
                           const void *newrow, const void *oldrow, int column)
{
    return need(audit().AuditNotesEntry, "audit", "AuditNotesEntry")(file, batch, note, event, key, newrow, oldrow,
                                                                      column);
}
inline int AuditSubNotes(const char *event_name, char letter, int file, const char *reference)
{
    return need(audit().AuditSubNotes, "audit", "AuditSubNotes")(event_name, letter, file, reference);
}
inline int CheckAuditableTable(const char *name, int include_marked, int *table, int pop)
{
    return need(audit().CheckAuditableTable, "audit", "CheckAuditableTable")(name, include_marked, table, pop);
}
inline void AuditRowEnquiry(const TableDescription *desc, const void *row, int head, const char *history,
                            const char *comment, int ignored, const char *decimals)
{
    need(audit().AuditRowEnquiry, "audit", "AuditRowEnquiry")(desc, row, head, history, comment, ignored, decimals);
}

/* The audit tables' key builders and row movers, by address in the
 * extension definitions. */
template <int N>
char *KeysCEAUK(char *row, char *rec, char mode, int index)
{
    static const char *const names[] = {"KeysCEAUK1", "KeysCEAUK2", "KeysCEAUK3", "KeysCEAUK4",
                                        "KeysCEAUK5", "KeysCEAUK6", "KeysCEAUK7", "KeysCEAUK8"};
    return need(audit().KeysCEAUK[N - 1], "audit", names[N - 1])(row, rec, mode, index);
}
inline char *KeysCEAUK1(char *r, char *c, char m, int i) { return KeysCEAUK<1>(r, c, m, i); }
inline char *KeysCEAUK2(char *r, char *c, char m, int i) { return KeysCEAUK<2>(r, c, m, i); }
inline char *KeysCEAUK3(char *r, char *c, char m, int i) { return KeysCEAUK<3>(r, c, m, i); }
inline char *KeysCEAUK4(char *r, char *c, char m, int i) { return KeysCEAUK<4>(r, c, m, i); }
inline char *KeysCEAUK5(char *r, char *c, char m, int i) { return KeysCEAUK<5>(r, c, m, i); }
inline char *KeysCEAUK6(char *r, char *c, char m, int i) { return KeysCEAUK<6>(r, c, m, i); }
inline char *KeysCEAUK7(char *r, char *c, char m, int i) { return KeysCEAUK<7>(r, c, m, i); }
inline char *KeysCEAUK8(char *r, char *c, char m, int i) { return KeysCEAUK<8>(r, c, m, i); }
inline char *KeysCEAUV(char *r, char *c, char m, int i)
{
    return need(audit().KeysCEAUV, "audit", "KeysCEAUV")(r, c, m, i);
}
inline char *KeysCEAH(char *r, char *c, char m, int i) { return need(audit().KeysCEAH, "audit", "KeysCEAH")(r, c, m, i); }
inline void XferCEAUK7(char *r, char *c, char d) { need(audit().XferCEAUK7, "audit", "XferCEAUK7")(r, c, d); }
inline void XferCEAUK8(char *r, char *c, char d) { need(audit().XferCEAUK8, "audit", "XferCEAUK8")(r, c, d); }
inline void XferCEAUVC(char *r, char *c, char d) { need(audit().XferCEAUVC, "audit", "XferCEAUVC")(r, c, d); }
inline void XferCEAUVF(char *r, char *c, char d) { need(audit().XferCEAUVF, "audit", "XferCEAUVF")(r, c, d); }
inline void XferCEAUVM(char *r, char *c, char d) { need(audit().XferCEAUVM, "audit", "XferCEAUVM")(r, c, d); }
inline void XferCEAUVO(char *r, char *c, char d) { need(audit().XferCEAUVO, "audit", "XferCEAUVO")(r, c, d); }

inline double AusTaxOnBasis(double value, const OpdetRec *line, int decimals, const OpheadRec *header)
{
    return need(tax().AusTaxOnBasis, "tax", "AusTaxOnBasis")(value, line, decimals, header);
}
inline double CeExciseCodeRate(const char *code)
{
    return need(tax().CeExciseCodeRate, "tax", "CeExciseCodeRate")(code);
}
inline double CeExciseTaxAmount(double value, const LineExcise *excise, int decimals)
{
    return need(tax().CeExciseTaxAmount, "tax", "CeExciseTaxAmount")(value, excise, decimals);
}
inline int CeReadExciseCode(const char *code, CeexcodRec *record, int show)
{
    return need(tax().CeReadExciseCode, "tax", "CeReadExciseCode")(code, record, show);
}
inline int CeVatCodeRate(const char *code, double *rate, int mode)
{
    return need(tax().CeVatCodeRate, "tax", "CeVatCodeRate")(code, rate, mode);
}
inline int IsEcTradeInUse(void) { return need(tax().IsEcTradeInUse, "tax", "IsEcTradeInUse")(); }
inline int LpCalcTaxAmount(const char *situation, double state_rate, double second_rate, double *state_amount,
                           double *second_amount, double base, double addition, const char *addition_flag,
                           double *net_value, const char *warehouse, const char *product, double quantity,
                           LpLastValues *last, int decimals)
{
    return need(tax().LpCalcTaxAmount, "tax", "LpCalcTaxAmount")(situation, state_rate, second_rate, state_amount,
                                                                 second_amount, base, addition, addition_flag,
                                                                 net_value, warehouse, product, quantity, last,
                                                                 decimals);
}
inline int LpReadRec(int mode, int selector, char *key, int lock, void *record, int kind)
{
    return need(tax().LpReadRec, "tax", "LpReadRec")(mode, selector, key, lock, record, kind);
}

inline int CeCurrencyDecimals(int handle, const char *code)
{
    return need(currency().CeCurrencyDecimals, "currency", "CeCurrencyDecimals")(handle, code);
}

inline char *ExtractContract(const char *key, int table)
{
    return need(gentables().ExtractContract, "gentables", "ExtractContract")(key, table);
}
inline char *ExtractCoverageGroup(const char *key, int table)
{
    return need(gentables().ExtractCoverageGroup, "gentables", "ExtractCoverageGroup")(key, table);
}

inline int IsStAuditConverted(void) { return need(stock().IsStAuditConverted, "stock", "IsStAuditConverted")(); }

inline int LangAmountInWords(char lines[][TEXT_LINE_SIZE], const char *language, char *amount, const char *form,
                             int first_line)
{
    return need(posting().LangAmountInWords, "posting", "LangAmountInWords")(lines, language, amount, form,
                                                                             first_line);
}

inline void NormaliseDateText(char *text) { need(rsl().NormaliseDateText, "rsl", "NormaliseDateText")(text); }
inline int rsl_column_kind(int type_code) { return need(rsl().rsl_column_kind, "rsl", "rsl_column_kind")(type_code); }
inline int ColumnWriteText(const ColumnDescription *column, char *record, const char *text, int kind)
{
    return need(rsl().ColumnWriteText, "rsl", "ColumnWriteText")(column, record, text, kind);
}

inline void RbEnsureActualChargeTable(void)
{
    need(sorders().RbEnsureActualChargeTable, "sorders", "RbEnsureActualChargeTable")();
}
inline void RbEnsureInvVatTable(void) { need(sorders().RbEnsureInvVatTable, "sorders", "RbEnsureInvVatTable")(); }
inline int StockListIsOpen(void) { return need(sorders().StockListIsOpen, "sorders", "StockListIsOpen")(); }
inline int StockListApplyEntries(int prompt)
{
    return need(sorders().StockListApplyEntries, "sorders", "StockListApplyEntries")(prompt);
}

} // namespace core_up

#endif
