// The documents of ledger postings: one creator per kind of document fills
// a header from what the ledger posts and files it. Every header starts
// cleared, on line "0001", under the working company.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "defs.h"
#include "docheader.h"
#include "docledger.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"

namespace {

// Builds and files a document header for each kind of ledger posting: sales and purchase items,
// summaries, discounts, bank documents and journals. Each creator takes a cleared header from
// new_header, fills in its ledger, type, code, amounts and date, and hands it to file_header,
// which calls NlDocWriteHeader and passes the number back. Nothing is written until that last
// step. Two further functions start from an item already on file, find its document number and ask
// for the document's next line.
constexpr int kItemSlot = 3;

// A null or blank number leaves document_number empty, and NlDocWriteHeader then allocates one. A
// number given by the caller is tried as it stands, and a duplicate makes the filing fail.
NldochRec new_header(const char *number)
{
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    fieldtext::fill(h.company, fieldtext::printed("%-8.8s", NlDocCurrentCompany()).c_str());
    fieldtext::copy(h.document_number, number ? fieldtext::trimmed(number).c_str() : "");
    fieldtext::copy(h.line_counter, "0001");
    return h;
}

// Files the header; the number used (blank when none) into number.
int file_header(NldochRec *h, char *number)
{
    // NlDocWriteHeader blanks its output before anything else, so the copy is valid on failure too
    // and then empties the caller's number. The caller's buffer must hold NL_DOC_NUMBER characters
    // and the terminator.
    char used[NL_DOC_NUMBER + 1];
    const int written = NlDocWriteHeader(h, used);
    std::strcpy(number, used);
    return written;
}

// The currency amount and currency of an item's document: the transaction
// currency's when every multi-currency switch is on, else the account's.
bool transaction_currency_in_use()
{
    // All five switches must be on; with one off, items are documented in their account's
    // currency.
    return IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && IsDa0814Installed() &&
           IsDa0918Installed();
}

// Both sides of the header carry the item's amounts, made positive for a
// credit (an item negative in its account's currency).
void put_item_amounts(NldochRec *h, double base, double account, double currency_amount, const char *currency)
{
    // The account amount alone decides the sign. An item of -50.00 in its account with a base
    // value of -40.00 is filed with 40.00 on both base sides and 50.00 on both currency sides. The
    // base value is rounded here only when it is turned round.
    if (account < 0) {
        base = voskround(-base, LocalDecimals());
        currency_amount = -currency_amount;
    }
    h->base_debit = h->base_credit = base;
    h->currency_debit = h->currency_credit = currency_amount;
    // An item that names no currency is taken to be in the base currency.
    fieldtext::copy(h->currency, fieldtext::blank(currency) ? BaseCurrency() : currency);
}

// What a sales or purchase item's document says of the item.
struct ItemFacts {
    // The pointers borrow from the caller's item and extension records, so the facts are good only
    // as long as those records are.
    const char *account, *item, *reference, *effective_date;
    double base, account_amount;
    const char *account_currency;
    double trn_amount;
    const char *trn_currency;
};

// number works both ways: what it holds on entry is the number asked for, and on return it is the
// one filed, or blank.
int item_document(const char *ledger, const char *invoice_code, const char *actual, char *number,
                  const char *code, const char *batch, const ItemFacts &f)
{
    NldochRec h = new_header(number);
    fieldtext::copy(h.source_account, fieldtext::trimmed(f.account, 8).c_str());
    fieldtext::copy(h.source_item, fieldtext::trimmed(f.item, 10).c_str());
    fieldtext::copy(h.source_ledger, ledger);
    // The ledger's own invoice code makes the document an "INV"; any other code makes it a "COP".
    // For sales, where the invoice code is "146", "146" gives "INV" and "084" gives "COP".
    fieldtext::copy(h.transaction_type, fieldtext::trimmed(code, 3) == invoice_code ? "INV" : "COP");
    fieldtext::copy(h.transaction_code, code);
    fieldtext::copy(h.actual_ledger, actual);
    fieldtext::copy(h.source_batch, batch);
    fieldtext::copy(h.source_item_2, fieldtext::trimmed(f.reference).c_str());
    // One flag picks both the amount and the currency, so an amount in the transaction currency is
    // not filed under the account's currency.
    const bool trn = transaction_currency_in_use();
    put_item_amounts(&h, f.base, f.account_amount, trn ? f.trn_amount : f.account_amount,
                     trn ? f.trn_currency : f.account_currency);
    fieldtext::copy(h.project_flag, "N");
    fieldtext::copy(h.date_1, f.effective_date);
    fieldtext::copy(h.status, "L");
    return file_header(&h, number);
}

// The item's document number and a new line of it, the item read with its
// document extension alone.
template <class Item, class X>
int item_next_line(int table, int doc_table, const char *item_key, char *number_out, char *line_out,
                   const char *date)
{
    // Both results are blanked first and filled only after the last step has succeeded, so a
    // return of 0 leaves them empty.
    number_out[0] = line_out[0] = '\0';
    Item item;
    X x;
    std::memset(&item, 0, sizeof item);
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key);
    // Must come before the read: it selects the document extension, from which the number is taken
    // below.
    SelectExtensions(table, doc_table);
    if (!FileReadX(table, kItemSlot, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x)) return 0;
    const std::string number = fieldtext::trimmed(x.document_number);
    // An item without a document number has no document to extend, and no line is asked for.
    if (number.empty()) return 0;
    NldochRec header;
    if (!NlDocNextLine("", number.c_str(), &header, date)) return 0;
    std::snprintf(number_out, NL_DOC_NUMBER + 1, "%s", number.c_str());
    // The caller needs five bytes here: four characters of line counter, such as "0002", and the
    // terminator.
    std::snprintf(line_out, 5, "%s", fieldtext::trimmed(header.line_counter).c_str());
    return 1;
}

}  // namespace

extern "C" {

// doc_value serves as the account amount, which also decides the sign; the transaction amount and
// currency come from the extension.
int SlDocCreateForItem(const char *actual, char *number, const char *code, const char *batch, const SlitemRec *item,
                       const SlitemX *x)
{
    const ItemFacts f = {item->account,      item->item_ref, item->reference,  item->effective_date,
                         item->base_value,   item->doc_value, item->currency, x->trn_amount,
                         x->trn_currency};
    return item_document("814", "146", actual, number, code, batch, f);
}

int PlDocCreateForItem(const char *actual, char *number, const char *code, const char *batch, const PlitemRec *item,
                       const PlitemX *x)
{
    const ItemFacts f = {item->account,    item->item_ref,  item->reference, item->effective_date,
                         item->base_value, item->doc_value, item->currency,  x->trn_amount,
                         x->trn_currency};
    return item_document("808", "084", actual, number, code, batch, f);
}

// A summary carries no amounts and no currency: they stay zero and blank from new_header. The
// reference stands for both item and batch, and the date is today's because no posting date is
// passed in.
int DocCreateSummary(const char *ledger, const char *actual, char *number, const char *code, const char *reference)
{
    NldochRec h = new_header(number);
    fieldtext::copy(h.source_item, reference);
    fieldtext::copy(h.source_ledger, ledger);
    fieldtext::copy(h.transaction_type, "SUM");
    fieldtext::copy(h.transaction_code, code);
    fieldtext::copy(h.actual_ledger, actual);
    fieldtext::copy(h.source_batch, reference);
    fieldtext::copy(h.project_flag, "N");
    fieldtext::copy(h.date_1, Getsysdate());
    return file_header(&h, number);
}

int SlDocCreateSummary(const char *actual, char *number, const char *code, const char *reference)
{
    return DocCreateSummary("814", actual, number, code, reference);
}

int PlDocCreateSummary(const char *actual, char *number, const char *code, const char *reference)
{
    return DocCreateSummary("808", actual, number, code, reference);
}

int SlDocCreateDiscount(const char *actual, char *number, const char *code, const char *reference, double amount,
                        const char *effective_date)
{
    NldochRec h = new_header(number);
    fieldtext::copy(h.source_item, reference);
    fieldtext::copy(h.source_ledger, "814");
    fieldtext::copy(h.transaction_type, "DSC");
    fieldtext::copy(h.transaction_code, code);
    fieldtext::copy(h.actual_ledger, actual);
    fieldtext::copy(h.source_batch, reference);
    // The sign is dropped and both sides get the same figure: -12.50 is filed as 12.50 debit and
    // 12.50 credit. The currency side stays empty.
    h.base_debit = h.base_credit = voskround(std::fabs(amount), LocalDecimals());
    fieldtext::copy(h.project_flag, "N");
    fieldtext::copy(h.date_1, effective_date);
    return file_header(&h, number);
}

// number is output only: the header starts without one, so a new number is allocated whatever the
// caller's buffer held.
int CbDocCreate(char *number, const char *type, const char *code, const char *account, const char *item,
                const char *opening, const char *closing, const char *currency, const char *effective_date,
                const char *to_account)
{
    NldochRec h = new_header("");
    const std::string kind = fieldtext::trimmed(type, 3);
    fieldtext::copy(h.source_account, account);
    fieldtext::copy(h.source_item, item);
    fieldtext::copy(h.source_ledger, "800");
    fieldtext::copy(h.transaction_type, type);
    fieldtext::copy(h.transaction_code, code);
    fieldtext::copy(h.actual_ledger, "800");
    // The batch is the first eight characters of the item, padded when shorter: "STMT00012345"
    // gives "STMT0001". The bank page shows it as a statement's page number.
    fieldtext::copy(h.source_batch, fieldtext::printed("%-8.8s", item ? item : "").c_str());
    // A transfer's two banks may differ in currency: it names none.
    fieldtext::copy(h.currency, !fieldtext::blank(currency) || kind == "TFR" ? currency : BaseCurrency());
    fieldtext::copy(h.project_flag, "N");
    fieldtext::copy(h.date_1, effective_date);
    if (kind == "STA") {
        // Read from the header and not from the argument, so a statement passed without a currency
        // uses the base currency's decimals. The currency must therefore be set before this.
        const int decimals = CurrDecimals(fieldtext::trimmed(h.currency).c_str());
        // Through locals: the header's doubles are not aligned.
        double opening_balance = 0, closing_balance = 0;
        numchk(opening, &opening_balance, decimals);
        numchk(closing, &closing_balance, decimals);
        h.amount_1 = opening_balance;
        h.amount_2 = closing_balance;
    }
    // The bank page reads text_1 of a transfer as the receiving bank, and for other types as an
    // account name.
    if (kind == "TFR") fieldtext::copy(h.text_1, to_account);
    return file_header(&h, number);
}

// Files the header alone and leaves the journal's records untouched; NlJrnSetDocLink is what
// writes a number into them.
int NlJrnDocCreate(const char *journal, char *number, const char *type, const char *code, double debit,
                   double credit, int project, const char *effective_date, const char *text, const char *reference)
{
    NldochRec h = new_header("");
    const std::string journal_number = fieldtext::printed("%-10.10s", journal ? journal : "");
    fieldtext::copy(h.source_item, journal_number.c_str());
    fieldtext::copy(h.source_ledger, "806");
    fieldtext::copy(h.transaction_type, type);
    fieldtext::copy(h.transaction_code, code);
    fieldtext::copy(h.actual_ledger, "806");
    fieldtext::copy(h.source_batch, journal_number.c_str());
    const bool no_reference = fieldtext::blank(reference);
    // The reference wins when there is one; otherwise the text takes its place. The first ten
    // characters of the text go into reference_1 in either case.
    fieldtext::copy(h.source_item_2,
                    no_reference ? text : fieldtext::printed("%-10.10s", reference).c_str());
    // Debit and credit are rounded separately and keep their signs, unlike an item's document,
    // where one amount fills both sides.
    h.base_debit = voskround(debit, LocalDecimals());
    h.base_credit = voskround(credit, LocalDecimals());
    fieldtext::copy(h.project_flag, project ? "Y" : "N");
    fieldtext::copy(h.date_1, effective_date);
    fieldtext::copy(h.reference_1, fieldtext::printed("%-10.10s", text ? text : "").c_str());
    return file_header(&h, number);
}

// The purchase version below runs the same template; the two differ in the record types and in the
// tables of the item and its document extension.
int SlItemDocNextLine(const char *item_key, char *number_out, char *line_out, const char *date)
{
    return item_next_line<SlitemRec, SlitemX>(TABLE_SLITEM, TABLE_SLITEMDC, item_key, number_out, line_out, date);
}

int PlItemDocNextLine(const char *item_key, char *number_out, char *line_out, const char *date)
{
    return item_next_line<PlitemRec, PlitemX>(TABLE_PLITEM, TABLE_PLITEMDC, item_key, number_out, line_out, date);
}

}  // extern "C"
