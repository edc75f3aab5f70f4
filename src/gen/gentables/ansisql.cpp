// The wide tables read and written through their compact stored rows while
// the database keeps them (Ansisql): the converters and the access functions.
#include "ansisql.h"

#include <cstring>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "rowlayouts.h"
#include "tables.h"

namespace {

// Lets callers work with full records while the table may hold shorter rows. Each read goes
// through a RowBuffer and each write through a WriteBuffer; both ask Ansisql once, when built, and
// either use the caller's record directly or convert through a compact row. RowConvert and
// RowCopyKept do the conversion in both directions from a layout's segments. The exported Nljrn
// functions are thin wrappers that choose mode, index and lock. Results travel through the global
// status code, which is read straight after the access call and returned.
constexpr int kNljrnExtSize = 5163;

// Entry k of a segment lies at its offset plus k element sizes.
void copy_entry(const RowSegment &s, char *to, const char *from)
{
    switch (s.type) {
    case ROW_TEXT: {
        // The whole element is written, so a target not cleared first keeps
        // nothing of its old text behind the new one's terminator.
        const size_t n = strnlen(from, (size_t)s.element_size - 1);
        // At most element_size - 1 characters are taken, so the result is always terminated: "ABC"
        // in an element of 8 copies 3 bytes and clears 5.
        std::memcpy(to, from, n);
        std::memset(to + n, 0, (size_t)s.element_size - n);
        break;
    }
    default:
        std::memcpy(to, from, (size_t)s.element_size);
        break;
    }
}

// Where the record goes while a call runs: straight into the caller's buffer
// with full rows, else a cleared row of the compact size converted after.
struct RowBuffer {
    // An empty row vector means full records are in use. target() and size() both depend on it, so
    // the two must be passed together.
    const RowLayout &layout;
    void *record;
    std::vector<char> row;

    RowBuffer(const RowLayout &l, void *rec) : layout(l), record(rec)
    {
        if (Ansisql()) row.assign((size_t)l.row_size, '\0');
    }
    void *target() { return row.empty() ? record : row.data(); }
    int size() const { return row.empty() ? layout.record_size : layout.row_size; }
    // A read that found its row fills the caller's record; a failed one leaves it.
    int after_read(int status)
    {
        if (status >= 0 && !row.empty()) RowConvert(&layout, 0, row.data(), record);
        *Geterrcode() = status;
        return status;
    }
};

// The record as the table is written: the compact row when the database keeps it.
struct WriteBuffer {
    // data points either at the caller's record or into row, so the record must outlive this
    // object, and a copied object would still point into the first one's row.
    std::vector<char> row;
    const void *data;
    int size;

    WriteBuffer(const RowLayout &l, const void *record) : data(record), size(l.record_size)
    {
        if (!Ansisql()) return;
        row.assign((size_t)l.row_size, '\0');
        // The cast is sound because converting towards the row only reads the record.
        RowConvert(&l, 1, row.data(), const_cast<void *>(record));
        data = row.data();
        size = l.row_size;
    }
};

int kept(int status)
{
    *Geterrcode() = status;
    return status;
}

// Modes 1 to 5 are equal, next, previous, first and last, as the wrappers below use them. The
// status is fetched after ARead and decides whether the record is filled.
int nl_read(int handle, int mode, char *key, int index, int lock, void *record)
{
    RowBuffer b(kNljrnRowLayout, record);
    ARead(handle, mode, key, index, lock, b.target(), b.size());
    return b.after_read(*Geterrcode());
}

int nl_file_read(int handle, char mode, char *key, int index, int lock, void *record, void *ext)
{
    RowBuffer b(kNljrnRowLayout, record);
    // Selects the extensions for the table before the call that reads them, as the write and
    // rewrite paths do too.
    SelectExtensions(TABLE_NLJRN, -1);
    FileReadX(TABLE_NLJRN, 0, handle, mode, index, key, lock, b.target(), ext, 1, b.size(), kNljrnExtSize);
    return b.after_read(*Geterrcode());
}

int nl_write(int handle, const void *record, int lock)
{
    WriteBuffer w(kNljrnRowLayout, record);
    AWrite(handle, w.data, w.size, lock);
    return kept(*Geterrcode());
}

int nl_file_write(int handle, const void *record, const void *ext, int flag)
{
    WriteBuffer w(kNljrnRowLayout, record);
    SelectExtensions(TABLE_NLJRN, -1);
    FileWriteX(TABLE_NLJRN, 0, handle, w.data, ext, flag, w.size, kNljrnExtSize);
    return kept(*Geterrcode());
}

} // namespace

extern "C" {

// Clears the whole target first, so bytes that no segment covers end up zero. After a compact
// read, record fields without a place in the row are therefore zero, whatever the caller had
// there.
void RowConvert(const RowLayout *layout, int to_row, void *row, void *record)
{
    std::memset(to_row ? row : record, 0, (size_t)(to_row ? layout->row_size : layout->record_size));
    RowCopyKept(layout, to_row, row, record);
}

// Copies only the bytes the segments describe and leaves the rest of the target alone, which suits
// a record whose other fields must survive.
void RowCopyKept(const RowLayout *layout, int to_row, void *row, void *record)
{
    char *r = static_cast<char *>(row), *rec = static_cast<char *>(record);
    for (int i = 0; i < layout->segment_count; ++i) {
        const RowSegment &s = layout->segments[i];
        for (int k = 0; k < s.entries; ++k) {
            // With a row offset of 40, a record offset of 100 and elements of 8, entry 2 lies at
            // 56 in the row and 116 in the record.
            char *at_row = r + s.row_offset + k * s.element_size;
            char *at_record = rec + s.record_offset + k * s.element_size;
            if (to_row) copy_entry(s, at_row, at_record);
            else copy_entry(s, at_record, at_row);
        }
    }
}

void NljrnRowConvert(int to_row, void *row, void *record) { RowConvert(&kNljrnRowLayout, to_row, row, record); }
void SlcashRowConvert(int to_row, void *row, void *record) { RowConvert(&kSlcashRowLayout, to_row, row, record); }
void PlcashRowConvert(int to_row, void *row, void *record) { RowConvert(&kPlcashRowLayout, to_row, row, record); }

// The names without Idx use index 1; the Idx forms take the index from the caller.
int NljrnSqlReadEqual(int h, char *key, int lock, void *rec) { return nl_read(h, 1, key, 1, lock, rec); }
int NljrnSqlReadNext(int h, char *key, int lock, void *rec) { return nl_read(h, 2, key, 1, lock, rec); }
int NljrnSqlReadPrev(int h, char *key, int lock, void *rec) { return nl_read(h, 3, key, 1, lock, rec); }
int NljrnSqlReadFirst(int h, char *key, int lock, void *rec) { return nl_read(h, 4, key, 1, lock, rec); }
int NljrnSqlReadLast(int h, char *key, int lock, void *rec) { return nl_read(h, 5, key, 1, lock, rec); }
int NljrnSqlReadEqualIdx(int h, char *key, int i, int lock, void *rec) { return nl_read(h, 1, key, i, lock, rec); }
int NljrnSqlReadNextIdx(int h, char *key, int i, int lock, void *rec) { return nl_read(h, 2, key, i, lock, rec); }
int NljrnSqlReadPrevIdx(int h, char *key, int i, int lock, void *rec) { return nl_read(h, 3, key, i, lock, rec); }
int NljrnSqlReadFirstIdx(int h, char *key, int i, int lock, void *rec) { return nl_read(h, 4, key, i, lock, rec); }
int NljrnSqlReadLastIdx(int h, char *key, int i, int lock, void *rec) { return nl_read(h, 5, key, i, lock, rec); }

// These go through FileReadX, which takes mode letters: D equal, N next, P previous, F first and L
// last. The ext buffer is passed on as it is; only the base record is converted.
int NljrnSqlFileReadEqual(int h, char *key, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'D', key, 1, lock, rec, ext);
}
int NljrnSqlFileReadNext(int h, char *key, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'N', key, 1, lock, rec, ext);
}
int NljrnSqlFileReadPrev(int h, char *key, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'P', key, 1, lock, rec, ext);
}
int NljrnSqlFileReadEqualIdx(int h, char *key, int i, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'D', key, i, lock, rec, ext);
}
int NljrnSqlFileReadNextIdx(int h, char *key, int i, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'N', key, i, lock, rec, ext);
}
int NljrnSqlFileReadPrevIdx(int h, char *key, int i, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'P', key, i, lock, rec, ext);
}
int NljrnSqlFileReadFirstIdx(int h, char *key, int i, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'F', key, i, lock, rec, ext);
}
int NljrnSqlFileReadLastIdx(int h, char *key, int i, int lock, void *rec, void *ext)
{
    return nl_file_read(h, 'L', key, i, lock, rec, ext);
}

// The plain forms pass 1 as the lock or flag argument, the Flag0 forms pass 0.
int NljrnSqlWrite(int h, const void *rec) { return nl_write(h, rec, 1); }
int NljrnSqlWriteFlag0(int h, const void *rec) { return nl_write(h, rec, 0); }
int NljrnSqlFileWrite(int h, const void *rec, const void *ext) { return nl_file_write(h, rec, ext, 1); }
int NljrnSqlFileWriteFlag0(int h, const void *rec, const void *ext) { return nl_file_write(h, rec, ext, 0); }

// The whole stored row is replaced from rec, so the caller needs a completely filled record, not
// just the changed fields.
int NljrnSqlRewrite(int h, const void *rec)
{
    WriteBuffer w(kNljrnRowLayout, rec);
    ARewrite(h, w.data, w.size, 1);
    return kept(*Geterrcode());
}

// Converts only the base record; ext goes to FileRewriteX unchanged.
int NljrnSqlFileRewrite(int h, const void *rec, const void *ext)
{
    WriteBuffer w(kNljrnRowLayout, rec);
    SelectExtensions(TABLE_NLJRN, -1);
    FileRewriteX(TABLE_NLJRN, 0, h, w.data, ext, nullptr, w.size, kNljrnExtSize);
    return kept(*Geterrcode());
}

} // extern "C"
