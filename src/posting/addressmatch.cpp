// Customer and telesales addresses kept in line.
#include "addressmatch.h"

#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The longest postcode part a key can hold, its terminator left out; the upper limit for the width
// arguments below.
constexpr int kPostcodeKey = sizeof(AtstatRec::postcode_key) - 1;
constexpr size_t kLongLineCopied = 63;   // of the customer's fifth line into the long one
// Used for comparing as well as copying, so a customer's longer warehouse code, once cut to fit,
// does not show as a difference again.
constexpr size_t kWarehouseCopied = sizeof(AtstatRec::warehouse) - 1;

std::string setting(const char *name) { return fieldtext::trimmed(GetSysKey(name, "00")); }

// Both sizes come from the arrays, so fields of unequal width can be compared; padding is trimmed
// off first and does not count.
template <size_t N, size_t M>
bool differ(const char (&a)[N], const char (&b)[M])
{
    return fieldtext::trimmed(a, N) != fieldtext::trimmed(b, M);
}

// The default limit leaves one place for the terminator; a caller passes its own to copy less.
template <size_t N, size_t M>
void put(char (&to)[N], const char (&from)[M], size_t most = N - 1)
{
    fieldtext::copy(to, fieldtext::trimmed(from, M).c_str(), most);
}

// Comparing and copying the warehouse both ask this, so a difference counts just when the copy
// would settle it. An empty ATWHSEQ passes, as its first character is not W.
bool warehouse_condition()
{
    return IsSysKeyYes("OPCUSTWH", "00") && IsSysKeyYes("ST_INSTAL", "00") && setting("ATWHSEQ").substr(0, 1) != "W";
}

// The customer's code_8ch is paired with code_long here and in both copies; the pairings must stay
// the same in all three.
bool codes_differ(const SlcustRec &c, const AtstatRec &t)
{
    if (differ(c.code_1, t.code_1) || differ(c.code_2, t.code_2) || differ(c.code_3, t.code_3) ||
        differ(c.code_7ch, t.code_7ch) || differ(c.code_8ch, t.code_long))
        return true;
    return warehouse_condition() &&
           fieldtext::trimmed(c.cust_warehouse, kWarehouseCopied) != fieldtext::trimmed(t.warehouse);
}

// The address lines, postcode, further texts, country code and last text.
bool lines_differ(const SlcustRec &a, const SlcustRec &b)
{
    return differ(a.address_1, b.address_1) || differ(a.address_2, b.address_2) || differ(a.address_3, b.address_3) ||
           differ(a.address_4, b.address_4) || differ(a.address_5, b.address_5) || differ(a.postcode, b.postcode) ||
           differ(a.town_city, b.town_city) || differ(a.county, b.county) || differ(a.state_region, b.state_region) ||
           differ(a.iso_country, b.iso_country) || differ(a.country, b.country);
}

// The second half of the ASK_CHANGE test, for a telesales row as the source. Town, county, region
// and country are not compared here.
bool telesales_differ(const AtstatRec &a, const AtstatRec &b)
{
    return differ(a.name, b.name) || differ(a.address_1, b.address_1) || differ(a.address_2, b.address_2) ||
           differ(a.address_3, b.address_3) || differ(a.address_4, b.address_4) || differ(a.address_5, b.address_5) ||
           differ(a.postcode_key, b.postcode_key);
}

// A width of zero or less, or beyond the key, takes the whole key. The part is stored
// right-aligned, so blanks are stripped: width 8 of "  AB12CD42" gives "AB12CD".
std::string postcode_key_part(const AtstatRec &t, int width)
{
    const int w = width > 0 && width < kPostcodeKey ? width : kPostcodeKey;
    return fieldtext::stripped(fieldtext::trimmed(t.postcode_key).substr(0, w).c_str());
}

// The customer's stored row has the address it was given: nothing changed.
bool stored_customer_same(const SlcustRec &given)
{
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, fieldtext::trimmed(given.account).c_str());
    SlcustRec stored{};
    // A row that cannot be read counts as changed, so the user is still asked.
    return FileReadRow(TABLE_SLCUST, 1, 'D', 1, key, 0, stored) && !lines_differ(stored, given);
}

bool stored_telesales_same(const AtstatRec &given)
{
    char key[FILE_KEY_LEN + 1];
    AtstatRecKey1(key, fieldtext::trimmed(given.customer, sizeof given.customer).c_str(),
                  fieldtext::trimmed(given.ts_code).c_str());
    AtstatRec stored{};
    return FileReadRow(TABLE_ATSTAT, 1, 'D', 1, key, 0, stored) && !telesales_differ(stored, given);
}

bool user_agrees(int direction, const AtstatRec &telesales)
{
    const char *none = nullptr;
    std::string text, prompt;
    if (direction == MATCH_INTO_CUSTOMER) {
        text = fmsg("na_change3", none);
        prompt = fmsg("na_change4", none);
    } else {
        text = fmsg("na_change1", fieldtext::trimmed(telesales.ts_code).c_str(), none);
        prompt = fmsg("na_change2", none);
    }
    allowkey(1, 9, 0);
    WRecordSourceLocation("POPLIST", __FILE__, __LINE__);
    const int key = poplist(text.c_str(), prompt.c_str(), none);
    allowkey(0);
    // Key 9 is the one answer taken as yes; any other key declines the copy.
    return key == 9;
}

// The values are saved when the object is made. Nothing puts them back at the end of a scope, so a
// path that wants them back must call restore().
struct KeepKeys {
    int fn = *Getfnkey(), got = *Getgotkey();
    void restore() const
    {
        *Getfnkey() = fn;
        *Getgotkey() = got;
    }
};

// Reads the row with its lock, changes and rewrites it in one transaction.
template <class Rec, class Change>
bool update_locked(int handle, char *key, Change change)
{
    TransactionScope tx;
    tx.begin();
    Rec row{};
    if (AReadRow(handle, ModeNumber('D'), key, 1, 1, row) < 0) return false;
    // The change is laid over the row just read under lock, so fields it does not set keep their
    // stored values. After a failed read it is not run.
    change(row);
    // The rewrite lets the row's lock go.
    return tx.end(ARewriteRow(handle, row) >= 0);
}

} // namespace

extern "C" {

// With SLATMCHPCD at NO the key's postcode is ignored: the plain postcodes are compared, and just
// towards the customer. Otherwise the customer's postcode is held against the leading part of the
// telesales key.
int PostcodeDiffers(const SlcustRec *customer, const AtstatRec *telesales, int width, int direction)
{
    if (setting("SLATMCHPCD") == "NO")
        return direction == MATCH_INTO_CUSTOMER && differ(customer->postcode, telesales->postcode);
    return fieldtext::stripped(customer->postcode) != postcode_key_part(*telesales, width);
}

// The codes and the postcode key are left out; codes_differ and PostcodeDiffers look at those.
int AddressDiffers(const SlcustRec *c, const AtstatRec *t)
{
    return differ(c->name, t->name) || differ(c->address_1, t->address_1) || differ(c->address_2, t->address_2) ||
           differ(c->address_3, t->address_3) || differ(c->address_4, t->address_4) ||
           differ(c->address_5, t->address_5) || differ(c->postcode, t->postcode) ||
           differ(c->town_city, t->town_city) || differ(c->county, t->county) ||
           differ(c->state_region, t->state_region) || differ(c->iso_country, t->iso_country) ||
           differ(c->country, t->country);
}

void CopyCustomerToTelesales(const SlcustRec *c, AtstatRec *t, int kind, int width)
{
    put(t->name, c->name);
    put(t->address_1, c->address_1);
    put(t->address_2, c->address_2);
    put(t->address_3, c->address_3);
    put(t->address_4, c->address_4);
    put(t->address_5, c->address_5);
    // The fifth line goes into two fields; the long one is what CopyTelesalesToCustomer reads
    // back.
    put(t->long_line_5, c->address_5, kLongLineCopied);
    put(t->postcode, c->postcode);
    put(t->town_city, c->town_city);
    put(t->county, c->county);
    put(t->state_region, c->state_region);
    put(t->iso_country, c->iso_country);
    put(t->country, c->country);
    if (setting("SLATMCHPCD") != "NO") {
        const std::string postcode = fieldtext::trimmed(c->postcode);
        const std::string own = fieldtext::trimmed(t->postcode_key);
        const int w = width < kPostcodeKey ? width : kPostcodeKey;
        std::string key;
        // Without a width the postcode alone becomes the key, for any kind. Otherwise it is
        // right-aligned in w places: with w 8, kind 1 turns "  ZZ99ZZ42" and postcode "AB12CD"
        // into "  AB12CD42", keeping the old tail. Kind 2 puts code_8ch after it, and other kinds
        // leave the key as it was.
        if (w <= 0) key = postcode.substr(0, kPostcodeKey);
        else if (kind == 1)
            key = fieldtext::printed("%*.*s%-*.*s", w, w, postcode.c_str(), kPostcodeKey - w, kPostcodeKey - w,
                                     own.size() > size_t(w) ? own.c_str() + w : "");
        else if (kind == 2)
            key = fieldtext::printed("%*.*s%s", w, w, postcode.c_str(), fieldtext::trimmed(c->code_8ch).c_str());
        else key = own;
        fieldtext::copy(t->postcode_key, fieldtext::trimmed(key.c_str()).c_str());
    }
    // The same kinds for which SlMatchAddresses compares the codes; the two tests must agree.
    if (kind == 2 || kind == 4) {
        put(t->code_1, c->code_1);
        put(t->code_2, c->code_2);
        put(t->code_3, c->code_3);
        put(t->code_7ch, c->code_7ch);
        put(t->code_long, c->code_8ch);
        if (warehouse_condition()) put(t->warehouse, c->cust_warehouse, kWarehouseCopied);
    }
}

void CopyTelesalesToCustomer(const AtstatRec *t, SlcustRec *c, int kind, int width)
{
    put(c->name, t->name);
    put(c->address_1, t->address_1);
    put(c->address_2, t->address_2);
    put(c->address_3, t->address_3);
    put(c->address_4, t->address_4);
    put(c->address_5, t->long_line_5);
    // Kinds 1 and 2 take the postcode out of the key's leading part, kinds above 2 from the
    // postcode field.
    if (kind > 2) put(c->postcode, t->postcode);
    else fieldtext::copy(c->postcode, postcode_key_part(*t, width).c_str());
    put(c->town_city, t->town_city);
    put(c->county, t->county);
    put(c->state_region, t->state_region);
    put(c->iso_country, t->iso_country);
    put(c->country, t->country);
    if (kind == 2 || kind == 4) {
        put(c->code_1, t->code_1);
        put(c->code_2, t->code_2);
        put(c->code_3, t->code_3);
        put(c->code_7ch, t->code_7ch);
        put(c->code_8ch, t->code_long);
        if (warehouse_condition()) put(c->cust_warehouse, t->warehouse);
    }
}

// Returns -1 to copy and 0 to leave alone. A mode other than NO and the two ASK values copies a
// difference without asking.
int AddressChangeApproved(const SlcustRec *customer, const AtstatRec *telesales, int width, int direction)
{
    const std::string mode = setting("SLATMCHADD");
    if (mode == "NO") return 0;
    if (!PostcodeDiffers(customer, telesales, width, direction) && !AddressDiffers(customer, telesales)) return 0;
    if (mode != "ASK_ALWAYS" && mode != "ASK_CHANGE") return -1;
    if (mode == "ASK_CHANGE") {
        // The source side is compared with its own stored row, so ASK_CHANGE needs the call to
        // come before that row is saved; afterwards the two would match and nothing would be
        // copied.
        const bool unchanged =
            direction == MATCH_INTO_TELESALES ? stored_customer_same(*customer) : stored_telesales_same(*telesales);
        if (unchanged) return 0;
    }
    return user_agrees(direction, *telesales) ? -1 : 0;
}

int SlMatchAddresses(int telesales_handle, const SlcustRec *customer, const AtstatRec *telesales, int kind, int width,
                     int direction)
{
    // Taken before the question, which may alter these keys.
    const KeepKeys keys;
    bool copy = AddressChangeApproved(customer, telesales, width, direction) != 0;
    // Differing codes force the copy even when the address change was refused or switched off, and
    // the address fields then go with them.
    if ((kind == 2 || kind == 4) && codes_differ(*customer, *telesales)) copy = true;
    if (!copy) {
        keys.restore();
        return 0;
    }
    const char *none = nullptr;
    if (direction == MATCH_INTO_CUSTOMER) {
        if (!IsSysKeyYes("SL_INSTAL", "00")) {
            keys.restore();
            return 0;
        }
        const int handle = FileHandle(TABLE_SLCUST, 2);
        if (handle < 0) {
            fpopmsg("cant_match_addresses", none);
            return *Geterrcode();
        }
        // The row to change is found by the telesales row's customer, not by the account in the
        // customer passed in.
        const std::string account = fieldtext::trimmed(telesales->customer, sizeof telesales->customer);
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, account.c_str());
        const bool done = update_locked<SlcustRec>(handle, key, [&](SlcustRec &row) {
            CopyTelesalesToCustomer(telesales, &row, kind, width);
        });
        if (!done) {
            // The block ends before the error code is read for the return, so the message does not
            // replace the update's own result.
            const KeepStatus keep;
            fpopmsg("cant_lock_for_update", account.c_str(), "Sales Ledger", none);
            keys.restore();
        }
        return *Geterrcode();
    }
    char key[FILE_KEY_LEN + 1];
    AtstatRecKey1(key, fieldtext::trimmed(telesales->customer, sizeof telesales->customer).c_str(),
                  fieldtext::trimmed(telesales->ts_code).c_str());
    // Copied before the update, which gets the key as a writable buffer, so the message shows the
    // key that was asked for.
    const std::string shown = fieldtext::trimmed(key);
    const bool done = update_locked<AtstatRec>(telesales_handle, key, [&](AtstatRec &row) {
        CopyCustomerToTelesales(customer, &row, kind, width);
    });
    if (!done) {
        const KeepStatus keep;
        fpopmsg("cant_lock_for_update", shown.c_str(), "Telesales", none);
        keys.restore();
    }
    return *Geterrcode();
}

} // extern "C"
