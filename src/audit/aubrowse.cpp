// Browses over any table from its description alone, and over the audit key
// rows of one audited table. The runtime's browse calls column fillers with
// the row only, so the columns of the browse being run are kept here; browses
// do not nest.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audit_services.h"
#include "auditbrowse.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"
#include "tables.h"

namespace {

// Upper limit on the columns of one browse, key parts included. It also sizes the table of value
// fillers, so a value index taken in set_columns stays inside that table.
constexpr int kMaxColumns = 19;
// Longest text shown for one key part; a wider part is cut to this many characters.
constexpr int kPartText = 77;

// Where one shown column lies in the row buffer, with the type and width needed to turn it into
// text.
struct ShownColumn {
    int offset;
    int type;
    int width;
};

// Describes the columns of the browse about to run. The position in parts or values is the index
// compiled into the matching filler, so entries must be appended in step with the brfmtfld calls
// and the whole struct reset before each new layout.
struct ShownColumns {
    std::vector<ShownColumn> parts;     // key parts, in key order
    std::vector<ShownColumn> values;    // further columns
    // Kept as a copy, so the fillers do not depend on the caller's string. Empty means two
    // decimals.
    std::string decimals;
} g_shown;

// Writes key part p of the row as text. Type 8 goes through the external conversion; the other
// types are copied byte for byte, because a key part need not carry its own terminator in the row.
void fill_part(char *target, const char *row, size_t p)
{
    const ShownColumn &c = g_shown.parts[p];
    if (c.type == 8) {
        DbValToExternal(target, row + c.offset, 8, 0, kPartText, nullptr, kPartText + 1, 1);
        return;
    }
    // The cut keeps the copy and its terminator within kPartText + 1 bytes: a part 100 wide shows
    // its first 77 characters, and the terminator goes to target[77].
    int width = c.width < kPartText ? c.width : kPartText;
    std::memcpy(target, row + c.offset, (size_t)width);
    target[width] = '\0';
}

void fill_value(char *target, const char *row, size_t v)
{
    const ShownColumn &c = g_shown.values[v];
    const char *decimals = g_shown.decimals.empty() ? "2" : g_shown.decimals.c_str();
    DbValToExternal(target, row + c.offset, c.type, 0, c.width, decimals, 200, 1);
}

// The browse passes a filler no column number, so the number is fixed at compile time: each N
// makes a separate function with the plain signature the browse expects.
template <size_t N> void part_filler(char *target, const char *row) { fill_part(target, row, N); }
template <size_t N> void value_filler(char *target, const char *row) { fill_value(target, row, N); }

// Expands the index list into an array of function pointers. For indices 0, 1, 2 with parts true,
// the result is part_filler<0>, part_filler<1>, part_filler<2>, so entry p handles column p.
template <size_t... N> constexpr std::array<BrFieldFn, sizeof...(N)> fillers(std::index_sequence<N...>, bool parts)
{
    return {(parts ? part_filler<N> : value_filler<N>)...};
}

// Gives the filler for key part p. The index is not checked here; p must be below AUDIT_KEY_PARTS.
BrFieldFn part_fill(size_t p)
{
    static const auto kFills = fillers(std::make_index_sequence<AUDIT_KEY_PARTS>(), true);
    return kFills[p];
}

BrFieldFn value_fill(size_t v)
{
    static const auto kFills = fillers(std::make_index_sequence<kMaxColumns>(), false);
    return kFills[v];
}

// Caption for a column heading; where the caption found is just a help marker, the column's own
// name is used.
std::string caption_of(const char *column)
{
    const char *caption = ColumnCaption(column);
    return NotHelpMarker(caption) ? caption : column;
}

// Screen width for a column that is not part of the browse key. Types 1 and 4 use their declared
// width, the other listed types a fixed one; 0 means the type is not shown, and set_columns skips
// it.
int shown_width(int type, int width)
{
    switch (type) {
    case 1: case 4: return width;
    case 3: case 52: return 10;
    case 5: return 14;
    case 7: return 8;
    case 51: return 6;
    default: return 0;
    }
}

// The browse key's parts first, then the other columns the browse can show.
int set_columns(const TableDescription *desc, const KeyDescription *key, const char *decimals)
{
    g_shown = ShownColumns{};
    g_shown.decimals = decimals ? decimals : "";
    int n = 0;
    for (int p = 0; p < key->nparts && p < AUDIT_KEY_PARTS; ++p) {
        const ColumnDescription &c = key->parts[p];
        g_shown.parts.push_back({c.offset, c.type, c.width});
        BrFormat(++n, caption_of(c.name).c_str(), 'S', c.type == 8 ? 8 : c.width, 0, nullptr, 0);
        brfmtfld(n, part_fill((size_t)p));
    }
    for (int i = 0; i < desc->ncols && n < kMaxColumns; ++i) {
        const ColumnDescription &c = desc->cols[i];
        int width = shown_width(c.type, c.width);
        // A skipped column uses up neither a screen position nor a value index, so a table with
        // many unshown types can still fill the browse.
        if (KeyHasColumn(c.name, key) || width == 0) continue;
        g_shown.values.push_back({c.offset, c.type, c.width});
        BrFormat(++n, caption_of(c.name).c_str(), 'S', width, 0, nullptr, 0);
        brfmtfld(n, value_fill(g_shown.values.size() - 1));
    }
    return n;
}

// Looks a key up by its number, not by its position in the description. The result points into
// desc and is valid as long as desc is; null when no key has that number.
const KeyDescription *key_numbered(const TableDescription *desc, int keyno)
{
    for (int k = 0; k < desc->nkeys; ++k)
        if (desc->keys[k].number == keyno) return &desc->keys[k];
    return nullptr;
}

// Rows whose browse key is blank, for a range of two blank ends.
BrFilterFn g_caller_select = nullptr;
const KeyDescription *g_blank_key = nullptr;

// A row filter receives nothing but the row, so the key to test and the caller's own filter come
// from the two globals run_once sets beforehand. A row with a blank key must still pass the
// caller's filter, if there is one.
int blank_key_rows(const char *row)
{
    char text[DBI_KEY_SIZE * 2 + 1];
    KeyTextOfRow(g_blank_key, row, text, sizeof text);
    if (!fieldtext::blank(text)) return 0;
    return g_caller_select ? g_caller_select(row) : 1;
}

// Asks for a text to jump to. Returns 1 and replaces start when the form is left with key 9; with
// another key, or when the form does not open, start keeps its value and the browse resumes where
// it was.
int search_key(int keylen, std::string &start)
{
    if (openform("Asearch_key") != NOERROR) return 0;
    allowkey(1, 9, 0);
    char picture[8], typed[DBI_KEY_SIZE + 1] = "";
    // Holds the entry width between 1 and 78: a key length of 120 gives "S78", a length of 0 gives
    // "S1".
    std::snprintf(picture, sizeof picture, "S%d", keylen > 78 ? 78 : keylen < 1 ? 1 : keylen);
    WRecordSourceLocation("GETFIELD", "aubrowse", __LINE__);
    int key = getfield("search_key", picture, typed);
    allowkey(0);
    closform("Asearch_key");
    if (key == 9) start = typed;
    return key == 9;
}

// State carried from one run of the browse to the next. select is 0 for looking only, 1 for
// picking a row, and a higher value is handed to BrSelect. row receives the row the browse ended
// on; start is the key text the next run begins at.
struct RowBrowse {
    const TableDescription *desc;
    int handle;
    const KeyDescription *key;
    int select;
    const BrowseRowOptions *options;
    char *row;
    std::string start;
};

// Sets up and runs the browse once, returning the key that ended it. Columns, exits, title and
// filters are all set again each time, since an enquiry or the search form may have come between
// two runs.
int run_once(RowBrowse &b)
{
    const BrowseRowOptions *o = b.options;
    int columns = set_columns(b.desc, b.key, o ? o->decimals : nullptr);
    const bool display = !(o && o->no_display);
    brexit(2);
    if (b.select == 1 && display) {
        brexit(8);
        brmsg(2, "browse_disp_row");
    } else if (b.select == 0) {
        brexit(8);
        if (!display) brmsg(1, "browse_no_accept");
    }
    if (o && !fieldtext::blank(o->title)) BrTitle(o->title);
    else BrTitle(fmsg("browse_rows_title", b.desc->name, b.desc->title, (const char *)nullptr));
    if (o && o->empty) BrEmpres(o->empty);
    const bool both_ends = o && o->range_from && o->range_to;
    // Two blank ends are handled by a row filter instead of brrange. The caller's filter is then
    // called from inside blank_key_rows, so it is not registered separately.
    if (both_ends && fieldtext::blank(o->range_from) && fieldtext::blank(o->range_to)) {
        g_caller_select = o->select;
        g_blank_key = b.key;
        BrSelrec(blank_key_rows, 0);
    } else {
        if (o && o->select) BrSelrec(o->select, 0);
        if (both_ends) brrange(o->range_from, o->range_to);
    }
    if (b.select > 1) BrSelect(1, b.select, 0, 0);
    return browse(columns, b.handle, b.start.c_str(), b.key->keylen, b.key->number, b.row, b.desc->reclen);
}

// Shows the row the browse ended on, brings the caller's window back if one was given, and moves
// start to that row's key so the next run opens on it again.
void enquire_row(RowBrowse &b)
{
    const BrowseRowOptions *o = b.options;
    AuditRowEnquiry(b.desc, b.row, 1, "Y", o ? o->comment : "", 0, o && o->decimals ? o->decimals : "");
    if (o && o->window) ShowCallerAgain(o->window, o->caller_desc, o->caller_row, o->comment);
    char text[DBI_KEY_SIZE * 2 + 1];
    KeyTextOfRow(b.key, b.row, text, sizeof text);
    b.start = text;
}

// Repeats the browse until a key ends it for good. Key 2 asks for a new start, key 8 shows the
// row, and key 9 shows it too when nothing is being picked; with no_display set, that key 9 just
// sounds the bell. Other keys, and key 9 while picking, go back to the caller.
int browse_rows(RowBrowse &b)
{
    for (;;) {
        int key = run_once(b);
        if (key == 2) {
            search_key(b.key->keylen, b.start);
        } else if (key == 8 || (key == 9 && b.select == 0)) {
            if (key == 9 && b.options && b.options->no_display) {
                bell();
                continue;
            }
            enquire_row(b);
        } else {
            return key;
        }
    }
}

// A table with one key needs no question. Otherwise the user picks from a list; 0 means none was
// picked.
int choose_key(const TableDescription *desc)
{
    if (desc->nkeys == 1) return desc->keys[0].number;
    char keyno[3] = "";
    std::string title = fmsg("select_browse_key", desc->name, (const char *)nullptr);
    if (!BrowseKeysTitled(keyno, desc->name, title.c_str())) return 0;
    return std::atoi(keyno);
}

// ---- the audit key browse ----

int shown_audit_row(const char *row)
{
    char reference[AUDIT_REF_LEN + 1];
    // The reference ends the key of every key table.
    int n = (int)std::strlen(row);
    if (n < AUDIT_REF_LEN) return 0;
    std::memcpy(reference, row + n - AUDIT_REF_LEN, AUDIT_REF_LEN);
    reference[AUDIT_REF_LEN] = '\0';
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", reference);
    CeaueveRec e{};
    if (FileRead(TABLE_CEAUEVE, 1, 'D', 1, key, 0, &e, 0) != 1) return 0;
    return IsShownEvent(&e);
}

// Audit key rows of the table being browsed; the typed jump text follows
// the table name.
std::string g_audit_table;

// Turns the typed text into a full key start, in place: with table "orders" and typed "A1" it
// becomes "orders", 14 blanks, then "A1". The typed text is copied first because the buffer is
// both source and target.
void audit_jump(char *text)
{
    std::string typed = text;
    std::snprintf(text, DBI_KEY_SIZE, "%-*.*s%s", 20, 20, g_audit_table.c_str(), typed.c_str());
}

} // namespace

extern "C" {

// Returns 1 when a row was picked, else 0. keytext takes precedence over rowbuf as the starting
// point, and both receive the picked row, so keytext needs room for the key length plus a
// terminator and rowbuf for a whole record. A negative handle makes the function open the table
// and close it again itself.
int BrowseTableRows(const TableDescription *desc, int handle, int keyno, char *keytext, void *rowbuf, int select,
                    const BrowseRowOptions *options)
{
    if (!AuditTableRowsVisible(desc)) {
        fpopmsg("no_row_access", desc->name);
        return 0;
    }
    int own = -1;
    if (handle < 0) {
        own = dbi_genopen(buildpath(desc->location, desc->descriptor), desc->name, 0, 0, 1);
        if (own < 0) {
            fpopmsg("file_not_available", desc->name);
            return 0;
        }
        handle = own;
    }
    int result = 0;
    if (keyno == 0) keyno = choose_key(desc);
    const KeyDescription *key = keyno ? key_numbered(desc, keyno) : nullptr;
    // A keyno still 0 here means the user left the key list without choosing, so nothing is
    // reported and the result stays 0.
    if (keyno && !key) fpopmsg("browse_invalid_index", desc->name);
    else if (key && key->nparts < 1) fpopmsg("invalid_dbkey", desc->name);
    if (key && key->nparts >= 1) {
        RowBrowse b{desc, handle, key, select, options, db_recfor(desc), ""};
        if (keytext) b.start = std::string(keytext).substr(0, (size_t)key->keylen);
        else if (rowbuf) {
            char text[DBI_KEY_SIZE * 2 + 1];
            KeyTextOfRow(key, rowbuf, text, sizeof text);
            b.start = text;
        }
        int last = browse_rows(b);
        // The caller's buffers are written for a real pick alone; after any other exit they keep
        // what they held.
        if (select && last == 9) {
            if (keytext) {
                char text[DBI_KEY_SIZE * 2 + 1];
                KeyTextOfRow(key, b.row, text, sizeof text);
                std::memcpy(keytext, text, (size_t)key->keylen);
                keytext[key->keylen] = '\0';
            }
            if (rowbuf) std::memcpy(rowbuf, b.row, (size_t)desc->reclen);
            result = 1;
        }
        std::free(b.row);
    }
    if (own >= 0) dbi_close(own, 0);
    return result;
}

void BrowseTableByName(const char *table_name)
{
    TableDescription *desc = db_describe(table_name, 0);
    if (!desc) {
        fpopmsg("table_not_described", table_name);
        return;
    }
    BrowseTableRows(desc, -1, 0, nullptr, nullptr, 0, nullptr);
    db_undescribe(desc);
}

// Without a known table, offers the table list until the user leaves it. With key text covering
// the whole of key 1 it goes straight to that row; with other key text it browses the matching
// range, and without text it browses the table.
void BrowseTableWithKey(const char *table_name, const char *keytext, const char *keyno_text)
{
    TableDescription *desc = fieldtext::blank(table_name) ? nullptr : db_describe(table_name, 0);
    if (!desc) {
        char picked[RT_NAME_LEN + 1] = "";
        while (BrowseTables(picked, "SAU")) BrowseTableByName(picked);
        return;
    }
    int keyno = keyno_text ? std::atoi(keyno_text) : 0;
    bool have_text = keytext && *keytext;
    // An unusable key number becomes 1 when there is key text, else 0, which lets the user choose:
    // "7" on a table with three keys and no text leads to the key list.
    if (keyno < 1 || keyno > desc->nkeys) keyno = have_text ? 1 : 0;
    if (keyno) {
        const KeyDescription *key = key_numbered(desc, keyno);
        if (!key) aborterr("can't find index");
        int length = have_text ? (int)std::strlen(keytext) : 0, covered = 0;
        // Rounds the text length up to whole key parts. With parts of 10 and 4 and the text
        // "A100", covered is 10 and rest is 4.
        for (int p = 0; p < key->nparts && covered < length; ++p) {
            if (!key->parts[p].name[0]) aborterr("can't find key column");
            covered += key->parts[p].width;
        }
        int rest = key->keylen - covered;
        int file = TableFile(desc->name, 0);
        bool variant = file >= 0 && filedef[file].open_variant;
        if (keyno == 1 && !variant && rest <= 0 && have_text) {
            ReadRowAndEnquire(desc, 1, keytext, 1, "Y", "", 2, 0);
            db_undescribe(desc);
            return;
        }
        if (have_text) {
            std::string low = keytext, high;
            char buffer[DBI_KEY_SIZE * 2 + 1];
            // Upper end of the range: the text padded with blanks to the covered parts, then high
            // characters for the rest. For the same example that is "A100", six blanks and four
            // high characters, so rows with A100 in the first part match whatever the second
            // holds.
            std::snprintf(buffer, sizeof buffer, "%-*.*s%-*.*s", covered, covered, keytext, rest > 0 ? rest : 0,
                          rest > 0 ? rest : 0, HighChar(rest > 0 ? rest : 1));
            high = buffer;
            BrowseRowOptions o{};
            o.range_from = low.c_str();
            o.range_to = high.c_str();
            char start[DBI_KEY_SIZE + 1];
            // BrowseTableRows takes a writable key text, so it gets a copy cut to the key size
            // instead of the caller's constant string.
            fieldtext::copy(start, sizeof start, keytext, DBI_KEY_SIZE);
            BrowseTableRows(desc, -1, keyno, start, nullptr, 0, &o);
            db_undescribe(desc);
            return;
        }
    }
    BrowseTableRows(desc, -1, keyno, nullptr, nullptr, 0, nullptr);
    db_undescribe(desc);
}

// Lets the user pick a row by key 1, starting from the key already in key. Returns -1 with key
// replaced by the picked row's key, or 0 with key not refilled.
int PickTableRowKey(const TableDescription *desc, AuditKeyRec *key, BrFilterFn select)
{
    char text[DBI_KEY_SIZE * 2 + 1];
    AudEncodePrimaryKey(desc, key, text);
    BrowseRowOptions o{};
    o.select = select;
    if (BrowseTableRows(desc, -1, 1, text, nullptr, 1, &o) != 1) return 0;
    AudExtractPrimaryKey(desc, key, text);
    return -1;
}

// Lets the user choose among the rows of desc that have audit keys. Returns 1 with the chosen
// parts in rec and its reference cleared, since the choice names a row and not one event; returns
// 0 and leaves rec alone when no key builder or handle is found or the browse ends without a
// choice.
int BrowseAuditKey(const TableDescription *desc, AuditKeyRec *rec)
{
    int key_table = AuditKeyFileByName(desc->name);
    AuditKeyBuilder build = AuditKeyBuilderOf(key_table);
    if (!build) return 0;
    int handle = FileHandle(key_table, 1);
    if (handle < 0 && FileOpenSlot(key_table, 1, 0)) handle = FileHandle(key_table, 1);
    if (handle < 0) return 0;
    const TableDescription *kdesc = FileDbt(key_table);
    const KeyDescription *kkey = FindPrimaryKey(kdesc, "BrowseAuditKey");
    const KeyDescription *primary = FindPrimaryKey(desc, "BrowseAuditKey");
    // The audited table's parts as the key table holds them, after its name.
    g_shown = ShownColumns{};
    int n = 0;
    // The key table's first part is the table name and its last the reference, so both are left
    // out. Part p there matches part p - 1 of the audited table's primary key, which supplies the
    // type and caption.
    for (int p = 1; p < kkey->nparts - 1 && p <= AUDIT_KEY_PARTS; ++p) {
        const ColumnDescription &c = kkey->parts[p];
        int type = p - 1 < primary->nparts ? primary->parts[p - 1].type : 1;
        g_shown.parts.push_back({c.offset, type == 8 ? 8 : 1, c.width});
        const char *caption = p - 1 < primary->nparts ? primary->parts[p - 1].name : c.name;
        BrFormat(++n, caption_of(caption).c_str(), 'S', c.width, 0, nullptr, 0);
        brfmtfld(n, part_fill((size_t)(p - 1)));
    }
    const char *const kBehind[] = {"column_seven_value", "column_eight_value"};
    for (int extra = 0; extra < 2; ++extra) {
        ColumnDescription *c = nullptr;
        // Values seven and eight lie in columns outside the key: a key table numbered 6 above
        // TABLE_CEAUKON shows the first of them, one numbered 7 above shows both.
        if (key_table - TABLE_CEAUKON < 6 + extra || !CheckColumnType(kdesc, kBehind[extra], ' ', 0, &c, nullptr) || !c)
            continue;
        g_shown.parts.push_back({c->offset, 1, c->width});
        BrFormat(++n, caption_of(primary->nparts > 6 + extra ? primary->parts[6 + extra].name : c->name).c_str(),
                 'S', c->width, 0, nullptr, 0);
        brfmtfld(n, part_fill(g_shown.parts.size() - 1));
    }
    AuditKeyRec low{}, high{};
    fieldtext::copy(low.table_name, desc->name);
    high = low;
    // With low holding just the table name and high filled with high characters, the two built
    // keys enclose every key of this one table.
    for (int p = 0; p < AUDIT_KEY_PARTS; ++p) fieldtext::copy(high.parts[p], HighChar(AUDIT_PART_LEN));
    fieldtext::copy(high.reference, HighChar(AUDIT_REF_LEN));
    char buffer[2][256] = {};
    std::string from = build(buffer[0], reinterpret_cast<char *>(&low), 'O', 1);
    std::string to = build(buffer[1], reinterpret_cast<char *>(&high), 'O', 1);
    AuditKeyRec start_rec = *rec;
    fieldtext::copy(start_rec.table_name, desc->name);
    char start_buffer[256] = {};
    std::string start = build(start_buffer, reinterpret_cast<char *>(&start_rec), 'O', 1);
    brrange(from.c_str(), to.c_str());
    BrSelrec(shown_audit_row, 0);
    // When the key holds all primary parts plus table name and reference, rows alike up to the
    // reference are the same audited row and are shown once: two primary parts need a key of four.
    // With parts outside the key this comparison would merge different rows, so it is not set.
    if (kkey->nparts == primary->nparts + 2) BrNodupl(kkey->keylen - AUDIT_REF_LEN);
    g_audit_table = desc->name;
    WBrRepos(BrHbrowse(0), audit_jump);
    BrTitle(fmsg("browse_audit_title", desc->name, desc->title, (const char *)nullptr));
    brexit(2);
    std::vector<char> row((size_t)kdesc->reclen + 1, '\0');
    int key;
    do {
        key = browse(n, handle, start.c_str(), kkey->keylen, 1, row.data(), kdesc->reclen);
    } while (key == 2);
    if (key != 9) return 0;
    AuditKeyRec chosen{};
    build(row.data(), reinterpret_cast<char *>(&chosen), 'I', 0);
    if (key_table == TABLE_CEAUKSE) XferCEAUK7(row.data(), reinterpret_cast<char *>(&chosen), 'I');
    if (key_table == TABLE_CEAUKEI) XferCEAUK8(row.data(), reinterpret_cast<char *>(&chosen), 'I');
    // The parts come out of the key row padded, so they are trimmed before going back to the
    // caller.
    fieldtext::copy(rec->table_name, fieldtext::trimmed(chosen.table_name).c_str());
    for (int p = 0; p < AUDIT_KEY_PARTS; ++p) fieldtext::copy(rec->parts[p], fieldtext::trimmed(chosen.parts[p]).c_str());
    rec->reference[0] = '\0';
    return 1;
}

}
