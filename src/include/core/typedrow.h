// Rows read and written through their generated record type (the *recs.h
// headers): the record is the buffer, its fields are read by name and the
// length passed to the table layer is the type's own. The first use of a type
// with a table checks that the dictionary still gives the table that length,
// so a layout change ends the run naming both instead of shifting fields.
#ifndef CORE_TYPEDROW_H
#define CORE_TYPEDROW_H

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "filea.h"

namespace typedrow {

// Ends the run naming the type (the caller's signature) and the table.
[[noreturn]] void length_mismatch(const char *type, const char *table, int type_size, int table_length);
// The record length a table handle was opened with (-1 when unknown).
int handle_length(int handle, const char **table);

template <class Rec>
constexpr bool is_record = std::is_trivially_copyable_v<Rec> && std::is_standard_layout_v<Rec>;

// A copy of a record a caller passes untyped and at any alignment.
template <class Rec>
Rec record_of(const void *bytes)
{
    static_assert(is_record<Rec>, "a plain record");
    Rec r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// Records are packed, so an amount may lie at any alignment: it is copied
// out of and into the row at its offset, never read or written where it lies.
template <class Rec>
double amount_at(const Rec &row, size_t offset)
{
    static_assert(is_record<Rec>, "a plain record");
    double value;
    std::memcpy(&value, reinterpret_cast<const char *>(&row) + offset, sizeof value);
    return value;
}
template <class Rec>
void set_amount_at(Rec &row, size_t offset, double value)
{
    static_assert(is_record<Rec>, "a plain record");
    std::memcpy(reinterpret_cast<char *>(&row) + offset, &value, sizeof value);
}

// A row-key table is read into and written from its whole x struct (the
// stored row, then its extension columns): a type of the stored row alone
// goes through a copy of that length, beyond its own bytes zero, so that
// neither a read nor a write runs past the caller's record. The extension
// columns a caller did not select are not moved either way.
template <class Rec>
bool row_is_longer(int file)
{
    return FileRowLength(file) > static_cast<int>(sizeof(Rec));
}
struct WholeRow {
    std::vector<char> bytes;
    WholeRow(int file, const void *rec, size_t size) : bytes(static_cast<size_t>(FileRowLength(file)), '\0')
    {
        std::memcpy(bytes.data(), rec, size);
    }
};

// The type's size against a catalogued table's record length.
template <class Rec>
void check_file(int file, const char *type)
{
    const int length = FileRecordLength(file);
    if (length != static_cast<int>(sizeof(Rec))) length_mismatch(type, FileName(file), sizeof(Rec), length);
}

// The type's size against the layout a handle was opened with; a handle
// opened without a layout (a work file of the caller's own) is not checked.
template <class Rec>
void check_handle(int handle, const char *type)
{
    const char *table = nullptr;
    const int length = handle_length(handle, &table);
    if (length >= 0 && length != static_cast<int>(sizeof(Rec))) length_mismatch(type, table, sizeof(Rec), length);
}

}  // namespace typedrow

// Catalogued tables by number and slot.
template <class Rec>
int FileReadRow(int file, int slot, char mode, int index, char *key, int lock, Rec &rec, int pending = 0)
{
    static_assert(typedrow::is_record<Rec>, "a generated record type");
    typedrow::check_file<Rec>(file, __PRETTY_FUNCTION__);
    if (!typedrow::row_is_longer<Rec>(file)) return FileRead(file, slot, mode, index, key, lock, &rec, pending);
    typedrow::WholeRow row(file, &rec, sizeof rec);
    const int found = FileRead(file, slot, mode, index, key, lock, row.bytes.data(), pending);
    std::memcpy(&rec, row.bytes.data(), sizeof rec);
    return found;
}

template <class Rec>
int FileWriteRow(int file, int slot, const Rec &rec, int lock = 0)
{
    typedrow::check_file<Rec>(file, __PRETTY_FUNCTION__);
    if (!typedrow::row_is_longer<Rec>(file)) return FileWrite(file, slot, &rec, lock);
    const typedrow::WholeRow row(file, &rec, sizeof rec);
    return FileWrite(file, slot, row.bytes.data(), lock);
}

template <class Rec>
int FileRewriteRow(int file, int slot, const Rec &rec)
{
    typedrow::check_file<Rec>(file, __PRETTY_FUNCTION__);
    if (!typedrow::row_is_longer<Rec>(file)) return FileRewrite(file, slot, &rec);
    const typedrow::WholeRow row(file, &rec, sizeof rec);
    return FileRewrite(file, slot, row.bytes.data());
}

// Tables by handle.
template <class Rec>
int AReadRow(int handle, int mode, char *key, int index, int lock, Rec &rec)
{
    static_assert(typedrow::is_record<Rec>, "a generated record type");
    typedrow::check_handle<Rec>(handle, __PRETTY_FUNCTION__);
    return ARead(handle, mode, key, index, lock, &rec, sizeof rec);
}

template <class Rec>
int AWriteRow(int handle, const Rec &rec, int lock = 0)
{
    typedrow::check_handle<Rec>(handle, __PRETTY_FUNCTION__);
    return AWrite(handle, &rec, sizeof rec, lock);
}

template <class Rec>
int ARewriteRow(int handle, const Rec &rec, int lock = 0)
{
    typedrow::check_handle<Rec>(handle, __PRETTY_FUNCTION__);
    return ARewrite(handle, &rec, sizeof rec, lock);
}

#endif
