// Linked enquiries: the dictionary's joins followed from a row in both
// directions. Each related key is built from the row's own values, each
// value bound into the key as a key part (never into a statement's text).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audit_services.h"
#include "auditbrowse.h"
#include "auditenqcfg.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Both the text shown for this entry and the mark ShowRelatedRows compares to tell it from a real
// join.
constexpr const char *kLinkedEnquiries = "* LINKED ENQUIRIES *";
constexpr int kName = 20;

std::string join_text(const char *field) { return fieldtext::trimmed(field, kName); }

// The column number n counts from 0 and must stay below 8, the number of column pairs a join has.
std::string from_column(const RwjoinsRec &j, int n)
{
    const char *from[8] = {j.from_1, j.from_2, j.from_3, j.from_4, j.from_5, j.from_6, j.from_7, j.from_8};
    return join_text(from[n]);
}
std::string to_column(const RwjoinsRec &j, int n)
{
    const char *to[8] = {j.to_1, j.to_2, j.to_3, j.to_4, j.to_5, j.to_6, j.to_7, j.to_8};
    return join_text(to[n]);
}

bool pop_ups() { return IsSysKeyYes("AUJOINPOP", "00") != 0; }

// The own-side and related columns of a join seen from the row's table.
std::string own_column(const JoinEntry *e, int n)
{
    // Direction 0 means the row's table owns the join, so its columns are the from side; any other
    // direction swaps the two sides.
    return e->direction == 0 ? from_column(e->join_row, n) : to_column(e->join_row, n);
}
std::string related_column(const JoinEntry *e, int n)
{
    return e->direction == 0 ? to_column(e->join_row, n) : from_column(e->join_row, n);
}

// A key can serve the join when the named related columns are its parts in the same order; a blank
// related column passes. For a key on A, B, C, a join naming A and B will do for a range of rows,
// but not for a one-row join, which must also name the last part.
bool candidate(const JoinEntry *e, const KeyDescription &k)
{
    // A join with more columns than the key has parts cannot be answered by it. With eight parts
    // there is no ninth column to look at, hence the test on nparts.
    if (k.nparts < 8 && !related_column(e, k.nparts).empty()) return false;
    for (int p = 0; p < k.nparts && p < 8; ++p) {
        std::string r = related_column(e, p);
        if (!r.empty() && r != fieldtext::trimmed(k.parts[p].name)) return false;
    }
    return !IsOneRowJoin(e) || !related_column(e, k.nparts - 1).empty();
}

// Turns the row's own column values into key text, one part after another, and stops at the first
// blank own column, so the result may cover only the front of the key. Fails when a column is not
// found on either side or the text would outgrow the key buffer.
bool build_key(const TableDescription *desc, const void *row, const TableDescription *related,
               const KeyDescription &k, JoinEntry *e)
{
    int position = 0;
    e->key[0] = '\0';
    for (int p = 0; p < k.nparts && p < 8 && !own_column(e, p).empty(); ++p) {
        ColumnDescription *own = nullptr, *other = nullptr;
        int pop = pop_ups() ? -1 : 0;
        if (!CheckColumnType(desc, own_column(e, p).c_str(), ' ', pop, &own, nullptr) || !own) return false;
        // A blank related column means the key part at the same place, which candidate let pass.
        std::string other_name = related_column(e, p).empty() ? k.parts[p].name : related_column(e, p);
        if (!CheckColumnType(related, other_name.c_str(), ' ', pop, &other, nullptr) || !other) return false;
        char value[DBI_KEY_SIZE + 1];
        DbValToString(value, static_cast<const char *>(row) + own->offset, own->type, own->width, nullptr,
                      sizeof value);
        // Tested before joining, so neither the text nor the end mark set after the loop goes past
        // DBI_KEY_SIZE.
        if (position + other->width > DBI_KEY_SIZE) return false;
        JoinKeyPart(e->key, value, &position, other->width);
    }
    e->key[position] = '\0';
    // A join to many rows needs both ends of a range. With a key of 30 characters and 20 of them
    // built, the lower end is those 20 and the upper end is the same 20 followed by HighChar(10).
    // When the whole key is built both ends are equal.
    if (!IsOneRowJoin(e)) {
        int rest = k.keylen - position;
        std::snprintf(e->upper_key, sizeof e->upper_key, "%s%s", e->key, rest > 0 ? HighChar(rest) : "");
    }
    return true;
}

// Owns the list for as long as the object lives, so each way out of ShowRelatedRows frees it. It
// cannot be copied, because two owners would destroy the same list.
struct JoinList {
    LinkedList list{};
    int count = 0;
    JoinList()
    {
        list.datasize = sizeof(JoinEntry);
        list.kind = 'U';
        list.keycount = 1;
        list.keylength[0] = 3;
        ListCreate(&list);
    }
    ~JoinList() { ListDestroy(&list); }
    JoinList(const JoinList &) = delete;
    JoinList &operator=(const JoinList &) = delete;
    void add(JoinEntry &e, const std::string &name)
    {
        // Padding with blanks to the three characters of the list key makes text order follow the
        // order of adding: "  9" comes before " 10".
        std::snprintf(e.sequence, sizeof e.sequence, "%3d", count++);
        fieldtext::copy(e.join_or_table, name.c_str());
        ListWrite(&list, &e);
    }
};

// Adds each join of one direction for which a key can be built from the row. A join from a table
// to itself matches in both directions, so it can appear twice, once from each side.
void collect(const TableDescription *desc, const void *row, int handle, int direction, JoinList &joins)
{
    const std::string table = fieldtext::trimmed(desc->name);
    char key[FILE_KEY_LEN + 1];
    RwjoinsRecKey1(key, direction == 0 ? table.c_str() : "", "");
    RwjoinsRec jrow;
    // The joins dictionary is keyed by table and join name: forward joins
    // are a range of it, reverse joins are found by reading it through.
    int st = AReadRow(handle, DBI_READ_D, key, 1, 0, jrow);
    // There may be no row with exactly this key, as the join name in it is blank; the next row is
    // then the first of the range.
    if (st < 0) st = AReadRow(handle, DBI_READ_N, key, 1, 0, jrow);
    for (; st >= 0; st = AReadRow(handle, DBI_READ_N, key, 1, 0, jrow)) {
        std::string own = join_text(jrow.table_name), related = join_text(jrow.related_table);
        if (direction == 0 && own != table) break;
        if (direction != 0 && related != table) continue;
        JoinEntry e{};
        e.join_row = jrow;
        e.direction = direction;
        // Joins without a usable key are left out. A forward join is listed under its join name, a
        // reverse one under the table that owns it.
        if (JoinKeyFor(desc, row, &e)) joins.add(e, direction == 0 ? join_text(jrow.join_name) : own);
    }
}

const char *g_empty_message = "no_data_found";
int no_rows_found()
{
    fpopmsg(g_empty_message);
    return 0;
}

// Shows what lies at the far end: a single row as an enquiry, or a browse held between the two
// ends that build_key made. The description of the related table belongs to this function and is
// given back at the end of both ways.
void follow(const JoinEntry &e, const TableDescription *desc, const void *row, const char *comment,
            LinkBrowState *caller, const char *decimals)
{
    TableDescription *related = DescribeTable(e.related_table, "ShowRelatedRows");
    if (IsOneRowJoin(&e)) {
        ReadRowAndEnquire(related, e.key_number, e.key, 1, "Y", decimals ? decimals : "", 2, 0);
        ShowCallerAgain(caller, desc, row, comment);
    } else {
        BrowseRowOptions o{};
        o.decimals = decimals && *decimals ? decimals : nullptr;
        o.empty = no_rows_found;
        o.range_from = e.key;
        o.range_to = e.upper_key;
        o.window = caller;
        o.caller_desc = desc;
        o.caller_row = row;
        fieldtext::copy(o.comment, comment ? comment : "");
        // The entry is const, so the browse gets its start key in a buffer of its own.
        char start[DBI_KEY_SIZE + 1];
        fieldtext::copy(start, sizeof start, e.start_key, DBI_KEY_SIZE);
        BrowseTableRows(related, -1, e.key_number, start, nullptr, 0, &o);
    }
    db_undescribe(related);
}

// Offers the enquiries again after each one is run, until none is picked. The name is kept between
// rounds, and the caller's screen is put back after each enquiry.
void linked_enquiries(const TableDescription *desc, const void *row, const char *comment, LinkBrowState *caller)
{
    std::string title = fmsg("browse_enquiry_calls", desc->name, (const char *)nullptr);
    char name[21] = "";
    while (PickEnquiry(name, title.c_str(), desc->name, 0, nullptr)) {
        EnquiryCall call{};
        call.name = name;
        call.caller_row = row;
        call.caller_table = desc->name;
        call.mode = 'E';
        call.lock = 1;
        call.wait = 1;
        RunEnquiry(&call);
        ShowCallerAgain(caller, desc, row, comment);
    }
}

const char *join_name_of(const void *entry, void *)
{
    // Static because the browse gets only a pointer; the next call replaces the text.
    static char name[kName + 1];
    fieldtext::copy(name, join_text(static_cast<const JoinEntry *>(entry)->join_row.join_name).c_str());
    return name;
}

} // namespace

extern "C" {

// With kind "MO", direction 0 looks at 'O' and leads to one row, while the reverse direction looks
// at 'M' and leads to a range.
int IsOneRowJoin(const JoinEntry *e)
{
    // The kind names the join's two ends: the letter of the far one counts.
    char letter = e->direction == 0 ? e->join_row.join_kind[1] : e->join_row.join_kind[0];
    return letter == 'O';
}

// The entry must already hold its join row and direction; the related table, first column, key
// number and key ends are filled from them. Returns 0 when the related table has no description,
// no key fits the join, or the key cannot be built.
int JoinKeyFor(const TableDescription *desc, const void *row, JoinEntry *e)
{
    const RwjoinsRec &jrow = e->join_row;
    std::string related = e->direction == 0 ? join_text(jrow.related_table) : join_text(jrow.table_name);
    fieldtext::copy(e->related_table, related.c_str());
    fieldtext::copy(e->first_column, own_column(e, 0).c_str());
    TableDescription *other = db_describe(related.c_str(), 0);
    if (!other) {
        if (pop_ups()) fpopmsg("table_not_described", related.c_str());
        return 0;
    }
    bool built = false;
    for (int k = 0; k < other->nkeys && !built; ++k) {
        if (!candidate(e, other->keys[k])) continue;
        e->key_number = other->keys[k].number;
        built = build_key(desc, row, other, other->keys[k], e);
        // A failure here ends the search: later keys are not tried, so messages about the same
        // columns do not repeat.
        if (!built) break;
    }
    db_undescribe(other);
    return built ? 1 : 0;
}

// Puts the caller's head and form back after another screen has covered them. The row is turned
// into audit key parts first, because that is the form ShowRowHead takes. Does nothing when there
// is no calling browse.
void ShowCallerAgain(LinkBrowState *caller, const TableDescription *desc, const void *row, const char *comment)
{
    if (!caller) return;
    AuditKeyRec key{};
    fieldtext::copy(key.table_name, desc->name);
    char text[DBI_KEY_SIZE * 2 + 1];
    KeyTextOfRow(FindPrimaryKey(desc, "ShowCallerAgain"), row, text, sizeof text);
    AudExtractPrimaryKey(desc, &key, text);
    ShowRowHead(desc, &key, comment);
    closform(caller->current_form);
    openform(caller->current_form);
    LinkBrowRedraw(caller);
}

// Gathers the joins in both directions into a list, lets the user pick from it and follows the
// choice until the list is left. If the joins dictionary cannot be opened, configured enquiries
// can still be offered.
void ShowRelatedRows(const TableDescription *desc, const void *row, int, int, const char *comment,
                     LinkBrowState *caller, const char *decimals)
{
    int handle = OpenDictTable(4, 0);
    // The application context is changed for the forms and messages here, so both ways out must
    // restore it.
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("au", "tables", 0);
    popup("search_joins");
    JoinList joins;
    if (HasConfiguredEnquiries(desc->name)) {
        JoinEntry e{};
        joins.add(e, kLinkedEnquiries);
    }
    if (handle >= 0) {
        collect(desc, row, handle, 0, joins);
        collect(desc, row, handle, -1, joins);
        dbi_close(handle, 0);
    }
    popdown();
    if (joins.count == 0) {
        fpopmsg("no_joins");
        restapp(app);
        return;
    }
    // The browse columns point into this entry and it is handed to LinkBrowInit as the row buffer,
    // so it must outlive the browse and stay where it is.
    JoinEntry current{};
    LinkBrowState w;
    std::string key_column = fieldtext::trimmed(GetSysKey("AUJOINHI", "00"));
    LinkBrowInit(&w, &joins.list, &current, "Ajoins", key_column.empty() ? "join_or_table" : key_column.c_str());
    putfield(w.current_form, "table_name", desc->name);
    LinkBrowAdd(&w, current.join_or_table, "join_or_table");
    LinkBrowAddColumn(&w, nullptr, "join_name", join_name_of, nullptr);
    LinkBrowAdd(&w, current.related_table, "related_table");
    LinkBrowAdd(&w, current.first_column, "first_column");
    LinkBrowAdd(&w, current.key, "key");
    LinkBrowClearKey(&w, 2);
    LinkBrowClearKey(&w, 10);
    LinkBrowShowFrom(&w, "", 1);
    for (;;) {
        int slot = LinkBrowDispatchKey(&w);
        if (slot == 1) break;
        if (slot == 9 && w.rows_shown) {
            // A copy, as current is the browse's own buffer and the chosen join must hold still
            // while other screens run.
            JoinEntry chosen = current;
            closform(w.current_form);
            if (fieldtext::trimmed(chosen.join_or_table) == kLinkedEnquiries)
                linked_enquiries(desc, row, comment, caller);
            else
                follow(chosen, desc, row, comment, caller, decimals);
            openform(w.current_form);
        }
        putfield(w.current_form, "table_name", desc->name);
        LinkBrowRedraw(&w);
    }
    // The browse uses the list, so it is closed here, before the list is destroyed on return.
    LinkBrowClose(&w);
    fkeys("", "");
    restapp(app);
}

}
