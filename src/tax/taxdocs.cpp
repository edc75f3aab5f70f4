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

// Where an invoice row of a ledger keeps its S-tax slots.
struct InvoiceLayout {
    int table;
    int base_size;
    int x_size;
    int type_offset;   // slot type letters, two bytes apart
    int code_offset;   // S-tax codes in the extension part, four bytes apart
};

const InvoiceLayout kSalesInvoice{TABLE_SLINV, static_cast<int>(sizeof(SlinvRec)), static_cast<int>(sizeof(SlinvX)),
                                  1145, 182};
const InvoiceLayout kPurchaseInvoice{TABLE_PLINV, static_cast<int>(sizeof(PlinvRec)),
                                     static_cast<int>(sizeof(PlinvX)), 1188, 457};

constexpr int kFirstAmount = 982;    // doubles, eight bytes apart
constexpr int kSecondAmount = 902;

bool is_sales(const char *ledger) { return ledger && std::strncmp(ledger, "AR", 2) == 0; }

double double_at(const char *row, int offset)
{
    double value;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}

std::string text_at(const char *row, int offset, int width)
{
    return std::string(row + offset, strnlen(row + offset, static_cast<size_t>(width)));
}

// One invoice row: the base part and the extension part.
struct InvoiceRow {
    std::vector<char> base, x;
};

// Every row of the invoice, the first one included.
std::vector<InvoiceRow> invoice_rows(const InvoiceLayout &layout, const char *invoice)
{
    std::vector<InvoiceRow> rows;
    char wanted[kInvoiceKeyLen + 1];
    std::snprintf(wanted, sizeof wanted, "%-24.24s", invoice ? invoice : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted);
    char mode = 'D';
    for (;;) {
        InvoiceRow row{std::vector<char>(static_cast<size_t>(layout.base_size)),
                       std::vector<char>(static_cast<size_t>(layout.x_size))};
        SelectExtensions(layout.table, -1);
        const int found = FileReadX(layout.table, kReadSlot, -1, mode, 1, key, 0, row.base.data(), row.x.data(), 0,
                                    layout.base_size, layout.x_size);
        // A key of the invoice alone need not be a whole row key: a miss
        // still leaves the position before the invoice's first row.
        const bool missed_first = mode == 'D' && !found && *Geterrcode() == MISSING;
        mode = 'N';
        if (missed_first) continue;
        if (!found || std::strncmp(row.base.data(), wanted, kInvoiceKeyLen) != 0) break;
        rows.push_back(std::move(row));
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
    return text_at(row.document_text, 0, sizeof row.document_text - 1);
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
                fpopmsg("tax_doc_numbers_used_up", key_name, static_cast<const char *>(nullptr));
                Seterrcode(ERROR);
                return false;
            }
            ++last;
            format_number(number, last);
            if (number_on_file(number)) continue;
            if (write()) return true;
            if (*Geterrcode() != DUPLICATE) {
                fpopmsg("tax_doc_not_written", key_name, number, static_cast<const char *>(nullptr));
                return false;
            }
        }
        fpopmsg("tax_doc_numbers_taken", key_name, static_cast<const char *>(nullptr));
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
        const int status = ok ? NOERROR : (*Geterrcode() < 0 ? *Geterrcode() : ERROR);
        scope.end(ok);
        Seterrcode(status);
    }
    const int status = *Geterrcode();
    release_counter();
    return status;
}

// ---- S-tax documents ----

using StaxDocument = std::pair<CestaxaRec, CestaxaX>;

std::vector<StaxDocument> stax_documents(const InvoiceLayout &layout, const std::vector<InvoiceRow> &rows)
{
    double goods = 0.0, goods_second = 0.0;
    for (const InvoiceRow &r : rows)
        for (int slot = 0; slot < kSlots; ++slot)
            if (r.base[static_cast<size_t>(layout.type_offset + 2 * slot)] == 'G') {
                goods += double_at(r.base.data(), kFirstAmount + 8 * slot);
                goods_second += double_at(r.base.data(), kSecondAmount + 8 * slot);
            }
    std::vector<StaxDocument> documents;
    for (const InvoiceRow &r : rows) {
        const char *base = r.base.data();
        for (int slot = 0; slot < kSlots; ++slot) {
            if (base[layout.type_offset + 2 * slot] != 'T') continue;
            StaxDocument d;
            std::memset(&d.first, 0, sizeof d.first);
            std::memset(&d.second, 0, sizeof d.second);
            CestaxaRec &doc = d.first;
            const std::string code = text_at(r.x.data(), layout.code_offset + 4 * slot, 3);
            std::snprintf(doc.stax_code, sizeof doc.stax_code, "%s", code.c_str());
            fieldtext::pad(doc.account, text_at(base, 6, 8).c_str());
            std::snprintf(doc.stax_text, sizeof doc.stax_text, "%s",
                          code_text<CestaxRec>(TABLE_CESTAX, CestaxRecKey1, code).c_str());
            doc.goods_total = goods;
            doc.stax_amount = double_at(base, kFirstAmount + 8 * slot);
            fieldtext::pad(doc.invoice_date, text_at(base, 42, 8).c_str());
            fieldtext::pad(doc.invoice_no, text_at(base, 14, 10).c_str());
            CestaxaX &x = d.second;
            x.inv_amountf = goods_second;
            x.tax_amountf = double_at(base, kSecondAmount + 8 * slot);
            x.ex_rate = double_at(base, 110);
            std::snprintf(x.curr_code, sizeof x.curr_code, "%s", text_at(base, 106, 3).c_str());
            documents.push_back(d);
        }
    }
    return documents;
}

// ---- withholding documents ----

// Where a ledger's document and withholding record keep their fields.
struct WithholdingLayout {
    int code_offset;     // three codes, four bytes apart
    int amount_offset;   // three amounts, eight bytes apart
    int second_offset;   // three second amounts
    int kind_offset;     // two-character document kind
};

const WithholdingLayout kSalesWithholding{47, 59, 145, 1480};
const WithholdingLayout kPurchaseWithholding{36, 48, 72, 1479};

double taxable_amount(const char *document)
{
    const double amount = double_at(document, 106);
    if (!IsDa0525Installed()) return amount;
    // The document's rate converts the amount; a rate never set leaves it
    // as it is rather than divide by nothing.
    const double rate = double_at(document, 154);
    if (rate == 0.0) return amount;
    return std::round(amount / rate * 1e6) / 1e6;
}

using WtaxDocument = std::pair<CewtaxaRec, CewtaxaX>;

std::vector<WtaxDocument> wtax_documents(const WithholdingLayout &layout, const char *document, const char *record)
{
    std::vector<WtaxDocument> documents;
    for (int slot = 0; slot < 3; ++slot) {
        const double amount = double_at(record, layout.amount_offset + 8 * slot);
        if (!(amount > 0.0)) continue;
        WtaxDocument d;
        std::memset(&d.first, 0, sizeof d.first);
        std::memset(&d.second, 0, sizeof d.second);
        CewtaxaRec &doc = d.first;
        const std::string code = text_at(record, layout.code_offset + 4 * slot, 3);
        std::snprintf(doc.account_code, sizeof doc.account_code, "%-8.8s%-3.3s", text_at(document, 6, 8).c_str(),
                      code.c_str());
        std::snprintf(doc.wtax_text, sizeof doc.wtax_text, "%s",
                      code_text<CewtaxRec>(TABLE_CEWTAX, CewtaxRecKey1, code).c_str());
        doc.taxable = taxable_amount(document);
        doc.wtax_amount = amount;
        std::snprintf(doc.document_date, sizeof doc.document_date, "%s", text_at(document, 30, 8).c_str());
        std::snprintf(doc.document_kind, sizeof doc.document_kind, "%s", text_at(document, layout.kind_offset, 2).c_str());
        std::snprintf(doc.document_no, sizeof doc.document_no, "%s", text_at(document, 14, 10).c_str());
        std::snprintf(doc.document_ref, sizeof doc.document_ref, "%s", text_at(document, 92, 10).c_str());
        CewtaxaX &x = d.second;
        x.inv_amountf = double_at(document, 106);
        x.tax_amountf = double_at(record, layout.second_offset + 8 * slot);
        x.ex_rate = double_at(document, 154);
        std::snprintf(x.curr_code, sizeof x.curr_code, "%s", text_at(document, 88, 3).c_str());
        documents.push_back(d);
    }
    return documents;
}

} // namespace

extern "C" {

int CeNextStaxNumbers(const char *invoice, const char *ledger)
{
    const InvoiceLayout &layout = is_sales(ledger) ? kSalesInvoice : kPurchaseInvoice;
    std::vector<StaxDocument> documents = stax_documents(layout, invoice_rows(layout, invoice));
    return number_documents("CELASTSTAX", TABLE_CESTAXA, documents);
}

int CeNextWtaxNumbers(const void *sales_document, const void *sales_wtax, const void *purchase_document,
                      const void *purchase_wtax, const char *ledger)
{
    const bool sales = is_sales(ledger);
    const char *document = static_cast<const char *>(sales ? sales_document : purchase_document);
    const char *record = static_cast<const char *>(sales ? sales_wtax : purchase_wtax);
    if (!document || !record) {
        Seterrcode(NOERROR);
        return NOERROR;
    }
    std::vector<WtaxDocument> documents =
        wtax_documents(sales ? kSalesWithholding : kPurchaseWithholding, document, record);
    return number_documents("CELASTWTAX", TABLE_CEWTAXA, documents);
}

} // extern "C"
