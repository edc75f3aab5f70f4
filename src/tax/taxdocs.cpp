// S-tax and withholding documents with their company-wide numbers.
//
// A document number is statutory: it may be given once only. The counter key
// is read with its lock; the numbers are drawn, the documents written and the
// counter rewritten in one transaction; the lock goes after the commit. A
// number already on file is passed over, a bounded number of times.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "numbered.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "taxdocs.h"
#include "plrecs.h"
#include "slrecs.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

constexpr int kInvoiceKeyLen = 24;
constexpr int kSlots = 10;
constexpr int kReadSlot = 3;
constexpr int kWriteSlot = 2;
constexpr int kSysdirSlot = 2;
constexpr long kLastDocNumber = 9999999999L;

constexpr int kCodeStride = 4;   // the S-tax and withholding codes of the slots, four bytes apart

bool is_sales(const char *ledger) { return ledger && std::strncmp(ledger, "AR", 2) == 0; }

std::string text_of(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

template <size_t N>
std::string text_of(const char (&field)[N])
{
    return text_of(field, N - 1);
}

// The code of a slot among the codes side by side in one field.
template <class Codes>
std::string slot_code(const Codes &codes, int slot)
{
    static_assert(sizeof(Codes) == kSlots * kCodeStride, "ten codes of four bytes");
    return text_of(reinterpret_cast<const char *>(&codes) + kCodeStride * slot, 3);
}

// One invoice row of a ledger: the stored row and its extension.
template <class Rec, class X>
struct InvoiceRow {
    Rec base;
    X x;
};
using SalesInvoiceRow = InvoiceRow<SlinvRec, SlinvX>;
using PurchaseInvoiceRow = InvoiceRow<PlinvRec, PlinvX>;

constexpr int table_of(const SalesInvoiceRow *) { return TABLE_SLINV; }
constexpr int table_of(const PurchaseInvoiceRow *) { return TABLE_PLINV; }
const char *account_of(const SlinvRec &row) { return row.customer; }
const char *account_of(const PlinvRec &row) { return row.supplier; }

// Every row of the invoice, the first one included.
template <class Row>
std::vector<Row> invoice_rows(const char *invoice)
{
    const int table = table_of(static_cast<const Row *>(nullptr));
    std::vector<Row> rows;
    char wanted[kInvoiceKeyLen + 1];
    std::snprintf(wanted, sizeof wanted, "%-24.24s", invoice ? invoice : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted);
    char mode = 'D';
    for (;;) {
        Row row;
        std::memset(&row, 0, sizeof row);
        SelectExtensions(table, -1);
        const int found = FileReadX(table, kReadSlot, -1, mode, 1, key, 0, &row.base, &row.x, 0,
                                    static_cast<int>(sizeof row.base), static_cast<int>(sizeof row.x));
        // A key of the invoice alone need not be a whole row key: a miss
        // still leaves the position before the invoice's first row.
        const bool missed_first = mode == 'D' && !found && *Geterrcode() == MISSING;
        mode = 'N';
        if (missed_first) continue;
        if (!found || std::strncmp(reinterpret_cast<const char *>(&row.base), wanted, kInvoiceKeyLen) != 0) break;
        rows.push_back(row);
    }
    return rows;
}

// The descriptive text of a code in its code table; "" when it is not on file.
template <class Rec>
std::string code_text(int table, char *(*make_key)(char *, const char *), const std::string &code)
{
    char key[FILE_KEY_LEN + 1];
    make_key(key, code.c_str());
    Rec row;
    KeepStatus keep;
    if (!FileReadRow(table, 1, 'D', 1, key, 0, row)) return "";
    return text_of(row.document_text);
}

// ---- the counter ----

// The counter key read with its lock; false when another run kept it.
// A key that is not there ends the run: numbering cannot go on without it.
bool lock_counter(const char *name, SysdirRec &record)
{
    const int handle = FileHandle(TABLE_SYSDIR, kSysdirSlot);
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY;
    const LockWait wait = {TABLE_SYSDIR, name, policy, "system_key_locked", name, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        char key[FILE_KEY_LEN + 1];
        SysdirRecKey1(key, name);
        return AReadRow(handle, DBI_READ_D, key, 1, 1, record);
    });
    if (status >= 0) return true;
    if (status == LOCKED) return false;
    const std::string text = std::string(fmsg("no_system_key", name, 0));
    aborterr(text.c_str());
    return false;
}

void release_counter()
{
    KeepStatus keep;
    dbi_unlock(FileHandle(TABLE_SYSDIR, kSysdirSlot), 0);
}

// "%010ld" into a field of eleven bytes; numbers never pass ten digits.
void format_number(char *field, long number)
{
    char text[24];
    std::snprintf(text, sizeof text, "%010ld", number);
    std::memcpy(field, text, TAX_DOC_NO_LEN + 1);
}

// Draws numbers from a counter for the documents of one call.
struct Numbering {
    const char *key_name;
    int table;              // the documents' table
    SysdirRec record;
    long last = 0;

    bool start()
    {
        std::memset(&record, 0, sizeof record);
        if (!lock_counter(key_name, record)) return false;
        last = std::atol(fieldtext::trimmed(record.key_value, sizeof record.key_value - 1).c_str());
        return true;
    }

    bool number_on_file(const char *number)
    {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", number);
        KeepStatus keep;
        return FileFindKey(table, kWriteSlot, 'D', 1, key) == 1;
    }

    // Writes the document (number at its start) under the next free number.
    template <typename Write>
    bool write_next(char *number, Write &&write)
    {
        for (int passed = 0; passed <= TAX_DOC_SKIP_LIMIT; ++passed) {
            if (last >= kLastDocNumber) {
                fpopmsg("tax_doc_numbers_used_up", key_name);
                Seterrcode(ERROR);
                return false;
            }
            ++last;
            format_number(number, last);
            if (number_on_file(number)) continue;
            if (write()) return true;
            if (*Geterrcode() != DUPLICATE) {
                fpopmsg("tax_doc_not_written", key_name, number);
                return false;
            }
        }
        fpopmsg("tax_doc_numbers_taken", key_name);
        Seterrcode(ERROR);
        return false;
    }

    bool store()
    {
        std::memset(record.key_value, 0, sizeof record.key_value);
        format_number(record.key_value, last);
        return ARewriteRow(FileHandle(TABLE_SYSDIR, kSysdirSlot), record, 1) >= 0;
    }
};

// Writes a base row, with its extension row while DA0525 is on.
bool write_document(int table, const void *base, const void *x, int x_size)
{
    if (IsDa0525Installed()) {
        SelectExtensions(table, -1);
        return FileWriteX(table, kWriteSlot, -1, base, x, 0, 0, x_size) == 1;
    }
    return FileWrite(table, kWriteSlot, base, 0) == 1;
}

// The documents of one call under numbers of one counter, all kept or none.
template <typename Document, typename Extension>
int number_documents(const char *key_name, int table, std::vector<std::pair<Document, Extension>> &documents)
{
    if (documents.empty()) {
        Seterrcode(NOERROR);
        return NOERROR;
    }
    Numbering numbering{key_name, table, {}, 0};
    if (!numbering.start()) return *Geterrcode();
    bool ok = true;
    {
        TransactionScope scope;
        scope.begin();
        for (auto &[row, x] : documents) {
            ok = numbering.write_next(row.doc_no, [&] {
                return write_document(table, &row, &x, static_cast<int>(sizeof x));
            });
            if (!ok) break;
        }
        if (ok) ok = numbering.store();
        int status = ok ? NOERROR : (*Geterrcode() < 0 ? *Geterrcode() : ERROR);
        if (!scope.end(ok) && status == NOERROR) status = ERROR;
        Seterrcode(status);
    }
    const int status = *Geterrcode();
    release_counter();
    return status;
}

// ---- S-tax documents ----

using StaxDocument = std::pair<CestaxaRec, CestaxaX>;

// A slot's type letter: 'G' goods, 'T' an S-tax line.
template <class Rec>
char slot_type(const Rec &row, int slot)
{
    return numbered::text(row, &Rec::goods_vat_0, slot)[0];
}

template <class Row>
std::vector<StaxDocument> stax_documents(const std::vector<Row> &rows)
{
    using Rec = decltype(Row::base);
    double goods = 0.0, goods_second = 0.0;
    for (const Row &r : rows)
        for (int slot = 0; slot < kSlots; ++slot)
            if (slot_type(r.base, slot) == 'G') {
                goods += numbered::number(r.base, &Rec::value_0, slot);
                goods_second += numbered::number(r.base, &Rec::foreign_value_0, slot);
            }
    std::vector<StaxDocument> documents;
    for (const Row &r : rows) {
        const Rec &base = r.base;
        for (int slot = 0; slot < kSlots; ++slot) {
            if (slot_type(base, slot) != 'T') continue;
            StaxDocument d;
            std::memset(&d.first, 0, sizeof d.first);
            std::memset(&d.second, 0, sizeof d.second);
            CestaxaRec &doc = d.first;
            const std::string code = slot_code(r.x.stax_code, slot);
            std::snprintf(doc.stax_code, sizeof doc.stax_code, "%s", code.c_str());
            fieldtext::pad(doc.account, text_of(account_of(base), 8).c_str());
            std::snprintf(doc.stax_text, sizeof doc.stax_text, "%s",
                          code_text<CestaxRec>(TABLE_CESTAX, CestaxRecKey1, code).c_str());
            doc.goods_total = goods;
            doc.stax_amount = numbered::number(base, &Rec::value_0, slot);
            fieldtext::pad(doc.invoice_date, text_of(base.invoice_date, 8).c_str());
            fieldtext::pad(doc.invoice_no, text_of(base.invoice_no, 10).c_str());
            CestaxaX &x = d.second;
            x.inv_amountf = goods_second;
            x.tax_amountf = numbered::number(base, &Rec::foreign_value_0, slot);
            x.ex_rate = base.exchange_rate;
            std::snprintf(x.curr_code, sizeof x.curr_code, "%s", text_of(base.currency, 3).c_str());
            documents.push_back(d);
        }
    }
    return documents;
}

// ---- withholding documents ----

// The document and withholding records the ledgers pass, as far as they are
// read here: the callers' own layouts, not tables of this library. The two
// ledgers' documents differ only in where they keep the document kind.
#pragma pack(push, 1)
template <size_t KindAt>
struct WithholdingDocument {
    char gap_0[6];
    char account[8];
    char document_no[10];
    char gap_24[6];
    char date[8];
    char gap_38[50];
    char currency[3];
    char gap_91[1];
    char reference[10];
    char gap_102[4];
    double amount;
    char gap_114[40];
    double rate;
    char gap_162[KindAt - 162];
    char kind[2];
};
struct SalesWithholding {
    char gap_0[47];
    char code[3][4];
    double amount_0, amount_1, amount_2;
    char gap_83[62];
    double second_0, second_1, second_2;
};
struct PurchaseWithholding {
    char gap_0[36];
    char code[3][4];
    double amount_0, amount_1, amount_2;
    double second_0, second_1, second_2;
};
#pragma pack(pop)
using SalesDocument = WithholdingDocument<1480>;
using PurchaseDocument = WithholdingDocument<1479>;
static_assert(offsetof(SalesDocument, account) == 6 && offsetof(SalesDocument, document_no) == 14 &&
                  offsetof(SalesDocument, date) == 30 && offsetof(SalesDocument, currency) == 88 &&
                  offsetof(SalesDocument, reference) == 92 && offsetof(SalesDocument, amount) == 106 &&
                  offsetof(SalesDocument, rate) == 154 && offsetof(SalesDocument, kind) == 1480,
              "the sales document as the ledger lays it out");
static_assert(offsetof(PurchaseDocument, kind) == 1479, "the purchase document's kind");
static_assert(offsetof(SalesWithholding, code) == 47 && offsetof(SalesWithholding, amount_0) == 59 &&
                  offsetof(SalesWithholding, second_0) == 145,
              "the sales withholding record as the ledger lays it out");
static_assert(offsetof(PurchaseWithholding, code) == 36 && offsetof(PurchaseWithholding, amount_0) == 48 &&
                  offsetof(PurchaseWithholding, second_0) == 72,
              "the purchase withholding record as the ledger lays it out");

using typedrow::record_of;

template <class Document>
double taxable_amount(const Document &document)
{
    const double amount = document.amount;
    if (!IsDa0525Installed()) return amount;
    // The document's rate converts the amount; a rate never set leaves it
    // as it is rather than divide by nothing.
    const double rate = document.rate;
    if (rate == 0.0) return amount;
    return std::round(amount / rate * 1e6) / 1e6;
}

using WtaxDocument = std::pair<CewtaxaRec, CewtaxaX>;

template <class Document, class Withholding>
std::vector<WtaxDocument> wtax_documents(const void *document_bytes, const void *record_bytes)
{
    const Document document = record_of<Document>(document_bytes);
    const Withholding record = record_of<Withholding>(record_bytes);
    std::vector<WtaxDocument> documents;
    for (int slot = 0; slot < 3; ++slot) {
        const double amount = numbered::number(record, &Withholding::amount_0, slot);
        if (!(amount > 0.0)) continue;
        WtaxDocument d;
        std::memset(&d.first, 0, sizeof d.first);
        std::memset(&d.second, 0, sizeof d.second);
        CewtaxaRec &doc = d.first;
        const std::string code = text_of(record.code[slot], 3);
        std::snprintf(doc.account_code, sizeof doc.account_code, "%-8.8s%-3.3s", text_of(document.account, 8).c_str(),
                      code.c_str());
        std::snprintf(doc.wtax_text, sizeof doc.wtax_text, "%s",
                      code_text<CewtaxRec>(TABLE_CEWTAX, CewtaxRecKey1, code).c_str());
        doc.taxable = taxable_amount(document);
        doc.wtax_amount = amount;
        std::snprintf(doc.document_date, sizeof doc.document_date, "%s", text_of(document.date, 8).c_str());
        std::snprintf(doc.document_kind, sizeof doc.document_kind, "%s", text_of(document.kind, 2).c_str());
        std::snprintf(doc.document_no, sizeof doc.document_no, "%s", text_of(document.document_no, 10).c_str());
        std::snprintf(doc.document_ref, sizeof doc.document_ref, "%s", text_of(document.reference, 10).c_str());
        CewtaxaX &x = d.second;
        x.inv_amountf = document.amount;
        x.tax_amountf = numbered::number(record, &Withholding::second_0, slot);
        x.ex_rate = document.rate;
        std::snprintf(x.curr_code, sizeof x.curr_code, "%s", text_of(document.currency, 3).c_str());
        documents.push_back(d);
    }
    return documents;
}

} // namespace

extern "C" {

int CeNextStaxNumbers(const char *invoice, const char *ledger)
{
    std::vector<StaxDocument> documents = is_sales(ledger)
                                              ? stax_documents(invoice_rows<SalesInvoiceRow>(invoice))
                                              : stax_documents(invoice_rows<PurchaseInvoiceRow>(invoice));
    return number_documents("CELASTSTAX", TABLE_CESTAXA, documents);
}

int CeNextWtaxNumbers(const void *sales_document, const void *sales_wtax, const void *purchase_document,
                      const void *purchase_wtax, const char *ledger)
{
    const bool sales = is_sales(ledger);
    const void *document = sales ? sales_document : purchase_document;
    const void *record = sales ? sales_wtax : purchase_wtax;
    if (!document || !record) {
        Seterrcode(NOERROR);
        return NOERROR;
    }
    std::vector<WtaxDocument> documents = sales ? wtax_documents<SalesDocument, SalesWithholding>(document, record)
                                                : wtax_documents<PurchaseDocument, PurchaseWithholding>(document, record);
    return number_documents("CELASTWTAX", TABLE_CEWTAXA, documents);
}

} // extern "C"
