// The payment details and terms screen of a document, and the copies of
// payment details between a customer, a sales-order header and a document.
// Term rows change only when the details change (the set's terms replace
// the document's), when the grid saves, or when the details are blanked;
// each change of rows is kept whole or not at all.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "linkedlist.h"
#include "letterio.h"
#include "lettertables.h"
#include "paycats.h"
#include "paydetails.h"
#include "paydetscreen.h"
#include "paytermsgrid.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Ends the argument lists of putfield, fpopmsg and similar calls. It is a typed pointer because a
// plain 0 in a variable argument list would be passed as an int, which may differ in size from a
// pointer.
constexpr const char *kEnd = nullptr;

bool cm() { return IsDa0417Installed() != 0; }
// Makes fields comparable and printable: null becomes an empty string and padding goes. A width
// has to be given for a field that has no end byte of its own.
std::string text(const char *s, size_t width = std::string::npos) { return s ? fieldtext::trimmed(s, width) : ""; }
// The charge field exists just without payment details, and then when the system key allows it.
// Input field 5, its display and its validation all depend on this one test, so they stay in step.
bool charge_in_use() { return !cm() && IsCmChargeOn() != 0; }
const char *form_name() { return cm() ? "pay_dets_417" : "payment_details"; }

// Holds what the screen needs from either kind of record. Without payment details the letter and
// terms type stay blank, so tests for 'N' or 'D' fail there.
struct Category {
    bool found = false;
    std::string description;
    char letter = ' ';
    char terms_type = ' ';
    int terms = 0;
};

// The category (payment details) or payment method of a document's method.
Category read_category(const char *method, SlPayMethodRec *method_row = nullptr,
                       CmPayCategoryRec *category_row = nullptr)
{
    // A blank method is not looked up and comes back as not found, the same as an unknown code.
    Category c;
    const LetterHandleOpen handle(PayCategoryHandle, DBI_MODE_ENQUIRY);
    const std::string code = text(method);
    if (cm()) {
        CmPayCategoryRec row{};
        if (!code.empty() && ReadPayCategory(code.c_str(), 0, &row)) {
            c.found = true;
            c.description = text(row.description);
            // Raised to upper case so that the later test for 'N' accepts both cases. The cast is
            // needed because toupper is undefined for negative char values.
            c.letter = (char)std::toupper(static_cast<unsigned char>(row.letter_indicator[0]));
            c.terms_type = row.terms_type[0];
            c.terms = row.number_of_terms;
            // The caller's row is filled just when the category was found, so its content says
            // nothing if found is false.
            if (category_row) *category_row = row;
        }
    } else {
        SlPayMethodRec row{};
        if (!code.empty() && ReadPayCategoryRow(code.c_str(), 0, &row)) {
            c.found = true;
            c.description = text(row.description);
            c.terms = row.number_of_terms;
            if (method_row) *method_row = row;
        }
    }
    // A missing category is an ordinary answer here, so its status is cleared before later code
    // that tests the status word can take it for a failure.
    Seterrcode(NOERROR);
    return c;
}

// A category whose documents have no terms (no letters, no terms).
bool without_terms(const Category &c) { return cm() && c.found && c.letter == 'N' && c.terms == 0; }

// The first row of the details' terms set: true found, its description out.
bool terms_set_row(const PayDetailsRec &d, std::string *description)
{
    // The handle object keeps the terms table open for this function and closes it on return, so
    // callers need not open it.
    const LetterHandleOpen handle(PayTermsTableHandle, DBI_MODE_ENQUIRY);
    char key[FILE_KEY_LEN + 1];
    bool found = false;
    if (cm()) {
        CmPayTermsRecKey1(key, d.method, d.pay_class, d.sales_type, "");
        CmPayTermsRec row{};
        found = PayTermsFind(key, 0, &row) != 0;
        if (found && description) *description = text(row.description);
    } else {
        SlPayTermsRecKey1(key, d.method, d.pay_class, d.sales_type, "");
        SlPayTermsRec row{};
        found = SlPayTermsFind(key, 0, &row) != 0;
        if (found && description) *description = text(row.description);
    }
    Seterrcode(NOERROR);
    return found;
}

// Compares without padding, so "30" and "30  " are equal and a field that the input has merely
// refilled with blanks does not count as changed.
bool same(const char *a, const char *b) { return text(a) == text(b); }

// Method, class and sales type together name the terms set. A change of description or charge
// alone is therefore no reason to replace the document's terms.
bool key_fields_changed(const PayDetailsRec &a, const PayDetailsRec &b)
{
    return !same(a.method, b.method) || !same(a.pay_class, b.pay_class) || !same(a.sales_type, b.sales_type);
}

// The customer's method: its extension's category with payment details.
std::string customer_method(const SlcustRec *customer, const SlcustX *ext)
{
    // With payment details the category comes from the extension alone. If there is none, the
    // method is blank; the plain method in the customer row is not used instead.
    if (cm()) return ext ? text(ext->payment_category) : "";
    return customer ? text(customer->pay_method) : "";
}

// The input items of the header, from the details' own fields.
void declare_header(PayDetailsRec &d)
{
    // The input items point straight at the fields of d, so what is typed lands there, and d has
    // to live until the input is over. The numbers 1 to 5 are those ValidatePayDetails returns to
    // place the cursor.
    AccessClear();
    AccessScreen(1, "method", 0, d.method, cm() ? "S4" : "S2");
    AccessScreen(2, "class", 0, d.pay_class, "S8");
    AccessScreen(3, "sales_type", 0, d.sales_type, "S2");
    AccessScreen(4, "description", 0, d.description, "S20");
    if (charge_in_use()) AccessScreen(5, "charge", 0, d.charge, "S1");
}

// A document's terms kept aside for the length of a scope.
struct TermsList {
    LinkedList list{};
    TermsList() { CreateTermsList(&list); }
    ~TermsList() { ListDestroy(&list); }
    // The destructor destroys the list, so a copied object would destroy it a second time.
    TermsList(const TermsList &) = delete;
    TermsList &operator=(const TermsList &) = delete;
};

bool no_terms_left(int file, const char *document)
{
    // The deletion returns 0 whether or not it removed all rows, so the answer comes from looking
    // for a remaining term afterwards.
    DeleteDocumentTerms(file, document);
    PayDetailsRec scratch{};
    const bool none = !DocumentHasTerms(file, document, &scratch);
    Seterrcode(NOERROR);
    return none;
}

// The document's terms replaced by the given ones (none: no terms), all or
// nothing.
bool replace_terms(int file, const char *document, const PayDetailsRec &d, const std::vector<PayTermRec> &terms)
{
    TransactionScope tx;
    tx.begin();
    bool ok = no_terms_left(file, document);
    // Stops at the first term that cannot be written. If old terms remained after the deletion,
    // nothing is written at all, and the transaction ends with false.
    for (size_t i = 0; ok && i < terms.size(); ++i) ok = PayDetWrite(file, document, &d, &terms[i]) != 0;
    return tx.end(ok);
}

// A stand-alone term numbered 001 with terms "1" and no payment type. ShowPaymentTermsPage leaves
// such a row out when payment details are installed and the table is not that of the orders.
PayTermRec single_term()
{
    PayTermRec t{};
    fieldtext::copy(t.term_no, "001");
    fieldtext::copy(t.terms, "1");
    return t;
}

// Asks for the present handle without opening the table; a negative one means closed. An unknown
// table gives 0, so the screen does not try to open it.
int member_handle(int file)
{
    switch (file) {
    case TABLE_OPLTTRM: return OpPayTermsHandle(LETTER_HANDLE_GET, 0);
    case TABLE_RBCONP: return RbPayDetHandle(LETTER_HANDLE_GET, 0);
    case TABLE_SBCSERVP: return SbPayDetHandle(LETTER_HANDLE_GET, 0);
    case TABLE_SOHEADC: return SoPayDetHandle(LETTER_HANDLE_GET, 0);
    default: return 0;
    }
}

void wait_source(const char *kind, int line) { WRecordSourceLocation(kind, __FILE__, line); }

// OPFILESDD's order headers, for the order-terms member.
LetterTable g_order_headers{"OPFILESDD", "ophead.m", 0};

} // namespace

extern "C" {

// Orders and sales-order documents take their forms and messages from the order terms set, the
// others from the payment terms set.
void PayDetSetApp(int file)
{
    if (file == TABLE_OPLTTRM || file == TABLE_SOHEADC) setapp("op", "order_terms", 0);
    else setapp("cm", "payment_terms", 0);
}

// The category description and the charge are not both shown: the first needs payment details, the
// second needs them absent. A null description is shown as blank.
void ShowPayDetails(const PayDetailsRec *details, const char *category_description)
{
    const char *form = form_name();
    putfield(form, "method", details->method, kEnd);
    putfield(form, "class", details->pay_class, kEnd);
    putfield(form, "sales_type", details->sales_type, kEnd);
    putfield(form, "description", details->description, kEnd);
    if (cm()) putfield(form, "categ_desc", category_description ? category_description : "", kEnd);
    if (charge_in_use()) putfield(form, "charge", details->charge, kEnd);
    scrflush(0);
}

void CreateTermsList(LinkedList *list)
{
    *list = LinkedList{};
    // An item is kept unique by the term number, whose size is passed as the key length. The null
    // pointer inside sizeof is not evaluated, so nothing is read through it.
    ListCreateUnique(list, sizeof(PayTermRec), (int)sizeof(((PayTermRec *)nullptr)->term_no));
}

int SaveTermsToList(int file, const char *document, LinkedList *list)
{
    PayTermRec t{};
    // Positioned before the document's first term, then each term after the
    // one read last.
    PayDetFindTerm(file, 'D', document, "", 0, &t);
    std::string after;
    int kept = 0;
    // Requiring a higher term number makes the loop end even if a search returned the same term
    // again. Comparing text works because the numbers are filled with zeros: "010" is above "009".
    while (PayDetFindTerm(file, 'N', document, after.c_str(), 0, &t) && text(t.term_no) > after) {
        // Counts the terms the list accepted, so the result can be lower than the number of terms
        // read.
        kept += ListTryWrite(list, &t) ? 1 : 0;
        after = text(t.term_no);
    }
    Seterrcode(NOERROR);
    return kept;
}

// Reads the whole list before the table is touched, then replaces the document's terms in one
// unit. An empty list removes them all, which is how terms generated for a new document are taken
// back.
int RestoreTermsFromList(int file, const char *document, const PayDetailsRec *details, LinkedList *list)
{
    std::vector<PayTermRec> terms;
    PayTermRec t{};
    for (int mode = 'F'; ListRead(list, mode, 0, nullptr, &t); mode = 'N') terms.push_back(t);
    return replace_terms(file, document, *details, terms) ? 1 : 0;
}

int OpHeaderHandle(int operation, int value) { return LetterTableHandle(g_order_headers, operation, value); }

int OpPayTermsRename(const char *directory, const char *table)
{
    const std::string dir = text(directory);
    const std::string from = dir.empty() ? text(table) : dir + "/" + text(table);
    // The target name is fixed and stays in the given directory: with directory "a" and table "b",
    // a/b becomes a/oplttrm.m.
    const std::string to = dir.empty() ? std::string("oplttrm.m") : dir + "/oplttrm.m";
    dbi_rename(from.c_str(), to.c_str(), 1);
    return 1;
}

int OpShowTermCount(const SlPayMethodRec *method, char *count_text)
{
    // Emptied first, so that payment details, a null method or a count of zero leave a blank text.
    // The buffer needs four bytes: a count of 5 becomes "005" and an end byte.
    if (count_text) count_text[0] = '\0';
    if (cm()) return 1;
    // The count has no field of its own on the form: the caller places it.
    if (count_text && method && method->number_of_terms != 0)
        fieldtext::copy(count_text, 4, fieldtext::printed("%3.3d", method->number_of_terms).c_str());
    return 1;
}

int OpShowTermsPage(const char *order, const OpheadRec *header, int page, const OpheadX *header_ext)
{
    PayDetailsRec details{};
    OpHeaderToPayDetails(&details, header, header_ext, 1);
    return ShowPaymentTermsPage(TABLE_OPLTTRM, order, &details, page);
}

int DefinePayDetFields(PayDetailsRec *details)
{
    declare_header(*details);
    // The number of input fields, from the same condition that makes declare_header add the fifth
    // one; the two have to change together.
    return charge_in_use() ? 5 : 4;
}

void BlankPayDetails(PayDetailsRec *d)
{
    // Fills the fields with blanks, which the trimmed comparisons treat like empty ones. After
    // this the method tests as blank, which stands for a document without payment details.
    fieldtext::copy(d->method, "    ");
    fieldtext::copy(d->pay_class, "        ");
    fieldtext::copy(d->sales_type, "  ");
    fieldtext::copy(d->description, "  ");
    for (auto &day : d->payment_days) fieldtext::copy(day, "   ");
    fieldtext::copy(d->charge, " ");
    d->minimum_amount = 0;
}

// Returns 1 for F9 and 0 for F1. It makes its own form the current one and closes it, so the
// caller has to select its form again afterwards.
int ConfirmDefaultTerms(void)
{
    openform("confirm_default");
    useform("confirm_default");
    fkeys(FnKeyLegend("f9_default", "f1_abandon", kEnd), "");
    allowkey(1, 9, 0);
    scrflush(0);
    wait_source("GETKEY", __LINE__);
    const int key = getkey(0);
    allowkey(0);
    closform("confirm_default");
    return key == 9 ? 1 : 0;
}

// Adds the term without removing others and without a transaction of its own, so the caller has to
// see that the document has no term 001 yet.
int WriteSingleTerm(int file, const char *document, const PayDetailsRec *details)
{
    const PayTermRec t = single_term();
    return PayDetWrite(file, document, details, &t) ? 1 : 0;
}

// With all set, the fields that name the terms set are taken too; otherwise they stay as they are
// in d and the customer supplies the remaining ones.
void PayDetailsFromCustomer(PayDetailsRec *d, const SlcustRec *customer, const SlcustX *customer_ext, int all)
{
    // A null customer is replaced by a cleared record, so the fields below come out blank instead
    // of keeping old values.
    const SlcustRec none{};
    const SlcustRec &c = customer ? *customer : none;
    if (all) {
        fieldtext::copy(d->method, customer_method(customer, customer_ext).c_str());
        fieldtext::copy(d->pay_class, c.pay_class);
        fieldtext::copy(d->sales_type, c.pay_sales_type);
    }
    d->minimum_amount = c.pay_minimum;
    fieldtext::copy(d->payment_days[0], c.pay_day_1);
    fieldtext::copy(d->payment_days[1], c.pay_day_2);
    fieldtext::copy(d->payment_days[2], c.pay_day_3);
    fieldtext::copy(d->charge, charge_in_use() ? c.pay_charge : " ");
    // The description belongs to the set named by d at this point, so it is looked up after the
    // key fields have been taken over. Without such a set it is blank.
    std::string description;
    fieldtext::copy(d->description, terms_set_row(*d, &description) ? description.c_str() : "");
}

// With all at zero nothing but method, class and sales type is filled, which is enough to find a
// terms set; the other fields of d keep their values. With payment details and no extension the
// method becomes blank.
void OpHeaderToPayDetails(PayDetailsRec *d, const OpheadRec *h, const OpheadX *x, int all)
{
    fieldtext::copy(d->method, cm() ? (x ? text(x->payment_category).c_str() : "") : text(h->pay_method).c_str());
    fieldtext::copy(d->pay_class, h->pay_class);
    fieldtext::copy(d->sales_type, h->pay_sales_type);
    if (!all) return;
    d->minimum_amount = h->pay_minimum;
    // The size is given because the first day has no end byte of its own in the header; without it
    // the text would run on into the next field.
    fieldtext::copy(d->payment_days[0], text(h->pay_day_1, sizeof h->pay_day_1).c_str());
    fieldtext::copy(d->payment_days[1], h->pay_day_2);
    fieldtext::copy(d->payment_days[2], h->pay_day_3);
    fieldtext::copy(d->charge, h->pay_charge);
    fieldtext::copy(d->description, h->pay_terms_desc);
}

// Changes the header in memory; writing it to the file is up to the caller. A null extension is
// skipped, and with payment details the method is then not stored.
void OpPayDetailsToHeader(OpheadRec *h, OpheadX *x, const PayDetailsRec *d, int key_fields, int charge)
{
    if (key_fields) {
        if (cm()) {
            if (x) fieldtext::copy(x->payment_category, text(d->method).c_str());
        } else {
            fieldtext::copy(h->pay_method, text(d->method).c_str());
        }
        fieldtext::copy(h->pay_class, d->pay_class);
        fieldtext::copy(h->pay_sales_type, d->sales_type);
    }
    h->pay_minimum = d->minimum_amount;
    // The first day's end byte is the order's status: the day keeps to its
    // own bytes.
    const std::string day1 = text(d->payment_days[0]);
    std::memset(h->pay_day_1, 0, sizeof h->pay_day_1);
    // Copies at most the field's size and adds no end byte; the clearing above fills what a
    // shorter day leaves.
    std::memcpy(h->pay_day_1, day1.data(), day1.size() < sizeof h->pay_day_1 ? day1.size() : sizeof h->pay_day_1);
    fieldtext::copy(h->pay_day_2, d->payment_days[1]);
    fieldtext::copy(h->pay_day_3, d->payment_days[2]);
    fieldtext::copy(h->pay_terms_desc, d->description);
    if (charge) fieldtext::copy(h->pay_charge, d->charge);
}

// Passes the header through a details record, lays the customer's values over it and puts it back.
// With all at zero the header keeps its method, class and sales type, and the description follows
// those. With payment details the header's charge is not touched.
int OpPayDetUpdate(OpheadRec *header, const SlcustRec *customer, OpheadX *header_ext, const SlcustX *customer_ext,
                   int all)
{
    PayDetailsRec d{};
    OpHeaderToPayDetails(&d, header, header_ext, 1);
    PayDetailsFromCustomer(&d, customer, customer_ext, all);
    OpPayDetailsToHeader(header, header_ext, &d, all, cm() ? 0 : 1);
    return -1;
}

// Returns 0 without an order header, 1 when the header is the customer's, and 2 when its account
// differs or no customer is given. The screen treats 0 as a new document and 2 as a reason to take
// the set's terms again.
int OpHeaderCheck(const char *order, const SlcustRec *customer)
{
    OpheadRec header{};
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, text(order).c_str());
    const bool found = FileReadRow(TABLE_OPHEAD, 1, 'D', 1, key, 0, header) != 0 && *Geterrcode() >= 0;
    Seterrcode(NOERROR);
    if (!found) return 0;
    return customer && fieldtext::same_padded(header.account, customer->account, sizeof header.account - 1) ? 1 : 2;
}

// Shows one page, counted from 1, and returns -1 when its last line holds a term, which tells the
// caller that a further page may exist. The order of the pages comes from term numbers and not
// from a reading position.
int ShowPaymentTermsPage(int file, const char *document, const PayDetailsRec *details, int page)
{
    const bool with_details = cm();
    Category category;
    if (with_details) category = read_category(details->method);
    ShowPayDetails(details, category.description.c_str());
    const char *form = form_name();
    const int rows = with_details ? 5 : 10;
    bool last_filled = false;
    for (int i = 1; i <= rows; ++i) {
        // With five lines, page 2 shows terms 6 to 10; with ten lines it shows 11 to 20. Each is
        // looked up by its own number, so a gap in the numbers gives an empty line.
        const int number = (page - 1) * rows + i;
        PayTermRec t{};
        const std::string term_no = fieldtext::printed("%03d", number % 1000);
        bool found = PayDetFindTerm(file, 'D', document, term_no.c_str(), 0, &t) != 0;
        // With payment details, a row without a payment type is there to carry the details, not as
        // a term, and is shown as an empty line. Order rows are exempt, as their details are in
        // the header.
        if (found && with_details && file != TABLE_OPLTTRM && fieldtext::blank(t.payment_type)) found = false;
        const std::string shown_no = FormatInt(number, 0);
        putarray(form, "term_no", i, text(shown_no.c_str()).c_str(), kEnd);
        std::string terms, month, day, apport, amount, balance;
        if (found) {
            if (with_details && category.terms_type == 'D') {
                // For terms type 'D' one number holds month and day as month times 32 plus day:
                // 100 is split into month 3 and day 4.
                const int v = std::atoi(text(t.terms).c_str());
                month = fieldtext::printed("%-2d", v / 32);
                day = fieldtext::printed("%-2d", v % 32);
            } else {
                terms = text(t.terms);
            }
            apport = FormatFixed(t.apport, 6, 2);
            if (with_details) {
                amount = fieldtext::printed("%-15.2f", t.amount);
                balance = text(t.balance_ind);
            }
        }
        // The fields are written for empty lines too, so that what an earlier page showed there
        // disappears.
        putarray(form, "terms", i, terms.c_str(), kEnd);
        putarray(form, "apport", i, apport.c_str(), kEnd);
        if (with_details) {
            putarray(form, "month", i, month.c_str(), kEnd);
            putarray(form, "day", i, day.c_str(), kEnd);
            putarray(form, "amount", i, amount.c_str(), kEnd);
            putarray(form, "balance_ind", i, balance.c_str(), kEnd);
        }
        if (i == rows) last_filled = found;
    }
    Seterrcode(NOERROR);
    scrflush(0);
    return last_filled ? -1 : 0;
}

// Returns -1 when the details can be accepted and 0 after a message, with the field number to
// return to. The row pointers receive the method or category found and may be null.
int ValidatePayDetails(const PayDetailsRec *d, int *field, SlPayMethodRec *method_row,
                       CmPayCategoryRec *category_row)
{
    // A blank method is accepted at once, with no check of the other fields: it means that the
    // document is to have no payment details.
    if (fieldtext::blank(d->method)) return -1;
    const std::string method = text(d->method);
    const Category category = read_category(d->method, method_row, category_row);
    if (!category.found) {
        fpopmsg("method_not_on_file", method.c_str(), kEnd);
        if (field) *field = 1;
        return 0;
    }
    int result = -1;
    // A category without letters and terms needs no terms set, so neither the set nor its ledger
    // check applies to it.
    if (!without_terms(category)) {
        if (!terms_set_row(*d, nullptr)) {
            fpopmsg("terms_not_on_file", method.c_str(), text(d->pay_class).c_str(), text(d->sales_type).c_str(),
                    kEnd);
            if (field) *field = 1;
            result = 0;
        } else if (cm()) {
            // Both tables are opened here for the ledger check and closed at the end of this
            // block.
            const LetterHandleOpen terms(PayTermsTableHandle, DBI_MODE_ENQUIRY);
            const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
            if (!CheckTermsLedger("R", d->method, d->pay_class, d->sales_type, category.terms)) {
                if (field) *field = 1;
                result = 0;
            }
            Seterrcode(NOERROR);
        }
    }
    // Checked even if the terms were refused, so two messages can follow one another; the cursor
    // then goes to field 5. The letter is tested in upper case but stays as typed.
    if (charge_in_use()) {
        const char c = (char)std::toupper(static_cast<unsigned char>(d->charge[0]));
        if (c != 'I' && c != 'E') {
            fpopmsg("invalid_charge", kEnd);
            if (field) *field = 5;
            result = 0;
        }
    }
    return result;
}

// Returns 1 when the change was accepted and kept, with the new details in the caller's record;
// after an abandon, a failed save or an enquiry it returns 0 and the record is as on entry. The
// rows are already stored on return, but details held in a header are left to the caller to write.
int PaymentDetailsScreen(int file, const char *document, int state, PayDetailsRec *details,
                         const SlcustRec *customer, const SlcustX *customer_ext, const char *date, int enquiry,
                         int warn)
{
    const bool in_header = HeaderHoldsDetails(file) != 0;
    // The screen and its grid are one set of forms and messages.
    const AppContextScope context("cm", "payment_terms");
    // A table the caller keeps open stays open.
    const bool opened_here = member_handle(file) < 0;
    if (opened_here) PayDetTableOpen(file);
    const std::string doc = text(document);
    // The caller's details as they came in, put back on the ways out that keep no change.
    const PayDetailsRec entry = *details;
    const bool with_details = cm();
    const char *form = form_name();

    bool is_new = false;
    // Order details are in the header, so its state tells whether they are new. For the other
    // tables the rows decide, and existing ones supply the details.
    if (in_header) {
        is_new = state == 0;
    } else {
        PayDetailsRec found{};
        if (DocumentHasTerms(file, doc.c_str(), &found)) *details = found;
        else is_new = true;
    }
    Seterrcode(NOERROR);
    if (is_new) {
        // An enquiry shows a document without terms as blank, not with the customer's defaults,
        // which are not stored for it.
        if (enquiry) *details = PayDetailsRec{};
        else PayDetailsFromCustomer(details, customer, customer_ext, 1);
    }
    // The details that go with the rows as stored now. This can differ from entry, since they may
    // have been read from the rows or taken from the customer; leaving the grid leads back to it.
    PayDetailsRec start = *details;

    openform(form);
    useform(form);
    if (charge_in_use()) {
        putfield(form, "charge_field", fmsg("charge_msg", kEnd), kEnd);
    }

    int key = 0;
    bool kept = true;
    if (enquiry) {
        int page = 1;
        for (;;) {
            const bool full = ShowPaymentTermsPage(file, doc.c_str(), details, page) != 0;
            // Offers F6 just when the page is full, and F3, which returns to page 1, on full or
            // later pages.
            if (full) {
                fkeys(FnKeyLegend("1", "3", "6", kEnd), "");
                allowkey(1, 3, 6, 0);
            } else if (page == 1) {
                fkeys(FnKeyLegend("1", kEnd), "");
                allowkey(1, 0);
            } else {
                fkeys(FnKeyLegend("1", "3", kEnd), "");
                allowkey(1, 3, 0);
            }
            wait_source("GETKEY", __LINE__);
            key = getkey(0);
            if (key == 1) break;
            if (key == 3) page = 1;
            else if (key == 6 && full) ++page;
        }
        *details = entry;
    } else {
        // One pass goes from the header input to the grid. Leaving the grid without saving puts
        // rows and details back and begins another pass.
        for (;;) {
            ShowPaymentTermsPage(file, doc.c_str(), details, 1);
            if (charge_in_use()) {
                if (fieldtext::blank(details->charge) && customer) fieldtext::copy(details->charge, customer->pay_charge);
            } else {
                fieldtext::copy(details->charge, " ");
            }
            // Set when the customer's defaults were asked for, so that the terms are generated
            // again even if method, class and sales type come out the same. It stays set if
            // validation sends the user back to the input.
            bool defaults_taken = false;
            int field = 1;
            for (;;) {
                fkeys(FnKeyLegend("1", "f2_methods", "f4_terms", "f6_default_terms", "9", kEnd), "");
                DefinePayDetFields(details);
                newput();
                allowkey(1, 2, 4, 6, 9, 0);
                *Getfieldnum() = field;
                wait_source("VALIDGET", __LINE__);
                key = newget();
                allowkey(0);
                if (key == 2) {
                    // Four characters and an end byte. The choice works on a copy, and the details
                    // change just when a method was actually chosen.
                    char method[5];
                    fieldtext::copy(method, details->method);
                    const LetterHandleOpen handle(PayCategoryHandle, DBI_MODE_ENQUIRY);
                    if (ChoosePaymentMethod(PayCategoryHandle(LETTER_HANDLE_GET, 0), method)) {
                        fieldtext::copy(details->method, text(method).c_str());
                        if (with_details) putfield(form, "categ_desc", read_category(method).description.c_str(), kEnd);
                    }
                    useform(form);
                    field = 1;
                    continue;
                }
                if (key == 4) {
                    // A set is named by all three fields, so they are taken together from the
                    // choice, and the description is looked up for the new combination.
                    char method[5], pay_class[9], sales_type[3];
                    fieldtext::copy(method, details->method);
                    fieldtext::copy(pay_class, details->pay_class);
                    fieldtext::copy(sales_type, details->sales_type);
                    {
                        const LetterHandleOpen handle(PayTermsTableHandle, DBI_MODE_ENQUIRY);
                        if (ChoosePaymentTerms(PayTermsTableHandle(LETTER_HANDLE_GET, 0), method, pay_class,
                                               sales_type)) {
                            fieldtext::copy(details->method, text(method).c_str());
                            fieldtext::copy(details->pay_class, text(pay_class).c_str());
                            fieldtext::copy(details->sales_type, text(sales_type).c_str());
                            std::string description;
                            fieldtext::copy(details->description,
                                            terms_set_row(*details, &description) ? description.c_str() : "");
                        }
                    }
                    useform(form);
                    ShowPayDetails(details, with_details ? read_category(details->method).description.c_str() : "");
                    field = 1;
                    continue;
                }
                if (key == 6) {
                    // Confirmation is asked just when the customer has no method of its own, as
                    // the defaults would then blank the details.
                    if (!customer_method(customer, customer_ext).empty() || ConfirmDefaultTerms() == 1) {
                        useform(form);
                        PayDetailsFromCustomer(details, customer, customer_ext, 1);
                        defaults_taken = true;
                        // Lets the defaults go through the same validation as an ordinary F9 in
                        // the block below.
                        key = 9;
                    } else {
                        useform(form);
                        continue;
                    }
                }
                if (key == 1) break;
                if (key == 9) {
                    if (ValidatePayDetails(details, &field, nullptr, nullptr)) break;
                    useform(form);
                    continue;
                }
            }
            // Rows need no restoring here: a generation in an earlier pass was already undone
            // before the loop came round again.
            if (key == 1) {
                *details = entry;
                break;
            }
            if (fieldtext::blank(details->method)) {
                // No payment details: the document keeps no terms.
                BlankPayDetails(details);
                kept = replace_terms(file, doc.c_str(), *details, {});
                break;
            }
            const Category category = read_category(details->method);
            if (without_terms(category)) {
                // Only the rows of the other members carry their details.
                std::vector<PayTermRec> one;
                // The one row gives those members a place to store the method and class; an order
                // without terms needs no row, as its header holds them.
                if (file != TABLE_OPLTTRM) one.push_back(single_term());
                kept = replace_terms(file, doc.c_str(), *details, one);
                break;
            }
            // State 2 means that the header is not this customer's, so the terms are replaced even
            // if the key fields were left alone.
            const bool changed = key_fields_changed(*details, start) || defaults_taken || state == 2;
            TermsList saved;
            bool regenerated = false;
            if (changed || is_new) {
                // Saved before the generation deletes them. For a new document the list stays
                // empty, so a later restore removes the generated terms.
                if (!is_new) SaveTermsToList(file, doc.c_str(), &saved.list);
                // The set's description replaces that in the details when the set was changed; for
                // a new document with unchanged fields the one already there is kept. If this
                // fails, its own transaction has kept the old rows.
                if (!GenerateDefaultTerms(file, doc.c_str(), details, customer ? customer->currency : "", date,
                                          changed ? 1 : 0)) {
                    kept = false;
                    break;
                }
                regenerated = true;
                ShowPaymentTermsPage(file, doc.c_str(), details, 1);
            }
            const int grid = GetPaymentTerms(file, doc.c_str(), details, with_details ? category.terms_type : ' ',
                                             warn, category.terms);
            // The grid closes the form it shares with the screen.
            openform(form);
            useform(form);
            key = grid;
            if (grid == 9) break;
            // The rows go back with the details in start, not the edited ones, because some
            // members store the details on every term row. Without a generation there is nothing
            // to put back.
            if (regenerated && !RestoreTermsFromList(file, doc.c_str(), &start, &saved.list)) {
                kept = false;
                break;
            }
            *details = start;
            clearsub(form, "description");
        }
    }
    if (!kept) {
        // Nothing of the change was kept: the caller keeps its details.
        fpopmsg("details_not_saved", doc.c_str(), kEnd);
        *details = entry;
        // Makes the result 0 although F9 was pressed, so that the caller does not store details
        // whose terms were not saved.
        key = 1;
    }
    allowkey(0);
    closform(form);
    if (opened_here) PayDetTableClose(file);
    Seterrcode(NOERROR);
    *Getgotkey() = key;
    return key == 9 ? 1 : 0;
}

int OpPaymentDetails(const char *order, OpheadRec *header, const SlcustRec *customer, OpheadX *header_ext,
                     const SlcustX *customer_ext)
{
    PayDetailsRec d{};
    const int state = OpHeaderCheck(order, customer);
    // Without an order header the record stays cleared; the screen then fills it from the
    // customer.
    if (state != 0) OpHeaderToPayDetails(&d, header, header_ext, 1);
    const int result = PaymentDetailsScreen(TABLE_OPLTTRM, order, state, &d, customer, customer_ext,
                                            text(header->order_date).c_str(), 0, header->terms_warning[0] == 'O');
    // The header is changed after success alone, so an abandoned screen leaves it as it was.
    if (result) OpPayDetailsToHeader(header, header_ext, &d, 1, 1);
    return result;
}

// Generates the order's terms from its header without a screen. The description is left out of
// both steps, since d is discarded on return.
int OpPayDetFill(const OpheadRec *header, const char *order, const OpheadX *header_ext)
{
    PayDetailsRec d{};
    OpHeaderToPayDetails(&d, header, header_ext, 0);
    // The customer's currency converts the set's amounts only where orders
    // carry other currencies.
    SlcustRec customer{};
    if (cm() && IsDa0659Installed() && IsDa0766Installed()) {
        const LetterHandleOpen handle(LetterCustomerHandle, DBI_MODE_ENQUIRY);
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, text(header->account).c_str());
        // If the customer cannot be read, the currency stays blank and the set's amounts are taken
        // without conversion.
        if (!ReadLetterCustomer(key, 1, 0, &customer, nullptr)) customer = SlcustRec{};
        Seterrcode(NOERROR);
    }
    return GenerateDefaultTerms(TABLE_OPLTTRM, order, &d, customer.currency, text(header->order_date).c_str(), 0);
}

// These tables keep the details on their rows, so the record is scratch and is not handed back.
// State 0 does not make the document new here: the screen finds that out from the rows.
static int member_details(int file, const char *document, const SlcustRec *customer, const SlcustX *customer_ext,
                          int enquiry)
{
    gettime();
    PayDetailsRec scratch{};
    return PaymentDetailsScreen(file, document, 0, &scratch, customer, customer_ext, Getsysdate(), enquiry, 0);
}

int RbPaymentDetails(const char *document, const SlcustRec *customer, const SlcustX *customer_ext, int enquiry)
{
    return member_details(TABLE_RBCONP, document, customer, customer_ext, enquiry);
}

int SbPaymentDetails(const char *document, const SlcustRec *customer, const SlcustX *customer_ext, int enquiry)
{
    return member_details(TABLE_SBCSERVP, document, customer, customer_ext, enquiry);
}

int SoPaymentDetails(const char *document, const SlcustRec *customer, const SlcustX *customer_ext, int enquiry)
{
    return member_details(TABLE_SOHEADC, document, customer, customer_ext, enquiry);
}

} // extern "C"
