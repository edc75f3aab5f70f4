// The engine of the generated key formatters: every formatter is a list of
// parts (tools/keyformats.py), built and split here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "keyformat.h"
#include "korel.h"

namespace {

const char *text_field(const void *parts, const KeyPartPlace &p)
{
    return static_cast<const char *>(parts) + p.offset;
}

int int_field(const void *parts, const KeyPartPlace &p)
{
    int value;
    std::memcpy(&value, static_cast<const char *>(parts) + p.offset, sizeof value);
    return value;
}

// The part's text cut to its width on a character boundary; the field is
// read to its terminator or its size, never past.
std::string cut(const char *field, const KeyPartPlace &p)
{
    const size_t room = size_t(p.width) < size_t(p.field_size) ? size_t(p.width) : size_t(p.field_size);
    return std::string(field, fieldtext::fitting_bytes(field, room));
}

// "%6d", bounded: a number wider than the key can hold ends the run naming
// the formatter and the part rather than run past the caller's key buffer.
int put_int(const KeyFormat &f, int number, const KeyPartPlace &p, char *at, int index)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%*d", p.width, number);
    if (n > p.width + KEY_INT_ROOM) {
        const std::string message = std::string(f.name) + "Build: part " + std::to_string(index + 1) + " (" +
                                    std::to_string(number) + ") does not fit " +
                                    std::to_string(p.width + KEY_INT_ROOM) + " characters";
        aborterr(message.c_str());
        std::abort();
    }
    std::memcpy(at, text, size_t(n));
    return n;
}

int put_text(const KeyFormat &f, const std::string &text, int width, char *at)
{
    const size_t pad = size_t(width) - text.size();
    if (f.justify == KEY_RIGHT) {
        std::memset(at, ' ', pad);
        std::memcpy(at + pad, text.data(), text.size());
    } else {
        std::memcpy(at, text.data(), text.size());
        std::memset(at + text.size(), ' ', pad);
    }
    return width;
}

// A left-justified field: the key's characters at the part's place, blank
// padded to the width where the key ends early.
void split_left(const char *key, size_t key_length, size_t at, const KeyPartPlace &p, char *field)
{
    const size_t have = at < key_length ? key_length - at : 0;
    const size_t n = have < size_t(p.width) ? have : size_t(p.width);
    std::memcpy(field, key + at, n);
    std::memset(field + n, ' ', size_t(p.width) - n);
    field[p.width] = '\0';
}

} // namespace

extern "C" {

int KeyFormatBuild(const KeyFormat *f, char *key, const void *parts)
{
    int at = 0;
    for (int i = 0; i < f->nbuilt; ++i) {
        const KeyPartPlace &p = f->parts[i];
        if (p.kind == KEY_PART_SEPARATOR) key[at++] = p.separator;
        else if (p.kind == KEY_PART_INT) at += put_int(*f, int_field(parts, p), p, key + at, i);
        else at += put_text(*f, cut(text_field(parts, p), p), p.width, key + at);
    }
    key[at] = '\0';
    return at;
}

void KeyFormatSplit(const KeyFormat *f, const char *key, void *parts)
{
    if (!key) key = "";
    const size_t key_length = std::strlen(key);
    size_t at = 0;
    for (int i = 0; i < f->nparts; ++i) {
        const KeyPartPlace &p = f->parts[i];
        char *field = static_cast<char *>(parts) + p.offset;
        if (p.kind == KEY_PART_INT) {
            char digits[16];
            s_cpsubstr(digits, key, int(at) + 1, p.width, sizeof digits);
            const int value = std::atoi(digits);
            std::memcpy(field, &value, sizeof value);
        } else if (p.kind == KEY_PART_TEXT) {
            // Right-aligned keys keep their fields as they stand, leading
            // blanks and all; left-justified ones come out padded to the width.
            if (f->justify == KEY_RIGHT) s_cpsubstr(field, key, int(at) + 1, p.width, p.field_size);
            else split_left(key, key_length, at, p, field);
        }
        at += size_t(p.kind == KEY_PART_SEPARATOR ? 1 : p.width);
    }
}

}
