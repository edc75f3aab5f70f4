// The text operators (clipped, concatenation, slicing, spaces, using,
// tolower) and the rounding functions. Each text result is a fresh string on
// the value heap whose declared length is the length of the text it holds.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "korel.h"
#include "rslstages.h"
#include "rsleval.h"
#include "rslrun.h"

namespace {

// Longest text a string operator makes: a slice or spaces beyond it is a
// mistake in the report, not a text anyone prints.
constexpr long kLongestText = 65535;

[[noreturn]] void badcase(const char *routine) { rsl_runerror(0, "internal error: bad case in %s", routine); }

// Called before the text is allocated, so a huge bound or count is refused without taking the
// memory. Exactly 65535 still passes.
void check_length(long n, const char *what)
{
    if (n > kLongestText) rsl_runerror(0, "%s of %ld characters is longer than %ld", what, n, kLongestText);
}

// An integer from a value (a text read as a decimal integer, a float
// floored); false when it has none.
bool as_int(RslValue v, long *out)
{
    RslValue i = val_cast(v, ty_basic(VK_INTEGER));
    if (i.cell.number == RSL_NULL_NUMBER) return false;
    *out = i.cell.number;
    return true;
}

// The value's text in a 128-character string, as `clipped' and `tolower'
// take a value of another kind.
RslValue as_text128(RslValue v)
{
    return val_cast(v, ty_heapstring(128, heap_current()));
}

} // namespace

// The length decides, not a terminator, so callers may pass the front part of a longer text, as
// ev_clip does. The bytes are copied, and the two extra bytes end the copy with zeros.
RslValue val_string(const char *text, size_t length)
{
    RslValue v{ty_heapstring((int)length, heap_current()), Rval{}};
    v.cell.text = static_cast<char *>(heap_alloc(heap_current(), length + 2));
    std::memcpy(v.cell.text, text, length);
    v.cell.text[length] = '\0';
    v.cell.text[length + 1] = '\0';
    return v;
}

// A text comes back as it is, trailing blanks included and without a copy. Only a value of another
// kind goes through ev_clip.
RslValue ev_textof(RslValue v)
{
    if (val_isnull(v)) return val_void();
    if (v.type->kind == VK_STRING) return v;
    return ev_clip(v);
}

RslValue ev_clip(RslValue v)
{
    if (val_isnull(v)) return val_void();
    ty_op(O_CLIP, v.type, nullptr);
    RslValue t = v.type->kind == VK_STRING ? v : as_text128(v);
    if (val_isnull(t)) return val_void();
    // Four characters "ab  " leave n = 2. A text of blanks alone ends at n = 0 and gives an empty
    // text, not a null.
    size_t n = std::strlen(t.cell.text);
    while (n > 0 && t.cell.text[n - 1] == ' ') n--;
    return val_string(t.cell.text, n);
}

RslValue ev_cat(const RslValue *items, size_t count)
{
    // A single null makes the whole result null. Testing all items first means nothing is
    // converted in vain.
    for (size_t i = 0; i < count; i++)
        if (val_isnull(items[i])) return val_void();
    std::vector<RslValue> texts;
    texts.reserve(count);
    size_t length = 0;
    for (size_t i = 0; i < count; i++) {
        ty_op(O_CAT, items[i].type, items[i].type);
        texts.push_back(ev_textof(items[i]));
        if (val_isnull(texts.back())) return val_void();
        length += std::strlen(texts.back().cell.text);
        // Checked after each item, so the sum is refused as soon as it passes the limit and before
        // the joined text is built.
        check_length((long)length, "a concatenation");
    }
    std::string joined;
    joined.reserve(length);
    for (const RslValue &t : texts) joined.append(t.cell.text);
    return val_string(joined.data(), joined.size());
}

// Bounds count from 0 and include both ends. The result always has b - a + 1 characters, with
// blanks wherever the slice reaches beyond the text.
RslValue ev_slice(RslValue text, RslValue from, RslValue to)
{
    if (val_isnull(text) || val_isnull(from) || val_isnull(to)) return val_void();
    ty_op(O_SLICE, text.type, nullptr);
    RslValue s = ev_textof(text);
    if (val_isnull(s)) return val_void();
    long a = 0, b = 0;
    if (!as_int(from, &a) || !as_int(to, &b)) return val_void();
    // Reversed bounds give null, not an empty text. The test must come before the length is used
    // as a size.
    if (b < a) return val_void();
    check_length(b - a + 1, "a slice");
    std::string out((size_t)(b - a + 1), ' ');
    const long held = (long)std::strlen(s.cell.text);
    // "hello" sliced [3, 6] copies l and o and keeps two blanks: "lo  ". With [-1, 1] copying
    // starts at 0 and lands in out[1], giving " he".
    for (long i = a < 0 ? 0 : a; i <= b && i < held; i++) out[(size_t)(i - a)] = s.cell.text[i];
    return val_string(out.data(), out.size());
}

RslValue ev_space(RslValue count)
{
    if (val_isnull(count)) return val_void();
    ty_op(O_SPACE, count.type, nullptr);
    long n = 0;
    if (!as_int(count, &n)) return val_void();
    // No text has a negative length: a negative count gives no text at all.
    if (n < 0) return val_void();
    check_length(n, "spaces");
    // A count of 0 passes both tests and gives an empty text.
    const std::string blanks((size_t)n, ' ');
    return val_string(blanks.data(), blanks.size());
}

// Formats a value by a picture. The buffer has the picture's length plus a terminator, so a
// formatting routine must not write more characters than the picture has.
RslValue ev_using(RslValue value, RslValue picture)
{
    if (val_isnull(value) || val_isnull(picture)) return val_void();
    ty_op(O_USING, value.type, picture.type);
    RslValue pic = ev_textof(picture);
    if (val_isnull(pic)) return val_void();
    const size_t plen = std::strlen(pic.cell.text);
    std::string out(plen + 1, '\0');
    int ok = 0;
    switch (value.type->kind) {
    case VK_DATE: ok = fmt_date(out.data(), pic.cell.text, value.cell.number); break;
    case VK_TIME: ok = fmt_time(out.data(), pic.cell.text, value.cell.number); break;
    case VK_DURATION: ok = fmt_duration(out.data(), pic.cell.text, value.cell.number); break;
    case VK_MONEY: {
        const char *c = value.cell.money->currency;
        // A currency that is not known passes -1 in place of its number of decimals.
        ok = fmt_numeric(out.data(), pic.cell.text, value.cell.money->amount, money_currency_known(c) ? money_precision(c) : -1);
        break;
    }
    case VK_UNIT: {
        const UnitVal *u = value.cell.unit;
        int d = u->decimals;
        // The value's own decimals come first, then those of its unit; with neither, -1 is passed.
        if (d < 0) d = u->unit ? unit_decimals(u->unit) : -1;
        ok = fmt_numeric(out.data(), pic.cell.text, u->quantity, d);
        break;
    }
    case VK_FLOAT: ok = fmt_numeric(out.data(), pic.cell.text, value.cell.real, -1); break;
    // Both are formatted as a float, so a text must hold a number; one that cannot be cast gives
    // null.
    case VK_STRING: case VK_INTEGER: {
        RslValue f = val_cast(value, ty_basic(VK_FLOAT));
        if (val_isnull(f)) return val_void();
        ok = fmt_numeric(out.data(), pic.cell.text, f.cell.real, -1);
        break;
    }
    default: badcase("ev_using");
    }
    if (!ok) return val_void();
    return val_string(out.data(), std::strlen(out.data()));
}

RslValue ev_tolower(RslValue v)
{
    if (val_isnull(v)) return val_void();
    ty_op(O_TOLOWER, v.type, nullptr);
    RslValue t = v.type->kind == VK_STRING ? v : as_text128(v);
    if (val_isnull(t)) return val_void();
    const size_t n = std::strlen(t.cell.text);
    RslValue out = val_string(t.cell.text, n);
    // val_string declared the length of the text found; this puts back the declared length of the
    // source. Only A to Z are changed below, and only in the copy, so the argument keeps its
    // letters.
    out.type->length = t.type->length;
    for (size_t i = 0; i < n; i++)
        if (out.cell.text[i] >= 'A' && out.cell.text[i] <= 'Z') out.cell.text[i] = (char)(out.cell.text[i] - 'A' + 'a');
    return out;
}

// ---- round and trunc ----

namespace {

// x with its money or unit fields, as a float; false when it has no number.
struct Rounded {
    int kind;
    MoneyVal money;
    UnitVal unit;
    double x;
};

// Splits a value into its number and the fields that go with it, so that give can put the rounded
// number back with the same currency or unit. The money and unit members are filled only for their
// own kind.
bool take(RslValue x, int op, Rounded *r)
{
    ty_op(op, x.type, nullptr);
    r->kind = x.type->kind;
    if (r->kind == VK_MONEY) r->money = *x.cell.money;
    if (r->kind == VK_UNIT) r->unit = *x.cell.unit;
    RslValue f = val_cast(x, ty_basic(VK_FLOAT));
    if (val_isnull(f)) return false;
    r->x = f.cell.real;
    return true;
}

// Anything but money and unit comes back as a float, an integer included.
RslValue give(const Rounded &r, double value)
{
    value += 0.0;   // no negative zero: -0.3 rounds to 0, not -0
    if (r.kind == VK_MONEY) return val_money(value, r.money.currency, r.money.currency_type);
    if (r.kind == VK_UNIT) return val_unit(value, r.unit.unit, r.unit.decimals);
    return val_float(value);
}

} // namespace

RslValue ev_round(Rtree *arguments)
{
    Rtree *x_tree = arguments, *unit_tree = nullptr, *method_tree = nullptr;
    if (arguments && arguments->op == O_LIST) {
        Rtree *first = arguments->u.kids.left;
        // Argument lists nest to the left: round(x, u) is a list of x and u, round(x, u, m) a list
        // whose left side is the list of x and u. A list on the left therefore means three
        // arguments.
        if (first && first->op == O_LIST) {
            x_tree = first->u.kids.left;
            unit_tree = first->u.kids.right;
            method_tree = arguments->u.kids.right;
        } else {
            x_tree = first;
            unit_tree = arguments->u.kids.right;
        }
    }
    RslValue x = ev_expr(x_tree);
    double unit = 1.0;
    int method = 2;
    if (unit_tree) {
        RslValue u = ev_expr(unit_tree);
        // A unit that is null or has no number leaves the unit at 1; a method that is null or
        // outside 0 to 3 ends as 2. Neither makes the result null.
        if (!val_isnull(u)) {
            RslValue f = val_cast(u, ty_basic(VK_FLOAT));
            if (!val_isnull(f)) unit = f.cell.real;
        }
    }
    if (method_tree) {
        RslValue m = ev_expr(method_tree);
        long n = 2;
        if (!val_isnull(m) && as_int(m, &n)) method = n < 0 || n > 3 ? 2 : (int)n;
    }
    // A unit of 0 has no multiples to round to, so the result is null whatever x is.
    if (unit == 0) return val_void();
    if (val_isnull(x)) return val_void();
    Rounded r{};
    if (!take(x, O_ROUND, &r)) return val_void();
    return give(r, val_round(r.x, unit, method));
}

RslValue ev_trunc(RslValue x)
{
    if (val_isnull(x)) return val_void();
    Rounded r{};
    if (!take(x, O_TRUNC, &r)) return val_void();
    // Cuts toward zero: 2.7 gives 2 and -2.7 gives -2, where floor alone would give -3.
    return give(r, r.x >= 0 ? std::floor(r.x) : std::ceil(r.x));
}
