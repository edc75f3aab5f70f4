// Dictionary table reads of the report interpreter: the unit and currency
// tables, read by their first key through the table descriptions.
#include "rsldict.h"

#include <cstdlib>
#include <cstring>

#include "colio.h"
#include "defs.h"
#include "dbihdr.h"
#include "rslmsg.h"
#include "rslvalue.h"

void rsldict_describe(RslDictTable *t, const char *name, const char *what)
{
    if (t->desc) return;
    t->desc = db_describe(name, 0);
    if (!t->desc || t->desc->nkeys < 1) rsl_fatal(1, "Missing dictionary table: %s", what);
    t->row = db_recfor(t->desc);
}

bool rsldict_open(RslDictTable *t)
{
    const std::string path = buildpath(t->desc->location, t->desc->descriptor);
    t->handle = dbi_genopen(path.c_str(), t->desc->name, DBI_MODE_ENQUIRY, 0, 1);
    if (t->handle < 0) {
        // A company is made with every table: one it lacks is a damaged or
        // outdated company, not a unit or currency that is not defined.
        const int status = t->handle;
        t->handle = -1;
        rsl_fatal(1, "cannot open table %s (%s): %s", t->desc->name, path.c_str(), ErrcodeName(status));
    }
    return true;
}

void rsldict_close(RslDictTable *t)
{
    if (t->handle >= 0) dbi_close(t->handle, 0);
    t->handle = -1;
}

const ColumnDescription *rsldict_col(RslDictTable *t, const char *name)
{
    const ColumnDescription *c = db_findcol(t->desc, name);
    if (!c) rsl_fatal(1, "Missing dictionary column: %s of %s", name, t->desc->name);
    return c;
}

std::string rsldict_key(const RslDictTable *t, const char *const *parts, int count)
{
    const KeyDescription &k = t->desc->keys[0];
    std::string key;
    for (int i = 0; i < count && i < k.nparts; i++) {
        const char *p = parts[i] ? parts[i] : "";
        std::string part(p, strnlen(p, (size_t)k.parts[i].width));
        part.resize((size_t)k.parts[i].width, ' ');
        key += part;
    }
    return key;
}

namespace {
// A read of mode from the key given (exact and first reads), or on from the
// key read last (next and previous).
int read(RslDictTable *t, int mode, const std::string *key)
{
    if (key) {
        std::memset(t->key, 0, sizeof t->key);
        std::memcpy(t->key, key->data(), key->size() < sizeof t->key - 1 ? key->size() : sizeof t->key - 1);
    }
    const int status = dbi_read(t->handle, mode, t->key, 1, 0, t->row, t->desc->reclen);
    // No row is an answer; a table that cannot be read is not one.
    if (status < 0 && status != MISSING && status != ENDFILE)
        rsl_fatal(1, "cannot read table %s (%s): %s", t->desc->name,
                  buildpath(t->desc->location, t->desc->descriptor), ErrcodeName(status));
    return status;
}
} // namespace

int rsldict_read(RslDictTable *t, const char *const *parts, int count)
{
    std::string key = rsldict_key(t, parts, count);
    key.resize((size_t)t->desc->keys[0].keylen, ' ');
    return read(t, DBI_READ_D, &key);
}

int rsldict_start(RslDictTable *t, const char *const *parts, int count)
{
    const std::string key = rsldict_key(t, parts, count);
    const int st = read(t, DBI_READ_D, &key);
    return st >= 0 ? st : read(t, DBI_READ_N, nullptr);
}

int rsldict_next(RslDictTable *t) { return read(t, DBI_READ_N, nullptr); }
int rsldict_prev(RslDictTable *t) { return read(t, DBI_READ_P, nullptr); }

std::string rsldict_rawtext(const RslDictTable *t, const ColumnDescription *c)
{
    std::string buf((size_t)c->width + 1, '\0');
    Rval cell{};
    cell.text = buf.data();
    col_read(c, t->row, &cell);
    return std::string(buf.c_str());
}

std::string rsldict_text(const RslDictTable *t, const ColumnDescription *c)
{
    std::string s = rsldict_rawtext(t, c);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

double rsldict_real(const RslDictTable *t, const ColumnDescription *c)
{
    Rval cell{};
    cell.real = RSL_NULL_REAL;
    col_read_value(c, t->row, &cell);
    return cell.real;
}
