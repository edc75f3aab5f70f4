// Cross-reference grouping: the items an account's payments, journals,
// refunds, discounts and exchange differences settle take their amounts
// back under their own text, and what is settled in full drops out.
#include "xrefgrouping.h"

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kDocText = 16;       // an item's own document text, the start of its rows' texts
constexpr int kReference = 10;     // the reference part of an item key
constexpr size_t kAccount = 8;
constexpr int kMatchText = 24;     // what a settled part's text must share with its invoice's
constexpr int kRefWidth = 10;

// The group-key formats of the layout letters.
struct Layout {
    int discount_text;    // text characters of a discount row's key (and of the text pass 3 restores)
    bool discount_ref;    // the discount row's reference follows
    int middle;           // characters of the row's text from its 17th
    bool middle_item_key; // the middle part is the row's item key instead
    bool xref_ref;        // the row's reference ends the key
};

bool layout_of(const std::string &ledger, char q, char r, Layout &out)
{
    if (q != 'a' && q != 'n') return false;
    if (ledger == "PL") {
        out = q == 'a' ? Layout{32, true, 26, false, true} : Layout{24, true, 18, true, false};
        return true;
    }
    if (ledger != "SL") return false;
    switch (r) {
    case 'a': out = {32, true, 16, false, true}; return true;
    case 's': out = {44, true, 28, false, true}; return true;
    case 'i': out = q == 'a' ? Layout{34, true, 18, false, true} : Layout{26, false, 0, false, true}; return true;
    case 't': out = q == 'a' ? Layout{41, true, 25, false, true} : Layout{33, true, 17, false, true}; return true;
    default: return false;
    }
}

// width characters of text from byte from, blank-padded.
std::string part(const std::string &text, size_t from, int width)
{
    const std::string rest = from < text.size() ? text.substr(from) : "";
    return fieldtext::printed("%-*.*s", width, width, rest.c_str());
}

std::string text_of(const LedgerItemWorkRec &row) { return fieldtext::trimmed(row.xref_text, sizeof row.xref_text - 1); }
std::string key_of(const LedgerItemWorkRec &row) { return part(row.item_key, 0, kAccount + kReference); }
std::string reference_of(const std::string &item_key) { return part(item_key, kAccount, kReference); }
std::string type_of(const LedgerItemWorkRec &row) { return fieldtext::trimmed(row.item_type, sizeof row.item_type - 1); }
bool is_zero(double amount) { return voskround(amount, 6) == 0; }

bool one_of(const std::string &type, std::initializer_list<const char *> types)
{
    for (const char *t : types)
        if (type == t) return true;
    return false;
}

// The cross-referenced item as the grouping needs it.
struct OtherItem {
    std::string doc_text, currency;
    double base = 0, in_currency = 0;
};

template <class Item>
bool read_other(int table, const std::string &account, const std::string &reference, OtherItem &out)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, LedgerItemKey(account.c_str(), reference.c_str()));
    Item item{};
    if (!FileReadRow(table, 3, 'D', 1, key, 0, item)) return false;
    char text[kDocText + 1];
    out.doc_text = LedgerDocumentText(text, item.item_date, item.doc_type);
    out.currency = fieldtext::trimmed(item.currency, sizeof item.currency - 1);
    out.base = item.base_value;
    out.in_currency = item.doc_value;
    return true;
}

// One cross-reference row of an item in the fields both ledgers give.
struct Xref {
    std::string account, other_ref, type, currency;
    double amount = 0;
};

template <class Row>
Xref xref_of(const Row &r)
{
    return {fieldtext::trimmed(r.customer, sizeof r.customer), fieldtext::trimmed(r.other_ref, sizeof r.other_ref - 1),
            fieldtext::trimmed(r.item_type, sizeof r.item_type - 1), fieldtext::trimmed(r.currency, sizeof r.currency - 1),
            r.amount};
}

// A test's crash (test-only, ORDFEED_TEST_KILL_GROUPING_AFTER): the process
// ends without a word after the pass named ("1" to "5").
void test_kill_point(const char *pass)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_GROUPING_AFTER");
    if (at && std::strcmp(at, pass) == 0) raise(SIGKILL);
}

class Grouping {
public:
    Grouping(int items, int groups, bool purchase, const Layout &layout, int decimals)
        : items_(items), groups_(groups), purchase_(purchase), layout_(layout), decimals_(decimals)
    {
    }

    int status() const { return status_; }
    bool failed() const { return failed_; }

    // Pass 1: a group row for every discount and every cross-reference.
    void build_groups()
    {
        std::vector<LedgerItemWorkRec> rows;
        each_item(2, [&](LedgerItemWorkRec &row) {
            if (!type_of(row).empty()) rows.push_back(row);
            return true;
        });
        for (const LedgerItemWorkRec &row : rows) {
            if (failed_) return;
            if (type_of(row) == "DSC") add_group(discount_key(row), row.amount, type_of(row), key_of(row));
            else group_cross_references(row);
        }
    }

    // Pass 2: the amounts set against an item come off its rows.
    void net_allocations()
    {
        each_item(1, [&](LedgerItemWorkRec &row) {
            if (type_of(row) == "DSC") return true;
            const std::string item_key = key_of(row);
            for (double amount : group_amounts_of(item_key)) {
                row.amount -= amount;
                if (!rewrite_item(row)) return false;
            }
            if (one_of(type_of(row), {"CSH", "JRN", "PMT", "REF"}) && is_zero(row.amount)) return erase_item();
            return true;
        });
    }

    // Pass 3: every group back under the item it belongs to.
    void fold_groups()
    {
        std::vector<LedgerGroupWorkRec> groups;
        char key[FILE_KEY_LEN + 1] = "";
        LedgerGroupWorkRec g{};
        for (int mode = ModeNumber('F'); read(groups_, mode, key, 1, g); mode = ModeNumber('N')) groups.push_back(g);
        for (const LedgerGroupWorkRec &group : groups) {
            if (failed_) return;
            const std::string group_key = fieldtext::trimmed(group.group_key, sizeof group.group_key - 1);
            if (group_key.compare(0, kDocText, std::string(HighChar(kDocText), kDocText)) == 0) allocate_journal(group);
            else fold(group, group_key);
        }
    }

    // Pass 4: discounts counted and dropped, settled rows dropped.
    void clear_settled(double *discount_total)
    {
        each_item(1, [&](LedgerItemWorkRec &row) {
            const std::string type = type_of(row);
            if (type == "DSC") {
                // A discount folded back under its own text in pass 3 is the
                // same discount again: counted once, as the caller's row.
                if (!row.grouped) *discount_total += row.amount;
                return erase_item();
            }
            if (one_of(type, {"CSH", "JRN", "PMT", "REF", "PD"}) && is_zero(row.amount)) return erase_item();
            return true;
        });
    }

    // Pass 5: the item keys left.
    void count_accounts(int *count)
    {
        std::string last;
        bool first = true;
        each_item(2, [&](LedgerItemWorkRec &row) {
            const std::string key = key_of(row);
            if (first || key != last) ++*count;
            first = false;
            last = key;
            return true;
        });
    }

private:
    int items_, groups_;
    bool purchase_;
    Layout layout_;
    int decimals_;
    int status_ = 0;
    bool failed_ = false;

    template <class Row>
    bool read(int handle, int mode, char *key, int index, Row &row)
    {
        status_ = AReadRow(handle, mode, key, index, 0, row);
        return status_ >= 0;
    }
    bool fail(int status)
    {
        status_ = status < 0 ? status : ERROR;
        failed_ = true;
        return false;
    }
    bool rewrite_item(const LedgerItemWorkRec &row)
    {
        const int s = ARewriteRow(items_, row);
        return s >= 0 || fail(s);
    }
    bool erase_item()
    {
        const int s = AErase(items_);
        return s >= 0 || fail(s);
    }
    bool write_item(const LedgerItemWorkRec &row)
    {
        const int s = AWriteRow(items_, row);
        return s >= 0 || fail(s);
    }

    // Every item row in the index's order; each answers false to stop.
    template <class Each>
    void each_item(int index, Each each)
    {
        char key[FILE_KEY_LEN + 1] = "";
        LedgerItemWorkRec row{};
        for (int mode = ModeNumber('F'); !failed_ && read(items_, mode, key, index, row); mode = ModeNumber('N'))
            if (!each(row)) return;
    }

    // The rows of the index from key on: the first by the key itself, else
    // the one after the place it would have.
    template <class Row, class Each>
    void from_key(int handle, int index, const std::string &start, Each each)
    {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, start.c_str());
        Row row{};
        int mode = ModeNumber('D');
        if (!read(handle, mode, key, index, row)) {
            if (status_ != MISSING) return;
            mode = ModeNumber('N');
            if (!read(handle, mode, key, index, row)) return;
        }
        do {
            if (!each(row)) return;
        } while (!failed_ && read(handle, ModeNumber('N'), key, index, row));
    }

    // Rewrites the stored row that is byte for byte before as after; found
    // through its text, which no pass changes.
    bool replace_item(const LedgerItemWorkRec &before, const LedgerItemWorkRec &after)
    {
        if (std::memcmp(&before, &after, sizeof before) == 0) return true;
        bool done = false;
        from_key<LedgerItemWorkRec>(items_, 1, text_of(before), [&](LedgerItemWorkRec &row) {
            if (text_of(row) != text_of(before)) return false;
            if (std::memcmp(&row, &before, sizeof row) != 0) return true;
            done = rewrite_item(after);
            return false;
        });
        if (done) return true;
        if (!failed_) fail(MISSING);
        return false;
    }

    void add_group(const std::string &group_key, double amount, const std::string &type, const std::string &item_key)
    {
        LedgerGroupWorkRec g{};
        fieldtext::copy(g.group_key, group_key.c_str());
        fieldtext::copy(g.item_key, item_key.c_str());
        fieldtext::copy(g.item_type, type.c_str());
        g.amount = amount;
        const int s = AWriteRow(groups_, g);
        if (s < 0) fail(s);
    }

    std::string discount_key(const LedgerItemWorkRec &row) const
    {
        std::string key = part(text_of(row), 0, layout_.discount_text);
        if (layout_.discount_ref) key += part(reference_of(key_of(row)), 0, kRefWidth);
        return key;
    }

    std::string xref_key(const std::string &doc_text, const LedgerItemWorkRec &row) const
    {
        std::string key = part(doc_text, 0, kDocText);
        if (layout_.middle_item_key) key += key_of(row);
        else if (layout_.middle > 0) key += part(text_of(row), kDocText, layout_.middle);
        if (layout_.xref_ref) key += part(reference_of(key_of(row)), 0, kRefWidth);
        return key;
    }

    std::vector<Xref> cross_references(const std::string &item_key)
    {
        std::vector<Xref> out;
        int first = 1;
        if (purchase_) {
            PlxrefRec x{};
            while (PlXrefNext(&first, 1, item_key.c_str(), &x)) out.push_back(xref_of(x));
        } else {
            SlxrefrRec x{};
            while (SlXrefNext(&first, 1, item_key.c_str(), &x)) out.push_back(xref_of(x));
        }
        return out;
    }

    void group_cross_references(const LedgerItemWorkRec &row)
    {
        const std::string type = type_of(row);
        double journal_total = 0;
        for (const Xref &x : cross_references(key_of(row))) {
            OtherItem other;
            const bool found = purchase_ ? read_other<PlitemRec>(TABLE_PLITEM, x.account, x.other_ref, other)
                                         : read_other<SlitemRec>(TABLE_SLITEM, x.account, x.other_ref, other);
            if (!found) continue;
            double amount = x.amount;
            const bool negate = purchase_ ? type == "JRN" || (x.type == "INV" && amount < 0) : type != "REF";
            if (negate) amount = -amount;
            amount = in_base(amount, row, other, type, x);
            add_group(xref_key(other.doc_text, row), amount, type, key_of(row));
            if (failed_) return;
            if (type == "JRN" && !fieldtext::blank(row.marker)) journal_total += amount;
        }
        if (journal_total != 0)
            add_group(std::string(HighChar(kDocText), kDocText) + key_of(row), journal_total, "", "");
    }

    // A cross-reference in the other item's currency in base currency at the
    // row's own rate, or the other item's when the row has no currency
    // amount. A journal without a currency of its own stays as it is where
    // the exchange-rate extension (DA0659) asks so.
    double in_base(double amount, const LedgerItemWorkRec &row, const OtherItem &other, const std::string &type,
                   const Xref &x) const
    {
        if (IsBaseCurrency(other.currency.c_str())) return amount;
        const bool kept_rate = purchase_ ? !IsDa0813Installed() : !IsDa0814Installed();
        if (IsDa0659Installed() && kept_rate && type == "JRN" && x.currency.empty()) return amount;
        double in_currency = row.currency_amount, base = row.amount;
        if (in_currency == 0) {
            in_currency = other.in_currency;
            base = other.base;
        }
        if (in_currency == 0) return amount;   // no rate to go by: left as it is
        return voskround(amount / in_currency * base, decimals_);
    }

    std::vector<double> group_amounts_of(const std::string &item_key)
    {
        std::vector<double> out;
        from_key<LedgerGroupWorkRec>(groups_, 2, item_key, [&](LedgerGroupWorkRec &g) {
            if (part(g.item_key, 0, kAccount + kReference) != item_key) return false;
            out.push_back(+g.amount);   // the packed row's value
            return true;
        });
        if (status_ == ENDFILE || status_ == MISSING) status_ = 0;
        return out;
    }

    void allocate_journal(const LedgerGroupWorkRec &group)
    {
        const std::string reference = part(group.group_key, kDocText + kAccount, kReference);
        each_item(1, [&](LedgerItemWorkRec &row) {
            if (type_of(row) != "JRN" || reference_of(key_of(row)) != reference) return true;
            row.journal_alloc = group.amount;
            return rewrite_item(row);
        });
    }

    LedgerItemWorkRec new_row(const std::string &text, const LedgerGroupWorkRec &group) const
    {
        LedgerItemWorkRec row{};
        fieldtext::copy(row.xref_text, text.c_str());
        fieldtext::copy(row.item_key, fieldtext::trimmed(group.item_key, sizeof group.item_key - 1).c_str());
        fieldtext::copy(row.item_type, fieldtext::trimmed(group.item_type, sizeof group.item_type - 1).c_str());
        row.amount = group.amount;
        row.grouped = 1;
        return row;
    }

    void fold(const LedgerGroupWorkRec &group, const std::string &group_key)
    {
        std::string text = part(group_key, 0, layout_.discount_text);
        const std::string group_item = part(group.item_key, 0, kAccount + kReference);
        const std::string reference = reference_of(group_item);
        for (int p = kReference; p >= 2; --p) {
            if (reference[p - 1] != 'D' || reference[p - 2] != '/') continue;
            fold_settled_part(group, group_item, reference.substr(0, p - 2), text, p);
            return;
        }
        fold_under_text(group, fieldtext::trimmed(text.c_str()), reference);
    }

    // A part payment ("12345/D") of an item ("12345"): its amount goes to
    // the item's rows of the same text, which become "PD".
    void fold_settled_part(const LedgerGroupWorkRec &group, const std::string &group_item, const std::string &base_ref,
                           std::string text, int p)
    {
        const std::string base_key = group_item.substr(0, kAccount) + part(base_ref, 0, kReference);
        if (text.size() > size_t(p + 15) && text[p + 14] == '/' && text[p + 15] == 'D') text.resize(p + 14);
        const std::string match = part(text, 0, kMatchText);
        std::vector<std::pair<LedgerItemWorkRec, LedgerItemWorkRec>> changes;
        bool met_grouped = false;
        from_key<LedgerItemWorkRec>(items_, 2, base_key, [&](LedgerItemWorkRec &row) {
            if (key_of(row) != base_key) return false;
            LedgerItemWorkRec after = row;
            const bool same_text = part(text_of(row), 0, kMatchText) == match;
            if (row.grouped) {
                met_grouped = true;
                fieldtext::copy(after.item_type, "PD");
            }
            if (same_text) after.amount += group.amount;
            changes.emplace_back(row, after);
            return true;
        });
        if (!met_grouped && !changes.empty()) {
            // The first row of the item takes the part payment as well.
            LedgerItemWorkRec &first = changes.front().second;
            fieldtext::copy(first.item_type, "PD");
            first.amount += group.amount;
        }
        for (const auto &[before, after] : changes)
            if (!replace_item(before, after)) return;
    }

    // Any other group: under the row of its text with its reference, or as
    // a row of its own.
    void fold_under_text(const LedgerGroupWorkRec &group, const std::string &text, const std::string &reference)
    {
        bool added = false;
        from_key<LedgerItemWorkRec>(items_, 1, text, [&](LedgerItemWorkRec &row) {
            if (text_of(row) != text) return false;
            if (reference_of(key_of(row)) != reference || one_of(type_of(row), {"DSC", "EXD"})) return true;
            row.amount += group.amount;
            row.grouped = 1;
            added = rewrite_item(row);
            return false;
        });
        if (!added && !failed_) write_item(new_row(text, group));
    }
};

} // namespace

extern "C" {

char *LedgerDocumentText(char *out, const char *item_date, const char *doc_type)
{
    const int day = fieldtext::blank(item_date) ? 0 : datchk(fieldtext::stripped(item_date).c_str());
    int d = 0, m = 0, y = 0;
    if (day > 0) rt_day_to_dmy(day, &d, &m, &y);
    const std::string date = day > 0 ? fieldtext::printed("%04d%02d%02d", y, m, d) : std::string(8, ' ');
    const std::string text = date + fieldtext::trimmed(doc_type);
    std::string padded = part(text, 0, kDocText);
    fieldtext::copy(out, kDocText + 1, padded.c_str());
    return out;
}

int LedgerXrefGrouping(int item_handle, int group_handle, const char *ledger, char q, int decimals, char r,
                       double *discount_total, int *account_count)
{
    Layout layout{};
    const std::string which = fieldtext::trimmed(ledger);
    if (!layout_of(which, q, r, layout)) {
        Seterrcode(ERROR);
        return ERROR;
    }
    Grouping g(item_handle, group_handle, which == "PL", layout, decimals);
    double discounts = 0;
    int accounts = 0;
    TransactionScope tx;
    tx.begin();
    g.build_groups();
    test_kill_point("1");
    if (!g.failed()) g.net_allocations();
    test_kill_point("2");
    if (!g.failed()) g.fold_groups();
    test_kill_point("3");
    if (!g.failed()) g.clear_settled(&discounts);
    test_kill_point("4");
    if (!g.failed()) g.count_accounts(&accounts);
    if (!tx.end(!g.failed())) {
        const int status = g.failed() ? g.status() : ERROR;
        Seterrcode(status);
        return status;
    }
    *discount_total += discounts;
    *account_count += accounts;
    Seterrcode(g.status());
    return g.status();
}

} // extern "C"
