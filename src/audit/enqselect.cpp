// Configured enquiries: the selection language of a window's columns (ranges,
// literals, references to other windows' current rows or the caller's row),
// the key range a window reads over one of its table's indexes, reading rows
// within it forward and back, the row test, filling a page and sort texts.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audit_services.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "enqengine.h"
#include "fieldtext.h"
#include "korel.h"
#include "rsl_services.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// A table with more indexes than this stops the program in choose_index, unless the window has a
// key number already.
constexpr int kMaxIndexes = 20;
constexpr int kCountedParts = 8;
// Checked when a reference is parsed and again when its value is fetched.
constexpr int kWidestReference = 200;
// The pop-up comes with the read that brings the run's counter to this number.
constexpr int kSearchingAfter = 20;

[[noreturn]] void internal_error(const char *text)
{
    aborterr(text);
    // Keeps the [[noreturn]] promise even if aborterr comes back.
    std::abort();
}

// "orders.customer" is a reference. "12.5" is a number, because it begins with a digit.
bool is_reference(const std::string &bound)
{
    return bound.find('.') != std::string::npos && !bound.empty() && !std::isdigit((unsigned char)bound[0]);
}

// "A:M" gives "A" and "M", ":M" gives an empty low side, and a plain "A" goes to both sides, so a
// single value is a range from itself to itself. Only the first colon divides. Null counts as
// empty.
void split(const char *text, std::string &low, std::string &high, bool &ranged)
{
    std::string t = text ? text : "";
    size_t colon = t.find(':');
    ranged = colon != std::string::npos;
    low = ranged ? t.substr(0, colon) : t;
    high = ranged ? t.substr(colon + 1) : t;
}

// Key texts hold the highest character, which is no UTF-8: copied as bytes.
void copy_key(char *out, const std::string &text)
{
    const size_t n = std::min(text.size(), (size_t)ENQ_KEY);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void copy_bound(char *out, const std::string &text)
{
    fieldtext::copy(out, ENQ_SELECTION + 1, text.c_str());
}

// The table a reference's window part stands for: "P" is the caller's row
// when the enquiry has a related table.
const TableDescription *reference_table(EnquiryRun *run, const std::string &window, int limit)
{
    // With a related table "P" means the caller's row even if a window bears that name.
    if (window == "P" && run->related) return run->related;
    EnquiryWindow *w = window.size() <= ENQ_NAME ? EnquiryWindowNamed(run, window.c_str()) : nullptr;
    if (!w) {
        fpopmsg("xref_window_missing", window.c_str());
        return nullptr;
    }
    if (w->number == 0) {
        fpopmsg("xref_window_detail", window.c_str());
        return nullptr;
    }
    // With limit 3, window 2 passes and window 3 is refused. A window without a table has not been
    // set up yet and is refused even when limit is 0.
    if ((limit && w->number >= limit) || !w->table) {
        fpopmsg("xref_window_too_late", window.c_str());
        return nullptr;
    }
    return w->table->desc;
}

// Leaves the window name in out and the column in *ref. The value is fetched only in
// resolve_bounds, as it changes with the other window's current row.
bool parse_reference(EnquiryRun *run, const std::string &bound, char *out, const ColumnDescription **ref, int limit)
{
    size_t dot = bound.find('.');
    std::string window = fieldtext::stripped(bound.substr(0, dot).c_str());
    std::string column = fieldtext::stripped(bound.substr(dot + 1).c_str());
    const TableDescription *desc = reference_table(run, window, limit);
    if (!desc) return false;
    const ColumnDescription *col = column.size() <= ENQ_NAME ? db_findcol(desc, column.c_str()) : nullptr;
    if (!col) {
        fpopmsg("column_missing", column.c_str(), desc->name);
        return false;
    }
    if (col->width > kWidestReference) {
        fpopmsg("col_too_long", column.c_str());
        return false;
    }
    copy_bound(out, window);
    *ref = col;
    return true;
}

// Cuts no corners between the two kinds of bound: a reference is checked against the dictionary, a
// literal against the column it selects on. *ref is cleared first, so that a reference from an
// earlier selection does not survive a literal.
bool parse_bound(EnquiryRun *run, const std::string &bound, char *out, const ColumnDescription *column,
                 const ColumnDescription **ref, int decimals, int limit)
{
    *ref = nullptr;
    if (is_reference(bound)) return parse_reference(run, bound, out, ref, limit);
    copy_bound(out, bound);
    const EnquiryFlags *flags = EnquiryRunFlags();
    // Both flags are needed; unchecked alone still validates.
    if (flags->unchecked && flags->accepting) return true;
    if (!ValidateDbEntry(column, out, 1)) return false;
    double value = 0;
    // A negative result from numchk is taken as more decimals than the column allows. Blank bounds
    // and a limit of -1 are not tested.
    if (column->type == 5 && decimals >= 0 && !blank(out) && numchk(out, &value, decimals) < 0) {
        fpopmsg("too_many_dec");
        return false;
    }
    return true;
}

// The pointers lead into run->columns and must not be kept across an addition to it.
std::vector<EnquiryColumn *> columns_of(EnquiryRun *run, const EnquiryWindow *w)
{
    std::vector<EnquiryColumn *> out;
    for (EnquiryColumn &c : run->columns)
        if (std::strcmp(c.window, w->name) == 0) out.push_back(&c);
    std::sort(out.begin(), out.end(), [](const EnquiryColumn *a, const EnquiryColumn *b) { return a->order < b->order; });
    return out;
}

EnquiryColumn *column_named(EnquiryRun *run, const EnquiryWindow *w, const char *name)
{
    for (EnquiryColumn &c : run->columns)
        if (std::strcmp(c.window, w->name) == 0 && std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// A referenced bound's value: the column of the named window's current row,
// or of the caller's row for "P"; false when there is none.
bool resolve_reference(EnquiryRun *run, const char *window, const ColumnDescription *ref,
                       const ColumnDescription *column, char *out)
{
    const char *row = nullptr;
    if (std::strcmp(window, "P") == 0 && run->related) {
        row = static_cast<const char *>(run->call->caller_row);
    } else {
        EnquiryWindow *w = EnquiryWindowNamed(run, window);
        // parse_reference has already found this window, so its absence here is a fault of the
        // program and not of the definition.
        if (!w) internal_error("error 5");
        if (w->current_row >= 0) row = w->page[(size_t)w->current_row].data();
    }
    if (!row || ref->width > kWidestReference) return false;
    // The value travels as text: formatted by the column it comes from, cut to ENQ_SELECTION
    // characters, then converted to the type of the column being selected and validated for it. A
    // failure at any step counts as no value.
    char shown[DBFMT_SIZE] = "", stored[DBFMT_SIZE] = "";
    if (!FormatDbValue(ref, shown, row + ref->offset, -1)) return false;
    shown[ENQ_SELECTION] = '\0';
    if (!ConvertDbValue(stored, trimmed(shown).c_str(), column->type, 'I', ENQ_SELECTION + 1)) return false;
    if (!ValidateDbEntry(column, stored, 0)) return false;
    copy_bound(out, stored);
    return true;
}

void fold_case(char *text, bool upper)
{
    // The cast to unsigned char is required, since toupper and tolower are undefined for negative
    // values other than EOF.
    for (char *p = text; *p; ++p) *p = (char)(upper ? std::toupper((unsigned char)*p) : std::tolower((unsigned char)*p));
}

// Gives each bound its present value, from a reference or as typed. One reference without a value
// fails the whole range, and BuildKeyRange then returns 0.
bool resolve_bounds(EnquiryRun *run, EnquiryWindow *w)
{
    for (EnquiryColumn *c : columns_of(run, w)) {
        struct Side {
            const char *bound;
            const ColumnDescription *ref;
            char *out;
        } sides[2] = {{c->lower, c->lower_ref, c->resolved_lower}, {c->upper, c->upper_ref, c->resolved_upper}};
        for (Side &s : sides) {
            if (s.ref) {
                if (!resolve_reference(run, s.bound, s.ref, c->column, s.out)) return false;
            } else {
                copy_bound(s.out, s.bound);
            }
            copy_bound(s.out, trimmed(s.out));
        }
        // In ASCII capitals sort before small letters, so "smith" becomes the range "SMITH" to
        // "smith", which holds every spelling of it, "Smith" included. It also holds other names
        // such as "Tom"; RowMatchesSelection looks at each row again after the key range.
        if (c->def.case_sensitive[0] == 'N') {
            fold_case(c->resolved_lower, true);
            fold_case(c->resolved_upper, false);
        }
    }
    return true;
}

const KeyDescription *key_numbered(const TableDescription *desc, int number)
{
    for (int k = 0; k < desc->nkeys; ++k)
        if (desc->keys[k].number == number) return &desc->keys[k];
    return nullptr;
}

// A reference counts as a bound even when its value came back blank, while a blank literal does
// not. The test for null covers index parts that have no column row.
bool has_lower(const EnquiryColumn *c) { return c && (c->lower_ref || !blank(c->resolved_lower)); }
bool has_upper(const EnquiryColumn *c) { return c && (c->upper_ref || !blank(c->resolved_upper)); }

// Counts parts from the front and stops at the first without a bound: with bounds on the first and
// third part the result is 1. Parts beyond kCountedParts are not looked at.
int leading(EnquiryRun *run, const EnquiryWindow *w, const KeyDescription &key, bool (*has)(const EnquiryColumn *))
{
    int n = 0;
    for (int p = 0; p < key.nparts && p < kCountedParts; ++p, ++n)
        if (!has(column_named(run, w, key.parts[p].name))) break;
    return n;
}

// The index whose leading parts the selections bound best on both sides,
// else on either side, else the first.
const KeyDescription *choose_index(EnquiryRun *run, EnquiryWindow *w)
{
    const TableDescription *desc = w->table->desc;
    // Taken for a configured number and also on later calls, because the choice made below is
    // stored in key_number.
    if (w->key_number > 0) {
        const KeyDescription *key = key_numbered(desc, w->key_number);
        if (!key) internal_error("error 6");
        return key;
    }
    if (desc->nkeys > kMaxIndexes) {
        aborterr(fmsg("too_many_indexes", desc->name, (const char *)nullptr));
        std::abort();
    }
    int best = -1, best_small = 0, best_large = 0, best_sum = -1, sum_index = -1;
    for (int k = 0; k < desc->nkeys; ++k) {
        int lo = leading(run, w, desc->keys[k], has_lower), hi = leading(run, w, desc->keys[k], has_upper);
        int small = std::min(lo, hi), large = std::max(lo, hi);
        // An index bounded below on two parts and above on none has small 0 and loses to one with
        // a single part bounded on both sides, small 1. Equal smalls go to the greater large, and
        // full ties stay with the earlier index.
        if (small > 0 && (small > best_small || (small == best_small && large > best_large))) {
            best = k;
            best_small = small;
            best_large = large;
        }
        // Serves selections bounded on one side only, where no index reaches a small above 0.
        if (lo + hi > 0 && lo + hi > best_sum) {
            best_sum = lo + hi;
            sum_index = k;
        }
    }
    int chosen = best >= 0 ? best : sum_index >= 0 ? sum_index : 0;
    // Has to come before desc->keys is touched. A table without indexes leaves the window without
    // a key.
    if (desc->nkeys == 0) return nullptr;
    w->key_number = desc->keys[chosen].number;
    return &desc->keys[chosen];
}

// The part's bound as it stands in the key text: a date (type 8) stored.
std::string key_part(const std::string &bound, const ColumnDescription &part)
{
    if (part.type != 8 || blank(bound.c_str())) return bound;
    char stored[DBFMT_SIZE] = "";
    ConvertDbValue(stored, bound.c_str(), 8, 'I', sizeof stored);
    return stored;
}

// Pads or cuts to the part's width, "AB" in 4 becoming "AB  ", so that each part begins at the
// same place as in the table's own key texts.
void put_part(std::string &key, const std::string &text, int width)
{
    std::string t = text.substr(0, (size_t)width);
    key += t + std::string((size_t)width - t.size(), ' ');
}

// Trailing blanks are left out unless full is set, which turns the test in outside into one of
// leading characters: "AB  " has length 2, so an upper bound "AB" lets the key "ABZ " through. An
// all-blank key has length 0.
int compare_length(const std::string &key, bool full)
{
    if (full) return (int)key.size();
    size_t end = key.find_last_not_of(' ');
    return end == std::string::npos ? 0 : (int)end + 1;
}

bool text_part(const ColumnDescription &part) { return rsl_column_kind(part.type) == VK_STRING; }

// Joins the bounds part by part into the lower and upper key, and for mode 'Z' the start key.
// resolve_bounds must have run, since only the resolved texts are read.
void build_keys(EnquiryRun *run, EnquiryWindow *w, const KeyDescription *key, char mode)
{
    std::string lower, upper, start;
    // Each stays true only while every part so far is a reference that came back blank. outside
    // uses them to tell such a key from one that is blank because nothing was selected.
    bool lower_blank_ref = key && key->nparts > 0, upper_blank_ref = lower_blank_ref;
    const EnquiryCall *call = run->call;
    for (int p = 0; key && p < key->nparts; ++p) {
        const ColumnDescription &part = key->parts[p];
        const EnquiryColumn *c = column_named(run, w, part.name);
        std::string lo = c ? c->resolved_lower : "", hi = c ? c->resolved_upper : "";
        lower_blank_ref = lower_blank_ref && c && c->lower_ref && blank(lo.c_str());
        upper_blank_ref = upper_blank_ref && c && c->upper_ref && blank(hi.c_str());
        // Only text parts stand in the key as typed: past another part the
        // keys end (the lower) or run to the highest (the upper), and the
        // row test decides.
        if (!text_part(part)) {
            upper += HighChar(std::max(0, KeyTextLength(key) - (int)upper.size()));
            break;
        }
        put_part(lower, key_part(lo, part), part.width);
        // An empty literal leaves the part open upwards, so it is filled with the highest
        // character. A blank from a reference is a value and stays blank.
        if (hi.empty() && !(c && c->upper_ref)) upper += HighChar(part.width);
        else put_part(upper, key_part(hi, part), part.width);
        // The start key follows the lower bounds, except in the columns for which the caller
        // passes a value to begin at.
        std::string from = lo;
        if (call->start_column1 && trimmed(call->start_column1) == part.name && call->value1) from = call->value1;
        else if (call->column2 && trimmed(call->column2) == part.name && call->value2) from = call->value2;
        put_part(start, from, part.width);
    }
    // For this one enquiry trailing blanks count: an upper key "AB  " keeps its length 4 and shuts
    // out "ABZ ", which length 2 would let in.
    const bool full = trimmed(run->header.enquiry_name) == "sales_order_track";
    copy_key(w->lower_key, lower);
    copy_key(w->upper_key, upper);
    w->lower_length = std::min(compare_length(lower, full), (int)ENQ_KEY);
    w->upper_length = std::min(compare_length(upper, full), (int)ENQ_KEY);
    w->lower_blank_ref = lower_blank_ref;
    w->upper_blank_ref = upper_blank_ref;
    if (mode == 'Z') {
        // A value without a column name is the whole start key.
        if (call->value1 && !call->start_column1) start = call->value1;
        copy_key(w->start_key, start);
    }
}

// Past the end of the range in the direction read.
bool outside(const EnquiryWindow *w, const char *key, char direction)
{
    if (direction == 'P') {
        if (blank(w->lower_key) && !w->lower_blank_ref) return false;
        return std::strncmp(w->lower_key, key, (size_t)w->lower_length) > 0;
    }
    if (blank(w->upper_key) && !w->upper_blank_ref) return false;
    return std::strncmp(w->upper_key, key, (size_t)w->upper_length) < 0;
}

void count_read(EnquiryRun *run, const EnquiryWindow *w)
{
    // A window flagged at set-up shows the pop-up from its first read. run->searching keeps it
    // from being put up twice.
    if (++run->reads == kSearchingAfter || w->start_flag) {
        if (!run->searching) popup("searching");
        run->searching = 1;
    }
}

// The bound as the column stores it, in a buffer of the column's size.
std::vector<char> stored_bound(const ColumnDescription *col, const char *text)
{
    std::vector<char> buf((size_t)col->width + 2, '\0');
    const int kind = rsl_column_kind(col->type);
    if (kind == VK_STRING || kind < 0 || kind == VK_MONEY || kind == VK_UNIT) {
        // Texts go in as typed: a backslash is a backslash.
        size_t n = std::min(std::strlen(text), (size_t)col->width);
        // "AB" in a column of width 4 is followed by null bytes in a terminated column and by
        // blanks otherwise, to match the stored row byte for byte.
        std::memset(buf.data(), col->terminated ? 0 : ' ', (size_t)col->width);
        std::memcpy(buf.data(), text, n);
        return buf;
    }
    Rval cell{};
    // Text that does not convert leaves the buffer all zero bytes.
    if (strtorslval(text, kind, &cell) == 0) _col_write(col, buf.data(), &cell);
    return buf;
}

// Both bounds are inclusive: only a bound strictly above the value at the low end, or strictly
// below it at the high end, rejects the row. low and high tell which bounds apply.
bool within(const EnquiryColumn &c, const char *row, const char *lower, const char *upper, bool low, bool high)
{
    const int case_flag = c.def.case_sensitive[0] == 'Y' ? 1 : 0;
    const char *value = row + c.column->offset;
    if (low && CompareDbValues(c.column, stored_bound(c.column, lower).data(), value, c.decimals, case_flag) > 0)
        return false;
    if (high && CompareDbValues(c.column, stored_bound(c.column, upper).data(), value, c.decimals, case_flag) < 0)
        return false;
    return true;
}

// Rows of "sop_order_header" with status "T" are never shown.
bool withdrawn_order(const EnquiryTable *t)
{
    if (std::strcmp(t->name, "sop_order_header") != 0) return false;
    const ColumnDescription *status = db_findcol(t->desc, "status");
    // Without a text column of this name no row counts as withdrawn.
    if (!status || rsl_column_kind(status->type) != VK_STRING) return false;
    std::vector<char> text((size_t)status->width + 1, '\0');
    Rval cell{};
    cell.text = text.data();
    col_read(status, t->row.data(), &cell);
    return trimmed(text.data()) == "T";
}

// ---- sorted windows ----

constexpr long kSortBudget = 100000;
// Added to the key length for each row. With a 20-byte key a row costs 107, so 934 rows cost 99938
// and fit the budget, while the 935th brings 100045 and ends the sort.
constexpr int kSortEntryCost = 87;

const KeyDescription *unique_key(const EnquiryWindow *w)
{
    return key_numbered(w->table->desc, w->table->unique_index);
}

// Every row in range that passes the selection, by its sort text; a window
// whose rows would cost more than the budget is read unsorted.
void build_sort_list(EnquiryRun *run, EnquiryWindow *w)
{
    // Must be cleared first, or ReadWindowRow below would walk the old list instead of the index.
    w->sorted = 0;
    w->sort_list.clear();
    const KeyDescription *unique = unique_key(w);
    if (!unique || !BuildKeyRange(run, w, 'F')) return;
    long total = 0;
    std::vector<EnquirySortEntry> list;
    for (char m = 'F'; ReadWindowRow(run, w, m); m = 'N') {
        total += unique->keylen + kSortEntryCost;
        if (total > kSortBudget) {
            char id[ENQ_NAME + 1];
            // Takes the searching state down before the message. sorted is still 0, so the window
            // is then read in index order.
            EnquiryStopSearching(run);
            fpopmsg(EnquiryMessageId(w, "cannot_sort", id));
            return;
        }
        EnquirySortEntry e{};
        SortText(e.text, w->table->row.data(), w->sort_column);
        char key[DBI_KEY_SIZE + 1];
        KeyTextOfRow(unique, w->table->row.data(), key, sizeof key);
        e.key = key;
        list.push_back(std::move(e));
    }
    // The sort is stable, so rows with equal sort texts keep the order of the index. memcmp
    // compares unsigned bytes, which puts texts beginning with the highest character last.
    std::stable_sort(list.begin(), list.end(), [](const EnquirySortEntry &a, const EnquirySortEntry &b) {
        return std::memcmp(a.text, b.text, 30) < 0;
    });
    w->sort_list = std::move(list);
    w->sorted = 1;
}

// The sort list walked, descending when the window asks; each row read again
// by its unique key and tested afresh.
int read_sorted(EnquiryRun *run, EnquiryWindow *w, char mode)
{
    const int n = (int)w->sort_list.size();
    const bool descending = w->def.sort_direction[0] == 'D';
    // Descending order turns the walk round. With 5 entries 'F' starts at 4 and 'N' goes on to 3,
    // and 'P' from there returns to 4.
    const bool forward = (mode == 'N' || mode == 'F' || mode == 'Z') != descending;
    int at = mode == 'F' || mode == 'Z' ? (forward ? 0 : n - 1) : w->sort_at + (forward ? 1 : -1);
    const EnquiryTable *t = w->table;
    for (; at >= 0 && at < n; at += forward ? 1 : -1) {
        char key[DBI_KEY_SIZE + 1];
        copy_key(key, w->sort_list[(size_t)at].key);
        count_read(run, w);
        // A row deleted since the list was built cannot be read and is passed over. One that was
        // changed is tested again below.
        if (dbi_read(w->handle, 1, key, t->unique_index, 0, w->table->row.data(), t->desc->reclen) < 0) continue;
        if (!RowMatchesSelection(run, w)) continue;
        w->sort_at = at;
        return 1;
    }
    // Rests one place outside the list, so that turning round begins at its edge: from -1 the next
    // step up is 0, from n the next step down is n - 1.
    w->sort_at = at < 0 ? -1 : n;
    return 0;
}

} // namespace

// A failure on the low side leaves the high side unparsed, and lower may already be overwritten,
// so the bounds are of use only after a 1.
int ParseSelection(EnquiryRun *run, const char *text, char *lower, char *upper, const ColumnDescription *column,
                   const ColumnDescription **lower_ref, const ColumnDescription **upper_ref, int decimals,
                   int window_limit)
{
    std::string low, high;
    bool ranged;
    split(text, low, high, ranged);
    return parse_bound(run, low, lower, column, lower_ref, decimals, window_limit) &&
                   parse_bound(run, high, upper, column, upper_ref, decimals, window_limit)
               ? 1
               : 0;
}

// Converts each side on its own and joins them with a colon only if there was one. References and
// blank sides pass unchanged. target is written only on success.
int FormatSelection(char *target, const char *selection, int type, char direction)
{
    std::string low, high;
    bool ranged;
    split(selection, low, high, ranged);
    std::string out;
    for (int side = 0; side < (ranged ? 2 : 1); ++side) {
        const std::string &bound = side ? high : low;
        std::string done = bound;
        if (!is_reference(bound) && !blank(bound.c_str())) {
            char converted[DBFMT_SIZE] = "";
            if (!ConvertDbValue(converted, bound.c_str(), type, direction == 'I' ? 'I' : 'E', sizeof converted))
                return 0;
            done = converted;
        }
        out += (side ? ":" : "") + done;
    }
    if (out.size() > ENQ_SELECTION) {
        fpopmsg("too_large_formatted");
        return 0;
    }
    fieldtext::copy(target, ENQ_SELECTION + 1, out.c_str());
    return 1;
}

// The order matters: the index is chosen by which resolved bounds are filled, and the keys are
// laid out by the chosen index. 0 means that a referenced row has no value to give, and the
// earlier keys then still stand.
int BuildKeyRange(EnquiryRun *run, EnquiryWindow *w, char mode)
{
    if (!resolve_bounds(run, w)) return 0;
    const KeyDescription *key = choose_index(run, w);
    w->unique = key && !key->dups;
    build_keys(run, w, key, mode);
    return 1;
}

// Tests the table's shared row buffer, so it must follow the read directly, before another window
// on the same table reads into it. Every column has to pass.
int RowMatchesSelection(EnquiryRun *run, EnquiryWindow *w)
{
    const EnquiryTable *t = w->table;
    if (withdrawn_order(t)) return 0;
    const bool order_header = std::strcmp(t->name, "sop_order_header") == 0;
    for (EnquiryColumn *c : columns_of(run, w)) {
        bool low = has_lower(c), high = has_upper(c);
        // A lower bound "A" on the order header's origin lets every origin through.
        if (order_header && std::strcmp(c->name, "from_indicator") == 0 && std::strcmp(c->resolved_lower, "A") == 0)
            low = high = false;
        if (!within(*c, t->row.data(), c->resolved_lower, c->resolved_upper, low, high)) return 0;
    }
    return 1;
}

// The sort position is kept with the row, beside the copy of the shared buffer.
void KeepPageRow(EnquiryWindow *w, int index)
{
    std::memcpy(w->page[(size_t)index].data(), w->table->row.data(), (size_t)w->table->desc->reclen);
    w->page_sort_at[(size_t)index] = w->sort_at;
}

int ReadWindowRow(EnquiryRun *run, EnquiryWindow *w, char mode)
{
    if (w->sorted) return read_sorted(run, w, mode);
    EnquiryTable *t = w->table;
    char key[DBI_KEY_SIZE + 1];
    if (mode == 'F' || mode == 'Z') {
        // The start key counts only when it lies beyond the lower key, so a caller's start value
        // cannot lead to rows below the range.
        const bool from_start = mode == 'Z' && std::strcmp(w->start_key, w->lower_key) > 0;
        copy_key(key, from_start ? w->start_key : w->lower_key);
        count_read(run, w);
        // A direct read that misses leaves the position before the next key, so the loop below
        // goes on from there to the first row in range.
        const bool found = dbi_read(w->handle, 1, key, w->key_number, 0, t->row.data(), t->desc->reclen) >= 0;
        copy_key(w->position, key);
        if (found && !outside(w, key, 'N') && RowMatchesSelection(run, w)) return 1;
    } else {
        // Carry on from the row the window last read.
        copy_key(key, w->position);
    }
    // Steps for dbi_read: 1 reads directly, 2 the next row, 3 the previous one.
    const int step = mode == 'P' ? 3 : 2;
    const char direction = mode == 'P' ? 'P' : 'N';
    for (;;) {
        count_read(run, w);
        if (dbi_read(w->handle, step, key, w->key_number, 0, t->row.data(), t->desc->reclen) < 0) break;
        // Stored before the range test, so after running past the end the position is the row
        // outside, and a read the other way steps back from it into the range.
        copy_key(w->position, key);
        if (outside(w, key, direction)) break;
        if (RowMatchesSelection(run, w)) return 1;
    }
    // Nothing from the start key onwards: the nearest matching row before it is taken instead. The
    // inner call has mode 'P' and so cannot come here again.
    if (mode == 'Z') return ReadWindowRow(run, w, 'P');
    return 0;
}

int ReadFirstPage(EnquiryRun *run, EnquiryWindow *w, int rebuild, char mode)
{
    w->last_row = w->current_row = -1;
    w->end_reached = 0;
    // The list is built first because doing so sets the key range for mode 'F'. The call below
    // then sets it for the mode asked for.
    if (w->sort_column && rebuild) build_sort_list(run, w);
    if (!BuildKeyRange(run, w, mode)) return 0;
    int count = 0;
    // Only the first read uses the given mode; the rest carry on from its position with 'N'.
    for (char m = mode; count < w->rows_per_page && ReadWindowRow(run, w, m); m = 'N') KeepPageRow(w, count++);
    if (count == 0) return 0;
    w->last_row = count - 1;
    w->current_row = 0;
    w->last_direction = 'N';
    // With 10 rows to a page, 7 rows read set it. A page filled exactly leaves it 0 even when no
    // row follows.
    w->end_reached = count < w->rows_per_page;
    return 1;
}

// Writes 30 characters and a null whose byte order is the order of the values, so build_sort_list
// can compare all types alike. Without target or row it only tells whether the type is supported.
int SortText(char *target, const char *row, const ColumnDescription *column)
{
    const int type = column->type;
    const bool sortable = type == 1 || type == 8 || type == 3 || type == 7 || type == 52 || type == 5 || type == 53;
    if (!target || !row) return sortable ? 1 : 0;
    std::memset(target, ' ', 30);
    target[30] = '\0';
    const char *value = row + column->offset;
    char text[64] = "";
    if (type == 1 || type == 8) {
        std::memcpy(target, value, strnlen(value, std::min(30, column->width)));
    } else if (type == 3 || type == 7 || type == 52 || type == 5) {
        const double limit = type == 5 ? 1e14 : 1e9;
        double v = 0;
        // Copied by memcpy because a value within a row need not be aligned for its type.
        if (type == 5) std::memcpy(&v, value, sizeof v);
        else {
            int32_t n;
            std::memcpy(&n, value, sizeof n);
            v = n;
        }
        // Negative values sort before the rest: they are lifted by the limit
        // and the others begin with the highest character.
        if (v < 0 && v > -limit) {
            if (type == 5) std::snprintf(text, sizeof text, "%*f", 30, v + limit);
            else std::snprintf(text, sizeof text, "%*ld", 30, (long)(v + limit));
        } else if (v >= 0 && v <= limit) {
            if (type == 5) std::snprintf(text, sizeof text, "%*f", 30, v);
            else std::snprintf(text, sizeof text, "%*ld", 30, (long)v);
            // The first place is free to overwrite: even 1e14 prints as only 22 of the 30
            // characters.
            text[0] = HighChar(1)[0];
        }
        if (text[0]) std::memcpy(target, text, 30);
    } else if (type == 53) {
        // Right alignment makes the numbers from datchk sort by size, since a blank comes before
        // any digit.
        std::snprintf(text, sizeof text, "%*d", 30, datchk(trimmed(value, (size_t)column->width).c_str()));
        std::memcpy(target, text, 30);
    } else {
        return 0;
    }
    return 1;
}
