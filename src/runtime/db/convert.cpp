// Record buffer <-> SQL row. Columns carry the values; "_rest" carries
// patches for every byte the columns cannot reproduce (filler, bytes after a
// text's NUL, NaNs, impossible dates), so a record reads back byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "db_internal.h"
#include "korel.h"

namespace rtdb {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long)doe - 719468;
}

void civil_from_days(long z, long &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = (long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

const long kDay1 = days_from_civil(1900, 1, 1);  // day number 1
const long kMaxDay = days_from_civil(9999, 12, 31) - kDay1 + 1;

}  // namespace

long read_int(const unsigned char *v, int width)
{
    switch (width) {
    case 1: return (signed char)v[0];
    case 2: { int16_t s; memcpy(&s, v, 2); return s; }
    case 4: { int32_t i; memcpy(&i, v, 4); return i; }
    default: { int64_t l; memcpy(&l, v, 8); return (long)l; }
    }
}

namespace {

void write_int(unsigned char *v, int width, long long x)
{
    switch (width) {
    case 1: v[0] = (unsigned char)x; break;
    case 2: { int16_t s = (int16_t)x; memcpy(v, &s, 2); break; }
    case 4: { int32_t i = (int32_t)x; memcpy(v, &i, 4); break; }
    default: { int64_t l = x; memcpy(v, &l, 8); break; }
    }
}

// Characters a text column holds in the record: a terminated text leaves
// its last byte for the NUL (a byte there travels in the patches).
inline int text_room(const ColDef &c) { return c.terminated && c.width > 0 && c.width < c.span ? c.width : c.span; }

void put_u32(std::string &s, uint32_t v) { s.append((const char *)&v, 4); }

// First place at or after from where a and b differ (n when they agree);
// records are mostly equal, so whole words are compared first.
int first_difference(const unsigned char *a, const unsigned char *b, int from, int n)
{
    while (from + 8 <= n) {
        uint64_t x, y;
        memcpy(&x, a + from, 8);
        memcpy(&y, b + from, 8);
        if (x != y) break;
        from += 8;
    }
    while (from < n && a[from] == b[from]) from++;
    return from;
}

}  // namespace

std::string day_to_sql(long day)
{
    if (day <= 0 || day > kMaxDay) return std::string();
    long y;
    unsigned m, d;
    civil_from_days(day - 1 + kDay1, y, m, d);
    char buf[16];
    snprintf(buf, sizeof buf, "%04ld-%02u-%02u", y, m, d);
    return buf;
}

namespace {

// One number of a date text as sscanf's "%d" takes it (blanks, a sign,
// digits); false when there is none. Every date read goes through here, so
// no scanf.
bool date_number(const char *&p, const char *end, long &out)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) p++;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char *digits = p;
    long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) v = v < 100000 ? v * 10 + (*p - '0') : v;
    out = negative ? -v : v;
    return p > digits;
}

}  // namespace

namespace {

// Days before January 1st of year y (from year 1), by the Gregorian rule.
constexpr unsigned days_before_year(unsigned y)
{
    --y;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// The value of a decimal digit, above 9 for any other character.
inline unsigned digit(char c) { return (unsigned)(unsigned char)c - '0'; }

// The day of a text as the runtime writes it, "YYYY-MM-DD"; -1 for any
// other spelling, left to the general reading. Every row read converts its
// dates, so this one counts straight from tables.
long plain_date_to_day(const char *t)
{
    static const unsigned kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (t[4] != '-' || t[7] != '-') return -1;
    const unsigned y0 = digit(t[0]), y1 = digit(t[1]), y2 = digit(t[2]), y3 = digit(t[3]);
    const unsigned m0 = digit(t[5]), m1 = digit(t[6]), d0 = digit(t[8]), d1 = digit(t[9]);
    if ((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (m0 > 9) | (m1 > 9) | (d0 > 9) | (d1 > 9)) return -1;
    const unsigned y = y0 * 1000 + y1 * 100 + y2 * 10 + y3, m = m0 * 10 + m1, d = d0 * 10 + d1;
    if (y < 1900 || m - 1 > 11 || d == 0) return 0;
    if (d > (unsigned)rt_days_in_month((int)m, (int)y)) return 0;
    const bool leap = rt_leap_year((int)y);
    return (long)(days_before_year(y) - days_before_year(1900) + kBefore[m - 1] + (m > 2 && leap) + d);
}

}  // namespace

long sql_to_day(const char *text, int len)
{
    if (!text || len < 8) return 0;
    // A timestamp written with plain SQL counts by its date part.
    if (len > 10 && (text[10] == ' ' || text[10] == 'T')) len = 10;
    if (len > 15) return 0;
    // Every row read converts its dates: the usual spelling goes the short way.
    if (len == 10) {
        const long day = plain_date_to_day(text);
        if (day >= 0) return day;
    }
    const char *p = text, *end = text + len;
    long y = 0, m = 0, d = 0;
    if (!date_number(p, end, y) || p >= end || *p++ != '-' || !date_number(p, end, m) || p >= end ||
        *p++ != '-' || !date_number(p, end, d))
        return 0;
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
    long z = days_from_civil(y, (unsigned)m, (unsigned)d);
    long ry;
    unsigned rm, rd;
    civil_from_days(z, ry, rm, rd);
    if (rm != (unsigned)m || rd != (unsigned)d) return 0;
    return z - kDay1 + 1;
}

int column_room(const ColDef &c)
{
    switch (c.storage) {
    case Storage::Text: return text_room(c);
    case Storage::Int: return c.width;
    default: return c.span;
    }
}

namespace {

// Binds one column's value from its field bytes v (st null: binds nothing)
// and copies into w the bytes that value reads back as; the rest of the
// field travels in the patches.
void bind_column(Query *st, int n, const ColDef &c, const unsigned char *v, unsigned char *w)
{
    switch (c.storage) {
    case Storage::Text: {
        size_t len = strnlen((const char *)v, (size_t)text_room(c));
        if (st) st->bind_text_in_place(n, (const char *)v, (int)len);
        memcpy(w, v, len);
        break;
    }
    case Storage::Int:
        if (st) st->bind_int(n, read_int(v, c.width));
        memcpy(w, v, (size_t)c.span);
        break;
    case Storage::Real: {
        double x;
        memcpy(&x, v, 8);
        if (x != x) {
            if (st) st->bind_null(n);  // SQLite has no NaN; the patch keeps the bytes
        } else {
            if (st) st->bind_real(n, x);
            memcpy(w, v, 8);
        }
        break;
    }
    case Storage::Date: {
        std::string s = day_to_sql(read_int(v, 4));
        if (s.empty()) {
            if (st) st->bind_null(n);
        } else {
            if (st) st->bind_string(n, s);
            memcpy(w, v, 4);
        }
        break;
    }
    case Storage::Blob:
        if (st) st->bind_blob_in_place(n, v, c.span);
        memcpy(w, v, (size_t)c.span);
        break;
    }
}

bool fits_integer(int64_t x, int width)
{
    switch (width) {
    case 1: return x >= INT8_MIN && x <= INT8_MAX;
    case 2: return x >= INT16_MIN && x <= INT16_MAX;
    case 4: return x >= INT32_MIN && x <= INT32_MAX;
    default: return true;
    }
}

}  // namespace

int bind_record(Query &st, const TableDef &def, const unsigned char *rec, std::vector<unsigned char> &work,
                std::string &rest, std::vector<std::string> &keys, const std::string *only)
{
    work.assign((size_t)def.reclen, 0);
    int n = 1;
    for (size_t i = 0; i < def.cols.size(); i++) {
        const ColDef &c = def.cols[i];
        // A column left out keeps its stored value, which reads back as the
        // bytes its binding would: the patches are the same either way.
        const bool set = !only || (*only)[i] == '1';
        bind_column(set ? &st : nullptr, set ? n++ : 0, c, rec + c.offset, work.data() + c.offset);
    }
    // Patches: runs of bytes where the reconstruction differs.
    rest.clear();
    const unsigned char *w = work.data();
    for (int i = first_difference(rec, w, 0, def.reclen); i < def.reclen;
         i = first_difference(rec, w, i, def.reclen)) {
        int j = i;
        while (j < def.reclen && rec[j] != w[j]) j++;
        put_u32(rest, (uint32_t)i);
        put_u32(rest, (uint32_t)(j - i));
        rest.append((const char *)rec + i, (size_t)(j - i));
        i = j;
    }
    if (rest.empty()) st.bind_null(n);
    else st.bind_blob_in_place(n, rest.data(), (int)rest.size());
    n++;
    if (!def.generated_keys) {
        keys.resize(def.keys.size());
        for (size_t k = 0; k < def.keys.size(); k++) {
            keys[k] = key_from_record(def, def.keys[k], rec);
            st.bind_text_in_place(n++, keys[k].data(), (int)keys[k].size());
        }
    }
    return n;
}

namespace {

// Inlined into the row loop: every row read runs it once a column.
[[gnu::always_inline]] inline bool column_into(Query &st, int i, const ColDef &c, unsigned char *w)
{
    // A NULL reads as no text, 0 or no bytes: the record keeps its zeros. A
    // value too big for its field leaves the field as a NULL would: a cut
    // value would pass for another, whole one.
    switch (c.storage) {
    case Storage::Text: {
        int len = 0;
        const char *t = st.text(i, &len);
        if (len > text_room(c)) return false;  // a terminated text keeps its NUL
        if (t) memcpy(w, t, (size_t)len);
        break;
    }
    case Storage::Int: {
        const int64_t x = st.int64(i);
        if (!fits_integer(x, c.width)) return false;
        write_int(w, c.width, x);
        break;
    }
    case Storage::Real: {
        double x = st.real(i);
        memcpy(w, &x, 8);
        break;
    }
    case Storage::Date: {
        int len = 0;
        const char *t = st.text(i, &len);
        if (t) write_int(w, 4, sql_to_day(t, len));
        break;
    }
    case Storage::Blob: {
        int len = 0;
        const void *b = st.blob(i, &len);
        if (len > c.span) return false;
        if (b) memcpy(w, b, (size_t)len);
        break;
    }
    }
    return true;
}

}  // namespace

bool column_to_bytes(Query &st, int i, const ColDef &c, unsigned char *w) { return column_into(st, i, c, w); }

void row_to_record(Query &st, const TableDef &def, unsigned char *rec, std::vector<int> &overflows)
{
    memset(rec, 0, (size_t)def.reclen);
    overflows.clear();
    int n = 0;
    for (auto &c : def.cols) {
        if (!column_into(st, n, c, rec + c.offset)) overflows.push_back(n);
        n++;
    }
    int len = 0;
    const unsigned char *p = (const unsigned char *)st.blob(n, &len);
    for (int i = 0; p && i + 8 <= len;) {
        uint32_t off, cnt;
        memcpy(&off, p + i, 4);
        memcpy(&cnt, p + i + 4, 4);
        i += 8;
        if (i + (int)cnt > len || off + cnt > (uint32_t)def.reclen) break;
        memcpy(rec + off, p + i, cnt);
        i += (int)cnt;
    }
}

}  // namespace rtdb
