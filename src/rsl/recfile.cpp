// Temporary record files: report values written as fixed binary records
// to a file of the work directory (made with mkstemp, removed at the end of
// the run), sorted on disk by an order list in runs of 32 KB merged
// pairwise between the two halves of the file, and read back.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "rsleval.h"
#include "rslio.h"
#include "rslrun.h"

namespace {

// Head of this thread's open files, linked through next: rf_open puts a file in front, rf_close
// takes it out, and rf_cleanup closes until none is left.
thread_local RecFile *t_files = nullptr;
thread_local bool t_cleanup_registered = false;

struct SortKey {
    const RslType *type;
    long offset;
    int descending;
};
// Held outside cmpfunc because a comparison is given two record pointers and nothing else; rf_sort
// must fill it before the first comparison.
thread_local std::vector<SortKey> t_keys;

// Bytes a value takes in a record. Values lie back to back without padding, so a string of 10, an
// integer and a float take 10 + 4 + 8 = 22. put, get, s_offset and cmpfunc all rely on this layout
// and must change with it.
long value_size(const RslType *t)
{
    switch (t->kind) {
    case VK_STRING: return t->length < 1 ? 1 : t->length;
    case VK_FLOAT: return (long)sizeof(double);
    case VK_MONEY: return (long)sizeof(MoneyVal);
    case VK_UNIT: return (long)(sizeof(double) + sizeof(int16_t) + sizeof(const char *));
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: case VK_VOID: return 4;
    case VK_RECORD: {
        long n = 0;
        for (int i = 0; t->fields && t->fields[i]; i++) n += value_size(rsl_symbol_type(t->fields[i]));
        return n;
    }
    default: rsl_badcase("s_offset");
    }
}

// The value cell into / from its bytes.
void put(char *&at, const Rval *cell, const RslType *t)
{
    switch (t->kind) {
    case VK_STRING: {
        const size_t w = (size_t)value_size(t);
        // A shorter text is filled up with zero bytes; one that fills the width is stored with no
        // terminator, so readers must go by the width.
        const size_t n = strnlen(cell->text, w);
        std::memcpy(at, cell->text, n);
        std::memset(at + n, 0, w - n);
        at += w;
        return;
    }
    case VK_FLOAT: std::memcpy(at, &cell->real, sizeof(double)); at += sizeof(double); return;
    case VK_MONEY: std::memcpy(at, cell->money, sizeof(MoneyVal)); at += sizeof(MoneyVal); return;
    case VK_UNIT:
        std::memcpy(at, &cell->unit->quantity, sizeof(double));
        std::memcpy(at + sizeof(double), &cell->unit->decimals, sizeof(int16_t));
        // The unit goes to the file as a pointer, not as text: it means something only in this
        // process and while the string it points to lives.
        std::memcpy(at + sizeof(double) + sizeof(int16_t), &cell->unit->unit, sizeof(const char *));
        at += value_size(t);
        return;
    case VK_RECORD:
        for (int i = 0; t->fields[i]; i++) put(at, cell->fields[i], rsl_symbol_type(t->fields[i]));
        return;
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: case VK_VOID:
        std::memcpy(at, &cell->number, 4);
        at += 4;
        return;
    default: rsl_badcase("s_rf_write");
    }
}

// Takes values in the order put laid them down, moving at past each one; the cell's own storage
// must already be there to copy into.
void get(const char *&at, Rval *cell, const RslType *t)
{
    switch (t->kind) {
    case VK_STRING: {
        const size_t w = (size_t)value_size(t);
        std::memcpy(cell->text, at, w);
        // The text buffer needs one byte more than the stored width.
        cell->text[w] = '\0';
        at += w;
        return;
    }
    case VK_FLOAT: std::memcpy(&cell->real, at, sizeof(double)); at += sizeof(double); return;
    case VK_MONEY: std::memcpy(cell->money, at, sizeof(MoneyVal)); at += sizeof(MoneyVal); return;
    case VK_UNIT:
        std::memcpy(&cell->unit->quantity, at, sizeof(double));
        std::memcpy(&cell->unit->decimals, at + sizeof(double), sizeof(int16_t));
        std::memcpy(&cell->unit->unit, at + sizeof(double) + sizeof(int16_t), sizeof(const char *));
        at += value_size(t);
        return;
    case VK_RECORD:
        for (int i = 0; t->fields[i]; i++) get(at, cell->fields[i], rsl_symbol_type(t->fields[i]));
        return;
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: case VK_VOID:
        std::memcpy(&cell->number, at, 4);
        at += 4;
        return;
    default: rsl_badcase("s_rf_read");
    }
}

int sign(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// The first key that differs decides. A null sorts below any value, and since descending turns the
// whole result round, nulls then come last.
int cmpfunc(const char *a, const char *b)
{
    for (const SortKey &k : t_keys) {
        const char *x = a + k.offset, *y = b + k.offset;
        int r = 0;
        switch (k.type->kind) {
        case VK_STRING: {
            const bool nx = *x == RSL_NULL_CHAR, ny = *y == RSL_NULL_CHAR;
            r = nx && !ny ? -1 : ny && !nx ? 1 : nx ? 0 : std::strncmp(x, y, (size_t)value_size(k.type));
            r = r < 0 ? -1 : r > 0 ? 1 : 0;
            break;
        }
        case VK_FLOAT: {
            double p, q;
            // A packed value may lie at an unaligned address, so it is copied out before use.
            std::memcpy(&p, x, sizeof p);
            std::memcpy(&q, y, sizeof q);
            r = p == RSL_NULL_REAL ? (q == RSL_NULL_REAL ? 0 : -1) : q == RSL_NULL_REAL ? 1 : sign(p, q);
            break;
        }
        case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: {
            int32_t p, q;
            std::memcpy(&p, x, 4);
            std::memcpy(&q, y, 4);
            r = p == RSL_NULL_NUMBER ? (q == RSL_NULL_NUMBER ? 0 : -1) : q == RSL_NULL_NUMBER ? 1 : (p < q ? -1 : p > q ? 1 : 0);
            break;
        }
        case VK_MONEY: {
            MoneyVal p, q;
            std::memcpy(&p, x, sizeof p);
            std::memcpy(&q, y, sizeof q);
            // Nulls are settled before the conversion, so the null marker is not converted as if
            // it were an amount.
            const bool np = p.amount == RSL_NULL_REAL, nq = q.amount == RSL_NULL_REAL;
            if (np || nq) {
                r = np && nq ? 0 : np ? -1 : 1;
                break;
            }
            money_ipconvert(&p, money_base(), p.currency_type);
            money_ipconvert(&q, money_base(), q.currency_type);
            r = sign(p.amount, q.amount);
            break;
        }
        case VK_UNIT: {
            UnitVal p{}, q{};
            std::memcpy(&p.quantity, x, sizeof(double));
            std::memcpy(&p.unit, x + sizeof(double) + sizeof(int16_t), sizeof(const char *));
            std::memcpy(&q.quantity, y, sizeof(double));
            std::memcpy(&q.unit, y + sizeof(double) + sizeof(int16_t), sizeof(const char *));
            const bool np = p.quantity == RSL_NULL_REAL, nq = q.quantity == RSL_NULL_REAL;
            if (np || nq) {
                r = np && nq ? 0 : np ? -1 : 1;
                break;
            }
            // Quantities with different units are compared in a common one; where there is none,
            // the bare numbers are compared.
            if (p.unit && q.unit) {
                const char *common = unit_common(p.unit, q.unit);
                if (common) {
                    un_convert(&p, common, ' ');
                    un_convert(&q, common, ' ');
                }
            }
            r = sign(p.quantity, q.quantity);
            break;
        }
        case VK_RECORD: rsl_runerror(0, "attempt to order by a field of record type");
        default: rsl_badcase("cmpfunc");
        }
        if (r) return k.descending ? -r : r;
    }
    return 0;
}

void seek(RecFile *f, FILE *h, long record)
{
    // Positions are counted in records: record 3 of a file with 22-byte records starts at byte 66.
    if (std::fseek(h, record * f->size, SEEK_SET) != 0) rsl_fatal(1, "cannot position %s (%d)", f->path, errno);
}

// A handle of its own has its own position and buffer, so a merge can read two runs and write a
// third place at once; r+b keeps the contents.
FILE *second_handle(RecFile *f, const char *which)
{
    FILE *h = std::fopen(f->path, "r+b");
    if (!h) rsl_fatal(1, "can't open %s for %s time", f->path, which);
    return h;
}

// The caller has placed all three handles. na and nb count the records left in each run, and ra
// and rb hold the next record of each.
void merge(RecFile *f, FILE *a, long na, FILE *b, long nb, FILE *out)
{
    std::vector<char> ra((size_t)f->size), rb((size_t)f->size);
    bool read_failed = false, write_failed = false;
    auto load = [&](FILE *h, std::vector<char> &r) {
        if (std::fread(r.data(), (size_t)f->size, 1, h) != 1) read_failed = true;
    };
    if (na) load(a, ra);
    if (nb) load(b, rb);
    if (read_failed) rsl_fatal(1, "fread error in merge (preload) (%d)", errno);
    while (na || nb) {
        // On equal keys the record of the first run goes out first, which keeps records in the
        // order they were written.
        const bool first = na && (!nb || cmpfunc(ra.data(), rb.data()) <= 0);
        std::vector<char> &r = first ? ra : rb;
        if (std::fwrite(r.data(), (size_t)f->size, 1, out) != 1) write_failed = true;
        long &left = first ? na : nb;
        // The count drops before the load, so nothing is read past the end of a run, where another
        // run may begin.
        if (--left) load(first ? a : b, r);
    }
    if (read_failed) rsl_fatal(1, "fread error in merge");
    if (write_failed) rsl_fatal(1, "fwrite error in merge");
}

} // namespace

// At least one record, however large: 22-byte records give runs of 1489, and 40000-byte records
// runs of 1.
long rf_runsize(long record_size) { return std::max(1L, 32768L / std::max(1L, record_size)); }

// Adds to *offset, so the caller must set its start. Without a field it adds the size of the whole
// type; with one it adds the field's distance from the start of the record and returns 1, or
// returns 0 and leaves *offset alone.
int s_offset(const RslType *type, const RslSymbol *field, long *offset)
{
    if (!field) {
        *offset += value_size(type);
        return 1;
    }
    if (type->kind != VK_RECORD) return 0;
    long at = 0;
    for (int i = 0; type->fields && type->fields[i]; i++) {
        const RslSymbol *f = type->fields[i];
        if (f == field) {
            *offset += at;
            return 1;
        }
        // The search inside a nested record starts from that record's own place: behind a 4-byte
        // integer, a field 10 bytes into the nested record is found at 14.
        long inner = at;
        if (rsl_symbol_type(f)->kind == VK_RECORD && s_offset(rsl_symbol_type(f), field, &inner)) {
            *offset += inner;
            return 1;
        }
        at += value_size(rsl_symbol_type(f));
    }
    return 0;
}

void rf_cleanup(void)
{
    while (t_files) rf_close(t_files);
}

RecFile *rf_open(RslType *type)
{
    std::string dir = rmc(buildpath("WORKDD", ""));
    if (const char *bang = std::strchr(dir.c_str(), '!')) dir = bang + 1;
    std::string path = evalpath(dir.c_str(), "rwlXXXXXX");
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // mkstemp makes and opens the name in one step: no other process can
    // slip a file (or a link) in under it between the choice and the open.
    const int fd = mkstemp(name.data());
    FILE *file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (!file) {
        // Saved first, as close may change errno.
        const int e = errno;
        if (fd >= 0) close(fd);
        rsl_fatal(1, "can't open %s for update (%d)", name.data(), e);
    }
    RecFile *f = static_cast<RecFile *>(std::calloc(1, sizeof(RecFile)));
    f->file = file;
    f->type = type;
    f->size = 0;
    s_offset(type, nullptr, &f->size);
    // A record without fields would have size 0, and fwrite of zero bytes returns 0, which
    // rf_write takes for a failure.
    if (f->size < 1) f->size = 1;
    f->path = strdup(name.data());
    f->next = t_files;
    t_files = f;
    if (!t_cleanup_registered) {
        t_cleanup_registered = true;
        std::atexit(rf_cleanup);
    }
    return f;
}

void rf_write(RecFile *f, const Rval *cell)
{
    std::vector<char> buf((size_t)f->size);
    char *at = buf.data();
    put(at, cell, f->type);
    if (std::fwrite(buf.data(), (size_t)f->size, 1, f->file) != 1) rsl_fatal(1, "write failed in s_rf_write");
    f->written++;
}

void rf_read(RecFile *f, Rval *cell)
{
    std::vector<char> buf((size_t)f->size);
    if (std::fread(buf.data(), (size_t)f->size, 1, f->file) != 1)
        rsl_fatal(1, "read failed in s_rf_read pos %ld errno %d", std::ftell(f->file), errno);
    const char *at = buf.data();
    get(at, cell, f->type);
    f->read++;
}

void rf_rewind(RecFile *f)
{
    std::fflush(f->file);
    seek(f, f->file, 0);
    f->read = 0;
}

// Bit 0 of flags tells which half holds the current records: clear means from record 0, set means
// from record written. rf_rewind goes to record 0 either way.
void rf_seekstart(RecFile *f)
{
    std::fflush(f->file);
    seek(f, f->file, (f->flags & 1) ? f->written : 0);
    f->read = 0;
}

// Goes by the counts, not by the end of the file, because a merge leaves the file twice as long as
// its records.
int rf_eof(RecFile *f) { return f->read >= f->written; }

void rf_close(RecFile *f)
{
    for (RecFile **p = &t_files; *p; p = &(*p)->next)
        if (*p == f) {
            *p = f->next;
            break;
        }
    if (f->file) std::fclose(f->file);
    if (f->path) unlink(f->path);
    std::free(f->path);
    std::free(f);
}

// Sorts runs in memory, then merges them in passes that double the run length, and returns the
// number of passes. With 5000 records of 22 bytes the runs hold 1489, 1489, 1489 and 533; two
// passes (1489, 2978) put them in order, back in the first half.
int rf_sort(RecFile *f, OrderItem **keys)
{
    const long n = f->written, s = f->size;
    t_keys.clear();
    for (int i = 0; keys && keys[i]; i++) {
        long offset = 0;
        const RslSymbol *column = keys[i]->column;
        if (!column || !s_offset(f->type, column, &offset)) rsl_badcase("rf_sort");
        // Only direction 1 sorts downwards; any other value sorts upwards.
        t_keys.push_back(SortKey{rsl_symbol_type(column), offset, keys[i]->direction == 1});
    }
    std::fflush(f->file);
    const long run = rf_runsize(s);
    std::vector<char> buffer((size_t)(run * s));
    std::vector<const char *> order((size_t)run);
    std::vector<char> sorted((size_t)(run * s));
    prog_report("Sorting", "start");
    for (long p = 0; p < n; p += run) {
        const long count = std::min(run, n - p);
        seek(f, f->file, p);
        if (std::fread(buffer.data(), (size_t)s, (size_t)count, f->file) != (size_t)count) rsl_fatal(1, "fread failed in rf_sort");
        // Pointers are sorted instead of records; they point into buffer, so the ordered records
        // are gathered in a second one.
        for (long i = 0; i < count; i++) order[(size_t)i] = buffer.data() + i * s;
        std::stable_sort(order.begin(), order.begin() + count, [](const char *a, const char *b) { return cmpfunc(a, b) < 0; });
        for (long i = 0; i < count; i++) std::memcpy(sorted.data() + i * s, order[(size_t)i], (size_t)s);
        // The read moved the position past the run; going back also allows the change from reading
        // to writing on one stream.
        seek(f, f->file, p);
        if (std::fwrite(sorted.data(), (size_t)s, (size_t)count, f->file) != (size_t)count) rsl_fatal(1, "fwrite failed in rf_sort");
        char text[32];
        std::snprintf(text, sizeof text, "%ld%% done", (p + count) * 100 / n);
        prog_report("Sorting", text);
    }
    // The other two handles read the file itself, so the sorted runs must have left this handle's
    // buffer.
    std::fflush(f->file);
    int passes = 0;
    for (long l = run; l < n; l *= 2) passes++;
    if (passes) {
        FILE *second = second_handle(f, "second");
        FILE *third = second_handle(f, "third");
        int pass = 0;
        for (long l = run; l < n; l *= 2) {
            char title[40];
            std::snprintf(title, sizeof title, "Merge pass %d/%d", ++pass, passes);
            prog_report(title, "start");
            // Each pass reads one half and writes the other; the first writes from record n on,
            // which doubles the file.
            const long from = (f->flags & 1) ? n : 0, to = (f->flags & 1) ? 0 : n;
            seek(f, third, to);
            long p = 0;
            for (; p + l < n; p += 2 * l) {
                seek(f, f->file, from + p);
                seek(f, second, from + p + l);
                // The second run may be short: with n 5000 and l 2978 it has 2022 records.
                merge(f, f->file, l, second, std::min(l, n - p - l), third);
            }
            std::vector<char> record((size_t)s);
            // A last run without a partner is copied as it is, since the next pass reads only the
            // half written now.
            seek(f, f->file, from + p);
            for (; p < n; p++) {
                if (std::fread(record.data(), (size_t)s, 1, f->file) != 1) rsl_fatal(1, "fread error in rf_sort (copy)");
                if (std::fwrite(record.data(), (size_t)s, 1, third) != 1) rsl_fatal(1, "fwrite error in rf_sort (copy)");
            }
            if (std::fflush(third) != 0) rsl_fatal(1, "fwrite error in rf_sort (copy)");
            // Turned over once the pass is flushed, so the next pass and rf_seekstart read the
            // half just written.
            f->flags ^= 1;
        }
        std::fclose(second);
        std::fclose(third);
    }
    rf_seekstart(f);
    return passes;
}
