// Payment letters at invoice posting: whether an invoice at or above its
// customer's letter threshold is settled by a letter at once (1), split over
// its payment terms (2) or neither (0), and where its payment category, terms
// text and letter reference come from. The first source that applies wins:
// the invoice's agreement, its standing agreement, its sales order, its own
// category; a source whose row is missing lets the next one apply.
#include "slpost.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmrecs.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "invoicehistory.h"
#include "korel.h"
#include "postingupcalls.h"
#include "linkedlist.h"
#include "numbered.h"
#include "oprecs.h"
#include "fxrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

constexpr int kLines = 10;
using fieldtext::trimmed;

bool starts_with(const char *field, const char *prefix)
{
    return std::strncmp(field, prefix, std::strlen(prefix)) == 0;
}

// The key of a page of the invoice (batch 6, customer 8, number 10).
std::string page_key(const char *invoice_key, int page_no)
{
    char batch[7], customer[9], number[11], key[FILE_KEY_LEN + 1];
    SlinvRecSplitKey1(invoice_key, batch, customer, number, nullptr);
    SlinvRecKey1(key, batch, customer, number, fieldtext::printed("/%03d", page_no).c_str());
    return key;
}

std::string first_page_key(const char *invoice_key) { return page_key(invoice_key, 1); }

bool category_has_letters(const std::string &code);

// The letter flag of a category under payment details ("cmpaycat.m"), or of
// a payment method without them ("slpaym.m").
bool category_letters(const std::string &code)
{
    if (code.empty()) return false;
    KeepStatus keep;
    const bool opened = posting_up::PayCategoryHandle(LETTER_HANDLE_GET, 0) < 0;
    if (opened) posting_up::PayCategoryHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    const bool letters = category_has_letters(code);
    if (opened) posting_up::PayCategoryHandle(LETTER_HANDLE_CLOSE, 0);
    return letters;
}

bool category_has_letters(const std::string &code)
{
    if (IsDa0417Installed()) {
        CmPayCategoryRec row{};
        return posting_up::ReadPayCategory(code.c_str(), 0, &row) && row.letter_indicator[0] == 'Y';
    }
    SlPayMethodRec row{};
    return posting_up::ReadPayCategoryRow(code.c_str(), 0, &row) && row.letter_indicator[0] == 'Y';
}

// The invoice's category: in its extension under payment details, else in
// the page.
std::string invoice_category(const SlinvRec &page, const SlinvX &ext)
{
    return IsDa0417Installed() ? trimmed(ext.payment_category) : trimmed(page.pay_category);
}

// The sales-order source: the order named by the invoice's reference with a
// category gives the invoice its category and terms text; -1 when it does
// not apply, else the letter result.
int order_decision(SlinvRec &page, SlinvX &ext, char *letter_ref, const SlcustRec &customer)
{
    const std::string order_no = trimmed(page.reference);
    if (order_no.empty()) return -1;
    OpheadRec order{};
    OpheadX order_ext{};
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, order_no.c_str());
    {
        KeepStatus keep;
        SelectExtensions(TABLE_OPHEAD, -1);
        if (!FileReadX(TABLE_OPHEAD, 1, -1, 'D', 1, key, 0, &order, &order_ext, 0, sizeof order,
                       sizeof order_ext))
            return -1;
    }
    const bool details = IsDa0417Installed() != 0;
    const std::string order_category = details ? trimmed(order_ext.payment_category) : trimmed(order.pay_method);
    if (order_category.empty()) return -1;
    if (!details) {
        fieldtext::copy(page.pay_category, order_category.c_str());
        fieldtext::copy(page.pay_terms, trimmed(order.pay_terms_desc).c_str());
    } else if (!trimmed(ext.payment_category).empty()) {
        posting_up::EveryOtherChar(letter_ref, page.letter_ref);
    } else {
        fieldtext::copy(ext.payment_category, order_category.c_str());
        fieldtext::copy(page.pay_terms, trimmed(order.pay_terms_desc).c_str());
    }
    if (!category_letters(order_category)) return 0;
    const bool credit_note = starts_with(page.reference, "CN");
    const bool negative_credit = starts_with(page.reference, "CR") && page.foreign_amount < 0;
    if (customer.letter_flag[0] == 'N' && !credit_note && !negative_credit) return 1;
    return details && customer.letter_flag[0] == 'Y' ? 2 : 0;
}

// The goods and VAT shares of the invoice's letters, one per VAT code.
std::vector<LetterRunVat> letter_vat(LinkedList *list)
{
    std::vector<LetterRunVat> out;
    if (!list) return out;
    SlLetterVatEntry entry{};
    for (int n = 1; ListReadNthRec(list, n, &entry) == -1; ++n) {
        LetterRunVat v{};
        fieldtext::copy(v.vat_code, trimmed(entry.line_code).c_str());
        v.goods = entry.goods_base;
        v.vat = entry.vat_base;
        out.push_back(v);
    }
    return out;
}

bool letters_of(SlinvRec &page, const std::string &category, const char *letter_ref, const SlcustRec &customer,
                LinkedList *vat_list);

// A letter of the invoice's own category made now (context "sl", customer
// flag "N", a positive amount): the invoice's terms from its category, its
// letters for the gross amount, the terms let go again. True when letters
// were made.
bool letter_made_now(SlinvRec &page, const SlinvX &ext, const char *letter_ref, const SlcustRec &customer,
                     const SlcustX *customer_ext, LinkedList *vat_list)
{
    const std::string invoice_no = trimmed(page.invoice_no);
    const std::string category = invoice_category(page, ext);
    if (IsDa0370Installed() && vat_list)
        SlLetterVatByCode(fieldtext::printed("%-6.6s%-8.8s%-10.10s", page.batch_no, page.customer, page.invoice_no)
                              .c_str(),
                          vat_list);
    OpheadRec terms_of{};
    OpheadX terms_ext{};
    fieldtext::copy(terms_of.order_no, invoice_no.c_str());
    fieldtext::copy(terms_of.account, trimmed(customer.account).c_str());
    fieldtext::copy(terms_of.pay_method, category.c_str());
    fieldtext::copy(terms_of.pay_terms_desc, trimmed(page.pay_terms).c_str());
    fieldtext::copy(terms_ext.payment_category, category.c_str());
    SlcustX no_ext{};
    posting_up::OpPayDetUpdate(&terms_of, &customer, &terms_ext, customer_ext ? customer_ext : &no_ext, 0);
    fieldtext::copy(terms_of.pay_method, category.c_str());
    fieldtext::copy(terms_ext.payment_category, category.c_str());
    // The terms table stays open for the letters made from it.
    const bool opened = posting_up::OpPayTermsHandle(LETTER_HANDLE_GET, 0) < 0;
    if (opened) posting_up::OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    const bool filled = posting_up::OpPayDetFill(&terms_of, invoice_no.c_str(), &terms_ext) != 0;
    const bool made = filled && letters_of(page, category, letter_ref, customer, vat_list);
    if (filled) posting_up::OpPayTermsWalk(invoice_no.c_str());
    if (opened) posting_up::OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
    return made;
}

// The letters of the invoice's gross amount from the terms filled for it,
// dated from the invoice, in state "A".
bool letters_of(SlinvRec &page, const std::string &category, const char *letter_ref, const SlcustRec &customer,
                LinkedList *vat_list)
{
    const std::string invoice_no = trimmed(page.invoice_no);
    const std::vector<LetterRunVat> vat = letter_vat(IsDa0370Installed() ? vat_list : nullptr);
    const std::string bank = fieldtext::printed("%-2.2s", trimmed(GetSysKey("SLBANK", "00")).c_str());
    LetterRunCall call{};
    call.amount = page.foreign_amount;
    call.customer = customer.account;
    call.term_document = invoice_no.c_str();
    call.letter_document = invoice_no.c_str();
    call.base_date = page.invoice_date;
    call.issue_date = Getsysdate();
    call.decimals = 2;
    call.currency = page.currency;
    call.kind = "SI";
    call.invoice = &page;
    call.bank_code = bank.c_str();
    call.pay_category = category.c_str();
    call.vat = vat.empty() ? nullptr : vat.data();
    call.vat_count = static_cast<int>(vat.size());
    call.order_reference = letter_ref;
    return posting_up::CmLettersFromInvoices(&call, nullptr) > 0;
}

}  // namespace

extern "C" {

int SlInvoiceHasAgreement(const char *invoice_key)
{
    char key[FILE_KEY_LEN + 1];
    SlinvagRecKey1(key, first_page_key(invoice_key).c_str());
    KeepStatus keep;
    SlinvagRec row{};
    return FileReadRow(TABLE_SLINVAG, 1, 'D', 1, key, 0, row) ? 1 : 0;
}

int SlInvoiceHasStandingAgreement(const char *invoice_key)
{
    char key[FILE_KEY_LEN + 1];
    SlinvsagRecKey1(key, first_page_key(invoice_key).c_str());
    KeepStatus keep;
    SlinvsagRec row{};
    const bool found = FileReadRow(TABLE_SLINVSAG, 1, 'D', 1, key, 0, row) != 0;
    FileClose(TABLE_SLINVSAG, 1);
    return found ? -1 : 0;
}

int SlLetterVatByCode(const char *invoice_key, LinkedList *list)
{
    if (list->created != LIST_CREATED && !ListCreateUnique(list, sizeof(SlLetterVatEntry), SL_LETTER_VAT_KEY))
        return 0;
    KeepStatus keep;
    int pages = 0;
    for (int page_no = 1; page_no <= 999; ++page_no) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, page_key(invoice_key, page_no).c_str());
        SlinvRec page{};
        if (!FileReadRow(TABLE_SLINV, 1, 'D', 1, key, 0, page)) break;
        ++pages;
        for (int i = 0; i < kLines; ++i) {
            const char type = numbered::text(page, &SlinvRec::goods_vat_0, i)[0];
            if (type != 'G' && type != 'V') continue;
            if (trimmed(numbered::text(page, &SlinvRec::nl_code_0, i)).empty()) continue;
            SlLetterVatEntry entry{};
            char code[SL_LETTER_VAT_KEY + 1];
            std::snprintf(code, sizeof code, "%-3.3s", numbered::text(page, &SlinvRec::vat_code_0, i));
            SlLetterVatEntry found{};
            const bool known = ListRead(list, 'D', 0, code, &found) == -1;
            if (known) entry = found;
            std::memcpy(entry.line_code, code, sizeof entry.line_code);
            const double currency = numbered::number(page, &SlinvRec::foreign_value_0, i);
            const double base = numbered::number(page, &SlinvRec::value_0, i);
            if (type == 'G') {
                entry.goods_currency += currency;
                entry.goods_currency_2 += currency;
                entry.goods_base += base;
            } else {
                entry.vat_currency += currency;
                entry.vat_currency_2 += currency;
                entry.vat_base += base;
            }
            if (known)
                ListRewrite(list, &entry);
            else
                ListWrite(list, &entry);
        }
    }
    return pages;
}

int SlLetterDecision(SlinvRec *page, const char *customer_code, char *letter_ref, SlinvX *ext,
                     const SlcustRec *customer, const SlcustX *customer_ext, const char *context,
                     LinkedList *vat_list)
{
    (void)customer_code;
    const bool details = IsDa0417Installed() != 0;
    if (IsDa0370Installed() && details && vat_list && vat_list->created != LIST_CREATED)
        ListCreateUnique(vat_list, sizeof(SlLetterVatEntry), SL_LETTER_VAT_KEY);
    // The agreement charges name the category, terms and letter reference
    // in rows this ledger cannot read: an invoice with either agreement
    // goes on to the next source, as one whose charge is missing does.
    const int order = order_decision(*page, *ext, letter_ref, *customer);
    if (order >= 0) return order;
    if (details) {
        const std::string category = trimmed(ext->payment_category);
        if (!category_letters(category)) return 0;
        posting_up::EveryOtherChar(letter_ref, page->letter_ref);
        if (customer->letter_flag[0] == 'Y') return 2;
        if (std::strncmp(context, "sl", 2) == 0 && customer->letter_flag[0] == 'N' && page->foreign_amount > 0) {
            const bool made = letter_made_now(*page, *ext, letter_ref, *customer, customer_ext, vat_list);
            if (IsDa0848Installed()) SlInvoiceHistoryUpdate(page, 0);
            return made ? 1 : 0;
        }
        return 0;
    }
    if (!trimmed(customer->pay_category).empty() && page->foreign_amount < 0) {
        fieldtext::copy(page->pay_category, trimmed(customer->pay_category).c_str());
        fieldtext::copy(page->pay_terms, trimmed(customer->pay_terms).c_str());
    }
    return 0;
}

}  // extern "C"
