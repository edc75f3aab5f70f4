// Checks of posting codes, short codes and VAT codes that entry screens and
// posting programs make, and the pick lists over the account master and the
// account table. On a database table the fixed conditions of a list go to
// the database as a filter (values quoted by the runtime); the select
// callback keeps what only this program can judge.
#include "postcodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nominalupcalls.h"
#include "cbbrowse.h"
#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "numbered.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "periods.h"
#include "scopes.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;
using fieldtext::trimmed;

// Judges codes against the account master, short code and VAT tables, and runs the pick lists from
// which a user chooses one. The checks return -1 when a code passes and otherwise go through
// failed, which can show the message, end the run, or do neither. A pick list first fills the
// shared options, then sets columns, select callback and filter, and only then calls browse; the
// callbacks read options because they are handed nothing but a row. The filter is taken off the
// handle after each list. Since options is a single object, one list runs at a time.
constexpr int kSlot = 3;
// The number of target accounts in one short code row, in numbered columns starting at account_0.
constexpr int kTargets = 10;
// A typed null pointer that closes the argument list of a message.
const char *const nul = nullptr;

// Changes just the letters a to z, so the result does not depend on the locale and a negative char
// does no harm, as it could with toupper.
char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// A failed check: shown with pop-up -1, the run ended with end 1.
int failed(int end, int popup, const char *message, const char *a = nullptr, const char *b = nullptr)
{
    // With popup and end both 0 a failure is silent, which lets one check use another as a plain
    // question.
    if (popup == -1) fpopmsg(message, a, b, nul);
    if (end == 1) {
        KeepStatus keep;
        WriteSysLogHeader(fmsg(message, a, b, nul), nul);
        finish(1);
    }
    // The 0 lets a check write "return failed(...)" and so report and return in one statement.
    return 0;
}

std::string hyphenated(const char *code)
{
    // Puts the code into the form the NLCODESTR structure gives it. With a blank structure the
    // code is just trimmed, so installations without segments still match their master rows.
    char text[64];
    std::snprintf(text, sizeof text, "%s", code ? code : "");
    char result[64] = "";
    char structure[32];
    std::snprintf(structure, sizeof structure, "%s", GetSysKey("NLCODESTR", "00"));
    if (blank(structure)) return trimmed(text);
    nominal_up::HyphenateCode(result, text, structure, "S");
    return trimmed(result);
}

// The master row of the code with its extension columns; false when missing.
bool master_of(const std::string &code, NlmastRec &master, NlmastX &x)
{
    // Both records are cleared first, because row_extension uses x without testing whether the row
    // was found.
    std::memset(&master, 0, sizeof master);
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code.c_str());
    return FileReadX(TABLE_NLMAST, kSlot, -1, 'D', 1, key, 0, &master, &x, 1, sizeof master, sizeof x) != 0;
}

// Lower and upper case 'r' both count; any other value, blank included, means not revenue.
bool is_revenue(const NlmastX &x) { return upper(x.revenue_acc[0]) == 'R'; }

// Accepts an upper-case 'R' alone or followed by a blank. Null, "r" and "RX" all ask for
// non-revenue accounts.
bool wants_revenue(const char *kind) { return kind && kind[0] == 'R' && (kind[1] == '\0' || kind[1] == ' '); }

const char *target_slot(const NlcodeRec &row, int i)
{
    return numbered::text(row, &NlcodeRec::account_0, i);
}

// The highest line number among the rows of a short code, 0 for none.
int short_code_lines(const char *code)
{
    // The empty line number places the read at the start of the short code's rows; the 'N' reads
    // then run until another code appears.
    char key[FILE_KEY_LEN + 1];
    NlcodeRecKey1(key, code, "");
    FileFindKey(TABLE_NLCODE, kSlot, 'D', 1, key);
    int lines = 0;
    NlcodeRec row;
    while (FileReadRow(TABLE_NLCODE, kSlot, 'N', 1, key, 0, row) && fieldtext::same_padded(row.short_code, code, 10))
        lines = std::max(lines, std::atoi(trimmed(row.seq_no, 4).c_str()));
    return lines;
}

// ---- the pick lists ----

struct Options {
    // A blank means no condition. The values acted on are detail 'D', direct 'D', status 'S'
    // (suspended rows are shown too) and create 'C', all upper-cased by keep_options.
    char detail = ' ', direct = ' ', status = ' ', create = ' ';
    std::string prefix;
    // How many leading characters of a code are compared with prefix.
    int first_segment = 0;
    int segments[5] = {};
    // True when the list runs on a database table, in which case the select callbacks leave the
    // fixed conditions to the filter.
    bool database = false;
    std::string wanted_kind, wanted_vat;
};
Options options;
// A code structure set by NlPostingBrowseStructure. It replaces NLCODESTR in the posting code list
// and stays in force until that function is called with null.
int browse_segments[5];
bool browse_segments_given = false;

// The same values as the filters' post_type in ('y','Y','g','G'); change one and the other must
// follow, or the lists will differ by kind of table.
bool direct_flag(char c) { c = upper(c); return c == 'Y' || c == 'G'; }

bool may_see(const char *security) { return NlUserSecurityLevel(security) != 0; }

// True when the code fits the whole structure, so headings and partial codes drop out of detail
// lists. The formatting works on a trimmed copy, which leaves the row as it is.
bool complete(const char *code, const int *segments)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.16s", code);
    std::string t = trimmed(text);
    std::snprintf(text, sizeof text, "%s", t.c_str());
    return FormatCodeByStructure(text, segments) == 0;
}

// The whole first segment has to equal the prefix. With a first segment of 4, "1000-20" matches
// prefix "1000" but not "10".
bool prefix_matches(const char *code)
{
    if (options.prefix.empty()) return true;
    const std::string first = trimmed(code, (size_t)options.first_segment);
    return first == options.prefix;
}

// The filter of the fixed conditions, values quoted by the runtime.
void add_condition(std::string &where, const std::string &condition)
{
    // The joining word goes in only between conditions, so a list without conditions keeps an
    // empty filter.
    if (!where.empty()) where += " and ";
    where += condition;
}

// The database's counterpart of prefix_matches, comparing over the same first-segment length.
std::string prefix_condition(const char *column)
{
    return printed("(%s = '%s')", DBBuiltInFD(7, column, options.first_segment),
                   DBStringToSQL(options.prefix.c_str(), 0));
}

void apply_filter(int handle, const std::string &where)
{
    // An empty condition leaves the handle unfiltered. A rejected one ends the run, because
    // selected relies on the filter and would otherwise let unsuitable rows through.
    if (where.empty()) return;
    if (DBFilter(handle, where.c_str()) < 0) {
        WriteSysLogHeader(fmsg("syntax_error", where.c_str(), nul), nul);
        aborterr(fmsg("syntax_error", where.c_str(), nul));
    }
}

// What the select callbacks judge of a row: on a database table only the
// security level and completeness, the filter having done the rest.
struct RowFacts {
    // The pointers lead into the row being judged and hold for that one call.
    const char *code, *security;
    bool suspended;
    char direct, create;
    // Tells selected whether the direct posting flag matters for this list.
    bool direct_needed;
};

int selected(const RowFacts &f)
{
    // Security and completeness come first because they apply to both kinds of table. Any
    // condition tested after the database return must also be in the filter of the list concerned,
    // or database tables will ignore it.
    if (!may_see(f.security)) return 0;
    if (options.detail == 'D' && !complete(f.code, options.segments)) return 0;
    if (options.database) return 1;
    if (f.suspended && options.status != 'S') return 0;
    if (!prefix_matches(f.code)) return 0;
    if (f.direct_needed && !direct_flag(f.direct)) return 0;
    return options.create == 'C' && upper(f.create) != 'Y' ? 0 : 1;
}

int master_select(const char *row)
{
    // This list has no condition on creation, so a fixed 'Y' is passed. A suspended account is
    // marked 'Y' here, whereas the account table marks it 'S'.
    const NlmastRec &m = *reinterpret_cast<const NlmastRec *>(row);
    return selected({m.post_code, m.security, m.suspended[0] == 'Y', m.post_type[0], 'Y',
                     options.detail == 'D' && options.direct == 'D'});
}

int account_select(const char *row)
{
    const NlaccRec &a = *reinterpret_cast<const NlaccRec *>(row);
    return selected({a.account, a.security, a.suspended[0] == 'S', a.post_type[0], a.auto_create[0],
                     options.direct == 'D'});
}

void keep_options(const char *detail, const char *direct, const char *status, const char *create,
                  const char *prefix, const char *structure_key, int handle)
{
    // Starting from a fresh object drops the wanted kind and VAT code of an earlier revenue list.
    options = Options{};
    // A null argument becomes a blank; an empty string gives '\0', which equally sets no
    // condition.
    options.detail = detail ? upper(detail[0]) : ' ';
    options.direct = direct ? upper(direct[0]) : ' ';
    options.status = status ? upper(status[0]) : ' ';
    options.create = create ? upper(create[0]) : ' ';
    // Accounts for direct posting or creation have to be complete codes, so either choice turns on
    // the detail condition.
    if (options.direct == 'D' || options.create == 'C') options.detail = 'D';
    options.prefix = trimmed(prefix ? prefix : "", 17);
    // The structure set by the caller applies to posting codes only; the account list passes
    // NLACSTR and reads its own key.
    if (browse_segments_given && std::strcmp(structure_key, "NLCODESTR") == 0)
        std::memcpy(options.segments, browse_segments, sizeof browse_segments);
    else
        ParseCodeStructure(GetSysKey(structure_key, "00"), options.segments);
    // Without a usable first segment the prefix is compared with the full 16 characters.
    options.first_segment = options.segments[0] > 0 ? options.segments[0] : 16;
    options.database = DBIsTablefd(handle) == 1;
}

int run_browse(int columns, int handle, char *record, int record_size, int count)
{
    if (count > 0) BrSelect(1, count, 0, 0);
    char start[FILE_KEY_LEN + 1];
    // The record is read as text here, so the code must be its first field, and the caller must
    // fill or empty it beforehand: it decides where the list opens.
    std::snprintf(start, sizeof start, "%s", hyphenated(record).c_str());
    const int key = browse(columns, handle, start, 16, 1, record, record_size);
    // The filter belongs to the handle, not to the list, and would go on hiding rows from later
    // use of the same handle.
    DBFilter(handle, "");
    return key;
}

// Revenue lists: the extension columns of the row under the cursor.
NlmastX row_extension(const char *row)
{
    // The list's row has no extension columns, so the master is read again by code. A missing row
    // gives cleared columns: not revenue and no VAT code.
    NlmastRec m;
    NlmastX x;
    master_of(trimmed(reinterpret_cast<const NlmastRec *>(row)->post_code, 16), m, x);
    return x;
}

// Column callback: the VAT code is fetched for the row on show and written as three characters and
// a terminator.
void vat_column(char *target, const char *row) { std::snprintf(target, 4, "%.3s", row_extension(row).vat_code); }

int revenue_select(const char *row)
{
    const NlmastRec &m = *reinterpret_cast<const NlmastRec *>(row);
    // Completeness is tested before row_extension, which saves a master read for each heading.
    if (!complete(m.post_code, options.segments)) return 0;
    const NlmastX x = row_extension(row);
    if (!options.wanted_vat.empty() && trimmed(x.vat_code, 3) != options.wanted_vat) return 0;
    if (wants_revenue(options.wanted_kind.c_str())) return is_revenue(x) ? 1 : 0;
    const char kind = upper(x.revenue_acc[0]);
    // Non-revenue means 'P', a blank or nothing. An account with any other letter appears in
    // neither list.
    return kind == 'P' || kind == ' ' || kind == '\0' ? 1 : 0;
}

int revenue_browse(char *code, const char *kind, const char *vat_code)
{
    // Returns -1 with the chosen code in code, which needs 17 bytes, or 0 with code unchanged. The
    // handle comes from the same table slot that master_of reads.
    options = Options{};
    options.wanted_kind = trimmed(kind ? kind : "");
    options.wanted_vat = trimmed(vat_code ? vat_code : "");
    ParseCodeStructure(GetSysKey("NLCODESTR", "00"), options.segments);
    const int handle = FileHandle(TABLE_NLMAST, kSlot);
    NlmastRec row;
    std::memset(&row, 0, sizeof row);
    const bool revenue = wants_revenue(options.wanted_kind.c_str());
    int columns = 0;
    BrFormat(++columns, fmsg("code", nul), 'S', 17, 0, row.post_code, 0);
    BrFormat(++columns, fmsg("description", nul), 'S', 31, 0, row.description, 0);
    if (revenue && options.wanted_vat.empty()) {
        // The filler field only gives the column a place in the row; its text comes from
        // vat_column. The column is left out when one VAT code is asked for, as every row would
        // show the same value.
        BrFormat(++columns, fmsg("vat", nul), 'S', 3, 0, row.filler_1, 0);
        brfmtfld(columns, vat_column);
    }
    if (revenue) BrTitle(fmsg("revenue_post_codes", nul));
    else if (options.wanted_vat.empty()) BrTitle(fmsg("nonrevenue_post_codes", nul));
    BrSelrec(revenue_select, 0);
    if (DBIsTablefd(handle) == 1) apply_filter(handle, "(suspended != 'Y') and (post_type in ('y','Y','g','G'))");
    char start[FILE_KEY_LEN + 1];
    std::snprintf(start, sizeof start, "%s", code ? code : "");
    const int key = browse(columns, handle, start, 16, 1, reinterpret_cast<char *>(&row), sizeof row);
    DBFilter(handle, "");
    options.wanted_kind.clear();
    options.wanted_vat.clear();
    // Key 9 alone counts as a choice, and a null code has nowhere to put one.
    if (key != 9 || !code) return 0;
    std::snprintf(code, 17, "%.16s", row.post_code);
    return -1;
}

bool module_key_yes(const char *module, const char *kind)
{
    // The key for the user's group comes first and decides whenever it exists, even if it says no;
    // the general key is asked otherwise. Module "nl", kind "MODV" and group "ABCD" try
    // "NLMODVABCD", then "NLMODV".
    char group[16] = "";
    UserGroup(group);
    const std::string mod = printed("%-2.2s", module ? module : "");
    std::string upper_mod = mod;
    for (char &c : upper_mod) c = upper(c);
    const std::string with_group = printed("%-2.2s%s%-4.4s", upper_mod.c_str(), kind, group);
    if (SysKeyExists(with_group.c_str())) return IsSysKeyYes(with_group.c_str(), "00") != 0;
    return IsSysKeyYes(printed("%-2.2s%s", upper_mod.c_str(), kind).c_str(), "00") != 0;
}

}  // namespace

extern "C" {

int NlCheckPostingCodeKind(const char *code, const char *kind, int end, int popup)
{
    // Passes when both sides agree: a revenue account for kind "R", a non-revenue account for any
    // other kind. The code is hyphenated first, so it may be given without separators.
    const std::string hyphen = hyphenated(code);
    NlmastRec master;
    NlmastX x;
    if (!master_of(hyphen, master, x)) return failed(end, popup, "post_code_missing", hyphen.c_str());
    if (wants_revenue(kind) == is_revenue(x)) return -1;
    return failed(end, popup, "invalid_posting_code", hyphen.c_str());
}

int NlCheckPostingCodeVat(const char *code, const char *vat_code, int end, int popup)
{
    NlmastRec master;
    NlmastX x;
    // The code is looked up as given, without hyphenation, so it must already be in the master's
    // form. Two blank VAT codes count as equal.
    const std::string text = trimmed(code ? code : "");
    if (!master_of(text, master, x)) return failed(end, popup, "post_code_missing", text.c_str());
    const std::string own = trimmed(x.vat_code, 3);
    if (own == trimmed(vat_code ? vat_code : "")) return -1;
    return failed(end, popup, "invalid_combination", text.c_str(), own.c_str());
}

int NlPostingCodeVat(const char *code, char *vat_code_out, int end, int popup)
{
    NlmastRec master;
    NlmastX x;
    const std::string text = trimmed(code ? code : "");
    if (!master_of(text, master, x)) {
        // A missing account gives three blanks, not an old value. The output needs 4 bytes in
        // either case.
        std::snprintf(vat_code_out, 4, "%-3.3s", "");
        return failed(end, popup, "post_code_missing", text.c_str());
    }
    std::snprintf(vat_code_out, 4, "%.3s", x.vat_code);
    return -1;
}

int NlCheckShortCodeKind(const char *posting_code, const char *kind, char *vat_code_io, int end, int popup)
{
    // Passes when the targets are all revenue accounts for kind "R", or all non-revenue otherwise.
    // A short code without lines passes as well.
    const int lines = short_code_lines(posting_code);
    const bool revenue_wanted = wants_revenue(kind);
    for (int line = 1; line <= lines; ++line) {
        char key[FILE_KEY_LEN + 1];
        NlCodeLineKey(key, posting_code, line);
        NlcodeRec row;
        // A line that cannot be read, such as a gap in the numbering, returns 0 without a message
        // and without ending the run.
        if (!FileReadRow(TABLE_NLCODE, kSlot, 'D', 1, key, 0, row)) return 0;
        for (int i = 0; i < kTargets; ++i) {
            const std::string target = trimmed(target_slot(row, i), 17);
            if (target.empty()) continue;
            // Asked silently, as a question. A target missing from the master also gives 0 and so
            // counts as non-revenue.
            if (NlCheckPostingCodeKind(target.c_str(), "R", 0, 0) == -1) {
                // The first revenue target with a VAT code fills a blank vat_code_io; a value
                // already there is kept. This comes before the kind is judged, so the code can be
                // filled even though the check fails.
                if (vat_code_io && blank(vat_code_io)) NlPostingCodeVat(target.c_str(), vat_code_io, 0, 0);
                if (!revenue_wanted) return failed(end, popup, "rev_short_code", posting_code);
            } else if (revenue_wanted) {
                return failed(end, popup, "non_rev_short_code", posting_code);
            }
        }
    }
    return -1;
}

int NlPostingCodeInUse(const char *code)
{
    const int handle = FileHandle(TABLE_NLCODE, kSlot);
    if (handle < 0) return 0;
    // Trailing blanks are removed on both sides, so a padded column still equals the trimmed code.
    const std::string condition = printed("rtrim(short_code) = '%s'", DBStringToSQL(trimmed(code ? code : "").c_str(), 0));
    return DBCountRows(handle, condition.c_str()) > 0 ? -1 : 0;
}

int NlCheckVatCode(const char *vat_code, int blank_allowed, const char *ledger, int end, int popup)
{
    const std::string code = trimmed(vat_code ? vat_code : "");
    // A blank code is settled before any read: it passes if blanks are allowed and fails with its
    // own message if not.
    if (code.empty()) return blank_allowed ? -1 : failed(end, popup, "vat_code_blank");
    CevatRec row;
    CevatX x;
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, code.c_str());
    if (!FileReadX(TABLE_CEVAT, kSlot, -1, 'D', 1, key, 0, &row, &x, 1, sizeof row, sizeof x))
        return failed(end, popup, "vat_code_missing", code.c_str());
    // Only the first character is compared, and a null or blank ledger accepts any VAT code.
    if (ledger && !blank(ledger) && x.ledger[0] != ledger[0]) return failed(end, popup, "invalid_vat_ledger", code.c_str());
    return -1;
}

int IsModuleKeyModv(const char *module) { return module_key_yes(module, "MODV") ? -1 : 0; }

int IsModuleKeyModb(const char *module) { return module_key_yes(module, "MODB") ? -1 : 0; }

void NlPostingBrowseStructure(const int *segments)
{
    // Expects five segment lengths, the size of browse_segments. Null brings back the NLCODESTR
    // key.
    browse_segments_given = segments != nullptr;
    if (segments) std::memcpy(browse_segments, segments, sizeof browse_segments);
}

int NlPostingCodeBrowse(int handle, char *record, int count, const char *detail, const char *direct,
                        const char *status, const char *prefix)
{
    // Has to come first, since the columns, callback and filter below depend on options.
    keep_options(detail, direct, status, "", prefix, "NLCODESTR", handle);
    // The columns point into the caller's record, which must be laid out as a master row of 1192
    // bytes.
    NlmastRec &row = *reinterpret_cast<NlmastRec *>(record);
    BrFormat(1, fmsg("code", nul), 'S', 17, 0, row.post_code, 0);
    BrFormat(2, fmsg("description", nul), 'S', 31, 0, row.description, 0);
    BrFormat(3, fmsg("type", nul), 'S', 2, 0, row.flag_1, 0);
    BrFormat(4, fmsg("direct_post", nul), 'S', 1, 0, row.post_type, 0);
    BrTitle(fmsg("posting_codes", nul));
    BrSelrec(master_select, 0);
    if (options.database) {
        std::string where;
        if (options.status != 'S') add_condition(where, "(suspended != 'Y')");
        if (!options.prefix.empty()) add_condition(where, prefix_condition("post_code"));
        if (options.detail == 'D' && options.direct == 'D')
            add_condition(where, "(post_type in ('y','Y','g','G'))");
        // The where clause mirrors the tests selected makes on other tables; without any
        // conditions no filter is set.
        apply_filter(handle, where);
    }
    // The key that ended the list is not passed on; the function returns 0 either way.
    run_browse(4, handle, record, 1192, count);
    return 0;
}

int NlBrowseRevenueCodes(char *code, const char *kind) { return revenue_browse(code, kind, ""); }

int NlBrowseRevenueCodesVat(char *code, const char *kind, const char *vat_code)
{
    return revenue_browse(code, kind, vat_code);
}

int NlAccountBrowse(int handle, char *record, int count, int width, const char *detail, const char *direct,
                    const char *status, const char *create, const char *prefix)
{
    keep_options(detail, direct, status, create, prefix, "NLACSTR", handle);
    NlaccRec &row = *reinterpret_cast<NlaccRec *>(record);
    int columns = 0;
    BrFormat(++columns, fmsg("account_code", nul), 'S', width > 0 ? width : 16, 0, row.account, 0);
    BrFormat(++columns, fmsg("description", nul), 'S', 31, 0, row.name, 0);
    BrFormat(++columns, fmsg("type", nul), 'S', 2, 0, row.flag_1, 0);
    // The direct and create columns are dropped when the list is already limited by them, hence
    // the running column number.
    if (options.direct != 'D') BrFormat(++columns, fmsg("direct", nul), 'S', 1, 0, row.post_type, 0);
    if (options.create != 'C') BrFormat(++columns, fmsg("create", nul), 'S', 1, 0, row.auto_create, 0);
    BrSelrec(account_select, 0);
    if (options.database) {
        std::string where;
        // Suspended accounts are marked 'S' in this table, unlike the 'Y' of the posting code
        // list.
        if (options.status != 'S') add_condition(where, "(suspended != 'S')");
        if (!options.prefix.empty()) add_condition(where, prefix_condition("account"));
        if (options.detail == 'D' && options.create == 'C') add_condition(where, "(auto_create in ('y','Y'))");
        if (options.direct == 'D') add_condition(where, "(post_type in ('y','Y','g','G'))");
        apply_filter(handle, where);
    }
    run_browse(columns, handle, record, 1190, count);
    return 0;
}

}  // extern "C"
