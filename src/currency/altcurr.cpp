// Alternative currency: an account's second currency, amounts converted into
// it, and the screen fields that show such amounts, kept in a list so that
// one call switches them all between the two displays.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "altcurr.h"
#include "currency.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "plrecs.h"
#include "predicates.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;
using fieldtext::trimmed;

// Keeps a linked list of screen fields, each with its own amount and that amount converted into
// the account's second currency. AltCurrencyField is the entry point: it checks the arguments and
// then registers, removes, switches or lists entries. Registration converts through
// AltCurrencyConvert, which finds the currency, then the rate, and leaves the outcome in g_state
// for the entry to copy. Drawing goes through ShowAltCurrencyField, which works on g_current, so
// that pointer has to be set first. The last account's currency is cached until AltCurrencyForget.
struct Entry {
    char form[21];
    char field[21];
    int row;
    double amount;
    int rounding;
    char source_currency[4];
    double converted;
    char alt_currency[4];
    char currency_field[21];
    // 1 shows the entry's own amount or blanks, 2 the converted amount.
    int display_state;
    // Zero leaves the field blank in display state 1 instead of showing the source amount.
    int show_base;
    int display_kind;
    int attribute;
    int field_number;
    char picture[10];
    int screen_position;
    // The g_state left by this entry's conversion; any value but ALT_CONVERTED keeps the entry out
    // of display state 2.
    int conversion_state;
    // What a screen-access field shows: the runtime keeps pointers to these.
    char shown[32];
    char shown_currency[4];
    // 25 bytes hold the longest case: "N", a dot, two integers of up to 11 characters and the
    // terminator.
    char shown_picture[25];   // "N<int>.<int>"
    Entry *next;
};

Entry *g_first = nullptr;
// The entry last found, added or redrawn. After a failed search it is the last entry of the list,
// which register_entry uses to append.
Entry *g_current = nullptr;
int g_state = ALT_CONVERTED;

// Remembers one answer for a ledger and account. An account without an alternative currency is
// remembered too, through none, so it is not looked up again.
struct AccountCache {
    bool valid = false;
    std::string account;
    int ledger = -1;
    std::string currency;
    bool none = false;
} g_cache;

// Turns null into an empty text, since a std::string must not be built from a null pointer.
std::string text(const char *t) { return t ? t : ""; }

// A blank form matches every entry and a blank field every entry of the form. The row is not
// compared, so all rows of an array field match together.
bool matches(const Entry &e, const AltCurrencyArgs &a)
{
    if (blank(a.form)) return true;
    if (_scomp(e.form, a.form) != 0) return false;
    return blank(a.field) || _scomp(e.field, a.field) == 0;
}

// The alternative currency of an account's extension row, or "".
template <typename Base, typename X>
std::string extension_alt_currency(int file, int ext_table, char *(*make_key)(char *, const char *),
                                   const char *account)
{
    char key[FILE_KEY_LEN + 1];
    make_key(key, account);
    Base base;
    X x;
    // Zeroed so that alt_currcode is an empty text should the read leave the extension row
    // unfilled.
    std::memset(&x, 0, sizeof x);
    SelectExtensions(file, ext_table);
    // A failed read gives the same "" as a blank currency, and AltCurrencyCode then falls back to
    // the system key.
    if (!FileReadX(file, 1, -1, 'D', 1, key, 0, &base, &x, 0, sizeof base, sizeof x)) return "";
    return trimmed(x.alt_currcode);
}

// Any ledger but sales is read as purchase; AltCurrencyCode turns other ledgers away before it
// calls this.
std::string account_alt_currency(int ledger, const char *account)
{
    if (ledger == ALT_LEDGER_SALES)
        return extension_alt_currency<SlcustRec, SlcustX>(TABLE_SLCUST, TABLE_SLCUSTEU, SlcustRecKey1, account);
    return extension_alt_currency<PlsuppRec, PlsuppX>(TABLE_PLSUPP, TABLE_PLSUPPEU, PlsuppRecKey1, account);
}

std::string formatted(double amount, const char *currency, int rounding)
{
    char out[32];
    std::snprintf(out, sizeof out, CurrValueFormat(currency, rounding), amount);
    return trimmed(out);
}

void show_field(const Entry &e, const char *field, const char *value, int decimals);

// Makes the entry current first, because ShowAltCurrencyField draws for g_current. Decimals of -1
// tell show_field that the text is a currency code and not an amount.
void redraw(Entry &e, const char *value, const char *currency_value, int decimals)
{
    g_current = &e;
    ShowAltCurrencyField(e.field, value, decimals);
    if (!blank(e.currency_field)) ShowAltCurrencyField(e.currency_field, currency_value, -1);
}

// The texts of an entry's display state 1: its own amount, or blanks.
void own_display(const Entry &e, char *display_text, char *currency)
{
    if (e.show_base) {
        copy(display_text, 32, formatted(e.amount, e.source_currency, e.rounding).c_str());
        copy(currency, 4, e.source_currency);
    } else {
        display_text[0] = '\0';
        currency[0] = '\0';
    }
}

// Updates the entry with the same form, field and row, or appends a new one, then converts its
// amount and returns the texts to show. The caller draws them; nothing is put on the screen here.
void register_entry(const AltCurrencyArgs &a, char *display_text, char *currency, int *display_state)
{
    const bool exists = FindAltCurrencyEntry(a.form, a.field, a.row);
    Entry *e = exists ? g_current : nullptr;
    if (!e) {
        // The new entry's next is not set here, so the list relies on SafeAlloc returning zeroed
        // memory.
        e = static_cast<Entry *>(SafeAlloc(1, sizeof(Entry), "AltCurrencyField"));
        // The failed search left g_current on the last entry, so the new one can be linked without
        // another walk. It is null only when the list is empty.
        if (g_current) g_current->next = e;
        else g_first = e;
        g_current = e;
    }
    copy(e->form, text(a.form).c_str(), 20);
    copy(e->field, text(a.field).c_str(), 20);
    e->row = a.row;
    e->amount = a.amount;
    copy(e->source_currency, text(a.source_currency).c_str(), 3);
    copy(e->currency_field, text(a.currency_field).c_str(), 20);
    e->show_base = a.show_base;
    e->display_kind = a.display_kind;
    e->attribute = a.attribute;
    e->field_number = a.field_number;
    copy(e->picture, text(a.picture).c_str(), 9);
    e->screen_position = a.screen_position;
    // Only the first entry asks for messages, so a form with many fields does not repeat the same
    // one for each field.
    AltCurrencyConvert(a.ledger, a.account, a.amount, a.source_currency, a.currency_type, a.year, a.date,
                       a.period, a.rounding, e->alt_currency, &e->converted, e == g_first ? -1 : 0);
    e->conversion_state = g_state;
    e->rounding = a.rounding;
    // A new or unconverted entry starts in its own currency. A known entry that converts keeps its
    // state, so a new amount registered while the converted display is on comes back converted.
    if (e->conversion_state != ALT_CONVERTED || !exists) e->display_state = 1;
    if (e->display_state == 2) {
        copy(display_text, 32, formatted(e->converted, e->alt_currency, e->rounding).c_str());
        copy(currency, 4, e->alt_currency);
    } else {
        own_display(*e, display_text, currency);
    }
    *display_state = e->display_state;
}

void remove_entries(const AltCurrencyArgs &a)
{
    // Holds the address of the pointer that leads to the entry, so the first entry is unlinked in
    // the same way as a later one.
    Entry **link = &g_first;
    while (*link) {
        Entry *e = *link;
        if (matches(*e, a)) {
            *link = e->next;
            std::free(e);
        } else {
            link = &e->next;
        }
    }
    // The current entry may just have been freed. The next registration searches first and so sets
    // the pointer again.
    g_current = nullptr;
}

// Moves one entry to the other display, or to the one asked for, redraws it and returns its texts.
void switch_entry(Entry &e, const AltCurrencyArgs &a, char *display_text, char *currency, int *display_state)
{
    // Without a converted amount there is nothing to switch to: the own texts and state 1 are
    // returned and nothing is redrawn. Only the first entry gives the message, so switching a
    // whole list reports once.
    if (e.conversion_state != ALT_CONVERTED) {
        if (&e == g_first) {
            if (e.conversion_state == ALT_NO_CURRENCY)
                fpopmsg("alt_curr_not_avail");
            else
                fpopmsg("no_rate_source_targ", e.source_currency, e.alt_currency);
        }
        own_display(e, display_text, currency);
        *display_state = 1;
        return;
    }
    // An override of 1 or 2 forces that display for all matching entries, even if they differ now;
    // 0 toggles each, 1 to 2 and 2 to 1.
    if (a.display_override == 1 || a.display_override == 2)
        e.display_state = a.display_override;
    else
        e.display_state = e.display_state == 1 ? 2 : 1;
    if (e.display_state == 2) {
        copy(display_text, 32, formatted(e.converted, e.alt_currency, e.rounding).c_str());
        copy(currency, 4, e.alt_currency);
        redraw(e, display_text, e.alt_currency, CurrDecimalsForMode(e.alt_currency, e.rounding));
    } else if (e.show_base) {
        own_display(e, display_text, currency);
        redraw(e, display_text, e.source_currency, CurrDecimalsForMode(e.source_currency, e.rounding));
    } else {
        // The caller's texts become empty, while the screen is given a single blank for both
        // fields.
        display_text[0] = '\0';
        currency[0] = '\0';
        redraw(e, " ", " ", CurrDecimalsForMode(e.source_currency, e.rounding));
    }
    *display_state = e.display_state;
}

void list_entries()
{
    for (const Entry *e = g_first; e; e = e->next) {
        pop_a("%s %s %d %f", e->form, e->field, e->row, e->amount);
        pop_a("%d %s %f", e->rounding, e->source_currency, e->converted);
        pop_a("%s %s %d", e->alt_currency, e->currency_field, e->display_state);
        pop_a("%d %d %d %ld", e->show_base, e->display_kind, e->attribute, e->next ? 1L : 0L);
        pop_a("%d %s", e->field_number, e->picture);
    }
    pop_a("%s", "--------------------------------");
}

void show_field(const Entry &e, const char *field, const char *value, int decimals)
{
    // The access kind stores its texts in the entry. Dropping const is valid because entries are
    // allocated as writable memory.
    Entry &shown = const_cast<Entry &>(e);
    switch (e.display_kind) {
    case ALT_KIND_FIELD: putfield(e.form, field, value); break;
    case ALT_KIND_ARRAY: putarray(e.form, field, e.row, value); break;
    case ALT_KIND_ARRAY_ATTRIBUTE: PutArrayWithAttribute(e.form, field, e.row, e.attribute, value); break;
    case ALT_KIND_FIELD_NUMBER:
        // The field number names the same field of the form.
        useform(e.form);
        putarray(e.form, field, e.row, value);
        break;
    case ALT_KIND_ACCESS:
        useform(e.form);
        // A negative number of decimals marks a currency code. It goes to the control at
        // screen_position, while an amount goes to the one at field_number.
        if (decimals < 0) {
            copy(shown.shown_currency, value, 3);
            AccessScreen(e.screen_position, field, SA_CAPTION, shown.shown_currency, "S3");
        } else {
            std::snprintf(shown.shown, sizeof shown.shown, "%s", value);
            // The two parts add up to 19: 2 decimals give "N17.2", 0 decimals "N19.0".
            std::snprintf(shown.shown_picture, sizeof shown.shown_picture, "N%d.%d", 19 - decimals, decimals);
            AccessScreen(e.field_number, field, SA_CAPTION, shown.shown, shown.shown_picture);
        }
        newput();
        break;
    default: break;
    }
}

void forget() { AltCurrencyForget(); }
// The constant exists for its initializer, which registers forget as the program starts.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget);

}  // namespace

extern "C" {

// Does nothing without a current entry, as after a removal.
void ShowAltCurrencyField(const char *field, const char *text, int decimals)
{
    if (g_current && field) show_field(*g_current, field, text ? text : "", decimals);
}

// 1 found (it is the current entry), 0 not (the last entry is current).
int FindAltCurrencyEntry(const char *form, const char *field, int row)
{
    g_current = nullptr;
    for (Entry *e = g_first; e; e = e->next) {
        g_current = e;
        if (_scomp(e->form, form ? form : "") == 0 && _scomp(e->field, field ? field : "") == 0 && e->row == row)
            return 1;
    }
    return 0;
}

// Drops the cached account and the last outcome. The entries stay on the list.
void AltCurrencyForget(void)
{
    g_cache = AccountCache{};
    g_state = ALT_CONVERTED;
}

int AltCurrencyState(void) { return g_state; }

int AltCurrencyEntryCount(void)
{
    int n = 0;
    for (const Entry *e = g_first; e; e = e->next) ++n;
    return n;
}

// Unlike FindAltCurrencyEntry this leaves g_current alone. 0 means no such entry, since a
// registered one is in state 1 or 2.
int AltCurrencyEntryState(const char *form, const char *field, int row)
{
    for (const Entry *e = g_first; e; e = e->next)
        if (_scomp(e->form, form) == 0 && _scomp(e->field, field) == 0 && e->row == row) return e->display_state;
    return 0;
}

// Returns -1 with the code in alt_currency, which needs four bytes, or 0 with an empty text.
int AltCurrencyCode(int ledger, const char *account, char *alt_currency, int report)
{
    (void)report;
    alt_currency[0] = '\0';
    if (ledger != ALT_LEDGER_SALES && ledger != ALT_LEDGER_PURCHASE) return 0;
    // The cache stores and compares the first 19 characters of the account.
    const std::string who = text(account).substr(0, 19);
    if (g_cache.valid && g_cache.ledger == ledger && g_cache.account == who) {
        if (g_cache.none) return 0;
        copy(alt_currency, 4, g_cache.currency.c_str());
        return -1;
    }
    // The account's own currency comes first; the ledger's system key is the default for accounts
    // that have none.
    std::string currency = account_alt_currency(ledger, account);
    if (currency.empty())
        currency = trimmed(GetSysKey(ledger == ALT_LEDGER_SALES ? "SLALTCURR" : "PLALTCURR", "00"));
    g_cache.valid = true;
    g_cache.account = who;
    g_cache.ledger = ledger;
    g_cache.currency = currency;
    g_cache.none = currency.empty();
    if (g_cache.none) return 0;
    copy(alt_currency, 4, currency.c_str());
    return -1;
}

// Returns -1 when the amount could be converted and 0 when not; *converted is 0.0 on failure.
int AltCurrencyAmount(double amount, const char *source_currency, const char *currency_type, const char *year,
                      const char *date, const char *period, int rounding, const char *target, double *converted,
                      int report)
{
    *converted = 0.0;
    const std::string source = blank(source_currency) ? trimmed(GetSysKey("BASECURR", "01")) : trimmed(source_currency);
    CurrConversion *shared = CurrSharedConversion();
    // The conversion works in a structure shared with other callers. It is saved here and put back
    // before the single return, so a conversion they have prepared survives; an early return in
    // between would lose it.
    const CurrConversion saved = *shared;
    int result = 0;
    if (CurrPrepare(target, source.c_str(), currency_type, year, period, date, "", report, report) != 0) {
        if (report) fpopmsg("alt_curr_invalid");
    } else if (amount == 0.0) {
        // Zero needs no conversion, but it succeeds only after CurrPrepare has accepted the
        // currencies. It is split off because below a result of 0.0 means failure.
        result = -1;
    } else {
        *converted = CurrConvert(amount, shared, rounding);
        if (*converted != 0.0) result = -1;
        else if (report) fpopmsg("alt_curr_invalid");
    }
    *shared = saved;
    return result;
}

// Finds the account's currency, then converts, and records in g_state which of the two steps
// failed. After ALT_NO_RATE alt_currency still holds the code, which switch_entry names in its
// message.
int AltCurrencyConvert(int ledger, const char *account, double amount, const char *source_currency,
                       const char *currency_type, const char *year, const char *date, const char *period,
                       int rounding, char *alt_currency, double *converted, int report)
{
    *converted = 0.0;
    g_state = ALT_CONVERTED;
    if (!AltCurrencyCode(ledger, account, alt_currency, report)) {
        g_state = ALT_NO_CURRENCY;
        return 0;
    }
    if (!AltCurrencyAmount(amount, source_currency, currency_type, year, date, period, rounding, alt_currency,
                           converted, report)) {
        g_state = ALT_NO_RATE;
        return 0;
    }
    return -1;
}

int AltCurrencyArgsValid(const AltCurrencyArgs *a)
{
    switch (a->operation) {
    case ALT_REGISTER:
        // A ledger in range that is neither sales nor purchase is accepted here; its entry then
        // ends up as ALT_NO_CURRENCY.
        return a->ledger >= 0 && a->ledger <= 2 && !blank(a->account) && !blank(a->form) && !blank(a->field) &&
                       !blank(a->currency_type) && a->row >= 0 && a->display_kind >= 0 && a->display_kind <= 4
                   ? -1
                   : 0;
    case ALT_REMOVE:
    case ALT_SWITCH:
        // A field without a form is refused, because matches takes a blank form as every entry and
        // would ignore the field.
        if (!blank(a->field) && blank(a->form)) return 0;
        if (a->operation == ALT_SWITCH && (a->display_override < 0 || a->display_override > 2)) return 0;
        return -1;
    case ALT_LIST: return -1;
    default: return 0;
    }
}

// Returns 1 only for invalid arguments. A missing entry gives a message but still returns 0, and
// without the installed option the outputs are left untouched.
int AltCurrencyField(const AltCurrencyArgs *a, char *display_text, char *currency, int *display_state)
{
    if (!IsDa0659Installed()) return 0;
    if (!AltCurrencyArgsValid(a)) {
        fpopmsg("invalid_parameters");
        return 1;
    }
    switch (a->operation) {
    case ALT_REGISTER: register_entry(*a, display_text, currency, display_state); break;
    case ALT_REMOVE:
        if (!g_first) fpopmsg("missing_entry");
        else remove_entries(*a);
        break;
    case ALT_SWITCH:
        if (!g_first) {
            fpopmsg("missing_entry");
            break;
        }
        // When several entries match, the returned texts and state are those of the last one; when
        // none match they stay as they were.
        for (Entry *e = g_first; e; e = e->next)
            if (matches(*e, *a)) switch_entry(*e, *a, display_text, currency, display_state);
        break;
    case ALT_LIST: list_entries(); break;
    default: break;
    }
    return 0;
}

}  // extern "C"
