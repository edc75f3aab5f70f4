// Flexible lines and the owners' own address columns, both ways, by the
// country's mapping of each line to a table column; a changed flexible
// address carried to every owner of its general address, a customer of
// another company included (its extension columns too).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "addresses.h"
#include "cwin.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "oprecs.h"
#include "slrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kPlainSlot = 1;
constexpr int kUpdateSlot = 2;
constexpr size_t kCodeWidth = 10, kCompanyWidth = 8, kTypeWidth = 4;

// A record kind of the mappings: the dictionary table holding it, the key
// column never written from the lines, the owner type naming it in messages.
struct Kind {
    // An entry of a mapping may give either name or table. The ids are message ids, and an empty
    // extra_id means the subheading has no extra prompt. file is the table number under which the
    // extension columns are looked up.
    const char *name, *table, *key_column, *owner_type, *error_id, *heading_id, *extra_id;
    int file;
};

// The order kind must stay at index 2: kind_named and kind_of_owner both fall back on kKinds[2]
// when nothing matches, so a row inserted before it would change the fallback.
constexpr Kind kKinds[] = {
    {"ce_address", "ce_address", "address_code", CE_OWNER_ADDRESS, "error_on_address", "flex_address", "", TABLE_CEADDR},
    {"sales_customer", "sl_customer", "account", CE_OWNER_CUSTOMER, "error_on_customer", "flex_address", "customer",
     TABLE_SLCUST},
    {"sop_order_header", "op_header", "order_no", CE_OWNER_ORDER, "error_on_order", "flex_order", "delivery_code",
     TABLE_OPHEAD},
};

const Kind &kind_named(const char *name)
{
    // Names are compared without padding, and an unknown one is treated as an order rather than
    // refused. Callers that cast their record must therefore pass a name from the table above.
    for (const Kind &k : kKinds)
        if (fieldtext::trimmed(name) == k.name) return k;
    return kKinds[2];
}

const Kind &kind_of_owner(const char *owner_type)
{
    for (const Kind &k : kKinds)
        if (fieldtext::same_padded(owner_type, k.owner_type, kTypeWidth)) return k;
    return kKinds[2];
}

bool is_binary(int type)
{
    // A base column of one of these dictionary types gets an empty Place from find_column, so the
    // mappings neither read it nor write it.
    for (int t : {3, 5, 6, 7, 9, 11, 12, 51, 52, 58, 59, 60})
        if (type == t) return true;
    return false;
}

// Where a text column of the kind lies: in the base record or in the x
// struct of its extension columns.
struct Place {
    // Null means no usable text column. text_at and put_text do not test it, so their callers
    // must.
    char *at = nullptr;
    // Counts text bytes only. When terminated is set, one more byte follows for the null.
    size_t width = 0;
    bool terminated = true;
};

// Searches the base record first, then the extension groups, so a base column hides an extension
// column of the same name. The result points into record or x and is valid only as long as they
// are.
Place find_column(const Kind &kind, const TableDescription *desc, const char *column, void *record, void *x)
{
    Place p;
    const std::string name = fieldtext::trimmed(column);
    if (const ColumnDescription *c = db_findcol(desc, name.c_str())) {
        // The search ends here even if an extension column has the same name.
        if (is_binary(c->type)) return p;
        p.at = static_cast<char *>(record) + c->offset;
        p.width = (size_t)c->width;
        p.terminated = c->terminated != 0;
        return p;
    }
    // With a null x only base columns can be found; a mapping to an extension column then yields
    // an empty Place and its line is passed over.
    const FXContext *fx = x ? FXContextIfAny(kind.file) : nullptr;
    for (int g = 0; fx && g < fx->ngroups; ++g) {
        const FXGroup &group = fx->groups[g];
        // A group that is not present has no columns to address in x.
        if (!group.present) continue;
        for (int i = 0; i < group.ncols; ++i)
            if (name == group.cols[i].name && group.cols[i].width > 1) {
                p.at = static_cast<char *>(x) + group.cols[i].xoffset;
                // The group's width includes the terminator: a width of 31 leaves 30 bytes of
                // text, and put_text then writes at most 31 again.
                p.width = (size_t)group.cols[i].width - 1;
                return p;
            }
    }
    return p;
}

std::string text_at(const Place &p) { return fieldtext::trimmed(p.at, p.width); }

// Stores the text cut to the column, in the form the column keeps. Only the memory record changes;
// writing the row is left to the caller.
void put_text(const Place &p, const std::string &text)
{
    if (p.terminated) {
        fieldtext::copy(p.at, p.width + 1, text.c_str());
        return;
    }
    // A column without terminator is filled with blanks to its width, since a null would fall on
    // the next column. "Leeds" in a column of 8 copies five bytes and adds three blanks.
    const size_t n = fieldtext::fitting_bytes(text.c_str(), p.width);
    std::memcpy(p.at, text.data(), n);
    std::memset(p.at + n, ' ', p.width - n);
}

struct Entry {
    const char *table, *column;
    int line;
};

// Lets the mapping's numbered fields be read by index, from 0 to CE_FLEX_LINES - 1. The two text
// pointers lead into m, so the mapping must outlive the entry.
Entry entry(const CecntrympRec &m, int i)
{
    const char *const tables[CE_FLEX_LINES] = {m.table_name_1, m.table_name_2,  m.table_name_3,  m.table_name_4,
                                               m.table_name_5, m.table_name_6,  m.table_name_7,  m.table_name_8,
                                               m.table_name_9, m.table_name_10, m.table_name_11, m.table_name_12};
    const char *const columns[CE_FLEX_LINES] = {m.column_name_1, m.column_name_2,  m.column_name_3,  m.column_name_4,
                                                m.column_name_5, m.column_name_6,  m.column_name_7,  m.column_name_8,
                                                m.column_name_9, m.column_name_10, m.column_name_11, m.column_name_12};
    const int32_t lines[CE_FLEX_LINES] = {m.line_number_1, m.line_number_2,  m.line_number_3,  m.line_number_4,
                                          m.line_number_5, m.line_number_6,  m.line_number_7,  m.line_number_8,
                                          m.line_number_9, m.line_number_10, m.line_number_11, m.line_number_12};
    return {tables[i], columns[i], lines[i]};
}

// The table an entry names, described, when it is the record kind's.
TableDescription *describe_for(const Kind &kind, const char *table)
{
    // Null tells the caller that the entry belongs to another kind of record. A description that
    // is returned must be given back with db_undescribe.
    const std::string name = fieldtext::trimmed(table);
    if (name != kind.name && name != kind.table) return nullptr;
    return db_describe(kind.table, 0);
}

std::string message(const char *id, const char *arg = nullptr)
{
    // The argument list of fmsg ends at a null pointer, so a missing argument is passed as empty
    // text.
    return fmsg(id, arg ? arg : "", (const char *)nullptr);
}

// The customer of another company, base row and extension rows: its tables
// are opened where that company keeps them, and closed again after.
struct OtherCompanyTables {
    std::vector<int> files;
    // Copying is barred because a second destructor would end the switch of company twice.
    OtherCompanyTables(const OtherCompanyTables &) = delete;
    OtherCompanyTables &operator=(const OtherCompanyTables &) = delete;
    explicit OtherCompanyTables(const char *company)
    {
        files.push_back(TABLE_SLCUST);
        // The extension rows live in tables of their own, so those of the present groups are moved
        // along with the base table. Special groups are left where they are.
        if (const FXContext *fx = FXContextIfAny(TABLE_SLCUST))
            for (int g = 0; g < fx->ngroups; ++g)
                if (fx->groups[g].present && !fx->groups[g].special) files.push_back(fx->groups[g].table);
        // Handles still open belong to the working company. They are closed before the switch, so
        // that the next read opens the tables in the other company.
        close_all();
        FileBeginOtherCompany(company);
    }
    ~OtherCompanyTables()
    {
        // The reverse of the constructor: the switch ends first, then the other company's handles
        // are closed, and later reads open the working company's tables again.
        FileEndOtherCompany();
        close_all();
    }
    void close_all()
    {
        // The plain slot is not closed, so a walk over the customers there, such as the one in
        // FlexConvertCustomers, keeps its handle while an owner elsewhere is updated.
        for (int f : files)
            for (int slot : {0, kUpdateSlot}) FileClose(f, slot);
    }
};

// Reads a customer under lock, with its extension columns, in the slot from which it is later
// rewritten. Returns LOCKED when the lock was not obtained and another negative status when the
// row could not be read.
int read_customer(const std::string &account, SlcustRec *customer, SlcustX *x, std::string *key_text)
{
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, account.c_str());
    *key_text = key;
    // The callback is a plain function with one untyped argument, so it cannot capture; key and
    // targets reach it through this struct.
    struct Read {
        char *key;
        SlcustRec *c;
        SlcustX *x;
    } r{key, customer, x};
    return CeWaitForRow(TABLE_SLCUST, key, 1, [](void *c) {
        Read &r = *static_cast<Read *>(c);
        // Selecting the extensions inside the callback repeats the selection with every attempt at
        // the read.
        SelectExtensions(TABLE_SLCUST, -1);
        FileReadX(TABLE_SLCUST, kUpdateSlot, -1, 'D', 1, r.key, 1, r.c, r.x, 0, sizeof *r.c, sizeof *r.x);
        return *Geterrcode();
    }, &r);
}

}  // namespace

extern "C" {

// The quotes must be two separate characters: a single quote mark is no literal, while a pair with
// nothing between is one and stands for an empty line.
int IsQuotedLiteral(const char *text)
{
    const std::string t = fieldtext::trimmed(text);
    return t.size() > 1 && t.front() == '"' && t.back() == '"' ? 1 : 0;
}

int CeReadMapping(const char *country_code, const char *kind, CecntrympRec *map)
{
    char key[FILE_KEY_LEN + 1];
    CecntrympRecKey1(key, country_code, kind);
    // Returns 0 when the country has no mapping for the kind, and map must then not be used.
    return FileReadRow(TABLE_CECNTRYMP, kPlainSlot, 'D', 1, key, 0, *map);
}

// Like the detail and error lines, this prints on whichever form is in use. In a conversion run
// that is the form put in use by FlexRunPrintHeader, so it comes between header and end.
void FlexRunPrintSubheading(const char *type, const char *key, const char *country, const char *prompt,
                            const char *field)
{
    printfld("subheading", "record_type", type, "record_key", key, "country", country, "extra_prompt", prompt,
             "extra_field", field);
}

void FlexRunPrintDetail(const char *field, const char *from, const char *to, const char *source)
{
    printfld("detail", "field", field, "from", from, "to", to, "source", source);
}

void FlexRunPrintError(const char *first, const char *second)
{
    printfld("error", "err_msg1", first, "err_msg2", second);
}

// Carries the lines into the mapped columns of a record in memory and returns how many columns
// changed. An entry that cannot be applied is passed over without stopping the others.
int CeMapLinesToRecord(const char *kind_name, const CecntryX *country, void *record, void *x, const CecntrympRec *map,
                       const FlexibleLines *lines, int report)
{
    const Kind &kind = kind_named(kind_name);
    PrintedLines printed;
    CeBuildPrintedLines(country, lines, &printed);
    int changed = 0;
    for (int i = 0; i < CE_FLEX_LINES; ++i) {
        const Entry e = entry(*map, i);
        // The key column is never written, even if the mapping names it, because that would turn
        // the record into another one.
        if (fieldtext::blank(e.table) || fieldtext::blank(e.column) || fieldtext::trimmed(e.column) == kind.key_column)
            continue;
        TableDescription *desc = describe_for(kind, e.table);
        if (!desc) {
            CeNotice("invalid_table", kind.owner_type, fieldtext::trimmed(e.table).c_str());
            continue;
        }
        const Place p = find_column(kind, desc, e.column, record, x);
        // The description can go at once: the Place points into the record and holds its width by
        // value.
        db_undescribe(desc);
        if (!p.at) continue;
        const std::string old = text_at(p);
        const bool whole = e.line >= 1 && e.line <= CE_FLEX_LINES;
        const std::string source = whole ? fieldtext::trimmed(printed.line[e.line - 1], CE_PRINT_WIDTH)
                                         : fieldtext::trimmed(lines->line[i], CE_FLEX_WIDTH);
        put_text(p, source);
        // The column is read back after writing, so the comparison is with what fitted. In a
        // column of 5, "London" is kept as "Londo"; on the next run old and now agree and no
        // change is counted.
        const std::string now = text_at(p);
        if (now == old) continue;
        ++changed;
        if (report)
            FlexRunPrintDetail(fieldtext::printed("%s.%s", fieldtext::trimmed(e.table).c_str(),
                                                  fieldtext::trimmed(e.column).c_str()).c_str(),
                               old.c_str(), now.c_str(),
                               whole ? message("flex_line", std::to_string(e.line).c_str()).c_str()
                                     : fieldtext::trimmed(country->input_prompt[i]).c_str());
    }
    if (report && !changed) FlexRunPrintDetail(message("no_changes").c_str(), "", "", "");
    return changed;
}

void CeMapLinesToOrder(OpheadRec *order, OpheadX *x, const CecntryX *country, const FlexibleLines *lines, int report)
{
    CecntrympRec map;
    // An order whose country has no order mapping keeps its columns, and nothing is reported.
    if (!CeReadMapping(country->country_code, "sop_order_header", &map)) return;
    CeMapLinesToRecord("sop_order_header", country, order, x, &map, lines, report);
}

int CeMapLinesToAddress(const CecntryX *country, CeaddrRec *address, CeaddrX *x, const CecntrympRec *map,
                        const FlexibleLines *lines, int report)
{
    return CeMapLinesToRecord("ce_address", country, address, x, map, lines, report);
}

int CeMapLinesToCustomer(const CecntryX *country, SlcustRec *customer, SlcustX *x, const CecntrympRec *map,
                         const FlexibleLines *lines, int report)
{
    return CeMapLinesToRecord("sales_customer", country, customer, x, map, lines, report);
}

// The way back: each entry fills the line at its own position, from a column or from a quoted
// literal. Lines without a usable entry keep what the caller put in them, so lines must be
// initialised before the call.
void CeMapRecordToLines(const CecntryX *country, const void *record, const void *x, const CecntrympRec *map,
                        FlexibleLines *lines, const char *kind_name)
{
    const Kind &kind = kind_named(kind_name);
    int changed = 0;
    for (int i = 0; i < CE_FLEX_LINES; ++i) {
        const Entry e = entry(*map, i);
        const std::string old = fieldtext::trimmed(lines->line[i], CE_FLEX_WIDTH);
        std::string source;
        if (!fieldtext::blank(e.table) && !fieldtext::blank(e.column)) {
            TableDescription *desc = describe_for(kind, e.table);
            // An entry for another table leaves its line alone, without the notice given in the
            // other direction.
            if (!desc) continue;
            // The constness is cast away only because find_column serves both directions; here the
            // place is only read.
            const Place p = find_column(kind, desc, e.column, const_cast<void *>(record), const_cast<void *>(x));
            db_undescribe(desc);
            if (!p.at) continue;
            fieldtext::copy(lines->line[i], text_at(p).c_str(), CE_FLEX_WIDTH);
            source = fieldtext::trimmed(e.table) + "." + fieldtext::trimmed(e.column);
        } else if (IsQuotedLiteral(e.column)) {
            const std::string quoted = fieldtext::trimmed(e.column);
            // The outer quotes are dropped: "GB" in quotes has size 4, and substr(1, 2) gives GB.
            fieldtext::copy(lines->line[i], quoted.substr(1, quoted.size() - 2).c_str(), CE_FLEX_WIDTH);
            source = quoted;
        } else {
            continue;
        }
        const std::string now = fieldtext::trimmed(lines->line[i], CE_FLEX_WIDTH);
        if (now == old) continue;
        ++changed;
        FlexRunPrintDetail(fieldtext::trimmed(country->input_prompt[i]).c_str(), old.c_str(), now.c_str(),
                           source.c_str());
    }
    if (!changed) FlexRunPrintDetail(message("no_changes").c_str(), "", "", "");
}

// Returns -1 when the lines were taken over and 0 when the country has no mapping for the kind, in
// which case the error is already printed and the lines are untouched.
int CeLinesFromRecord(FlexibleLines *lines, const void *record, const void *x, const char *key_text,
                      const CecntryX *country, const char *owner_type)
{
    const Kind &kind = kind_of_owner(owner_type);
    CecntrympRec map;
    if (!CeReadMapping(country->country_code, kind.name, &map)) {
        FlexRunPrintError(message(kind.error_id, key_text).c_str(), message("mapping_error", country->country_code).c_str());
        return 0;
    }
    std::string extra;
    // The record is cast by its kind, so owner_type must agree with the struct really passed in
    // record and x.
    if (kind.file == TABLE_SLCUST) extra = fieldtext::trimmed(static_cast<const SlcustRec *>(record)->account);
    if (kind.file == TABLE_OPHEAD && x) extra = fieldtext::trimmed(static_cast<const OpheadX *>(x)->delivery_code);
    FlexRunPrintSubheading(message(kind.heading_id).c_str(), key_text, country->country_code,
                           kind.extra_id[0] ? message(kind.extra_id).c_str() : "", extra.c_str());
    CeMapRecordToLines(country, record, x, &map, lines, kind.name);
    return -1;
}

// Brings the search keys and the own columns of every selected owner into line with the flexible
// address. It stops with 0 at the first failure and leaves the earlier owners rewritten, so a
// caller that wants all or nothing runs it in a transaction. With dummy set, nothing is written.
int CePropagateAddress(const CeflexadRec *row, const CecntryX *country, const CeadxrefRec *origin, int update_origin,
                       int dummy, int report, const char *company)
{
    FlexibleLines lines;
    CeFlexLinesOf(row, &lines);
    // The owners first, then each brought up to date: rewriting them moves
    // no walk along the index.
    std::vector<CeadxrefRec> owners;
    char key[FILE_KEY_LEN + 1];
    // The key holds the address code alone, the leading part of the index. The direct read may
    // therefore find no row, and the next read then gives the first one after it.
    fieldtext::copy(key, sizeof key, fieldtext::printed("%-10.10s", row->address_code).c_str());
    CeadxrefRec xref;
    int found = FileReadRow(TABLE_CEADXREF, kPlainSlot, 'D', 1, key, 0, xref);
    if (!found) found = FileReadRow(TABLE_CEADXREF, kPlainSlot, 'N', 1, key, 0, xref);
    // The index runs on into the following address, so the change of code ends the walk.
    while (found && fieldtext::same_padded(xref.address_code, row->address_code, kCodeWidth)) {
        owners.push_back(xref);
        found = FileReadRow(TABLE_CEADXREF, kPlainSlot, 'N', 1, key, 0, xref);
    }
    // A blank company means owners of every company.
    const bool filtered = !fieldtext::blank(company);
    for (CeadxrefRec &owner : owners) {
        const bool own = fieldtext::same_padded(owner.owner_type, CE_OWNER_ADDRESS, kTypeWidth);
        // The general address's own row passes the filter, whatever company is asked for.
        if (!own && filtered && !fieldtext::same_padded(owner.company, company, kCompanyWidth)) continue;
        // The leading key bytes of both rows identify the owner the change came from. Its columns
        // are updated only on request, and its search keys are not rebuilt here.
        if (origin && std::memcmp(&owner, origin, CEADXREF_M_KEY1_LEN) == 0) {
            if (update_origin && !CeUpdateOwnerRecord(&lines, country, &owner, 1, dummy, report)) return 0;
            continue;
        }
        CeadxrefRec keyed = owner;
        // The search keys are rebuilt in a copy. Comparing whole rows then spares an unchanged
        // cross-reference the lock and the rewrite.
        CeSetXrefSearchKeys(country, &keyed, &lines);
        if (!dummy && std::memcmp(&keyed, &owner, sizeof owner) != 0) {
            char at[FILE_KEY_LEN + 1];
            CeXrefKey(at, owner.address_code, owner.company, owner.owner_type, owner.owner_key);
            CeadxrefRec locked;
            struct Read {
                char *at;
                CeadxrefRec *row;
            } r{at, &locked};
            // The rewrite needs the row locked in the same slot first. Any negative status, a lock
            // held elsewhere included, gives up the whole run.
            if (CeWaitForRow(TABLE_CEADXREF, at, 0, [](void *c) {
                    Read &r = *static_cast<Read *>(c);
                    FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'D', 1, r.at, 1, *r.row);
                    return *Geterrcode();
                }, &r) < 0)
                return 0;
            if (!FileRewriteRow(TABLE_CEADXREF, kUpdateSlot, keyed)) return 0;
            FileUnlock(TABLE_CEADXREF, kUpdateSlot);
        }
        if (!CeUpdateOwnerRecord(&lines, country, &keyed, 0, dummy, report)) return 0;
    }
    return 1;
}

int CeUpdateOwnerRecord(const FlexibleLines *lines, const CecntryX *country, const CeadxrefRec *xref, int locked,
                        int dummy, int report)
{
    if (fieldtext::same_padded(xref->owner_type, CE_OWNER_CUSTOMER, kTypeWidth))
        return CeUpdateCustomerAddress(lines, country, xref, locked, dummy, report);
    if (fieldtext::same_padded(xref->owner_type, CE_OWNER_ADDRESS, kTypeWidth))
        return CeUpdateGeneralAddress(lines, country, xref, locked, dummy, report);
    // An owner of another type, such as an order, has nothing to update here; returning 1 lets the
    // propagation go on to the next owner.
    return 1;
}

// Rewrites the general address's own columns from the lines. A result of 0 stops
// CePropagateAddress, so it is kept for a held lock and a failed rewrite.
int CeUpdateGeneralAddress(const FlexibleLines *lines, const CecntryX *country, const CeadxrefRec *xref, int, int dummy,
                           int report)
{
    CecntrympRec map;
    if (!CeReadMapping(country->country_code, "ce_address", &map)) {
        char key[FILE_KEY_LEN + 1];
        CeNotice("file_row_missing", CecntrympRecKey1(key, country->country_code, "ce_address"), "cecntrymp.m");
        // A country without mapping gives a notice but counts as success, so the remaining owners
        // are still updated.
        return 1;
    }
    const std::string code(xref->address_code, kCodeWidth);
    CeaddrRec address;
    CeaddrX x;
    struct Read {
        const std::string *code;
        CeaddrRec *a;
        CeaddrX *x;
    } r{&code, &address, &x};
    const int status = CeWaitForRow(TABLE_CEADDR, code.c_str(), 1, [](void *c) {
        Read &r = *static_cast<Read *>(c);
        CeAddressRead(r.code->c_str(), r.a, r.x, kUpdateSlot, 1);
        return *Geterrcode();
    }, &r);
    // LOCKED is told apart from the other negative statuses: a held row ends the run, while a row
    // that could not be read for another reason is passed over.
    if (status == LOCKED) return 0;
    if (status < 0) return 1;
    if (report) FlexRunPrintSubheading(message("address").c_str(), code.c_str(), country->country_code, "", "");
    CeMapLinesToAddress(country, &address, &x, &map, lines, report);
    // By now the changes have been reported but made only in the local copies, which a dummy run
    // drops.
    if (dummy) return 1;
    // The extensions are selected again before the rewrite, so that columns changed in x are
    // stored with the base row.
    SelectExtensions(TABLE_CEADDR, -1);
    return FileRewriteX(TABLE_CEADDR, kUpdateSlot, -1, &address, &x, nullptr, sizeof address, sizeof x);
}

int CeUpdateCustomerAddress(const FlexibleLines *lines, const CecntryX *country, const CeadxrefRec *xref, int,
                            int dummy, int report)
{
    CecntrympRec map;
    if (!CeReadMapping(country->country_code, "sales_customer", &map)) {
        char key[FILE_KEY_LEN + 1];
        CeNotice("file_row_missing", CecntrympRecKey1(key, country->country_code, "sales_customer"), "cecntrymp.m");
        return 1;
    }
    // For a customer the first eight characters of the owner key are the account.
    const std::string account = fieldtext::trimmed(xref->owner_key, 8);
    const std::string company = fieldtext::trimmed(xref->company, kCompanyWidth);
    // A blank company stands for the working one and needs no switch.
    const bool other = !company.empty() && company != CeCurrentCompany();
    // Another company's customer is read and rewritten where that company
    // keeps it, with its extension columns, as the working company's is.
    std::optional<OtherCompanyTables> scope;
    // The switch has to be made before the first read and last until the rewrite. Being a local
    // object, it is undone on every return below, the dummy run's and the locked row's too.
    if (other) scope.emplace(company.c_str());
    SlcustRec customer;
    SlcustX x;
    std::string key;
    const int status = read_customer(account, &customer, &x, &key);
    if (status == LOCKED) return 0;
    if (status < 0) return 1;
    if (report)
        FlexRunPrintSubheading(message("customer").c_str(), account.c_str(), country->country_code, "", "");
    CeMapLinesToCustomer(country, &customer, &x, &map, lines, report);
    if (dummy) return 1;
    SelectExtensions(TABLE_SLCUST, -1);
    return FileRewriteX(TABLE_SLCUST, kUpdateSlot, -1, &customer, &x, nullptr, sizeof customer, sizeof x);
}

}  // extern "C"
