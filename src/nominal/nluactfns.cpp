// The nominal ledger's own users and authorisers: who may authorise which
// journal, the login inside the ledger's screens and the user browses.
// Passwords are kept only as a salted slow hash (yescrypt, or SHA-512 crypt
// where the system's crypt lacks it); a typed password is wiped as soon as it
// has been checked and is never written anywhere.
#include "nluactfns.h"

#include <crypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "cbbrowse.h"
#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "workdirrecs.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Buffers for a user id hold kUserWidth + 1 bytes, that is 9. A caller's buffer passed to the
// browses must be at least that long, as F9 writes up to 8 characters and the terminator.
constexpr int kUserWidth = 8;   // what the login field takes

std::string users_path()
{
    return std::string(FilePrefix(TABLE_NLUACT)) + FileName(TABLE_NLUACT);
}

// The row is zeroed first, so after a failed read its fields are blank. An empty id fails without
// a read, which is also how a walk up the managers ends at a user with no manager.
bool read_row(int handle, const std::string &user, NluactRec *row, int lock)
{
    std::memset(row, 0, sizeof *row);
    if (user.empty()) return false;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", user.c_str());
    return dbi_read(handle, DBI_READ_D, key, 1, lock, row, sizeof *row) >= 0;
}

// Opens and closes the table for each call and takes no lock, so the row is a copy that another
// user may change at once. Use store_password's way, one handle with a locked read, for updates.
bool read_user(const std::string &user, NluactRec *row)
{
    std::memset(row, 0, sizeof *row);
    int h = dbi_open(users_path().c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return false;
    bool found = read_row(h, user, row, 0);
    dbi_close(h, 0);
    return found;
}

bool allowed(const NluactRec &row) { return row.allow_authorise[0] == 'y' || row.allow_authorise[0] == 'Y'; }

// A blank date never expires. The expiry day itself still counts: a date equal to today gives
// false, yesterday's gives true.
bool expired(const NluactRec &row)
{
    if (blank(row.expiry_date)) return false;
    gettime();
    int expiry = datchk(trimmed(row.expiry_date).c_str());
    // A date that cannot be read cannot show the user is still allowed.
    return expiry <= 0 || expiry < datchk(Getsysdate());
}

// A limit of -1 means no limit. Otherwise the limit itself is included: with 500, a value of 500
// passes and 500.01 does not.
bool within_limit(const NluactRec &row, double value)
{
    return row.authorise_limit == -1 || value <= row.authorise_limit;
}

bool may_authorise_value(const NluactRec &row, double value)
{
    return allowed(row) && !expired(row) && within_limit(row, value);
}

// The default authoriser must be above the value, not merely at it.
bool qualifies_above(const NluactRec &row, double value)
{
    return allowed(row) && (row.authorise_limit == -1 || row.authorise_limit > value);
}

std::string manager_of(const NluactRec &row) { return trimmed(row.manager); }

// ---- passwords ----

NlLegacyPasswordCheck g_legacy_check = nullptr;

// explicit_bzero is not optimised away, whereas a memset of a buffer that is about to go out of
// use may be.
void wipe(void *buffer, size_t size) { explicit_bzero(buffer, size); }

// Does not stop at the first difference, so the time taken does not tell how much of the text
// matched. Unequal lengths set diff from the start.
bool same_text(const char *a, const char *b)
{
    size_t la = std::strlen(a), lb = std::strlen(b);
    unsigned char diff = la == lb ? 0 : 1;
    for (size_t i = 0; i < la && i < lb; ++i) diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

// A new hash of the password into out (its size), or false.
bool make_hash(const char *password, char *out, size_t size)
{
    // With a null and 0 for the random bytes the library draws the salt itself, and a count of 0
    // takes its default cost. The setting is allocated by the library and must be freed here.
    char *setting = crypt_gensalt_ra("$y$", 0, nullptr, 0);
    if (!setting) setting = crypt_gensalt_ra("$6$", 0, nullptr, 0);
    if (!setting) return false;
    // The work area is large, so it is taken from the heap; calloc also gives crypt_r the zeroed
    // start it needs.
    struct crypt_data *data = (struct crypt_data *)std::calloc(1, sizeof(struct crypt_data));
    bool ok = false;
    if (data) {
        const char *hash = crypt_r(password, setting, data);
        // crypt_r reports failure by null or by a string starting with '*'. A hash that would not
        // fit is refused as well, since a cut one could never match again.
        if (hash && hash[0] != '*' && std::strlen(hash) < size) {
            std::snprintf(out, size, "%s", hash);
            ok = true;
        }
        wipe(data, sizeof *data);
        std::free(data);
    }
    std::free(setting);
    return ok;
}

// The stored hash serves as the setting: crypt reads method, cost and salt from its front. Hashes
// of either method are therefore checked without knowing which one made them.
bool hash_matches(const char *typed, const char *stored)
{
    struct crypt_data *data = (struct crypt_data *)std::calloc(1, sizeof(struct crypt_data));
    if (!data) return false;
    const char *hash = crypt_r(typed, stored, data);
    bool ok = hash && hash[0] != '*' && same_text(hash, stored);
    wipe(data, sizeof *data);
    std::free(data);
    return ok;
}

bool has_password(const NluactRec &row) { return !blank(row.password_hash) || !blank(row.password); }

// Stores the password's hash in the user's row (blank: no password) and
// clears the old enciphered field.
int store_password(const std::string &user, const char *password)
{
    // Answers 0 once the row is rewritten and -1 for any failure: table not opened, user not
    // found, no hash made or rewrite refused.
    int h = dbi_open(users_path().c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h < 0) return -1;
    NluactRec row;
    int result = -1;
    // Read with a lock, through the same handle that the rewrite uses.
    if (read_row(h, user, &row, 1)) {
        char hash[sizeof row.password_hash] = "";
        // A blank password skips hashing and leaves hash empty, which has_password later reads as
        // "no password".
        bool made = blank(password) || make_hash(password, hash, sizeof hash);
        if (made) {
            std::snprintf(row.password_hash, sizeof row.password_hash, "%s", hash);
            // Cleared in the same rewrite that stores the hash, so the row never keeps both forms.
            std::memset(row.password, 0, sizeof row.password);
            result = dbi_rewrt(h, &row, sizeof row, 0) >= 0 ? 0 : -1;
        }
        wipe(hash, sizeof hash);
    }
    dbi_close(h, 0);
    return result;
}

// ---- browses ----

void user_columns(NluactRec *row)
{
    // Columns are bound to the fields of this row, so it must outlive the browse. Their number
    // must agree with the 9 that browse_users passes.
    BrFormat(1, fmsg("user", 0), 'S', 9, 0, row->user, 0);
    BrFormat(2, fmsg("name", 0), 'S', 31, 0, row->name, 0);
    BrFormat(3, fmsg("department", 0), 'S', 11, 0, row->department, 0);
    BrFormat(4, fmsg("telephone", 0), 'S', 17, 0, row->telephone, 0);
    BrFormat(5, fmsg("manager", 0), 'S', 9, 0, row->manager, 0);
    BrFormat(6, fmsg("manager_name", 0), 'S', 31, 0, row->manager_name, 0);
    BrFormat(7, fmsg("allow_authorise", 0), 'S', 1, 0, row->allow_authorise, 0);
    BrFormat(8, fmsg("authorise_limit", 0), 'N', 8, 2, &row->authorise_limit, 0);
    BrFormat(9, fmsg("expiry_date", 0), 'S', 9, 0, row->expiry_date, 0);
}

// The filter is given nothing but a row, so the value to authorise reaches it through this
// variable. NlBrowseAuthorisers sets it before each browse.
double g_browse_value = 0;

int can_authorise_browse_value(const char *row)
{
    return may_authorise_value(*(const NluactRec *)row, g_browse_value) ? 1 : 0;
}

// A browse of a table of users keyed by the user id (the row's first
// field): F9 copies the chosen id back. Answers the exit key.
template <typename Row, typename Columns>
int browse_user_rows(const std::string &path, char *user, int columns, Columns set_columns, BrFilterFn filter)
{
    // Answers 0 if the table cannot be opened, after telling the user. The application context is
    // put back on both paths.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "nl_user_activity", 0);
    int key = 0;
    int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h >= 0) {
        Row row;
        std::memset(&row, 0, sizeof row);
        set_columns(&row);
        if (filter) BrSelrec(filter, 0);
        char start[16];
        std::snprintf(start, sizeof start, "%-9.9s", user ? user : "");
        key = browse(columns, h, start, 10, 1, (char *)&row, sizeof row);
        // user changes on F9 alone; after any other key the caller still has the old id. The same
        // buffer also gave the browse its starting key.
        if (key == 9 && user) std::snprintf(user, kUserWidth + 1, "%s", trimmed(row.user).c_str());
        dbi_close(h, 0);
    } else {
        fpopmsg("no_user_file", path.c_str());
    }
    restapp(saved);
    return key;
}

int browse_users(char *user, BrFilterFn filter)
{
    return browse_user_rows<NluactRec>(users_path(), user, 9, user_columns, filter);
}

// F2 on a user field: the browse's choice replaces the field, and the form
// takes the keys again.
void choose_into(char *field, const char *form, int (*browse_for)(char *, double), double value)
{
    // Works on a copy, so a browse left without F9 leaves the field as it was.
    char chosen[kUserWidth + 1];
    fieldtext::copy(chosen, field, kUserWidth);
    if (browse_for(chosen, value) == 9) std::snprintf(field, kUserWidth + 1, "%s", chosen);
    useform(form);
    allowkey(1, 2, 9, 0);
}

int browse_all_users(char *user, double) { return NlBrowseUserActivity(user, 0); }

// ---- login ----

enum class Attempt { Accepted, Wrong, Unreadable, Abandoned };

// Maps the check's answers: 1 is accepted, -2 an old password that nothing can check, anything
// else wrong. F1 abandons without a check.
Attempt ask_password(const std::string &user)
{
    char typed[128] = "";
    int key = entpass(fmsg("password_txt", 0), typed, sizeof typed);
    Attempt answer = Attempt::Abandoned;
    if (key != 1) {
        int checked = NlCheckUserPassword(user.c_str(), typed);
        answer = checked == 1 ? Attempt::Accepted : checked == -2 ? Attempt::Unreadable : Attempt::Wrong;
    }
    // Reached on every path, also after F1, when something may already have been typed.
    wipe(typed, sizeof typed);
    return answer;
}

// Gives the accepted user id, or an empty string if the user left with F1, failed too often or has
// an old password that cannot be checked.
std::string login_screen(const std::string &proposed)
{
    char field[kUserWidth + 1];
    fieldtext::copy(field, proposed.c_str());
    openform("login");
    useform("login");
    fkeys(FnKeyLegend("1", "2", "9", (const char *)nullptr), "");
    allowkey(1, 2, 9, 0);
    std::string accepted;
    int failures = 0;
    for (;;) {
        AccessClear();
        AccessScreen(1, "user_id", 0, field, "S8");
        WRecordSourceLocation("NEWGET", "nluactfns", __LINE__);
        int key = newget();
        if (key == 1) break;
        if (key == 2) {
            choose_into(field, "login", browse_all_users, 0);
            continue;
        }
        if (key != 9) continue;
        std::string user = trimmed(field);
        NluactRec row;
        if (!read_user(user, &row)) {
            fpopmsg("invalid_user", user.c_str());
            continue;
        }
        // No password is asked for the id that ch_getuser gives, nor for a user who has none.
        if (user == trimmed(ch_getuser()) || !has_password(row)) {
            accepted = user;
            break;
        }
        Attempt attempt = ask_password(user);
        if (attempt == Attempt::Accepted) {
            accepted = user;
            break;
        }
        // Another try could not help here, so the login ends instead of counting a failure.
        if (attempt == Attempt::Unreadable) {
            fpopmsg("passwd_old_form", user.c_str());
            break;
        }
        // Returns to the user field and does not count as a failure.
        if (attempt == Attempt::Abandoned) continue;
        fpopmsg("passwd_wrong");
        // Failures add up over the whole screen: changing to another user id does not reset the
        // count, and unknown ids are not counted.
        if (++failures >= NL_LOGIN_TRIES) {
            fpopmsg("too_many_retries");
            break;
        }
    }
    fkeys("", "");
    allowkey(0);
    closform("login");
    return accepted;
}


}  // namespace

extern "C" {

int NlReadUser(const char *user, NluactRec *row)
{
    return read_user(trimmed(user), row) ? 1 : 0;
}

const char *NlUserName(const char *user)
{
    // Static, so the next call overwrites the name; copy it to keep it. An unknown user gives an
    // empty string.
    static char name[sizeof(NluactRec::name)];
    NluactRec row;
    fieldtext::copy(name, read_user(trimmed(user), &row) ? row.name : "");
    return name;
}

// Yes is -1 here, not 1, so callers should test for non-zero. A limit of 0 makes a user no
// authoriser even with the flag set; -1, no limit, qualifies.
int NlUserIsAuthoriser(const char *user)
{
    NluactRec row;
    return read_user(trimmed(user), &row) && allowed(row) && row.authorise_limit != 0 ? -1 : 0;
}

int NlUserCanAuthoriseValue(const char *user, double value)
{
    NluactRec row;
    return read_user(trimmed(user), &row) && may_authorise_value(row, value) ? -1 : 0;
}

// The user must be able to authorise the value, and must be the named authoriser or stand above
// him in the chain of managers. With A managed by B and B by C, naming A and asking for C first
// meets B, loads B's row, then meets C and answers -1.
int NlUserMayAuthorise(const char *user, const char *authoriser, double value)
{
    std::string me = trimmed(user), named = trimmed(authoriser);
    NluactRec row;
    if (!read_user(me, &row) || !may_authorise_value(row, value)) return 0;
    if (me == named) return -1;
    // Nobody can be shown to stand above an authoriser the register lacks.
    NluactRec current;
    if (!read_user(named, &current)) return 0;
    std::set<std::string> seen{named};
    for (;;) {
        std::string manager = manager_of(current);
        if (manager == me) return -1;
        if (!seen.insert(manager).second) return 0;   // a chain that turns back on itself
        // The chain ends at a manager who is not in the register, which includes a blank one, or
        // at one who is his own manager.
        if (!read_user(manager, &current) || manager_of(current) == manager) return 0;
    }
}

// Climbs from the user through the managers to the first one who qualifies. For 500, a user with
// limit 200 and a manager with limit 500 are both passed over, and a next manager with limit 1000
// is given. If the chain ends first, the last user reached is given, so the answer is a proposal
// and not proof of a right. An unknown user gives an empty string.
const char *NlDefaultAuthoriser(const char *user, double value)
{
    static char found[sizeof(NluactRec::user)];
    found[0] = '\0';
    std::string current = trimmed(user);
    NluactRec row;
    if (!read_user(current, &row)) return found;
    std::set<std::string> seen{current};
    while (!qualifies_above(row, value)) {
        std::string manager = manager_of(row);
        // Stops at a user who is his own manager and at a chain that loops; without this the climb
        // would not end.
        if (manager == current || !seen.insert(manager).second) break;
        NluactRec next;
        if (!read_user(manager, &next)) break;
        current = manager;
        row = next;
    }
    fieldtext::copy(found, current.c_str());
    return found;
}

int NlAuthoriserFilter(const char *row)
{
    const NluactRec *r = (const NluactRec *)row;
    return allowed(*r) && r->authorise_limit != 0 ? 1 : 0;
}

int NlCostCentreWidth(void)
{
    int segments[5] = {0};
    int count = ParseCodeStructure(GetSysKeyText("NLCCSTR"), segments);
    return CodeStructureWidth(segments, count);
}

int NlSetUserPassword(const char *user, const char *password)
{
    return store_password(trimmed(user), password);
}

// Answers 1 for a match, 0 for no match, no such user or no password, and -2 when just an old
// password exists and no check for it is set. A stored hash takes precedence over the old field.
int NlCheckUserPassword(const char *user, const char *typed)
{
    std::string id = trimmed(user);
    NluactRec row;
    if (!read_user(id, &row)) return 0;
    if (!blank(row.password_hash)) return hash_matches(typed, trimmed(row.password_hash).c_str()) ? 1 : 0;
    if (blank(row.password)) return 0;
    if (!g_legacy_check) return -2;
    if (!g_legacy_check(typed, row.password)) return 0;
    // The first correct entry of an old password replaces it with a hash. If that cannot be
    // stored, the answer is 0 although the password was right.
    return store_password(id, typed) == 0 ? 1 : 0;
}

void NlSetLegacyPasswordCheck(NlLegacyPasswordCheck check) { g_legacy_check = check; }

// With quiet set, a current user found in the register is taken without the screen; otherwise the
// screen opens with that id proposed. An empty result means nobody was accepted. The result is
// static and lasts until the next call.
const char *NlUserLogin(int quiet)
{
    static char accepted[kUserWidth + 1];
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "journal_authorise", 0);
    std::string proposed = trimmed(ch_getuser()).substr(0, kUserWidth);
    NluactRec row;
    std::string user;
    if (quiet && read_user(proposed, &row)) user = proposed;
    else user = login_screen(proposed);
    fieldtext::copy(accepted, user.c_str());
    restapp(saved);
    return accepted;
}

// F9 gives the field as typed, trimmed; whether that user exists or may authorise is left to the
// caller. F1 gives the fallback, or an empty string if that is null.
const char *NlEnterAuthoriser(const char *fallback, const char *user, double value)
{
    static char entered[kUserWidth + 1];
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "journal_authorise", 0);
    char field[kUserWidth + 1];
    fieldtext::copy(field, NlDefaultAuthoriser(user, value), kUserWidth);
    openform("pr_defaults");
    useform("pr_defaults");
    putfield("pr_defaults", "authoriser_txt", fmsg("authoriser", 0));
    fkeys(FnKeyLegend("1", "2", "9", (const char *)nullptr), "");
    allowkey(1, 2, 9, 0);
    int key = 0;
    while (key != 1 && key != 9) {
        AccessClear();
        AccessScreen(1, "authoriser", 0, field, "S8");
        WRecordSourceLocation("GET", "nluactfns", __LINE__);
        key = newget();
        // The browse offers just users who can authorise this value. F2 does not end the loop, so
        // the choice can still be changed before F9.
        if (key == 2) choose_into(field, "pr_defaults", NlBrowseAuthorisers, value);
    }
    fkeys("", "");
    allowkey(0);
    closform("pr_defaults");
    fieldtext::copy(entered, key == 9 ? trimmed(field).c_str() : (fallback ? fallback : ""), kUserWidth);
    restapp(saved);
    return entered;
}

int NlBrowseUserActivity(char *user, int authorisers_only)
{
    return browse_users(user, authorisers_only ? NlAuthoriserFilter : nullptr);
}

int NlBrowseAuthorisers(char *user, double value)
{
    // Must be set before the browse starts, as the filter compares each row with it.
    g_browse_value = value;
    return browse_users(user, can_authorise_browse_value);
}

// This runtime always keeps its companies under one master data path, so
// its users are those of "usermast.m" there.
int NlBrowseSystemUsers(char *user)
{
    const std::string path = std::string(FilePrefix(TABLE_USERMAST)) + FileName(TABLE_USERMAST);
    auto column = [](UsermastRec *row) { BrFormat(1, fmsg("name", 0), 'S', 9, 0, row->user, 0); };
    return browse_user_rows<UsermastRec>(path, user, 1, column, nullptr);
}

int NlChooseUser(char *user)
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "nl_user_activity", 0);
    // Both headings are copied into strings, so the first stays good even if the second fmsg call
    // reuses its buffer.
    const std::string ledger = fmsg("gl_users", 0), system = fmsg("cs3_users", 0);
    const int choice = pcselbrw(ledger.c_str(), system.c_str());
    restapp(saved);
    if (choice == 2) return NlBrowseUserActivity(user, 0);
    if (choice == 3) return NlBrowseSystemUsers(user);
    // Any other choice answers 1, the same as leaving a browse with F1, and user stays unchanged.
    return 1;
}

}  // extern "C"
