// Entry of a flexible address on the form "input_address", laid out by the
// country. Nothing is written while the operator types: on F9 the flexible
// address, its general address, the cross-references and every owner of the
// address are written in one transaction, so F1 (or a failure) leaves the
// tables as they were.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "addresses.h"
#include "addrwork.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "oprecs.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// In this file the plain slot serves reads without lock and the update slot serves locking reads,
// writes and unlocks, so a lookup does not disturb the row being updated.
constexpr int kPlainSlot = 1;
constexpr int kUpdateSlot = 2;
// Counted from 1, as the form's field names are: "address_line[7]" on the screen is index 6 in the
// country's and the lines' arrays.
constexpr int kRegionLine = 7;
// Same number as key 3, but CeInputAddress also returns it when a blank code forced the operator
// to enter one. It tells the caller to load the lines of the new code and open the form again.
constexpr int kCodeChanged = 3;
constexpr size_t kCodeWidth = 10;

bool is_type(const char *owner_type, const char *type) { return fieldtext::same_padded(owner_type, type, 4); }

// Gives exactly ten characters: "AB" gets eight blanks after it, a longer code is cut at ten, and
// null becomes ten blanks.
std::string padded_code(const char *code) { return fieldtext::printed("%-10.10s", code ? code : ""); }

void load_lines(const char *code, FlexibleLines *lines)
{
    // Cleared first, so a code without a flexible address yields empty lines instead of those of
    // the code shown before.
    std::memset(lines, 0, sizeof *lines);
    CeflexadRec row;
    if (CeFlexRead(code, &row, kPlainSlot, 0)) CeFlexLinesOf(&row, lines);
}

bool lines_equal(const FlexibleLines &a, const FlexibleLines &b)
{
    // Compared trimmed, so a difference in padding alone does not count as a change and does not
    // make store_owner_address propagate the address.
    for (int i = 0; i < CE_FLEX_LINES; ++i)
        if (fieldtext::trimmed(a.line[i]) != fieldtext::trimmed(b.line[i])) return false;
    return true;
}

// The order's own twelve delivery lines.
void order_lines(OpheadX *x, char *out[CE_FLEX_LINES])
{
    // The pointers lead into the order extension itself: what is written through them changes the
    // order, and they are good only as long as x is.
    char *const fields[CE_FLEX_LINES] = {x->fa_address_line_0, x->fa_address_line_1, x->fa_address_line_2,
                                         x->fa_address_line_3, x->fa_address_line_4, x->fa_address_line_5,
                                         x->fa_address_line_6, x->fa_address_line_7, x->fa_address_line_8,
                                         x->fa_address_line_9, x->fa_address_line_10, x->fa_address_line_11};
    for (int i = 0; i < CE_FLEX_LINES; ++i) out[i] = fields[i];
}

// Filter handed to CeAddressBrowse. The code is taken from the first ten characters of the row,
// which need not be terminated there, and the country compared with is the one in the shared
// context.
int in_country_row(const char *row) { return CeAddressInCountry(std::string(row, strnlen(row, kCodeWidth)).c_str()); }

// The status of a read with lock of the flexible address of code.
int lock_flex(const std::string &code, CeflexadRec &row, bool ask)
{
    // The read is repeated for each attempt and fills the caller's row. The error code is returned
    // rather than the result of the read, because callers must tell LOCKED from a negative status,
    // which they take as "no such row".
    return CeWait(TABLE_CEFLEXAD, code.c_str(), ask, [&] {
        CeFlexRead(code.c_str(), &row, kUpdateSlot, 1);
        return *Geterrcode();
    });
}

int lock_address(const std::string &code, CeaddrRec &address, CeaddrX &x)
{
    // The general address is read with its extension under the same rule as lock_flex: LOCKED
    // means give up, another negative status means there is no row yet.
    return CeWait(TABLE_CEADDR, code.c_str(), false, [&] {
        CeAddressRead(code.c_str(), &address, &x, kUpdateSlot, 1);
        return *Geterrcode();
    });
}

// Whether another process holds a row the entry will write, asked before the
// operator types rather than after: false when the operator gave up.
bool rows_free(const char *owner_type, const std::string &code)
{
    CeflexadRec row;
    // Each lock is released as soon as it is obtained, so nothing stays locked while the operator
    // types. This is only an early test: store_owner_address has to take the locks again. A row
    // that does not exist counts as free.
    const int flex = lock_flex(code, row, true);
    FileUnlock(TABLE_CEFLEXAD, kUpdateSlot);
    if (flex == LOCKED) return false;
    // For a general address's own entry store_owner_address does not lock the general address row,
    // so the flexible address is the only one to test.
    if (is_type(owner_type, CE_OWNER_ADDRESS)) return true;
    CeaddrRec address;
    CeaddrX x;
    const int held = lock_address(code, address, x);
    FileUnlock(TABLE_CEADDR, kUpdateSlot);
    return held != LOCKED;
}

// What store_owner_address needs, gathered so that the transaction can be run from it. The owner
// and country pointers are borrowed from the running CeEditOwnerAddress; "before" holds the lines
// as they were when the form was last opened, "lines" what the operator left in them.
struct Accepted {
    const char *owner_type, *owner_key;
    std::string code;
    const CecntryX *country;
    FlexibleLines lines, before;
};

// The accepted address written, inside the caller's transaction.
bool store_owner_address(const Accepted &a)
{
    CeflexadRec row;
    // The lock is taken inside the transaction and the row read afresh, since another process may
    // have changed it during typing. A false return from here on makes the whole unit of work
    // fail.
    const int flex = lock_flex(a.code, row, true);
    if (flex == LOCKED) return false;
    const bool fresh = flex < 0;
    // A new row starts from zero with its code. An existing one keeps its other fields as just
    // read under lock, and only its lines are replaced.
    if (fresh) {
        std::memset(&row, 0, sizeof row);
        fieldtext::pad(row.address_code, a.code.c_str());
    }
    CeFlexSetLines(&row, &a.lines);
    if (!(fresh ? FileWriteRow(TABLE_CEFLEXAD, kUpdateSlot, row, 1) : FileRewriteRow(TABLE_CEFLEXAD, kUpdateSlot, row)))
        return CeNoteRace(TABLE_CEFLEXAD, a.code.c_str());
    const bool own = is_type(a.owner_type, CE_OWNER_ADDRESS);
    // Another kind of owner needs a general address behind its code. A missing one is created with
    // just code and country, an existing one is left as it is, and in both cases its own
    // cross-reference is rewritten with the code as owner key, so that its search keys follow the
    // new lines.
    if (!own) {
        CeaddrRec address;
        CeaddrX x;
        const int held = lock_address(a.code, address, x);
        if (held == LOCKED) return false;
        if (held < 0) {
            std::memset(&address, 0, sizeof address);
            std::memset(&x, 0, sizeof x);
            fieldtext::pad(address.address_code, a.code.c_str());
            fieldtext::pad(x.country_code, a.country->country_code);
            SelectExtensions(TABLE_CEADDR, -1);
            if (!FileWriteX(TABLE_CEADDR, kUpdateSlot, -1, &address, &x, 1, sizeof address, sizeof x))
                return CeNoteRace(TABLE_CEADDR, a.code.c_str());
        }
        if (!CeWriteAddressXref(a.country, &a.lines, a.code.c_str(), a.code.c_str(), CE_OWNER_ADDRESS)) return false;
    }
    // Written before the lookup below, so that origin is the fresh row carrying the new address
    // code and search keys.
    if (!CeWriteAddressXref(a.country, &a.lines, a.code.c_str(), a.owner_key, a.owner_type)) return false;
    CeadxrefRec origin;
    // Must be empty: given a row with an address code, CeFindAddressXref checks that row instead
    // of searching.
    std::memset(&origin, 0, sizeof origin);
    CeFindAddressXref(a.owner_key, own ? "" : CeCurrentCompany(), a.owner_type, &origin);
    // Changed lines concern the other owners of the address too, so they are propagated. With
    // unchanged lines, for instance when the owner was merely moved to another existing code,
    // updating this owner's record is enough.
    if (!lines_equal(a.lines, a.before)) return CePropagateAddress(&row, a.country, &origin, 1, 0, 0, "") != 0;
    return CeUpdateOwnerRecord(&a.lines, a.country, &origin, 1, 0, 0) != 0;
}

}  // namespace

extern "C" {

const char *CeLineFormat(int length)
{
    // One buffer for all calls: a length of 30 gives "S30", and the next call overwrites it, so
    // the text has to be copied if it is to be kept.
    static char format[16];
    std::snprintf(format, sizeof format, "S%d", length);
    return format;
}

// Shows the lines the country uses and loops until a key ends the entry: 1 for leaving, 9 for
// lines that passed validation, or kCodeChanged. The caller's lines are edited in place, so after
// key 1 they may hold half-typed text and must be discarded.
int CeInputAddress(const char *owner_type, char *code, const CecntryX *country, FlexibleLines *lines, int entry)
{
    *Getfieldnum() = 1;
    openform("input_address");
    const bool region_used = country->input_length[kRegionLine - 1] > 0;
    char prompts[CE_FLEX_LINES][21];
    char pictures[CE_FLEX_LINES][16];
    int key = 1;
    for (;;) {
        useform("input_address");
        putfield("input_address", "address_code", code);
        putfield("input_address", "country_code", country->country_code);
        putfield("input_address", "country_description", country->description);
        // A general address is its own owner, its code being the owner key, so its code cannot be
        // exchanged here. Key 3 is offered to other owners, and key 2 only if the country uses the
        // region line.
        const bool amend_code = entry && !is_type(owner_type, CE_OWNER_ADDRESS);
        if (entry && region_used && amend_code) setkeys(1, 3, 2, 8, 9, 0);
        else if (entry && region_used) setkeys(1, 2, 8, 9, 0);
        else if (amend_code) setkeys(1, 3, 8, 9, 0);
        else setkeys(1, 8, 9, 0);
        AccessClear();
        int item = 0;
        bool entered = false;
        for (int i = 0; i < CE_FLEX_LINES; ++i) {
            if (country->input_length[i] <= 0) continue;
            fieldtext::copy(prompts[i], country->input_prompt[i]);
            AccessScreen(++item, fieldtext::printed("prompt[%d]", i + 1).c_str(), SA_CAPTION, prompts[i], "-S20");
            // The country's "n" against amending a line binds orders only; other owner types can
            // enter each line shown.
            const bool fixed = is_type(owner_type, CE_OWNER_ORDER) && (country->input_amend[i][0] == 'n');
            // CeLineFormat reuses one buffer, so each line gets its own copy of the picture before
            // the next call.
            fieldtext::copy(pictures[i], fixed ? "-S50" : CeLineFormat(std::min(+country->input_length[i], CE_FLEX_WIDTH)));
            entered = entered || !fixed;
            AccessScreen(++item, fieldtext::printed("address_line[%d]", i + 1).c_str(), SA_NORMAL, lines->line[i],
                         pictures[i]);
        }
        const bool blank_code = fieldtext::blank(code);
        // Without an enterable line, in display, or while there is no code, the form is merely
        // shown. Then a key is awaited, except with a blank code, where key 0 falls through to the
        // code entry below.
        if (entered && entry && !blank_code) {
            WRecordSourceLocation("NEWGET", "gen/ceaddfun", 911);
            key = newget();
        } else {
            newput();
            key = 0;
            if (!blank_code) {
                WRecordSourceLocation("GETKEY", "gen/ceaddfun", 917);
                key = getkey(0);
            }
        }
        if (key == 1) break;
        if (key == 2) {
            // The cursor's field decides: the region browse opens only from the region line,
            // elsewhere the operator is told there is none.
            if (*Getfieldnum() == getfieldno(fieldtext::printed("address_line[%d]", kRegionLine).c_str(), 0))
                CeRegionBrowse(country->country_code, lines->line[kRegionLine - 1]);
            else
                fpopmsg("no_browse");
            continue;
        }
        if (key == 3 || blank_code) {
            // On success the form is left, because the lines on the screen belong to the old code.
            // If the operator gives up, a code that was already there brings the form back, while
            // a still blank one ends the entry as key 1 would.
            if (CeEnterAddressCode(owner_type, code)) {
                key = kCodeChanged;
                break;
            }
            if (fieldtext::blank(code)) {
                key = 1;
                break;
            }
            continue;
        }
        if (key == 8) {
            CeShowAddress(country, lines);
            continue;
        }
        // Failed validation goes round the loop, so the form comes back with the text as typed.
        if (key == 9 && CeValidateAddressLines(country->country_code, lines)) break;
    }
    AccessClear();
    clearkeys();
    closform("input_address");
    *Getfnkey() = key;
    return key;
}

// Returns 1 with the new code padded to ten characters, or 0 with the old one. The code buffer
// must hold eleven characters, and the shared context must already carry the country and, for an
// order, the customer and main address.
int CeEnterAddressCode(const char *owner_type, char *code)
{
    const std::string kept = code;
    CeAddressContext *context = CeContext();
    char buffer[kCodeWidth + 1];
    fieldtext::copy(buffer, code);
    for (;;) {
        setkeys(1, 2, 9, 0);
        putarray("input_address", "address_code", 1, buffer);
        WRecordSourceLocation("NEWGET", "gen/ceaddfun", 993);
        const int key = getfield("address_code", "S10", buffer);
        if (key == 1) {
            std::snprintf(code, kCodeWidth + 1, "%s", kept.c_str());
            return 0;
        }
        if (key == 2) {
            // An order chooses among its customer's delivery addresses; other owners choose among
            // the general addresses of the country in the context.
            if (!is_type(owner_type, CE_OWNER_ORDER)) CeAddressBrowse(buffer, in_country_row);
            else CeAddressXrefBrowse(context->customer, context->country, 0, CE_OWNER_DELIVERY, buffer);
            *Getfnkey() = *Getgotkey() = 0;
            continue;
        }
        if (key != 9) continue;
        if (!is_type(owner_type, CE_OWNER_ORDER)) {
            CeaddrRec address;
            CeaddrX x;
            // Only an existing address of another country is refused. An unknown code passes,
            // since store_owner_address creates the rows for it.
            if (CeAddressRead(buffer, &address, &x, kPlainSlot, 0) &&
                !fieldtext::same_padded(x.country_code, context->country, kCodeWidth)) {
                fpopmsg("wrong_country", fieldtext::trimmed(x.country_code).c_str());
                continue;
            }
        } else if (!fieldtext::same_padded(buffer, context->main_address, kCodeWidth)) {
            char key_text[FILE_KEY_LEN + 1];
            // An order may take the customer's main address or a code with a delivery
            // cross-reference for that customer in the current company, so a code just made up is
            // refused.
            CeXrefKey(key_text, buffer, CeCurrentCompany(), CE_OWNER_DELIVERY, context->customer);
            if (!FileFindKey(TABLE_CEADXREF, kPlainSlot, 'D', 1, key_text)) {
                fpopmsg("invalid_del", buffer, context->customer);
                continue;
            }
        }
        std::snprintf(code, kCodeWidth + 1, "%s", padded_code(buffer).c_str());
        return 1;
    }
}

// Returns 1 only when the address was stored; display, leaving with F1, a row given up on, an
// unknown country and a failed transaction all give 0.
int CeEditOwnerAddress(const char *owner_type, const char *country_code, const char *owner_key, int entry)
{
    AppContextScope context("ce", "flexible_address");
    CecntryX country;
    if (!CeCountryRead(country_code, &country, kPlainSlot, 0)) {
        fpopmsg("invalid_country", country_code);
        return 0;
    }
    const bool own = is_type(owner_type, CE_OWNER_ADDRESS);
    CeadxrefRec origin;
    std::memset(&origin, 0, sizeof origin);
    char code[kCodeWidth + 1];
    // A known owner starts from the code in its cross-reference. Otherwise the owner key itself is
    // proposed, cut to ten characters: "CUSTOMER-00001" gives "CUSTOMER-0".
    if (!own && CeFindAddressXref(owner_key, CeCurrentCompany(), owner_type, &origin))
        fieldtext::copy(code, std::string(origin.address_code, kCodeWidth).c_str());
    else
        fieldtext::copy(code, padded_code(owner_key).c_str());
    // Has to be set before the form opens, because CeAddressInCountry and CeEnterAddressCode
    // compare with it.
    fieldtext::pad(CeContext()->country, country_code, kCodeWidth);
    Accepted a{owner_type, owner_key, "", &country, {}, {}};
    if (!entry) {
        load_lines(code, &a.lines);
        CeInputAddress(owner_type, code, &country, &a.lines, 0);
        return 0;
    }
    int key = 1;
    for (;;) {
        // Repeated for each code the operator changes to, as a new code means other rows to write.
        if (!rows_free(owner_type, code)) return 0;
        load_lines(code, &a.lines);
        CeaddrRec address;
        CeaddrX x;
        // The proposed code may belong to an address in another country. It is then blanked with
        // its lines, which makes CeInputAddress ask for a code first.
        if (!own && CeAddressRead(code, &address, &x, kPlainSlot, 0) && !CeAddressInCountry(code)) {
            fpopmsg("def_wrong_country", code, fieldtext::trimmed(x.country_code).c_str());
            code[0] = '\0';
            std::memset(&a.lines, 0, sizeof a.lines);
        }
        // Taken anew on each round, so that the comparison when storing sees only what was changed
        // under the final code.
        a.before = a.lines;
        key = CeInputAddress(owner_type, code, &country, &a.lines, 1);
        if (key != kCodeChanged) break;
    }
    bool stored = false;
    if (key == 9) {
        a.code = padded_code(code);
        // The accepted entry is passed as const, so if the work has to be run again it starts from
        // the same input.
        stored = CeRunWhole([&] { return store_owner_address(a); });
        if (!stored) fpopmsg("address_not_stored", code);
    }
    clearkeys();
    return stored ? 1 : 0;
}

// Edits the delivery address held in the order's own fields. No table is written here: on 1 the
// changes are in order and x, and saving them is left to the caller.
int CeEditOrderDeliveryAddress(OpheadRec *order, OpheadX *x, const char *country_code, int entry)
{
    AppContextScope context("ce", "flexible_address");
    CecntryX country;
    if (!CeCountryRead(country_code, &country, kPlainSlot, 0)) {
        fpopmsg("invalid_country", country_code);
        return 0;
    }
    CeAddressContext *shared = CeContext();
    const std::string account = fieldtext::trimmed(order->account, 8);
    CeadxrefRec main;
    std::memset(&main, 0, sizeof main);
    const bool has_main = CeFindAddressXref(account.c_str(), CeCurrentCompany(), CE_OWNER_CUSTOMER, &main) != 0;
    if (has_main) fieldtext::copy(shared->main_address, std::string(main.address_code, kCodeWidth).c_str());
    fieldtext::copy(shared->customer, account.c_str());
    fieldtext::pad(shared->country, country_code, kCodeWidth);
    FlexibleLines lines;
    char *fields[CE_FLEX_LINES];
    order_lines(x, fields);
    // An order without a delivery code starts from the customer's main address, or from the
    // account as code if there is none, with the stored lines. Otherwise the order's own lines are
    // shown, which may differ from the stored address.
    if (fieldtext::blank(x->delivery_code)) {
        fieldtext::copy(x->delivery_code, has_main ? shared->main_address : account.c_str());
        load_lines(x->delivery_code, &lines);
    } else {
        for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(lines.line[i], fields[i]);
    }
    int key = 1;
    char code[kCodeWidth + 1];
    fieldtext::copy(code, x->delivery_code);
    if (!entry) {
        key = CeInputAddress(CE_OWNER_ORDER, code, &country, &lines, 0);
    } else {
        while ((key = CeInputAddress(CE_OWNER_ORDER, code, &country, &lines, 1)) == kCodeChanged) load_lines(code, &lines);
        if (key == 9) {
            fieldtext::copy(x->delivery_code, code);
            // Copied back only on key 9, so leaving the form keeps the order's lines. The size is
            // given because the fields are plain pointers here.
            for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(fields[i], CE_FLEX_WIDTH + 1, lines.line[i]);
            CeMapLinesToOrder(order, x, &country, &lines, 0);
        }
    }
    // Cleared because it is set only when a main address is found: a later order whose customer
    // has none would otherwise accept this customer's code without a check.
    shared->main_address[0] = '\0';
    return key == 9 ? 1 : 0;
}

}  // extern "C"
