// Generic table maintenance. The screen and print items are text buffers that
// stand for the record's columns: they are filled from the record before
// every screen or print and written back after every entry, each by its
// column's type, so any table of the dictionary can be kept through one form.
#include "genmnt.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coreupcalls.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "korprint.h"
#include "syskeys.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

// Runs a maintenance or enquiry session on one table. GenMntInit clears the context, the caller
// then sets its options and callbacks, GenMntOpenScreen shows the form, GenMntDescribeTable fills
// the shared work area, and GenMntLoop alternates key entry with record entry until GenMntClose.
// The record buffer in the work area is the centre: screen items, browse, print and callbacks all
// read or change it, so there is one session at a time. The record operations choose between a
// catalogue file number and a table opened by name. Browsing, copying and listing a catalogued
// table use a read slot of their own, so the maintained row keeps its lock and position.
constexpr int kCatalogueReadSlot = 1;
constexpr int kNumberWidth = 10, kRealWidth = 20;
constexpr const char *kPrintGuid = "3f2b8c1e-5d4a-4e7b-9c60-1a2b3c4d5e6f";

// One screen or print item: a column and the text that stands for it.
struct Item {
    int column;
    // Screen and print calls are given the address of this buffer. The list must be complete
    // before declare runs, since a later push_back could move the items.
    std::array<char, DBFMT_SIZE> text{};
};

struct Work {
    TableDescription *desc = nullptr;
    std::vector<char> record, ext;
    std::vector<Item> screen, print;
    GenMntContext *ctx = nullptr;
};

// The state of the current session. GenMntDescribeTable and GenMntClose replace it whole, which
// also ends the life of pointers got from GenMntRecord and GenMntExtension.
Work g;

// Slot 0 means ctx->handle is an open table handle; with any other slot it is a catalogue file
// number.
bool by_name(const GenMntContext *ctx) { return ctx->slot == 0; }

const ColumnDescription &col(int i) { return g.desc->cols[i]; }

char *ext_buffer() { return g.ext.empty() ? nullptr : g.ext.data(); }

// ---- items ----

void load(std::vector<Item> &items)
{
    // Formats every column by its type and trims the text, so the items show the record as it is
    // now. It has to run again whenever the record changes behind them.
    for (Item &it : items) {
        const ColumnDescription &c = col(it.column);
        it.text.fill('\0');
        DbValToString(it.text.data(), g.record.data() + c.offset, c.type, c.width, nullptr, (int)it.text.size());
        std::string t = fieldtext::trimmed(it.text.data());
        std::snprintf(it.text.data(), it.text.size(), "%s", t.c_str());
    }
}

void store(std::vector<Item> &items)
{
    for (Item &it : items) {
        const ColumnDescription &c = col(it.column);
        int kind = rsl_column_kind(c.type);
        // A type without a text kind is skipped, which leaves its bytes in the record unchanged.
        if (kind >= 0) ColumnWriteText(&c, g.record.data(), it.text.data(), kind);
    }
}

// The item's picture on the screen, or "" for a type that cannot be shown.
std::string picture(const ColumnDescription &c, bool protect)
{
    // A text column of width 30 gives "S30", a whole number "N10" and a real "N20."; protect puts
    // "-" in front.
    std::string p;
    switch (c.type) {
    case 1: case 2: case 4: case 8: case 10: case 50: p = std::string("S").append(std::to_string(c.width)); break;
    case 3: case 51: case 52: p = std::string("N").append(std::to_string(kNumberWidth)); break;
    case 5: case 6: case 60: p = std::string("N").append(std::to_string(kRealWidth)).append("."); break;
    case 7: case 53: p = "D"; break;
    default: return "";
    }
    return protect ? "-" + p : p;
}

int put_item(std::vector<Item> &items, int column)
{
    const ColumnDescription &c = col(column);
    // A type without a picture is reported and left out, and the remaining columns are still
    // shown.
    if (picture(c, false).empty()) {
        fpopmsg("unsupported_type", c.name);
        return 0;
    }
    items.push_back(Item{column, {}});
    return 1;
}

// Declares the items on the access screen or for the print, numbered from 1.
int declare(std::vector<Item> &items, bool protect, bool print)
{
    // The texts are filled before their addresses are declared, so the first display already shows
    // the record. The count returned is what newprintout needs.
    load(items);
    int n = 0;
    for (Item &it : items) {
        const ColumnDescription &c = col(it.column);
        ++n;
        if (print) {
            // Text columns get a print format of their full width; other types are passed an empty
            // one.
            std::string fmt = c.type == 1 ? std::string("S").append(std::to_string(c.width)) : "";
            usefield(n, c.name, 0, it.text.data(), fmt.c_str());
        } else {
            AccessScreen(n, c.name, SA_NORMAL, it.text.data(), picture(c, protect).c_str());
        }
    }
    return n;
}

int key_column_count(const GenMntContext *ctx) { return ctx->key_columns; }

// Builds the key from the record by the table's first key, so it follows whatever was last typed
// or read.
std::string key_text()
{
    char key[FILE_KEY_LEN + 1] = "";
    KeyTextOfRow(&g.desc->keys[0], g.record.data(), key, sizeof key);
    return key;
}

// Adds the widths of the leading columns, so key columns of 4 and 6 give 10. GenMntCopy uses this
// as a byte count from the start of the record, which relies on the key columns coming first.
int key_bytes(const GenMntContext *ctx)
{
    int n = 0;
    for (int i = 0; i < key_column_count(ctx); ++i) n += col(i).width;
    return n;
}

void clear_record()
{
    std::fill(g.record.begin(), g.record.end(), '\0');
    std::fill(g.ext.begin(), g.ext.end(), '\0');
}

// ---- record operations, by catalogue number or on a table opened by name ----

int read_record(const GenMntContext *ctx, char mode, int slot, int lock, char *key)
{
    // ARead reports a status where 0 or more is success, so it is turned into the
    // nonzero-for-success result used by the callers. The slot matters only for catalogued tables.
    if (by_name(ctx)) return ARead(ctx->handle, ModeNumber(mode), key, 1, lock, g.record.data(), g.desc->reclen) >= 0;
    if (ctx->ext_size > 0)
        return FileReadX(ctx->handle, slot, -1, mode, 1, key, lock, g.record.data(), ext_buffer(), 1, 0, 0);
    return FileRead(ctx->handle, slot, mode, 1, key, lock, g.record.data(), 0);
}

int write_record(const GenMntContext *ctx)
{
    if (by_name(ctx)) return AWrite(ctx->handle, g.record.data(), g.desc->reclen, 0) >= 0;
    if (ctx->ext_size > 0) {
        SelectExtensions(ctx->handle, -1);
        return FileWriteX(ctx->handle, ctx->slot, -1, g.record.data(), ext_buffer(), 0, 0, 0);
    }
    return FileWrite(ctx->handle, ctx->slot, g.record.data(), 0);
}

int rewrite_record(const GenMntContext *ctx)
{
    if (by_name(ctx)) return ARewrite(ctx->handle, g.record.data(), g.desc->reclen, 0) >= 0;
    if (ctx->ext_size > 0) {
        SelectExtensions(ctx->handle, -1);
        return FileRewriteX(ctx->handle, ctx->slot, -1, g.record.data(), ext_buffer(), nullptr, 0, 0);
    }
    return FileRewrite(ctx->handle, ctx->slot, g.record.data());
}

int erase_record(const GenMntContext *ctx)
{
    if (by_name(ctx)) return AErase(ctx->handle) >= 0;
    // With extension files the row is erased by its key; otherwise the erase acts on the row the
    // slot stands on, so that row must have been read there first.
    if (ExtensionFileCount(ctx->handle) > 0) return FileEraseX(ctx->handle, ctx->slot, -1, key_text().c_str(), 1);
    return FileErase(ctx->handle, ctx->slot);
}

void unlock_record(const GenMntContext *ctx)
{
    if (by_name(ctx)) dbi_unlock(ctx->handle, 0);
    else FileUnlock(ctx->handle, ctx->slot);
}

// A catalogued table is browsed through its read slot. A table opened by name has a single handle,
// so browsing moves it and reposition has to follow.
int read_handle(const GenMntContext *ctx) { return by_name(ctx) ? ctx->handle : FileHandle(ctx->handle, kCatalogueReadSlot); }

// Puts a table opened by name back at the record's key.
void reposition(const GenMntContext *ctx)
{
    if (!by_name(ctx)) return;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text().c_str());
    // Reads directly by key with no buffer, so the position is restored while the record being
    // edited stays as it is.
    dbi_read(ctx->handle, DBI_READ_D, key, 1, 0, nullptr, 0);
}

// ---- the browse ----

GenMntFilterFn g_browse_filter = nullptr;
// Adapts the two-argument record filter to the browse, which passes just the row. The filter must
// be set before this is registered.
int keep_row(const char *row) { return g_browse_filter(row, 0); }

// A fill function receives only the target and the row, not its column. Each whole-number column
// therefore gets its own instance of fill_int, whose number finds the offset and size in these
// arrays.
constexpr int kIntColumns = 16;
std::array<int, kIntColumns> g_int_offsets{};
std::array<int, kIntColumns> g_int_short{};

template <int N>
void fill_int(char *target, const char *row)
{
    int value = 0;
    if (g_int_short[N]) {
        int16_t v;
        // Copying the bytes avoids reading an integer through a pointer that may not be aligned.
        std::memcpy(&v, row + g_int_offsets[N], sizeof v);
        value = v;
    } else {
        int32_t v;
        std::memcpy(&v, row + g_int_offsets[N], sizeof v);
        value = v;
    }
    std::sprintf(target, "%d", value);
}

template <int... N>
constexpr std::array<BrFieldFn, sizeof...(N)> int_fillers(std::integer_sequence<int, N...>)
{
    return {fill_int<N>...};
}

// One function for each of the 16 places, in order, so kIntFillers[3] reads with g_int_offsets[3].
const auto kIntFillers = int_fillers(std::make_integer_sequence<int, kIntColumns>{});

// One browse column for the table column; false when its type is left out.
bool browse_column(int &n, int &ints, const ColumnDescription &c, char *row)
{
    const char *heading = ColumnCaption(c.name);
    char *field = row + c.offset;
    switch (c.type) {
    case 1: case 2: case 4: case 10: case 50: case 53:
        BrFormat(++n, heading, 'S', c.width, 0, field, 0);
        return true;
    case 3: case 51: case 52:
        // A seventeenth whole-number column is left out. The test comes before n is raised, so the
        // numbering of the browse columns has no gap.
        if (ints >= kIntColumns) return false;
        // Offset and size are stored under the same number as the filler registered below; the two
        // must stay in step.
        g_int_offsets[ints] = c.offset;
        g_int_short[ints] = c.type == 51;
        BrFormat(++n, heading, 'S', kNumberWidth, 0, field, 0);
        brfmtfld(n, kIntFillers[ints++]);
        return true;
    case 5: case 6: case 60:
        BrFormat(++n, heading, 'N', kRealWidth, 2, field, 0);
        return true;
    case 7: case 54: case 56:
        BrFmtJdate(++n, heading, field);
        return true;
    case 8:
        BrFormat(++n, heading, 'D', c.width, 0, field, 0);
        return true;
    default:
        return false;
    }
}

void fill_key_items(GenMntContext *ctx, void *arg)
{
    // A caller's display replaces the standard key items altogether.
    if (ctx->key_display) {
        ctx->key_display(g.record.data(), arg);
        return;
    }
    g.screen.clear();
    for (int i = 0; i < key_column_count(ctx); ++i) put_item(g.screen, i);
    // A key given by the caller is shown protected, so it cannot be typed over.
    declare(g.screen, ctx->key_given != 0, false);
}

void fill_record_items(GenMntContext *ctx, void *arg)
{
    if (ctx->record_display) {
        ctx->record_display(g.record.data(), arg, 0, ext_buffer());
        return;
    }
    GenMntShowFields(key_column_count(ctx), 0);
}

int entry(GenMntContext *ctx, const char *where, int line)
{
    WRecordSourceLocation(where, "genmnt", line);
    *Getfieldnum() = ctx->current_field > 0 ? ctx->current_field : 1;
    int key = newget();
    // What was typed goes into the record whatever key ended the entry, so the key handlers can
    // work on the record alone.
    store(g.screen);
    // Keeping the field lets the next pass of the loop put the cursor back where it was.
    ctx->current_field = *Getfieldnum();
    return key;
}

// F9 on the key screen: the key is checked and read; true ends the entry.
bool take_key(GenMntContext *ctx, void *arg, int retry, int &key)
{
    // When the check refuses a given key there is nothing to retype, so the key becomes F1 and the
    // entry ends. Otherwise the record is cleared and the operator tries again.
    if (ctx->key_check && !ctx->key_check(g.record.data(), arg)) {
        if (ctx->key_given) key = 1;
        else clear_record();
        return ctx->key_given != 0;
    }
    // On a retry the record is not read, since that would overwrite the data already entered; the
    // next write decides whether the new key is free.
    if (retry || GenMntReadRecord(ctx)) {
        // Shown again because a blank key reads the next row, whose key the operator has not seen
        // yet.
        fill_key_items(ctx, arg);
        newput();
        return true;
    }
    clear_record();
    return false;
}

} // namespace

extern "C" {

char *GenMntRecord(void) { return g.record.empty() ? nullptr : g.record.data(); }
char *GenMntExtension(void) { return ext_buffer(); }

void GenMntInit(GenMntContext *ctx, const char *application, const char *table, const char *header,
                const char *option)
{
    // Everything is zeroed, so callbacks, form names and options must be set after this call.
    std::memset(ctx, 0, sizeof *ctx);
    if (!table) {
        aborterr("bad_dbtable");
        std::abort();
    }
    fieldtext::copy(ctx->application, sizeof ctx->application, application && *application ? application : "rw");
    fieldtext::copy(ctx->table, sizeof ctx->table, table);
    fieldtext::copy(ctx->header, sizeof ctx->header, header);
    // An option starting with "2" makes the session an enquiry, which reads without locks and does
    // not write.
    ctx->enquiry = option && option[0] == '2';
}

void GenMntOpenScreen(GenMntContext *ctx)
{
    setapp(ctx->application, ctx->table, 10);
    if (!ctx->no_header) {
        blkscn();
        header(getprog(), Get_wdname(), ctx->header, nullptr);
    }
    // Default form names go in only where the caller left them empty.
    if (!ctx->main_form[0]) std::strcpy(ctx->main_form, "main");
    if (!ctx->print_form[0]) std::strcpy(ctx->print_form, "print");
    if (!ctx->list_form[0]) std::strcpy(ctx->list_form, "list");
    openform(ctx->main_form);
    useform(ctx->main_form);
}

int GenMntDescribeTable(GenMntContext *ctx)
{
    g = Work{};
    g.ctx = ctx;
    g.desc = db_describe(ctx->table, 0);
    // At least one key is required because every key text is built from keys[0].
    if (!g.desc || g.desc->nkeys < 1) {
        fpopmsg("bad_dbtable_name", ctx->table, "GenMntDescribeTable");
        return 0;
    }
    int file = TableFile(ctx->table, 0);
    // A table missing from the catalogue is opened by its path: a location that resolves to
    // "/data" and a descriptor "cust" give "/data/cust".
    if (file < 0) {
        std::string path = g.desc->location[0] ? std::string(GetSysKey(g.desc->location, "00")) : "";
        if (!path.empty() && path.back() != '/') path += '/';
        path += g.desc->descriptor;
        AOpen(path.c_str(), g.desc->name, ctx->enquiry ? 0 : 1, 0, &ctx->handle, 1, 0);
        ctx->slot = 0;
    } else {
        ctx->handle = file;
        // Enquiry and maintenance use different slots, both apart from the read slot 1.
        ctx->slot = ctx->enquiry ? 3 : 4;
    }
    // The extra byte keeps a zero after the row.
    g.record.assign((size_t)g.desc->reclen + 1, '\0');
    if (ctx->ext_size > 0) g.ext.assign((size_t)ctx->ext_size, '\0');
    // Unless the caller chose a number, the key screen takes as many columns as the first key has
    // parts.
    if (ctx->key_columns == 0) ctx->key_columns = g.desc->keys[0].nparts;
    if (ctx->key_columns > GENMNT_KEY_COLS_MAX) {
        fpopmsg("too_many_key_cols", ctx->table);
        return 0;
    }
    // The extra key must not collide with those the key screen uses itself: F1, F2, F9, F10, and
    // F6 when numbering is on.
    int kx = ctx->key_extra ? ctx->key_extra_key : 0;
    if (kx == 1 || kx == 2 || kx == 9 || kx == 10 || (kx == 6 && ctx->numbering)) {
        fpopmsg("bad_kefkey", std::to_string(kx).c_str());
        return 0;
    }
    int rx = ctx->record_extra ? ctx->record_extra_key : 0;
    // An enquiry does not use F2, F4, F5 or F9 on the record screen, so there they are free for
    // the extra key.
    if (rx == 1 || rx == 10 || (!ctx->enquiry && (rx == 2 || rx == 4 || rx == 5 || rx == 9))) {
        fpopmsg("bad_defkey", std::to_string(rx).c_str());
        return 0;
    }
    return 1;
}

void GenMntKeyLegends(GenMntContext *ctx)
{
    clearkeys();
    usekey(1, "f1");
    usekey(2, "f2_browse");
    usekey(9, "f9");
    usekey(10, "f10_print");
    if (!ctx->enquiry && ctx->numbering) usekey(6, "next_number");
    if (ctx->key_extra) usekey(ctx->key_extra_key, ctx->key_extra_legend);
}

// Browse and print are missing because the record already holds entered data and just needs
// another key.
void GenMntRetryKeyLegends(GenMntContext *ctx)
{
    clearkeys();
    usekey(1, "f1");
    usekey(9, "f9");
    if (!ctx->enquiry && ctx->numbering) usekey(6, "next_number");
}

void GenMntRecordLegends(GenMntContext *ctx)
{
    clearkeys();
    usekey(1, "f1");
    usekey(10, "f10_print");
    if (ctx->enquiry) return;
    usekey(4, "copy");
    usekey(9, "f9");
    // A new record has nothing to erase yet.
    if (!ctx->new_record) usekey(5, "f5_erase");
    if (ctx->record_f2) usekey(2, "f2");
    if (ctx->record_extra) usekey(ctx->record_extra_key, ctx->record_extra_legend);
}

int GenMntReadRecord(GenMntContext *ctx)
{
    ctx->new_record = 0;
    int lock = ctx->enquiry ? 0 : 1;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text().c_str());
    // A key that is not blank is read directly. In maintenance a miss still returns 1, with
    // new_record set, so the caller goes on to enter a new row.
    if (!fieldtext::blank(key)) {
        if (read_record(ctx, 'D', ctx->slot, lock, key)) return 1;
        if (ctx->enquiry) {
            fpopmsg("record_not_found", fieldtext::trimmed(key).c_str());
            return 0;
        }
        // Tested before the record is called new, since a locked row exists and must not be
        // entered a second time.
        if (*Geterrcode() == LOCKED) {
            fpopmsg("record_in_use");
            return 0;
        }
        ctx->new_record = 1;
        return 1;
    }
    std::fill(g.ext.begin(), g.ext.end(), '\0');
    int next_lock = ctx->ext_size > 0 ? 0 : lock;
    for (;;) {
        // A blank key steps to the next row, passing over those the filter refuses.
        if (!read_record(ctx, 'N', ctx->slot, next_lock, key)) break;
        if (!ctx->record_filter || ctx->record_filter(g.record.data(), 0)) return 1;
        // Lets go of a refused row, which would otherwise stay locked while the search moves on.
        if (next_lock) unlock_record(ctx);
    }
    if (*Geterrcode() == LOCKED) {
        fpopmsg("record_in_use");
        return 0;
    }
    fpopmsg("end_of_file");
    char start[FILE_KEY_LEN + 1] = "";
    // Reading with an empty key moves the slot back to the start, so the next blank key begins
    // again with the first row. Whatever it returns is wiped below.
    read_record(ctx, 'D', ctx->slot, 0, start);
    clear_record();
    return 0;
}

int GenMntKeyEntry(GenMntContext *ctx, void *arg, int retry)
{
    // A retry keeps the entered data and a given key is already in the record, so neither may be
    // cleared.
    bool clear = !retry && !ctx->key_given;
    ctx->current_field = 0;
    if (retry) GenMntRetryKeyLegends(ctx);
    else GenMntKeyLegends(ctx);
    int key = 0;
    for (;;) {
        if (clear) clear_record();
        clear = false;
        AccessClear();
        fill_key_items(ctx, arg);
        key = entry(ctx, "NEWGET", 394);
        if (key == 1) break;
        if (key == 2 && !retry) {
            // A result of 9 means a row was chosen and is handled like F9 on its key, 1 abandons
            // the browse and clears the record, and other results just show the row.
            int got = ctx->key_browse ? ctx->key_browse(read_handle(ctx), g.record.data(), arg) : GenMntBrowse(ctx);
            if (got == 1) {
                clear = true;
                continue;
            }
            // The browse changed the record behind the items, so their texts are filled again
            // before display.
            load(g.screen);
            newput();
            if (got != 9) continue;
            key = 9;
        } else if (key == 6) {
            if (!ctx->enquiry && ctx->numbering) {
                char number[FILE_KEY_LEN + 1] = "";
                // Without a number the operator stays on the key screen. With one, it is written
                // into the numbering column and the key is taken as if typed.
                if (!NextSequenceNumber(ctx->counter_key, ctx->mask_key, ctx->class_key, number, -1)) continue;
                ColumnWriteText(&col(ctx->numbering_column), g.record.data(), number, RSL_KIND_TEXT);
            }
            key = 9;
        }
        if (key == 9) {
            // take_key may change the key to F1, which is then what the caller sees.
            if (take_key(ctx, arg, retry, key)) break;
            continue;
        }
        if (key == 10 && !retry) {
            if (ctx->print) ctx->print(read_handle(ctx), g.record.data(), arg, 1, ctx->list_form, ext_buffer());
            else GenMntPrint(ctx, arg, 1);
        } else if (ctx->key_extra && key == ctx->key_extra_key) {
            ctx->key_extra(read_handle(ctx), g.record.data(), arg);
        } else {
            bell();
        }
    }
    return key;
}

int GenMntShowFields(int first_column, int print)
{
    std::vector<Item> &items = print ? g.print : g.screen;
    items.clear();
    // A print covers all columns from the first, while the screen starts after those already shown
    // as the key.
    for (int i = print ? 0 : std::max(first_column, 0); i < g.desc->ncols; ++i) put_item(items, i);
    return declare(items, false, print != 0);
}

int GenMntRecordEntry(GenMntContext *ctx, void *arg)
{
    ctx->current_field = 0;
    // The initial values come first: opening the form again forgets its keys.
    if (ctx->new_record) DdInitRecord(ctx->table, ctx->main_form, g.record.data(), key_column_count(ctx), 0);
    GenMntRecordLegends(ctx);
    int key = 0;
    for (;;) {
        AccessClear();
        fill_record_items(ctx, arg);
        newput();
        if (ctx->enquiry) {
            // An enquiry waits for a key without opening the fields, so nothing is stored in the
            // record.
            WRecordSourceLocation("GETKEY", "genmnt", 668);
            key = getkey(0);
        } else {
            key = entry(ctx, "NEWGET", 672);
        }
        if (key == 1) break;
        if (key == 2 && ctx->record_f2) {
            ctx->record_f2(g.record.data(), arg, ctx->current_field, ext_buffer());
        } else if (key == 4 && !ctx->enquiry) {
            GenMntCopy(ctx, arg);
        } else if (key == 5 && !ctx->enquiry && !ctx->new_record) {
            // A refused erase ends the entry with F5, for which GenMntLoop neither writes nor
            // erases.
            if (ctx->erase_check && !ctx->erase_check(g.record.data(), arg)) break;
            if (!AConfirmErase(read_handle(ctx), 0, 0)) continue;
            // The key is taken from the record before the erase so that the log line can still
            // name the row.
            std::string erased = fieldtext::trimmed(key_text().c_str());
            if (erase_record(ctx)) printlog(fmsg("record_erased", ctx->table, erased.c_str(), 0));
            break;
        } else if (key == 9 && !ctx->enquiry) {
            // The check returns 0 to accept the record, or the number of the field where the
            // cursor should go on the next pass.
            int field = ctx->record_check ? ctx->record_check(g.record.data(), arg, ext_buffer()) : 0;
            if (field == 0) break;
            ctx->current_field = field;
        } else if (key == 10) {
            if (ctx->print) ctx->print(read_handle(ctx), g.record.data(), arg, 0, ctx->print_form, ext_buffer());
            else GenMntPrint(ctx, arg, 0);
        } else if (ctx->record_extra && key == ctx->record_extra_key) {
            ctx->record_extra(g.record.data(), arg, ctx->current_field);
        } else {
            bell();
        }
    }
    return key;
}

// Called after a write has failed. It shows the key as used, asks for another with the rest of the
// record kept, and repeats until a write succeeds (1) or the operator leaves with F1 (0).
int GenMntWriteNewRecord(void *arg, GenMntContext *ctx)
{
    for (;;) {
        fpopmsg("already_used", fieldtext::trimmed(key_text().c_str()).c_str());
        if (GenMntKeyEntry(ctx, arg, 1) == 1) return 0;
        if (write_record(ctx)) return 1;
    }
}

int GenMntBrowse(GenMntContext *ctx)
{
    int n = 0, ints = 0;
    for (int i = 0; i < g.desc->ncols; ++i) {
        const ColumnDescription &c = col(i);
        // Unless all columns are asked for, the browse shows those that are also fields of the
        // main form.
        if (!ctx->all_columns && !fieldenq(ctx->main_form, c.name)) continue;
        browse_column(n, ints, c, g.record.data());
    }
    g_browse_filter = ctx->record_filter;
    if (g_browse_filter) BrSelrec(keep_row, 0);
    // Rows are read into the shared record, so the row the operator stops on is there when the
    // browse returns.
    return browse(n, read_handle(ctx), g.record.data(), col(0).width, 1, g.record.data(), g.desc->reclen);
}

void GenMntCopy(GenMntContext *ctx, void *arg)
{
    // The browse overwrites the record, so both buffers are kept in case nothing is chosen and for
    // the key put back below.
    std::vector<char> record = g.record, ext = g.ext;
    int got = ctx->key_browse ? ctx->key_browse(read_handle(ctx), g.record.data(), arg) : GenMntBrowse(ctx);
    if (got == 9) {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", key_text().c_str());
        // Fetches the complete chosen row, with its extension, unlocked and outside the
        // maintenance slot.
        read_record(ctx, 'D', by_name(ctx) ? 0 : kCatalogueReadSlot, 0, key);
        size_t n = (size_t)key_bytes(ctx);
        // Puts the original key over the copied row. With a key of 10 bytes, the first 10 stay and
        // everything after them comes from the chosen row.
        std::memcpy(g.record.data(), record.data(), std::min(n, record.size()));
        if (!ext.empty()) std::memcpy(g.ext.data(), ext.data(), std::min(n, ext.size()));
    } else {
        g.record = record;
        g.ext = ext;
    }
    // Needed in both cases, as the browse has moved the handle of a table opened by name even when
    // nothing was chosen.
    reposition(ctx);
}

void GenMntPrint(GenMntContext *ctx, void *arg, int list)
{
    int channel = -1, spool = -1;
    if (spoolopn(0, getprog(), &channel, &spool, kPrintGuid) != 0) return;
    popup("printing_in_progress");
    int count = ctx->record_display ? ctx->record_display(g.record.data(), arg, 1, ext_buffer())
                                    : GenMntShowFields(0, 1);
    const char *form = list ? ctx->list_form : ctx->print_form;
    useprint(form, channel);
    gettime();
    printhdx("header", "date", Getsysdate(), "time", Getsystime());
    if (list) {
        // Listing reads every row into the shared record, so the one on the screen is set aside
        // and put back afterwards.
        std::vector<char> record = g.record, ext = g.ext;
        char key[FILE_KEY_LEN + 1] = "";
        int printed = 0;
        int slot = by_name(ctx) ? 0 : kCatalogueReadSlot;
        // Starts with the first row and steps on until a read fails. The step to "N" also runs
        // after a refused row, so the filter cannot restart the list.
        for (char mode = 'F'; read_record(ctx, mode, slot, 0, key); mode = 'N') {
            if (ctx->record_filter && !ctx->record_filter(g.record.data(), 0)) continue;
            // The print items were declared before the loop and keep their addresses; refilling
            // the texts is enough for the next line.
            load(g.print);
            newprintout("detail", count);
            ++printed;
        }
        printfld("totals", "no_of_records", std::to_string(printed).c_str());
        g.record = record;
        g.ext = ext;
        reposition(ctx);
    } else {
        newprintout("detail", count);
    }
    endprint(form);
    popdown();
    spoolcl(channel, spool);
}

void GenMntClose(GenMntContext *ctx)
{
    closform(ctx->main_form);
    // The description is released before the work area is reset, because the reset drops the
    // pointer to it.
    if (g.desc) db_undescribe(g.desc);
    g = Work{};
}

void GenMntLoop(GenMntContext *ctx, void *arg)
{
    for (;;) {
        if (GenMntKeyEntry(ctx, arg, 0) == 1) break;
        // A reserved key is written before its entry, so no one else takes it
        // meanwhile, and goes again when the operator leaves without it.
        bool reserved = false;
        if (ctx->reserve && ctx->new_record && !ctx->enquiry) {
            // If the first write fails, another key is asked for until one can be written. Leaving
            // that goes back to the key screen.
            reserved = write_record(ctx) || GenMntWriteNewRecord(arg, ctx);
            if (!reserved) {
                clear_record();
                continue;
            }
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", key_text().c_str());
            // Reads the reserved row back with a lock, which also puts the slot on it for the
            // later rewrite or erase.
            read_record(ctx, 'D', ctx->slot, 1, key);
        }
        int done = GenMntRecordEntry(ctx, arg);
        if (done == 9 && !ctx->enquiry) {
            // A reserved record already exists in the table, so it is rewritten although it counts
            // as new. An unreserved new one is written here for the first time and may find its
            // key taken meanwhile.
            if (!ctx->new_record || reserved) rewrite_record(ctx);
            else if (!write_record(ctx)) GenMntWriteNewRecord(arg, ctx);
        } else if (done == 1 && reserved) {
            erase_record(ctx);
        }
        // Runs after every record, saved or abandoned, so no lock is carried to the next key.
        if (!ctx->enquiry) unlock_record(ctx);
        clear_record();
        // With a key given by the caller there is one record to handle, so the loop does not ask
        // for another.
        if (ctx->key_given) break;
    }
}

} // extern "C"
