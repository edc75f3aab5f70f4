// Report values: the value heap, the cells of every kind with their nulls,
// copies, the cast matrix with the text forms, and the truth and zero tests.
#include "rslvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korel.h"
#include "rslmsg.h"
#include "rslstages.h"
#include "rsleval.h"

// Keeps the interpreter's values: it allocates their cells, copies, casts, tests and prints them.
// A cell does not know its own kind, so the type travels with it and must fit the one it was made
// with. Cells come from a heap of blocks that is cut back to marks in stack order, or from calloc
// when the heap is null. A new cell holds its kind's null marker and val_cast fills it when the
// conversion succeeds, so text that cannot be read shows as null; val_iszero, val_toint and
// val_istrue build on that. Current heap, intern pool and basic types belong to the thread.
struct HeapBlock {
    char *memory;
    HeapBlock *next;
};

// Lies in the heap at the very place it marks, so its own address is where allocation resumes
// after a pop.
struct HeapMark {
    HeapBlock *block;
    char *last;
    HeapMark *previous;
};

namespace {

thread_local ValueHeap *t_current = nullptr;
thread_local RslType t_basic[10];
thread_local bool t_basic_made = false;
thread_local bool t_overflow_warnings = false;

struct InternEntry {
    char *text;
    int bucket;
    InternEntry *next;
};
// Entries are not removed, which lets unit values keep interned pointers without owning them.
thread_local InternEntry *t_intern[32];

void badcase(const char *operation)
{
    rsl_runerror(0, "internal error in value: %s", operation);
}

HeapBlock *new_block(size_t size)
{
    HeapBlock *b = static_cast<HeapBlock *>(std::calloc(1, sizeof(HeapBlock)));
    // The 8 spare bytes cover what align8 may skip at the start, so a block still holds size
    // bytes.
    b->memory = static_cast<char *>(std::calloc(1, size + 8));
    if (!b->memory) rsl_fatal(1, "no memory for %s; processing abandoned", "value heap");
    return b;
}

void free_after(HeapBlock *b)
{
    HeapBlock *n = b->next;
    b->next = nullptr;
    while (n) {
        HeapBlock *next = n->next;
        std::free(n->memory);
        std::free(n);
        n = next;
    }
}

char *align8(char *p) { return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + 7) & ~uintptr_t(7)); }

void overflow(const char *text = "string overflow")
{
    if (t_overflow_warnings) rsl_warning(nullptr, "%s", text);
}

int32_t floor32(double x)
{
    double f = std::floor(x);
    // Compared as doubles before the cast, which is undefined when out of range. 2147483647 is
    // already refused, while -1.5 floors to -2.
    if (f < -2147483648.0 || f > 2147483646.0) return INT32_MIN;
    return (int32_t)f;
}

// The value's number as a double, for the numeric targets of a cast.
double as_double(const RslValue &v)
{
    switch (v.type->kind) {
    case VK_FLOAT: return v.cell.real;
    case VK_MONEY: return v.cell.money->amount;
    case VK_UNIT: return v.cell.unit->quantity;
    default: return v.cell.number;
    }
}

void put_text(Rval *to, const RslType *type, const std::string &text)
{
    // The same width rule as in rsl_rval_new, whose buffer has one more byte for the terminator.
    // "12345" into length 3 is stored as "123".
    const int width = type->length < 1 ? 1 : type->length;
    const size_t n = text.size() < (size_t)width ? text.size() : (size_t)width;
    std::memcpy(to->text, text.data(), n);
    to->text[n] = '\0';
}

std::string fixed(double x, int decimals)
{
    // The largest double has 309 digits before the point, so with a sign and six decimals it still
    // fits.
    char out[400];
    if (decimals < 0) std::snprintf(out, sizeof out, "%f", x);
    else std::snprintf(out, sizeof out, "%.*f", decimals, x);
    return out;
}

// The text form of a non-null value (T1 to T6); *ok false where the runtime
// cannot split the value.
std::string text_of(const RslValue &v, int target_length, bool *ok)
{
    char out[64];
    *ok = true;
    switch (v.type->kind) {
    case VK_STRING:
        // Goes by the declared length, not by the text: a string of length 100 holding three
        // characters still warns for a target of 10.
        if (target_length < v.type->length) overflow();
        return v.cell.text;
    case VK_DATE: {
        int d = 0, m = 0, y = 0;
        if (v.cell.number < 1) { *ok = false; return ""; }
        rt_day_to_dmy(v.cell.number, &d, &m, &y);
        if (target_length < 10) overflow();
        std::snprintf(out, sizeof out, "%02d/%02d/%04d", d, m, y);
        return out;
    }
    case VK_TIME: {
        const int32_t s = v.cell.number;
        if (s < 0 || s > 86399) { *ok = false; return ""; }
        if (target_length < 8) overflow();
        std::snprintf(out, sizeof out, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        return out;
    }
    case VK_DURATION: {
        // Widened first because the lowest 32-bit number has no positive counterpart in 32 bits.
        const int64_t s = std::llabs((int64_t)v.cell.number);
        // Two-digit days take 15 characters and a sign one more, but larger day counts take more
        // still, and a plain short duration would fit in 15; hence a possible overflow.
        if (target_length < 16) overflow("(possible) string overflow");
        // 93784 seconds give "01d 02h 03m 04s": 86400 + 7200 + 180 + 4.
        std::snprintf(out, sizeof out, "%s%02dd %02dh %02dm %02ds", v.cell.number < 0 ? "-" : "", (int)(s / 86400),
                      (int)(s / 3600 % 24), (int)(s / 60 % 60), (int)(s % 60));
        return out;
    }
    case VK_FLOAT: case VK_INTEGER: case VK_MONEY: case VK_UNIT: {
        std::string text;
        if (v.type->kind == VK_FLOAT) text = fixed(v.cell.real, -1);
        else if (v.type->kind == VK_INTEGER) text = std::to_string(v.cell.number);
        else if (v.type->kind == VK_MONEY) text = fixed(v.cell.money->amount, money_precision(v.cell.money->currency));
        else text = fixed(v.cell.unit->quantity, unit_places(v.cell.unit));
        if ((size_t)target_length < text.size()) overflow();
        return text;
    }
    default:
        badcase("val_cast");
        return "";
    }
}

} // namespace

// ---- heap ----

ValueHeap *heap_new(size_t size)
{
    ValueHeap *h = static_cast<ValueHeap *>(std::calloc(1, sizeof(ValueHeap)));
    h->block_size = (size + 7) & ~size_t(7);
    h->first = h->current = new_block(h->block_size);
    h->next = h->first->memory;
    h->last = h->first->memory + h->block_size + 8;
    return h;
}

namespace {
// The heaps heap_init made on this thread: freed with the thread, whose
// interpreter no longer needs them.
struct ThreadHeaps {
    std::vector<ValueHeap *> made;
    // heap_free takes the heap out of this list itself, which is what ends the loop.
    ~ThreadHeaps()
    {
        while (!made.empty()) heap_free(made.back());
    }
};
thread_local ThreadHeaps t_made;
} // namespace

void heap_init(void)
{
    t_current = heap_new(1024);
    t_made.made.push_back(t_current);
}
ValueHeap *heap_current(void)
{
    if (!t_current) heap_init();
    return t_current;
}
void heap_set_current(ValueHeap *heap) { t_current = heap; }

void heap_free(ValueHeap *heap)
{
    if (!heap) return;
    free_after(heap->first);
    std::free(heap->first->memory);
    std::free(heap->first);
    // Forgotten as current, so the next heap_current() makes a new one, and dropped from the
    // thread's list below, so the destructor does not free it again.
    if (t_current == heap) t_current = nullptr;
    std::vector<ValueHeap *> &made = t_made.made;
    made.erase(std::remove(made.begin(), made.end(), heap), made.end());
    std::free(heap);
}

void *heap_alloc(ValueHeap *heap, size_t n)
{
    char *at = align8(heap->next);
    if (at + n > heap->last) {
        // An oversized request raises the block size of this heap from then on. The rest of the
        // old block is passed over.
        if (n > heap->block_size) heap->block_size = n + 12;
        HeapBlock *b = new_block(heap->block_size);
        // Linked directly behind the current block, so heap_pop reaches it by following next from
        // the mark's block.
        b->next = heap->current->next;
        heap->current->next = b;
        heap->current = b;
        at = align8(b->memory);
        heap->last = b->memory + heap->block_size + 8;
    }
    heap->next = at + n;
    return at;
}

void *heap_calloc(ValueHeap *heap, size_t count, size_t size)
{
    void *p = heap_alloc(heap, count * size);
    // Needed although blocks come from calloc: after a pop the same bytes are handed out again
    // with their old contents.
    std::memset(p, 0, count * size);
    return p;
}

char *heap_strdup(ValueHeap *heap, const char *s)
{
    if (!s) return nullptr;
    const size_t n = std::strlen(s) + 1;
    char *p = static_cast<char *>(heap_alloc(heap, n));
    std::memcpy(p, s, n);
    return p;
}

HeapMark *heap_mark(ValueHeap *heap)
{
    HeapBlock *block = heap->current;
    char *last = heap->last;
    HeapMark *m = static_cast<HeapMark *>(heap_calloc(heap, 1, sizeof(HeapMark)));
    // The mark's own space is reused when it is popped, so it records the
    // block it lies in (a new block may have been taken for it).
    if (heap->current != block) { block = heap->current; last = heap->last; }
    m->block = block;
    m->last = last;
    m->previous = heap->mark;
    heap->mark = m;
    return m;
}

void heap_pop(ValueHeap *heap)
{
    HeapMark *m = heap->mark;
    if (!m) return;
    heap->mark = m->previous;
    heap->current = m->block;
    heap->last = m->last;
    // Gives back the mark's own space with all that came after it, so pointers obtained since
    // heap_mark are dead. The mark can be read up to here because its block is kept.
    heap->next = reinterpret_cast<char *>(m);
    free_after(heap->current);
}

// Pops up to and including the given mark. A mark that is not on the stack makes it pop them all.
void heap_release(ValueHeap *heap, HeapMark *mark)
{
    while (heap->mark) {
        HeapMark *m = heap->mark;
        heap_pop(heap);
        if (m == mark) return;
    }
}

size_t heap_size(const ValueHeap *heap)
{
    size_t n = 0;
    for (HeapBlock *b = heap->first; b; b = b->next) n++;
    return n * (heap->block_size + 8);
}

// ---- types ----

RslType *ty_basic(int kind)
{
    if (!t_basic_made) {
        // A basic string is 100 long, which is also where a cast to it cuts the text. The entries
        // are shared across the thread, so they must not be changed through the returned pointer.
        for (int k = 0; k < 10; k++) t_basic[k] = RslType{k, k == VK_STRING ? 100 : 0, nullptr};
        t_basic_made = true;
    }
    return &t_basic[kind < 0 || kind > 9 ? VK_VOID : kind];
}

RslType *ty_heapnew(int kind, ValueHeap *heap)
{
    RslType *t = static_cast<RslType *>(heap ? heap_calloc(heap, 1, sizeof(RslType)) : std::calloc(1, sizeof(RslType)));
    t->kind = kind;
    return t;
}

RslType *ty_heapstring(int length, ValueHeap *heap)
{
    RslType *t = ty_heapnew(VK_STRING, heap);
    t->length = length;
    return t;
}

const char *rsl_typename(int kind)
{
    static const char *const names[] = {"string", "date", "float", "integer", "money",
                                        "time", "duration", "unit", "record", "void"};
    if (kind < 0 || kind > 9) {
        badcase("typename");
        return "?";
    }
    return names[kind];
}

// ---- cells ----

MoneyVal *moneyval_new(ValueHeap *heap)
{
    MoneyVal *m = static_cast<MoneyVal *>(heap ? heap_calloc(heap, 1, sizeof(MoneyVal)) : std::calloc(1, sizeof(MoneyVal)));
    m->amount = RSL_NULL_REAL;
    // The currency is filled in though the amount is null, so an amount stored later counts as
    // base currency.
    m->currency = money_base();
    m->currency_type = money_deftype();
    return m;
}

UnitVal *unitval_new(ValueHeap *heap)
{
    UnitVal *u = static_cast<UnitVal *>(heap ? heap_calloc(heap, 1, sizeof(UnitVal)) : std::calloc(1, sizeof(UnitVal)));
    u->quantity = RSL_NULL_REAL;
    u->decimals = -1;
    return u;
}

Rval *rsl_rval_new(const RslType *type, ValueHeap *heap)
{
    // With a null heap the parts come from calloc one by one, and rval_free must give them back
    // with the same type.
    Rval *cell = static_cast<Rval *>(heap ? heap_calloc(heap, 1, sizeof(Rval)) : std::calloc(1, sizeof(Rval)));
    switch (type->kind) {
    case VK_STRING: {
        // With the extra byte the buffer has at least two, even for length 0, which lets
        // rval_tonull write the marker and a terminator.
        const size_t width = type->length < 1 ? 1 : (size_t)type->length;
        cell->text = static_cast<char *>(heap ? heap_calloc(heap, width + 1, 1) : std::calloc(width + 1, 1));
        cell->text[0] = RSL_NULL_CHAR;
        break;
    }
    case VK_MONEY: cell->money = moneyval_new(heap); break;
    case VK_UNIT: cell->unit = unitval_new(heap); break;
    case VK_RECORD: {
        size_t n = 0;
        while (type->fields && type->fields[n]) n++;
        cell->fields = static_cast<Rval **>(heap ? heap_calloc(heap, n + 1, sizeof(Rval *)) : std::calloc(n + 1, sizeof(Rval *)));
        for (size_t i = 0; i < n; i++) cell->fields[i] = rsl_rval_new(rsl_symbol_type(type->fields[i]), heap);
        break;
    }
    case VK_FLOAT: cell->real = RSL_NULL_REAL; break;
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: cell->number = RSL_NULL_NUMBER; break;
    default: badcase("rsl_rval_new"); break;
    }
    return cell;
}

Rval *rval_new(const RslType *type) { return rsl_rval_new(type, heap_current()); }

// For cells made with a null heap: parts inside a heap block are not separate allocations and
// cannot go to free().
void rval_free(Rval *cell, const RslType *type)
{
    if (!cell) return;
    switch (type->kind) {
    case VK_STRING: std::free(cell->text); break;
    case VK_MONEY: std::free(cell->money); break;
    case VK_UNIT: std::free(cell->unit); break;
    case VK_RECORD:
        for (size_t i = 0; type->fields && type->fields[i]; i++) rval_free(cell->fields[i], rsl_symbol_type(type->fields[i]));
        std::free(cell->fields);
        break;
    default: break;
    }
    std::free(cell);
}

Rval *rval_copy(Rval *dst, const Rval *src, const RslType *type)
{
    switch (type->kind) {
    case VK_STRING: {
        const size_t width = type->length < 1 ? 1 : (size_t)type->length;
        // The one type serves both cells, so its width bounds the read as well as the write. A
        // null string copies as its marker character and so stays null.
        const size_t n = strnlen(src->text, width);
        std::memmove(dst->text, src->text, n);
        dst->text[n] = '\0';
        break;
    }
    case VK_FLOAT: dst->real = src->real; break;
    // The struct is copied into the destination's own, so the two cells share the currency texts
    // but not the amount.
    case VK_MONEY: *dst->money = *src->money; break;
    case VK_UNIT: *dst->unit = *src->unit; break;
    case VK_RECORD:
        for (int i = 0; type->fields && type->fields[i]; i++)
            rval_copy(dst->fields[i], src->fields[i], rsl_symbol_type(type->fields[i]));
        break;
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: dst->number = src->number; break;
    default: badcase("rval_copy"); break;
    }
    return dst;
}

Rval *rval_dup(const Rval *src, const RslType *type)
{
    return rval_copy(rval_new(type), src, type);
}

int rval_isnull(const Rval *cell, const RslType *type)
{
    switch (type->kind) {
    case VK_STRING: return cell->text[0] == RSL_NULL_CHAR;
    case VK_FLOAT: return cell->real == RSL_NULL_REAL;
    case VK_MONEY: return cell->money->amount == RSL_NULL_REAL;
    case VK_UNIT: return cell->unit->quantity == RSL_NULL_REAL;
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: return cell->number == RSL_NULL_NUMBER;
    case VK_RECORD: return 0;
    case VK_VOID: return 1;
    default: badcase("rval_isnull"); return 0;
    }
}

void rval_tonull(Rval *cell, const RslType *type)
{
    switch (type->kind) {
    case VK_STRING: cell->text[0] = RSL_NULL_CHAR; cell->text[1] = '\0'; break;   // room for two: see rsl_rval_new
    case VK_FLOAT: cell->real = RSL_NULL_REAL; break;
    // The currency stays, as does the unit below, so an amount set later still carries it.
    case VK_MONEY: cell->money->amount = RSL_NULL_REAL; break;
    case VK_UNIT: cell->unit->quantity = RSL_NULL_REAL; break;
    case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: cell->number = RSL_NULL_NUMBER; break;
    case VK_RECORD:
        for (int i = 0; type->fields && type->fields[i]; i++) rval_tonull(cell->fields[i], rsl_symbol_type(type->fields[i]));
        break;
    case VK_VOID: break;
    default: badcase("rval_tonull"); break;
    }
}

// ---- typed values ----

RslValue val_copy(RslValue v)
{
    if (v.type->kind == VK_VOID) return v;
    return RslValue{v.type, *rval_dup(&v.cell, v.type)};
}

RslValue val_void(void) { return RslValue{ty_basic(VK_VOID), Rval{}}; }

RslValue val_today(void)
{
    const int day = rt_today();
    if (day < 1) rsl_runerror(0, "invalid date - today!");
    RslValue v{ty_basic(VK_DATE), Rval{}};
    v.cell.number = day;
    return v;
}

RslValue val_now(void)
{
    gettime();
    const long seconds = systimn(Getsystime());
    if (seconds < 0) rsl_runerror(0, "invalid time - now!");
    RslValue v{ty_basic(VK_TIME), Rval{}};
    v.cell.number = (int32_t)seconds;
    return v;
}

int val_isnull(RslValue v) { return v.type->kind == VK_VOID || rval_isnull(&v.cell, v.type); }

int rsl_parse_date(const char *text)
{
    const int day = valdat(text);
    return day < 1 ? -1 : day;
}

int rsl_parse_time(const char *text)
{
    const long s = systimn(text);
    return s < 0 || s > 86399 ? -1 : (int)s;
}

// "1d 2h 3m 4s" with any of the parts (in that order); a bare number is seconds.
int rsl_parse_duration(const char *text, int32_t *seconds)
{
    static const char units[] = "dhms";
    static const long factor[] = {86400, 3600, 60, 1};
    const char *p = text;
    long long total = 0;
    int next_unit = 0, parts = 0;
    while (*p) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        if (*p < '0' || *p > '9') return -1;
        char *end = nullptr;
        const long long n = std::strtoll(p, &end, 10);
        p = end;
        // The search starts behind the last unit used, which enforces the order and bars repeats:
        // in "3m 2h" just "s" is left when h comes, and the text fails. Testing *p keeps strchr
        // from matching the terminator.
        const char *u = *p ? std::strchr(units + next_unit, *p) : nullptr;
        if (*p && !u) return -1;
        // A number without a letter counts as seconds, but it must end the text: "90" is 90, while
        // "90 " with a trailing blank has failed at the test above.
        const int unit = u ? (int)(u - units) : 3;
        if (u) p++;
        total += n * factor[unit];
        next_unit = unit + 1;
        parts++;
        if (total > 2147483646LL) return -1;
        if (next_unit > 3 && *p && *p != ' ') return -1;
    }
    // Blank text is refused. On failure the caller's seconds are left untouched.
    if (!parts) return -1;
    *seconds = (int32_t)total;
    return 0;
}

RslValue val_cast(RslValue v, RslType *type)
{
    if (type->kind == VK_RECORD || type->kind == VK_VOID || v.type->kind == VK_RECORD) {
        badcase("val_cast");
        return v;
    }
    // Starts as null in the current heap; the returns below that set nothing rely on this. What
    // the cell points to goes with the heap_pop of an earlier mark.
    RslValue out{type, *rval_new(type)};
    if (val_isnull(v)) return out;
    const int from = v.type->kind;
    // Money into money and a quantity into a unit value keep their currency
    // or unit: a cast must not relabel an amount in the base currency.
    if (from == type->kind && (from == VK_MONEY || from == VK_UNIT)) {
        rval_copy(&out.cell, &v.cell, type);
        return out;
    }
    if (type->kind == VK_STRING) {
        bool ok = true;
        const std::string text = text_of(v, type->length, &ok);
        // A date or time outside its range leaves the string null.
        if (ok) put_text(&out.cell, type, text);
        return out;
    }
    if (from == VK_STRING) {
        const char *t = v.cell.text;
        char *end = nullptr;
        switch (type->kind) {
        case VK_DATE: {
            const int day = rsl_parse_date(t);
            if (day > 0) out.cell.number = day;
            return out;
        }
        case VK_TIME: {
            const int s = rsl_parse_time(t);
            if (s >= 0) out.cell.number = s;
            return out;
        }
        case VK_DURATION: {
            // The parser takes no sign, so it is split off and put back: "-2m" gives -120.
            const bool negative = *t == '-';
            int32_t s = 0;
            if (rsl_parse_duration(t + (negative ? 1 : 0), &s) == 0) out.cell.number = negative ? -s : s;
            return out;
        }
        case VK_INTEGER: {
            // A leading number is enough: "12abc" gives 12, and text without one stays null.
            // cvstatic is stricter at compile time.
            const long n = std::strtol(t, &end, 10);
            if (n == 0 && end == t) return out;
            out.cell.number = (int32_t)n;
            return out;
        }
        default: {
            const double x = std::strtod(t, &end);
            if (x == 0 && end == t) return out;
            if (type->kind == VK_FLOAT) out.cell.real = x;
            else if (type->kind == VK_MONEY) out.cell.money->amount = x;
            else out.cell.unit->quantity = x;
            return out;
        }
        }
    }
    const double x = as_double(v);
    // Dates, integers, times and durations share the 32-bit field and pass unchanged; other
    // numbers are rounded down, so -1.5 becomes -2.
    const bool whole = from == VK_DATE || from == VK_INTEGER || from == VK_TIME || from == VK_DURATION;
    switch (type->kind) {
    case VK_FLOAT: out.cell.real = x; break;
    case VK_MONEY: out.cell.money->amount = x; break;
    case VK_UNIT: out.cell.unit->quantity = x; break;
    default: out.cell.number = whole ? v.cell.number : floor32(x); break;
    }
    return out;
}

int val_iszero(RslValue v)
{
    switch (v.type->kind) {
    case VK_STRING: case VK_FLOAT: case VK_MONEY: case VK_UNIT: {
        RslValue f = val_cast(v, ty_basic(VK_FLOAT));
        // Null counts as zero, and so does a string without a leading number: "abc" is zero, "12x"
        // is not.
        return f.cell.real == RSL_NULL_REAL || f.cell.real == 0.0;
    }
    case VK_INTEGER: case VK_DURATION:
        return v.cell.number == RSL_NULL_NUMBER || v.cell.number == 0;
    default:
        badcase("val_iszero");
        return 0;
    }
}

int32_t val_toint(RslValue v)
{
    switch (v.type->kind) {
    case VK_STRING: case VK_FLOAT: case VK_INTEGER: case VK_MONEY: case VK_DURATION: case VK_UNIT:
        // A null comes back as RSL_NULL_NUMBER, not as 0, so callers have to test for it.
        return val_cast(v, ty_basic(VK_INTEGER)).cell.number;
    default:
        badcase("val_toint");
        return 0;
    }
}

int val_istrue(RslValue v)
{
    const int k = v.type->kind;
    if (k == VK_VOID) return 0;
    if (k == VK_DATE || k == VK_TIME || k == VK_RECORD)
        rsl_runerror(0, "a `%s' value cannot be used where a truth value is required", rsl_typename(k));
    return !val_iszero(v);
}

double val_snap(double x)
{
    // Written with a negation so that a NaN is returned as well; the bound also keeps the cast
    // below in range.
    if (!(std::fabs(x) < 2147483647.0)) return x;
    const int32_t n = (int32_t)x;
    // The tolerance grows with the number: 100.0005 is within 0.001 of 100 and snaps, while
    // 2.99999 misses 2 and snaps to 3 by the next test.
    if (std::fabs(n - x) <= n * 0.00001) return n;
    if (std::fabs((n + 1.0) - x) <= (n + 1.0) * 0.00001) return n + 1.0;
    return x;
}

double val_round(double x, double unit, int method)
{
    const double sign = x < 0 ? -1 : 1;
    // Rounds the magnitude in steps of unit and puts the sign back at the end, so method 0 goes
    // away from zero: -2.3 with unit 1 gives -3.
    double c = std::fabs(x) / unit;
    switch (method) {
    case 0: c = std::ceil(val_snap(c)); break;
    // Without the snap, 0.3 / 0.1, which is 2.9999999999999996 in doubles, would go down to 2.
    case 1: c = std::floor(val_snap(c)); break;
    // Methods 2 and 3 both go to the nearest step and differ at the half: 2.5 gives 3 here and 2
    // below.
    case 2: c = std::floor(val_snap(c + 0.5)); break;
    case 3: c = std::ceil(val_snap(c - 0.5)); break;
    default: badcase("val_round"); break;
    }
    return sign * c * unit;
}

const char *val_text(RslValue v)
{
    // This is the value's own buffer, not a copy; other kinds return heap text that lives until an
    // earlier mark is popped.
    if (v.type->kind == VK_STRING) return v.cell.text;
    if (val_isnull(v)) return "";
    bool ok = true;
    const std::string text = text_of(v, 30000, &ok);
    return ok ? heap_strdup(heap_current(), text.c_str()) : "";
}

// ---- interning ----

const char *rsl_intern(const char *s)
{
    int sum = 0;
    // The first six characters pick the bucket and the whole text decides: "AB" sums to 1048,
    // bucket 24. Unlike in str_intern, trailing blanks count, so pointers from the two pools must
    // not be compared.
    for (int i = 0; i < 6 && s[i]; i++) sum += 8 * (unsigned char)s[i];
    const int bucket = (sum & 0x7FFF) % 32;
    for (InternEntry *e = t_intern[bucket]; e; e = e->next)
        if (std::strcmp(e->text, s) == 0) return e->text;
    InternEntry *e = static_cast<InternEntry *>(std::calloc(1, sizeof(InternEntry)));
    e->text = strdup(s);
    e->bucket = bucket;
    e->next = t_intern[bucket];
    t_intern[bucket] = e;
    return e->text;
}

void rsl_set_overflow_warnings(int on) { t_overflow_warnings = on != 0; }

// ---- the value printer ----

void prval(FILE *stream, const Rval *cell, const RslType *type)
{
    if (type->kind != VK_RECORD && (type->kind == VK_VOID || rval_isnull(cell, type))) {
        std::fputs("`null'", stream);
        return;
    }
    if (type->kind == VK_RECORD) {
        std::fputs("{ ", stream);
        for (int i = 0; type->fields && type->fields[i]; i++) {
            if (i) std::fputc(' ', stream);
            prval(stream, cell->fields[i], rsl_symbol_type(type->fields[i]));
        }
        std::fputs(" }", stream);
        return;
    }
    bool ok = true;
    // A date or time that cannot be split gives an empty text here and prints as [].
    const std::string text = text_of(RslValue{const_cast<RslType *>(type), *cell}, 30000, &ok);
    switch (type->kind) {
    case VK_STRING: std::fprintf(stream, "\"%s\"", cell->text); break;
    case VK_DATE: case VK_TIME: case VK_DURATION: std::fprintf(stream, "[%s]", text.c_str()); break;
    default: std::fputs(text.c_str(), stream); break;
    }
}
