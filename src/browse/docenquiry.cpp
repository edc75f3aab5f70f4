// The ledger document enquiry: a sales or purchase document shows the item
// behind it; every other document (and an item that cannot be shown) shows
// its header on the general form, with a second page for bank documents and
// for authorised journals, and a journal's free text behind F8.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "cbrecs.h"
#include "currency_services.h"
#include "defs.h"
#include "docenquiry.h"
#include "docpage.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "narrative.h"
#include "nltext.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Shows a ledger document on screen, starting from its company and number. DocEnquiry reads the
// header and first lets the sales or purchase enquiry show the item itself; failing that,
// DocEnquiryGeneral runs a loop over the general form. Each page waits for a key and leaves it in
// *Getgotkey(), and the loop decides from that key whether to open the second page, show the text,
// redraw or end. Bank look-ups share one held row, which CbBankForget drops.
constexpr const char *kGeneralForm = "document_detail_gen";
constexpr const char *kBankForm = "document_detail_cm1";
constexpr const char *kAuthForm = "document_detail_auth";
constexpr const char *kNarrativeType = "086";

using fieldtext::trimmed;
using docpage::put;
using docpage::amount;

// Cuts the field to three characters and trims it, so that it can be compared with codes such as
// "806" whatever padding the header carries.
std::string ledger_of(const char *field) { return trimmed(field, 3); }

// The description of a ledger or transaction code under narrative type 086.
std::string narrative(const char *code) { return NarrativeCodeDescription(kNarrativeType, trimmed(code, 3).c_str()); }

// The archived text is built from the header's own archive reference and text. A state without a
// case here, such as an item not read, leaves the status field blank.
std::string item_status_text(const NldochRec &h, int state)
{
    switch (state) {
    case DOC_ITEM_ARCHIVED:
        return fmsg("item_archived", trimmed(h.archive_reference).c_str(), trimmed(h.archive_text).c_str(),
                    (const char *)nullptr);
    case DOC_ITEM_MERGED: return fmsg("item_merged", (const char *)nullptr);
    case DOC_ITEM_DELETED: return fmsg("item_deleted", (const char *)nullptr);
    default: return "";
    }
}

// The four totals, the currency ones blank when the header has none.
void put_totals(const char *form, const NldochRec &h)
{
    // Base totals use the local decimals and currency totals those of the header's currency, so
    // the two pairs may show different precision.
    const int local = LocalDecimals();
    put(form, "total_db_base", amount(h.base_debit, local));
    put(form, "total_cr_base", amount(h.base_credit, local));
    const std::string currency = trimmed(h.currency, 3);
    const int decimals = CurrDecimals(currency.c_str());
    put(form, "total_db_trn", currency.empty() ? "" : amount(h.currency_debit, decimals));
    put(form, "total_cr_trn", currency.empty() ? "" : amount(h.currency_credit, decimals));
}

// A key ends the page; it is left in *Getgotkey().
void wait_for_key(int line)
{
    // The line comes from the calling page, so the recorded location tells the pages apart instead
    // of naming this shared helper each time.
    WRecordSourceLocation("GETKEY", "gen/docenq", line);
    getkey(0);
}

// Journal headers get an authoriser from the journal's extension, and only under certain switches;
// without one there is no second page to offer.
bool is_journal_with_authoriser(const NldochRec &h)
{
    return ledger_of(h.source_ledger) == "806" && !fieldtext::blank(h.authoriser);
}

bool offers_text(const NldochRec &h)
{
    return IsDa0583Installed() && ledger_of(h.source_ledger) == "806" && !fieldtext::blank(h.text_key);
}

// A second page shown on its own form; its last key is left in *Getgotkey().
template <class Fill>
void second_page(const char *form, Fill fill, int line)
{
    // Opens its form over the general one, which stays open beneath. Of the three keys allowed, 6
    // leads back to the general page and 1 or 9 ends the enquiry, as DocEnquiryGeneral's loop
    // reads them.
    openform(form);
    useform(form);
    fill();
    fkeys(FnKeyLegend("1", "page2", "9", (const char *)nullptr), "");
    allowkey(1, 6, 9, 0);
    wait_for_key(line);
    closform(form);
}

// The bank held for the look-ups: the last account asked and its row (a
// missing bank is held too, blank).
struct HeldBank {
    // Tells a holder that has looked nothing up from one holding a blank row for a missing bank.
    bool held = false;
    std::string account;
    CbbankRec row;
};

HeldBank &held_bank()
{
    static HeldBank bank;
    return bank;
}

// The reference points into the shared holder, so a call for another account overwrites the row
// behind it. Take what is needed before asking for the next bank.
const CbbankRec &bank_row(const char *account)
{
    HeldBank &bank = held_bank();
    // Padded to 16 so that the same account compares equal with or without trailing blanks; null
    // becomes a blank account.
    const std::string wanted = fieldtext::printed("%-16.16s", account ? account : "");
    if (bank.held && bank.account == wanted) return bank.row;
    std::memset(&bank.row, 0, sizeof bank.row);
    // Held before the read, so a bank that is not on file is not read again when the same account
    // is asked twice running.
    bank.account = wanted;
    bank.held = true;
    char key[FILE_KEY_LEN + 1];
    CbbankRecKey1(key, wanted.c_str());
    // Read into a local row first: a failed read then leaves the held row blank.
    CbbankRec row;
    if (FileReadRow(TABLE_CBBANK, 1, 'D', 1, key, 0, row)) bank.row = row;
    return bank.row;
}

}  // namespace

extern "C" {

const char *CbBankName(const char *account)
{
    // The pointer is good until the next call of this function, which refills the same string.
    static std::string name;
    name = trimmed(bank_row(account).bank_name);
    return name.c_str();
}

const char *CbBankCurrency(const char *account)
{
    static std::string currency;
    const CbbankRec &row = bank_row(account);
    currency = trimmed(row.currency);
    // A bank on file without a currency keeps the base currency.
    if (currency.empty() && !fieldtext::blank(row.bank_account)) currency = BaseCurrency();
    return currency.c_str();
}

// Needed when a bank's row may have changed, since a repeated look-up of the same account does not
// go back to the table.
void CbBankForget(void) { held_bank() = HeldBank(); }

void DocDetailGeneralPage(const char *form, const char *company, const char *number, const NldochRec *h, int state)
{
    // The form must already be open. DocEnquiryGeneral opens it once and calls this again for each
    // redraw.
    useform(form);
    put(form, "document_number", trimmed(number));
    put(form, "source_company", trimmed(company));
    put(form, "source_ledger", LedgerDescription(ledger_of(h->source_ledger).c_str()));
    put(form, "source_ledger_desc", narrative(h->source_ledger));
    put(form, "actual_ledger", LedgerDescription(ledger_of(h->actual_ledger).c_str()));
    put(form, "actual_ledger_desc", narrative(h->actual_ledger));
    put(form, "transaction_type", trimmed(h->transaction_type));
    put(form, "transaction_code", narrative(h->transaction_code));
    put(form, "source_account", trimmed(h->source_account));
    put(form, "source_item", trimmed(h->source_item));
    put(form, "source_batch", trimmed(h->source_batch));
    put(form, "source_item2", trimmed(h->source_item_2));
    put(form, "effective_date", trimmed(h->date_1));
    put(form, "vat_register", trimmed(h->vat_register));
    put_totals(form, *h);
    put(form, "trn_currency", trimmed(h->currency));
    put(form, "item_status", item_status_text(*h, state));
    put(form, "creator", trimmed(h->creator));
    put(form, "create_date", trimmed(h->create_date));

    const std::string ledger = ledger_of(h->source_ledger);
    // The second page and the text are each decided once, and the same two flags steer both the
    // allowed keys and the legend, so a key is not announced without being accepted.
    const bool page2 = ledger == "800" || is_journal_with_authoriser(*h);
    const bool text = offers_text(*h);
    // Keys 1 and 9 form the base set; 6 and 8 are added to it before ApplyAllowedKeys puts the set
    // into force.
    SetAllowedKeys(1, 9, 0);
    if (page2) AddAllowedKeys(6, 0);
    if (text) AddAllowedKeys(8, 0);
    ApplyAllowedKeys();
    fkeys(FnKeyLegend("f1_continue", "f9_continue", page2 ? "page2" : "", text ? "f8_text" : "",
                      (const char *)nullptr),
          "");
    wait_for_key(__LINE__);
}

void DocDetailBankPage(const char *form, const char *company, const char *number, const NldochRec *h)
{
    (void)company;
    (void)number;
    second_page(
        form,
        [&] {
            const std::string type = trimmed(h->transaction_type, 3);
            const std::string account = trimmed(h->source_account);
            put(form, "bank_account", account);
            put(form, "bank_name", CbBankName(account.c_str()));
            put(form, "bank_currency", CbBankCurrency(account.c_str()));
            put(form, "transaction_type", type);
            put(form, "transaction_code", narrative(h->transaction_code));
            put(form, "source_account", account);
            put(form, "source_item", trimmed(h->source_item));
            put(form, "source_batch", trimmed(h->source_batch));
            put(form, "source_item2", trimmed(h->source_item_2));
            // text_1 has two uses: for a transfer CbDocCreate puts the receiving bank's account
            // there, so it is shown below as to_bank_account and not as a name.
            if (type != "TFR") put(form, "account_name", trimmed(h->text_1));
            put(form, "account", trimmed(h->text_2));
            put(form, "item_date", trimmed(h->date_2));
            put(form, "effective_date", trimmed(h->date_1));
            put_totals(form, *h);
            const int decimals = CurrDecimals(trimmed(h->currency, 3).c_str());
            // A statement shows its batch a second time, as the page number. amount_1 and amount_2
            // are the opening and closing balances as CbDocCreate stored them.
            if (type == "STA") {
                put(form, "page_number", trimmed(h->source_batch));
                put(form, "opening_balance", amount(h->amount_1, decimals));
                put(form, "closing_balance", amount(h->amount_2, decimals));
            }
            if (type == "TFR") {
                const std::string to = trimmed(h->text_1);
                put(form, "to_bank_account", to);
                put(form, "to_bank_name", CbBankName(to.c_str()));
                put(form, "to_bank_currency", CbBankCurrency(to.c_str()));
            }
        },
        __LINE__);
}

void DocDetailAuthPage(const char *form, const char *company, const char *number, const NldochRec *h)
{
    (void)company;
    (void)number;
    second_page(
        form,
        [&] {
            // Pairs each form field with its header field; the names differ in places, as
            // "modified" shows the modifier and "auth_date" the authorise_date.
            const struct {
                const char *field, *value;
            } fields[] = {
                {"creator", h->creator},          {"creator_name", h->creator_name},
                {"create_date", h->create_date},  {"authoriser", h->authoriser},
                {"authoriser_name", h->authoriser_name}, {"modified", h->modifier},
                {"modified_name", h->modifier_name}, {"modify_date", h->modify_date},
                {"authorised_by", h->authorised_by}, {"authorised_name", h->authorised_name},
                {"auth_date", h->authorise_date}, {"poster", h->poster},
                {"poster_name", h->poster_name},  {"post_date", h->post_date},
            };
            for (const auto &f : fields) put(form, f.field, trimmed(f.value));
        },
        __LINE__);
}

int DocEnquiryGeneral(const char *company, const char *number, const NldochRec *h, int state)
{
    openform(kGeneralForm);
    const std::string ledger = ledger_of(h->source_ledger);
    int key;
    // Key 6 means "draw the general page again". From that page it first opens the second one,
    // whose own last key then replaces it: 6 there returns here, 1 or 9 leaves the loop.
    do {
        DocDetailGeneralPage(kGeneralForm, company, number, h, state);
        key = *Getgotkey();
        if (key == 6 && ledger == "800") DocDetailBankPage(kBankForm, company, number, h);
        else if (key == 6 && ledger == "806") DocDetailAuthPage(kAuthForm, company, number, h);
        if (key == 6) key = *Getgotkey();
        if (key == 8 && ledger == "806") {
            NlTransactionTextEntry(h->text_key, 1, 0);
            // After the text, key is set to 6 so that the general page is drawn again instead of
            // the enquiry ending.
            key = 6;
        }
    } while (key == 6);
    closform(kGeneralForm);
    return 1;
}

void DocEnquiry(const char *company, const char *number)
{
    if (!IsDocNumberAssigned(number)) {
        fpopmsg("no_document", trimmed(number ? number : "").c_str());
        return;
    }
    char key[FILE_KEY_LEN + 1];
    // NlDocKey returns a shared static buffer, hence the copy. It gives an empty key for a company
    // name too long for the field, and that is reported like a missing document.
    fieldtext::copy(key, NlDocKey(company, number));
    NldochRec h;
    if (!key[0] || !FileReadRow(TABLE_NLDOCH, 1, 'D', 1, key, 0, h)) {
        fpopmsg("document_missing", trimmed(number).c_str());
        return;
    }
    const std::string ledger = ledger_of(h.source_ledger);
    // Documents of other ledgers keep this state and go straight to the general form with a blank
    // item status.
    int state = DOC_ITEM_NOT_READ;
    if (ledger == "814") state = SlItemDocEnquiry(&h, company, number);
    else if (ledger == "808") state = PlItemDocEnquiry(&h, company, number);
    if (state != DOC_ITEM_SHOWN) DocEnquiryGeneral(company, number, &h, state);
}

}  // extern "C"
