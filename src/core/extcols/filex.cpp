// Records with extension columns: building a table's extension context from
// its definition, and reading, writing, rewriting and erasing a base row with
// its extension rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"

namespace {

// The abort after aborterr keeps the promise not to return, which the callers rely on: they go on
// using the definition or row they have just tested.
[[noreturn]] void abort_text(const std::string &text)
{
    aborterr(text.c_str());
    std::abort();
}

[[noreturn]] void abort_message(const char *id, const char *arg1, const char *arg2)
{
    abort_text(fmsg(id, arg1, arg2, 0));
}

// An active group keeps its rows in an extension file of its own. A special group travels inside
// the base row instead, so opening, closing and erasing extension rows pass it by.
bool active(const FXGroup &g) { return g.present && !g.special; }

// The context owns the group array, each group's three buffers and the roll buffer. The group
// buffers must go first, since their pointers live in the array. A group without a buffer holds
// null, which free accepts.
void release_context(FXContext *fx)
{
    for (int i = 0; i < fx->ngroups; ++i) {
        FXGroup &g = fx->groups[i];
        std::free(g.record);
        std::free(g.cols);
        std::free(g.roll);
    }
    std::free(fx->groups);
    std::free(fx->roll_buffer);
    std::free(fx);
}

// Setting each pointer to null makes the next Fxi build a new context, and lets this run twice, as
// it is registered both for run state and for the end of the program. Any FXContext pointer taken
// earlier is dead afterwards.
void release_all_contexts()
{
    for (int file = 0; file < FILEDEF_COUNT; ++file) {
        FXContext *&fx = filedef[file].rt.fx;
        if (fx) release_context(fx);
        fx = nullptr;
    }
}

// Which extension files a table has follows the switches and settings of
// the company: a new run, or another company, builds its contexts anew.
[[maybe_unused]] const int kContextsKept = RegisterRunState(release_all_contexts);

int record_length(int file) { return FileRecordLength(file); }

// Key text of an extension row: the key function's, or the base record's
// primary key characters (a NUL ends them early).
std::string extension_key(FXContext *fx, const void *base)
{
    return FXExtensionKey(fx, base);
}

// Length of the disk row that the base read and write move.
int disk_length(FXContext *fx, int file, int base_size)
{
    // The roll buffer is allocated with the full record length, and the rolled columns may lie
    // behind base_length, so the whole record is moved whatever size the caller gave.
    if (fx->roll_buffer) return record_length(file);
    if (fx->rowkey) return fx->base_length;
    return base_size > 0 ? base_size : record_length(file);
}

// An x_size of zero means the caller states no size, and nothing is checked. A different size ends
// the run, because column offsets from the definition would then miss the caller's fields.
void check_size(const char *what, FXContext *fx, int file, int x_size)
{
    if (x_size && x_size != fx->x_size)
        abort_text(std::string(what) + " : size of x struct differs from definition for " +
                   FileName(file));
}

bool any_selected(FXContext *fx, bool special_too)
{
    for (int i = 0; i < fx->ngroups; ++i)
        if (fx->groups[i].selected && (special_too || !fx->groups[i].special)) return true;
    return false;
}

// An extension row found by its key in slot 2 becomes the handle's current row.
bool find_extension_row(int ext, int handle, const std::string &key)
{
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key.c_str());
    return HandleFileFindKey(ext, handle, 'D', 1, buffer) != 0;
}

void show_write_failed(int ext, FXContext *fx, const void *base)
{
    KeepStatus k;
    std::string key = extension_key(fx, base).substr(0, 50);
    fpopmsg("write_ext_failed", FileName(ext), key.c_str());
}

// Prepares the disk row of a write or rewrite from the special groups.
void prepare_base_record(FXContext *fx, int file, int handle, const void *base, const void *x,
                         bool rewrite)
{
    if (fx->roll_buffer) {
        // The buffer is shared by every operation on the table, so it is cleared first: bytes of
        // an earlier row would otherwise reach the disk. With a row key, the base part comes from
        // group 0 further down instead.
        std::memset(fx->roll_buffer, 0, (size_t)record_length(file));
        if (!fx->rowkey && base) std::memcpy(fx->roll_buffer, base, (size_t)fx->base_length);
    }
    for (int i = 0; i < fx->ngroups; ++i) {
        FXGroup &g = fx->groups[i];
        if (!g.special || !g.record) continue;
        bool rowkey_group = fx->rowkey && i == 0;
        bool filled = false;
        // A special group is filled from the first source that applies: the caller's struct if the
        // group is selected, the row now on disk for a rewrite, or else the group's defaults. With
        // none of them, its columns stay zero in the roll buffer.
        if (x && g.selected) {
            FXMoveGroup(fx, &g, 'O', base, (void *)x, g.record);
            filled = true;
        } else if (rewrite && !rowkey_group) {
            // A rewrite that did not select this group must keep its columns, so they are fetched
            // from the handle's current row. The handle must therefore stand on the row being
            // rewritten; without a current row the run ends.
            const char *row = CurrentRow(handle, nullptr);
            if (!row) abort_message("fx_no_row_rewrite", FileName(file), nullptr);
            MoveRollColumns(&g, 'I', (char *)row);
            filled = true;
        } else if (g.defaults) {
            std::memset(g.record, 0, (size_t)(rowkey_group ? fx->base_length : record_length(g.table)));
            g.defaults(g.record);
            filled = true;
        }
        // Without a roll buffer there is nothing to assemble: the row-key record is itself the
        // disk row, as disk_row returns it.
        if (!filled || !fx->roll_buffer) continue;
        if (rowkey_group) std::memcpy(fx->roll_buffer, g.record, (size_t)fx->base_length);
        else MoveRollColumns(&g, 'O', fx->roll_buffer);
    }
}

// The row the base operation moves: the roll buffer, the row-key record or
// the caller's base record.
char *disk_row(FXContext *fx, const void *base)
{
    // The order matters: a row-key table with rolled columns has both buffers, and only the roll
    // buffer then holds the complete row.
    if (fx->roll_buffer) return fx->roll_buffer;
    if (fx->rowkey) return fx->groups[0].record;
    return (char *)base;
}

} // namespace

extern "C" {

/* ---- table-level queries ---- */

int FXDefineFile(int file, FXContext *fx)
{
    // A null context only asks whether the table has a definition. With a context, the definition
    // runs twice: first to count the groups, because FXInit allocates the array from ngroups, then
    // to fill them.
    const FXTableDef *def = FXDefinitionOf(file);
    if (!fx) return def != nullptr;
    if (!def) abort_text(std::string("No file extension definition specified for ") + FileName(file));
    fx->ngroups = FXDefineFromData(def, nullptr);
    FXDefineFromData(def, fx);
    return 1;
}

int FileExtensionsDefined(int file)
{
    FileDef &d = filedef[file];
    if (!FileNumberValid(file)) FileName(file);   // ends the run naming the number
    // The answer is kept as 'Y' or 'N', with zero for not yet asked, so the definition is looked
    // up once until FXForgetTable clears it.
    if (!d.rt.ext_defined) d.rt.ext_defined = FXDefineFile(file, nullptr) ? 'Y' : 'N';
    return d.rt.ext_defined == 'Y';
}

// The context is built on first use and kept in the table's filedef entry, which owns it. Callers
// borrow the pointer and must not free it.
FXContext *Fxi(int file)
{
    FileName(file);   // validates the number
    FXContext *&fx = filedef[file].rt.fx;
    if (fx) return fx;
    KeepStatus k;
    fx = (FXContext *)SafeAlloc(1, sizeof(FXContext), "Fxi");
    onfinish(1, release_all_contexts);
    // The table number must be set before the definition runs, since FXDisk uses it to find the
    // base table's columns and to size the roll buffer.
    fx->table = file;
    FXDefineFile(file, fx);
    // The primary key's place in the base row is needed only where extension rows are keyed from
    // it. A row-key table counts its own group 0 in ext_count, so there it takes a second group.
    if ((!fx->rowkey && fx->ext_count > 0) || fx->ext_count > 1) {
        PrimaryKeyProperties(FileDbt(file), &fx->key_offset, &fx->key_length, &fx->key_parts);
    }
    return fx;
}

// Unlike release_all_contexts, this also forgets the 'Y' or 'N' answer, so the next use asks for
// the definition again. Selections made in the old context are lost with it.
void FXForgetTable(int file)
{
    FileName(file);   // validates the number
    FileDefState &rt = filedef[file].rt;
    if (rt.fx) release_context(rt.fx);
    rt.fx = nullptr;
    rt.ext_defined = 0;
}

FXContext *FXContextIfAny(int file)
{
    return FileExtensionsDefined(file) ? Fxi(file) : nullptr;
}

int ExtensionFileCount(int file)
{
    FXContext *fx = FXContextIfAny(file);
    if (!fx) return 0;
    // Group 0 of a row-key table is the base row itself and is taken off: an ext_count of 3 gives
    // 2. Present groups rolled into the base row are still counted.
    return fx->rowkey ? fx->ext_count - 1 : fx->ext_count;
}

int FXRowKeyMode(const FXContext *fx) { return fx && fx->rowkey; }

int FileRowLength(int file)
{
    const FXContext *fx = FXContextIfAny(file);
    // With a row key the caller works with the x struct as the row, so its size is the length that
    // counts.
    return fx && fx->rowkey ? fx->x_size : FileRecordLength(file);
}
int FXCopyBase(const FXContext *fx) { return fx && fx->copy_base; }
int FXHasRollBuffer(const FXContext *fx) { return fx && fx->roll_buffer != nullptr; }

// Marks groups for the next read, write or erase, which clears the marks again when it ends. The
// value -1 selects every present group; a table number selects the first group of that table. The
// result is 1 even when nothing could be selected.
int SelectExtensions(int file, int ext_table)
{
    FXContext *fx = FXContextIfAny(file);
    if (!fx) return 1;
    for (int i = 0; i < fx->ngroups; ++i) {
        FXGroup &g = fx->groups[i];
        if (ext_table == -1) {
            if (g.present) g.selected = -1;
        } else if (g.table == ext_table) {
            if (g.present) g.selected = -1;
            break;
        }
    }
    return 1;
}

void ResetSelections(int file)
{
    if (!FileExtensionsDefined(file)) return;
    FXContext *fx = filedef[file].rt.fx;
    if (!fx) return;   // nothing can be selected before the context exists
    // Sticky groups keep their mark. That is group 0 of a row-key table, without which the base
    // row would no longer be filled from the x struct.
    for (int i = 0; i < fx->ngroups; ++i)
        if (!fx->groups[i].sticky) fx->groups[i].selected = 0;
}

// The flags are one int per group, in group order, in memory the caller must free. A table without
// groups gives a null pointer, which RestoreSelectedExtensions accepts. Saving lets a caller run
// another operation on the table in between, though that operation resets the selections.
void SaveSelectedExtensions(int file, int **flags)
{
    *flags = nullptr;
    FXContext *fx = FXContextIfAny(file);
    if (!fx || fx->ngroups == 0) return;
    *flags = (int *)SafeAlloc(fx->ngroups, sizeof(int), "SaveSelectedExtensions");
    for (int i = 0; i < fx->ngroups; ++i) (*flags)[i] = fx->groups[i].selected;
}

void RestoreSelectedExtensions(int file, const int *flags)
{
    FXContext *fx = FXContextIfAny(file);
    if (!fx || !flags) return;
    // The array is read up to the group count of the present context, so it must come from
    // SaveSelectedExtensions for the same table and definition.
    for (int i = 0; i < fx->ngroups; ++i) fx->groups[i].selected = flags[i];
}

void FreeIfSet(void *pointer)
{
    if (pointer) std::free(pointer);
}

/* ---- definition interface ---- */

FXGroup *FXInit(FXContext *fx, int x_size, int base_length, LinkedList *columns)
{
    // ngroups must already be set, because the group array is sized from it here.
    fx->x_size = x_size;
    fx->base_length = base_length;
    if (fx->ngroups > 0)
        fx->groups = (FXGroup *)SafeAlloc(fx->ngroups, sizeof(FXGroup), "FXInit");
    std::memset(columns, 0, sizeof *columns);
    columns->datasize = (int)sizeof(FXColumn);
    // The list is keyed on the column name alone, at offset 0 of FXColumn. This is how FXCol
    // notices a name that is given twice.
    columns->kind = 'U';
    columns->keycount = 1;
    columns->keyoffset[0] = 0;
    columns->keylength[0] = FX_NAME_LEN;
    ListCreate(columns);
    return fx->ngroups > 0 ? fx->groups : nullptr;
}

// Must run after FXInit, which allocates group 0, and before FXDisk, which gives that group a
// record of base_length only when rowkey is already set. Group 0 then stands for the base row:
// selected for good, and special, so no extension file is read for it.
void FXSetRowKey(FXContext *fx, int copy_base, FXKeysFn keys)
{
    fx->rowkey = -1;
    fx->copy_base = copy_base;
    fx->keys = keys;
    if (fx->groups) {
        fx->groups[0].sticky = -1;
        fx->groups[0].selected = -1;
        fx->groups[0].special = -1;
    }
}

void FXDisk(FXContext *fx, FXGroup *group, int ext_table, int present)
{
    group->table = ext_table;
    group->present = present;
    // An absent group matters only when its columns may have been rolled into the base table,
    // which the FILEXROLL setting allows. Otherwise it gets no record, and the record loops skip
    // it.
    if (!present && !IsSysKeyYes("FILEXROLL", "00")) return;
    if (fx->rowkey && group == &fx->groups[0]) {
        group->record = (char *)SafeAlloc(1, fx->base_length, "FXDisk");
        return;
    }
    TableDescription *ext = FileDbt(ext_table);
    KeyDescription *pk = FindPrimaryKey(ext, "FXDisk");
    group->key_offset = pk && pk->nparts > 0 ? pk->parts[0].offset : 0;
    // Table 448 is never examined for rolled columns, so this code does not make its group
    // special.
    if (ext_table != 448) {
        TableDescription *base = FileDbt(fx->table);
        std::vector<FXRoll> rolls;
        for (int c = 0; c < ext->ncols; ++c) {
            const ColumnDescription &col = ext->cols[c];
            // The extension table's primary key columns repeat the key of the base row, so finding
            // them there says nothing about rolling.
            if (pk && KeyHasColumn(col.name, pk)) continue;
            const ColumnDescription *in_base = db_findcol(base, col.name);
            if (in_base) {
                // A terminated column takes one more byte than its width, so a width of 10 moves
                // 11 bytes and the closing NUL goes along.
                int length = col.width + (col.terminated ? 1 : 0);
                rolls.push_back(FXRoll{length, col.offset, in_base->offset});
            } else if (!rolls.empty()) {
                // Once one column has been found in the base table, a later one missing there ends
                // the run, as the group's data would be split between two tables.
                abort_message("fx_roll_incomplete", FileName(fx->table), FileName(ext_table));
            }
        }
        if (!rolls.empty()) {
            // From here the group counts as special: its columns move with the base row through
            // group->roll, and its own file is left alone even when the group is present.
            group->special = -1;
            group->nroll = (int)rolls.size();
            group->roll = (FXRoll *)SafeAlloc(group->nroll, sizeof(FXRoll), "FXDisk");
            std::copy(rolls.begin(), rolls.end(), group->roll);
            // All rolled groups of a table share one buffer of the base record's full length,
            // allocated by the first of them.
            if (!fx->roll_buffer)
                fx->roll_buffer = (char *)SafeAlloc(1, record_length(fx->table), "FXDisk");
        }
    }
    if (present || group->special)
        group->record = (char *)SafeAlloc(1, record_length(ext_table), "FXDisk");
}

void FXCol(LinkedList *columns, const char *name, const void *xaddr, const void *xbase,
           const void *raddr, const void *rbase, int width, int ext_table)
{
    FXColumn col;
    std::memset(&col, 0, sizeof col);
    std::snprintf(col.name, sizeof col.name, "%.*s", FX_NAME_LEN, name);
    col.width = width;
    // Only the distances between the addresses are kept, so the same offsets serve any struct or
    // row of that layout later.
    col.xoffset = (int)((const char *)xaddr - (const char *)xbase);
    col.roffset = (int)((const char *)raddr - (const char *)rbase);
    if (!ListTryWrite(columns, &col)) {
        char text[120];
        std::snprintf(text, sizeof text, "Extension file %d : duplicate column name %s",
                      ext_table, col.name);
        abort_text(text);
    }
}

// Moves the collected columns into an array the group owns and empties the list for the next
// group. Duplicate names are therefore refused within one group, while two groups may share a
// name.
void TransferFXCols(FXGroup *group, LinkedList *columns)
{
    group->ncols = columns->count;
    if (group->ncols > 0) {
        group->cols = (FXColumn *)SafeAlloc(group->ncols, sizeof(FXColumn), "TransferFXCols");
        FXColumn col;
        int n = 0;
        for (int r = ListRead(columns, 'F', 0, nullptr, &col); r && n < group->ncols;
             r = ListRead(columns, 'N', 0, nullptr, &col))
            group->cols[n++] = col;
    }
    ListClear(columns);
}

// The key comes from the definition's own function, from all parts of the primary key joined, or
// from the single key part. It lies in a static buffer that the next call overwrites, so callers
// copy it or use it at once.
const char *FXExtensionKey(FXContext *fx, const void *base)
{
    static char key[FILE_KEY_LEN + 1];
    if (fx->ext_key) {
        std::snprintf(key, sizeof key, "%s", fx->ext_key((const char *)base));
    } else if (fx->key_parts > 1) {
        // Parts joined as the storage keys them: a terminated first part
        // must not end the key before the pieces that tell its rows apart.
        int n = KeyTextOfRow(FindPrimaryKey(FileDbt(fx->table), nullptr), base, key, sizeof key);
        while (n > 0 && key[n - 1] == ' ') key[--n] = '\0';
    } else {
        // The copy ends at the key length, at FILE_KEY_LEN or at the first NUL. A key of width 10
        // that holds "AB" and a NUL gives the two characters "AB".
        int length = std::min(fx->key_length, FILE_KEY_LEN);
        const char *from = (const char *)base + fx->key_offset;
        int n = 0;
        while (n < length && from[n]) ++n;
        std::memcpy(key, from, (size_t)n);
        key[n] = '\0';
    }
    return key;
}

void FXMoveGroup(FXContext *fx, FXGroup *group, char direction, const void *base, void *xstruct,
                 char *row)
{
    char *x = (char *)xstruct;
    // Direction 'I' moves columns from the row into the x struct, and any other direction from the
    // struct into the row. Without a struct no columns move, but the key, the key function and the
    // transfer function still take part.
    for (int i = 0; i < group->ncols && x; ++i) {
        const FXColumn &c = group->cols[i];
        if (direction == 'I') std::memcpy(x + c.xoffset, row + c.roffset, (size_t)c.width);
        else std::memcpy(row + c.roffset, x + c.xoffset, (size_t)c.width);
    }
    // A row bound for an extension file gets its key from the base row here, not from the x
    // struct, so the two cannot disagree.
    if (direction == 'O' && !group->special && base) {
        char key[FILE_KEY_LEN + 1];
        FXGroupKey(fx, group, FXExtensionKey(fx, base), key, sizeof key);
        // The whole key area is cleared before the shorter text goes in. With a key length of 10
        // and the key "AB", ten bytes are zeroed and two written. A tagged key may be longer than
        // the base key, so the larger length counts.
        int length = std::max(fx->ext_key ? 0 : fx->key_length, (int)std::strlen(key));
        std::memset(row + group->key_offset, 0, (size_t)length);
        std::memcpy(row + group->key_offset, key, std::strlen(key));
    }
    if (fx->rowkey && group == &fx->groups[0]) {
        // With copy_base the struct begins with the base row, and its first base_length bytes are
        // moved in one piece. The key function runs after that copy, which would otherwise
        // overwrite what it sets.
        if (fx->copy_base && x) {
            if (direction == 'I') std::memcpy(x, row, (size_t)fx->base_length);
            else std::memcpy(row, x, (size_t)fx->base_length);
        }
        if (fx->keys) fx->keys(row, x, direction, 0);
    }
    // The group's transfer function runs last, so it sees the columns and keys already moved and
    // has the final word on them.
    if (group->transfer) group->transfer(row, x, direction);
}

void FXGroupKey(const FXContext *fx, const FXGroup *group, const char *key, char *out, int size)
{
    std::string text = key ? key : "";
    if (group->key_tag) {
        // The base key is padded to its full length so that the tag stands at a fixed place. With
        // a key length of 4, the key "A1" and the tag "X" give "A1  X". A key already longer is
        // not cut here.
        text.resize((size_t)std::max(fx->key_length, (int)text.size()), ' ');
        text += group->key_tag;
    }
    std::snprintf(out, (size_t)size, "%s", text.c_str());
}

// Direction 'I' fills the group's record from the base row, and any other direction puts the
// record's columns back into it. The group needs its record, which FXDisk allocates for every
// group with rolled columns.
void MoveRollColumns(const FXGroup *group, char direction, char *base_row)
{
    for (int i = 0; i < group->nroll; ++i) {
        const FXRoll &r = group->roll[i];
        if (direction == 'I')
            std::memcpy(group->record + r.ext_offset, base_row + r.base_offset, (size_t)r.length);
        else
            std::memcpy(base_row + r.base_offset, group->record + r.ext_offset, (size_t)r.length);
    }
}

/* ---- definitions held as data ---- */

int FXDefineFromData(const FXTableDef *def, FXContext *fx)
{
    int base_length = def->base_length;
    // The alternative length is asked for on each build, so a changed setting takes effect only
    // with a new context.
    if (def->base_length_alt && def->base_length_alt()) base_length = def->alt_length;
    if (!fx) return def->ngroups;
    LinkedList columns;
    FXInit(fx, def->x_size, base_length, &columns);
    if (def->rowkey) FXSetRowKey(fx, def->copy_base, def->keys);
    fx->ext_key = def->ext_key;
    for (int i = 0; i < def->ngroups; ++i) {
        const FXGroupDef &gd = def->groups[i];
        FXGroup *g = &fx->groups[i];
        // A group without a presence function is present.
        int present = gd.present ? gd.present() : -1;
        // FXDisk has to come before the columns, since it decides whether an absent group is
        // special and so still needs them.
        FXDisk(fx, g, gd.table, present);
        if (present) ++fx->ext_count;
        g->defaults = gd.defaults;
        g->transfer = gd.transfer;
        g->key_tag = gd.key_tag;
        if (present || g->special) {
            for (int c = 0; c < gd.ncols; ++c) {
                const FXColumnDef &cd = def->cols[gd.first_col + c];
                if (cd.left_out && cd.left_out()) continue;
                static const char origin = 0;
                // FXCol expects addresses and subtracts them. Measured from one common origin, the
                // differences are just the offsets held in the definition.
                FXCol(&columns, cd.name, &origin + cd.xoffset, &origin, &origin + cd.roffset,
                      &origin, cd.width, gd.table);
            }
        }
        TransferFXCols(g, &columns);
    }
    ListDestroy(&columns);
    return def->ngroups;
}

/* ---- record operations ---- */

static int read_x(int file, int handle, char mode, int index, char *key, int lock, void *base,
                  void *xstruct, int all_present, int base_size, int x_size, int pending)
{
    FXContext *fx = Fxi(file);
    char *x = (char *)xstruct;
    // The base read goes to the buffer that can hold the disk row: the roll buffer, the row-key
    // record or the caller's own record, in the same order as disk_row.
    char *target = fx->roll_buffer ? fx->roll_buffer : fx->rowkey ? fx->groups[0].record
                                                                   : (char *)base;
    // Key builders answer index 0 with the table's first key: so does the read.
    if (fx->rowkey && index == 0) index = 1;
    // An empty key asks the row-key function to build one from the x struct, but only for mode
    // 'D'; other modes go on with the empty key. The built text is written back into key, which
    // must hold FILE_KEY_LEN + 1 characters.
    if (fx->rowkey && key && !key[0]) {
        if (!fx->keys) abort_text("Read with ROWKEY but no keysfunc");
        if (mode == 'D') {
            const char *built = fx->keys(fx->groups[0].record, x, 'O', index);
            std::snprintf(key, FILE_KEY_LEN + 1, "%s", built ? built : "");
        }
    }
    // A wrong struct size is the caller's fault whatever the read finds.
    bool groups_take_part = false;
    for (int i = 0; i < fx->ngroups; ++i)
        if (fx->groups[i].selected || (all_present && fx->groups[i].present)) groups_take_part = true;
    if (x && groups_take_part) check_size("readx", fx, file, x_size);
    FileReadDisk(file, handle, mode, index, key, lock, target, disk_length(fx, file, base_size),
                 pending, 0);
    int status = *Geterrcode();
    if (status >= 0) {
        if (fx->roll_buffer) {
            char *to = fx->rowkey ? fx->groups[0].record : (char *)base;
            // The disk row went to the roll buffer, so its base part is copied to where the caller
            // or the row-key group expects it. A null base is allowed and skipped.
            if (to) std::memcpy(to, fx->roll_buffer, (size_t)fx->base_length);
        }
        if (x) {
            int access = SecAccessCode(0, 0);
            // The struct is cleared after a successful base read, so columns of unselected groups
            // and of missing extension rows come back as zeros. If the base read fails, the struct
            // keeps its old content.
            std::memset(x, 0, (size_t)(x_size ? x_size : fx->x_size));
            const void *key_base = fx->rowkey ? fx->groups[0].record : base;
            for (int i = 0; i < fx->ngroups; ++i) {
                FXGroup &g = fx->groups[i];
                if (!(g.selected || (all_present && g.present))) continue;
                if (g.special) {
                    // Rolled columns take two steps: from the base row into the group's record,
                    // then by the group's column list into the struct. No extension file is read.
                    if (g.nroll && fx->roll_buffer) MoveRollColumns(&g, 'I', fx->roll_buffer);
                    FXMoveGroup(fx, &g, 'I', key_base, x, g.record);
                    continue;
                }
                if (!g.record) continue;
                // Slot 0 opens its table exclusively: only a clear-down reads
                // through it. Any other read shares slot 2 with the writers, so
                // a second process reading the same rows is not shut out.
                int eh = FileHandle(g.table, pending ? 0 : 2);
                char extkey[FILE_KEY_LEN + 1];
                FXGroupKey(fx, &g, FXExtensionKey(fx, key_base), extkey, sizeof extkey);
                bool found = eh >= 0 &&
                             FileReadDisk(g.table, eh, 'D', 1, extkey, 0, g.record,
                                          record_length(g.table), all_present && pending, 0);
                // A row that could not be read is not a row that is missing:
                // its columns would go on as blanks into whatever is written
                // next, so the whole read fails with the cause.
                if (!found && *Geterrcode() != MISSING) {
                    status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
                    break;
                }
                // A missing extension row is no error. Its defaults stand in for it if the group
                // has any; otherwise its columns stay zero.
                if (!found && g.defaults) {
                    std::memset(g.record, 0, (size_t)record_length(g.table));
                    g.defaults(g.record);
                    found = true;
                }
                if (found) FXMoveGroup(fx, &g, 'I', key_base, x, g.record);
            }
            if (access == 0) SecAccessCode(-1, 0);
        }
    }
    // Selections last for one operation, whether it succeeded or not. The status is set after
    // everything else, because the extension reads in between leave codes of their own.
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

// One extension row after its base row: written, or, on a rewrite, rewritten
// where it exists (found by the old key when the key changed) and written
// where it does not.
static bool store_extension_row(FXContext *fx, const FXGroup &g, int eh, const void *key_base, int lock,
                                bool rewrite, const char *old_key)
{
    const int length = record_length(g.table);
    if (!rewrite) return FileWriteDisk(g.table, eh, g.record, length, lock);
    char key[FILE_KEY_LEN + 1];
    // The record already carries the new key, while the search uses the old one if given. When a
    // key changes from "A1" to "A2", the row is found under "A1" and rewritten as "A2".
    FXGroupKey(fx, &g, old_key ? old_key : FXExtensionKey(fx, key_base), key, sizeof key);
    if (find_extension_row(g.table, eh, key)) return FileRewriteDisk(g.table, eh, g.record, length);
    return FileWriteDisk(g.table, eh, g.record, length, 1);
}

// Writes or rewrites the base row and then, in one transaction with it, its
// selected extension rows.
static int store_x(int file, int handle, const void *base, const void *x, int lock, bool rewrite,
                   const char *old_key, int base_size, int x_size)
{
    FXContext *fx = Fxi(file);
    // The row-key record is reused between calls, so it is cleared before the struct's fields are
    // moved in.
    if (fx->rowkey) std::memset(fx->groups[0].record, 0, (size_t)fx->base_length);
    // The size counts only when a group with its own file is selected; otherwise zero is passed
    // and the check does nothing.
    if (x) check_size(rewrite ? "rewritex" : "writex", fx, file, any_selected(fx, false) ? x_size : 0);
    // This must come before key_base is used: for a row-key table, the record that the extension
    // keys are taken from is filled here.
    prepare_base_record(fx, file, handle, base, x, rewrite);
    const void *key_base = fx->rowkey ? fx->groups[0].record : base;
    TransactionScope tx;
    bool extensions = x && any_selected(fx, false);
    // A transaction is begun only when extension rows will follow. A base row on its own is
    // written without one from here.
    if (extensions) tx.begin();
    if (rewrite) FileRewriteDisk(file, handle, disk_row(fx, base), disk_length(fx, file, base_size));
    else FileWriteDisk(file, handle, disk_row(fx, base), disk_length(fx, file, base_size), lock);
    int status = *Geterrcode();
    // A base row refused as a duplicate wrote nothing: the caller's
    // transaction stays usable, so that it can number the row anew.
    if (status == DUPLICATE) {
        tx.end(true);
        ResetSelections(file);
        Seterrcode(status);
        return 0;
    }
    // Extension rows follow only a base row that was stored.
    if (status >= 0 && extensions) {
        for (int i = 0; i < fx->ngroups && status >= 0; ++i) {
            FXGroup &g = fx->groups[i];
            if (!g.selected || g.special || !g.record) continue;
            // The record is cleared before each move, so parts of the extension row that neither
            // columns, key nor transfer function fill are stored as zeros, on a rewrite too.
            std::memset(g.record, 0, (size_t)record_length(g.table));
            FXMoveGroup(fx, &g, 'O', key_base, (void *)x, g.record);
            int eh = FileHandle(g.table, 2);
            // The first extension row that fails ends the loop, and its status makes the
            // transaction end as failed, the base row with it.
            if (eh < 0 || !store_extension_row(fx, g, eh, key_base, lock, rewrite, old_key)) {
                status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
                show_write_failed(g.table, fx, key_base);
            }
        }
    }
    // A transaction that cannot be completed turns a good status into ERROR. An earlier failure
    // keeps its own code, which tells the caller more.
    if (!tx.end(status >= 0) && status >= 0) status = ERROR;
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

static int erase_x(int file, int handle, const char *key, int erase_base)
{
    FXContext *fx = Fxi(file);
    std::string k = key ? key : "";
    // Rows under a key of the key function's are found by the row erased,
    // not by its plain key.
    const char *current = fx->ext_key && key ? CurrentRow(handle, nullptr) : nullptr;
    // The key is taken from the current row before the base row is erased, and copied into a
    // string because FXExtensionKey reuses its buffer.
    if (current) k = FXExtensionKey(fx, current);
    TransactionScope tx;
    bool extensions = ExtensionFileCount(file) > 0;
    if (extensions) tx.begin();
    // Starting from zero lets the extension rows be erased on their own when erase_base is not
    // set.
    int status = 0;
    if (erase_base) {
        FileEraseDisk(file, handle);
        status = *Geterrcode();
    }
    // Extension rows go only with their base row.
    for (int i = 0; i < fx->ngroups && status >= 0; ++i) {
        FXGroup &g = fx->groups[i];
        if (!active(g)) continue;
        // Without a key the extension rows cannot be found, so they stay, and a message is shown
        // for each active group. The base row has been erased by then if that was asked for.
        if (!key) {
            KeepStatus keep;
            fpopmsg("fx_no_key_erase", FileName(file));
            continue;
        }
        int eh = FileHandle(g.table, 2);
        char group_key[FILE_KEY_LEN + 1];
        FXGroupKey(fx, &g, k.c_str(), group_key, sizeof group_key);
        // An extension row that does not exist is passed over. Only a row that was found and could
        // not be erased counts as a failure.
        if (eh >= 0 && find_extension_row(g.table, eh, group_key) && !FileEraseDisk(g.table, eh))
            status = *Geterrcode();
    }
    if (!tx.end(status >= 0) && status >= 0) status = ERROR;
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

// A handle below zero means none was given, and the table's handle for the slot is used.
static int handle_for(int file, int slot, int handle)
{
    return handle >= 0 ? handle : FileHandle(file, slot);
}

int FileReadX(int file, int slot, int handle, char mode, int index, char *key, int lock, void *base,
              void *xstruct, int all_present, int base_size, int x_size)
{
    int h = handle_for(file, slot, handle);
    if (h < 0) return 0;
    // read_x may write a built or found key of up to FILE_KEY_LEN characters, so it works on this
    // buffer. A null key becomes an empty one.
    char buffer[FILE_KEY_LEN + 1] = "";
    if (key) std::snprintf(buffer, sizeof buffer, "%s", key);
    int ok = read_x(file, h, mode, index, buffer, lock, base, xstruct, all_present, base_size,
                    x_size, 0);
    // Modes other than 'D' hand back the key of the row found, so the caller can go on from there.
    // The caller's key must then have room for FILE_KEY_LEN + 1 characters.
    if (ok && key && mode != 'D') std::strcpy(key, buffer);
    return ok;
}

int FileWriteX(int file, int slot, int handle, const void *base, const void *xstruct, int lock,
               int base_size, int x_size)
{
    int h = handle_for(file, slot, handle);
    if (h < 0) return 0;
    return store_x(file, h, base, xstruct, lock, false, nullptr, base_size, x_size);
}

// old_key is the base key before the change and finds the extension rows stored under it. Null
// means the key is unchanged.
int FileRewriteX(int file, int slot, int handle, const void *base, const void *xstruct,
                 const char *old_key, int base_size, int x_size)
{
    int h = handle_for(file, slot, handle);
    if (h < 0) return 0;
    return store_x(file, h, base, xstruct, 0, true, old_key, base_size, x_size);
}

// Erases the extension rows left under a key that has no base row. The result is the number
// erased, zero if the base row exists or nothing was found, and -1 on failure. The names of the
// tables touched go to tables, which is emptied first so that it can be read after any result.
int FileEraseOrphanExtensions(int file, int slot, const char *key, char *tables, int size)
{
    if (tables && size > 0) tables[0] = '\0';
    const int handle = FileHandle(file, slot);
    if (handle < 0 || !key) return -1;
    char base_key[FILE_KEY_LEN + 1];
    std::snprintf(base_key, sizeof base_key, "%s", key);
    if (HandleFileFindKey(file, handle, 'D', 1, base_key)) return 0;  // they have their row
    FXContext *fx = Fxi(file);
    std::string named;
    int erased = 0;
    for (int i = 0; i < fx->ngroups; ++i) {
        const FXGroup &g = fx->groups[i];
        if (!active(g)) continue;
        const int eh = FileHandle(g.table, 2);
        char group_key[FILE_KEY_LEN + 1];
        FXGroupKey(fx, &g, key, group_key, sizeof group_key);
        if (eh < 0 || !find_extension_row(g.table, eh, group_key)) continue;
        // A failed erase returns at once and leaves tables empty, even if rows of earlier groups
        // were already erased.
        if (!FileEraseDisk(g.table, eh)) return -1;
        erased++;
        named += (named.empty() ? "" : ", ") + std::string(FileName(g.table));
    }
    if (tables && size > 0) std::snprintf(tables, (size_t)size, "%s", named.c_str());
    return erased;
}

int FileEraseX(int file, int slot, int handle, const char *key, int erase_base)
{
    int h = handle_for(file, slot, handle);
    if (h < 0) return 0;
    return erase_x(file, h, key, erase_base);
}

/* ---- cores used by the plain record operations ---- */

int FileReadXCore(int file, int handle, char mode, int index, char *key, int lock, void *base,
                  void *xstruct, int pending)
{
    // pending is passed as all_present too, so a pending read takes every present group without a
    // selection. Sizes of zero mean the definition's lengths and no check of the struct.
    return read_x(file, handle, mode, index, key, lock, base, xstruct, pending, 0, 0, pending);
}

int FileWriteXCore(int file, int handle, const void *base, const void *xstruct, int lock)
{
    return store_x(file, handle, base, xstruct, lock, false, nullptr, 0, 0);
}

int FileRewriteXCore(int file, int handle, const void *base, const void *xstruct,
                     const char *oldkey)
{
    return store_x(file, handle, base, xstruct, 0, true, oldkey, 0, 0);
}

int FileEraseXCore(int file, int handle, const char *key)
{
    return erase_x(file, handle, key, 1);
}

// The key is copied into a buffer of its own, so it outlasts later calls of FXExtensionKey, but
// not the next call of this function.
const char *FXCurrentPrimaryKey(int file, int handle)
{
    static char key[FILE_KEY_LEN + 1];
    FXContext *fx = Fxi(file);
    const char *row = CurrentRow(handle, "FXCurrentPrimaryKey");
    std::snprintf(key, sizeof key, "%s", FXExtensionKey(fx, row));
    return key;
}

int FXOpenGroups(int file, int slot, int pop)
{
    FXContext *fx = Fxi(file);
    int status = *Geterrcode();
    for (int i = 0; i < fx->ngroups; ++i) {
        const FXGroup &g = fx->groups[i];
        if (!active(g)) continue;
        // A negative slot opens slot 0 and any other slot 2, the two that read_x uses for pending
        // and ordinary reads.
        FileOpenSlot(g.table, slot < 0 ? 0 : 2, pop);
        status = *Geterrcode();
        // Opening stops at the first failure and reports its code; groups opened before it stay
        // open. Without active groups the status found on entry is returned unchanged.
        if (status < 0) break;
    }
    Seterrcode(status);
    return status;
}

int FXCloseGroups(int file, int slot)
{
    (void)slot;
    FXContext *fx = Fxi(file);
    int result = 0;
    for (int i = 0; i < fx->ngroups; ++i) {
        const FXGroup &g = fx->groups[i];
        if (!active(g)) continue;
        // Every slot of each active group is closed, whichever slot the caller names. The results
        // are combined by OR, so one nonzero result shows in the total.
        for (int s = 0; s < FILE_SLOTS; ++s) result |= FileCloseSlot(g.table, s);
    }
    return result;
}

}
