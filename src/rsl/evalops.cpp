// The arithmetic, comparison and logic operators and their kind tables. The
// language checks kinds when an operator runs, so every operator first asks
// ty_op, then brings its operands to working kinds and builds a fresh result.
// Integer, date, time and duration arithmetic is 32-bit and wraps, as the
// stored values do.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "rslstages.h"
#include "rsleval.h"
#include "rslrun.h"

namespace {

// Result kinds by letter: s string, d date, f float, i integer, m money,
// t time, r duration, u unit; '-' invalid. Rows and columns in kind order.
int letter_kind(char c)
{
    switch (c) {
    case 's': return VK_STRING;
    case 'd': return VK_DATE;
    case 'f': return VK_FLOAT;
    case 'i': return VK_INTEGER;
    case 'm': return VK_MONEY;
    case 't': return VK_TIME;
    case 'r': return VK_DURATION;
    case 'u': return VK_UNIT;
    default: return -1;
    }
}

using Table = const char *const[8];

// The row is the left operand's kind and the column the right's. A comparison yields an integer or
// is refused, as for date against integer.
Table kCompare = {"iiiiiiii", "ii------", "i-iii-ii", "i-iii-ii", "i-iii--i", "i----i--", "i-ii--ii", "i-iii-ii"};
// kAdd[VK_DATE] is "d-dd--dd": column 3, integer, gives a date, while column 1, date, is invalid
// because two dates cannot be added.
Table kAdd = {"fdffmtru", "d-dd--dd", "fdffmtru", "fdfimtru", "m-mmm--m", "t-tt--tt", "rdrr-trr", "uduumtuu"};
// Not symmetric: date minus integer is a date, but integer minus date is refused. Date minus date
// and time minus time are durations.
Table kSub = {"frffm-ru", "rrdd--dd", "f-ffm-ru", "f-fim-ru", "m-mmm--m", "t-tt-rtt", "r-rr--rr", "u-uum-uu"};
// Money times money and unit times unit give a plain float, since the result has no currency or
// unit to carry.
Table kMul = {"f-ffm-ru", "--------", "f-ffm-ru", "f-fim-ru", "m-mmf--m", "--------", "r-rr---r", "u-uum-rf"};
// Serves the remainder operator as well as division, so a change here alters what both accept.
Table kDiv = {"f-fff--f", "--------", "f-fff--f", "f-fff--f", "m-mmf--m", "--------", "r-rr--fr", "u-uu---f"};
Table kIdiv = {"i-ii--ii", "--------", "i-ii--ii", "i-ii--ii", "i-iii-ii", "--------", "i-ii--ii", "i-ii--ii"};
// One-operand tables: round and trunc, not, spaces, slicing, clipped and
// tolower, unary minus.
const char kRound[] = "f-ffm-fu";
const char kNot[] = "i-iii-ii";
const char kSpaces[] = "s-ss----";
const char kAll[] = "ssssssss";
// Dates, times and durations cannot be negated; a string is negated as a float.
const char kNeg[] = "f-fim--u";

// Seconds in a day. Dates count days while times and durations count seconds, so this factor links
// them.
constexpr int32_t kDay = 86400;

// Signed overflow is undefined in C++, so the sum is formed unsigned: 2147483647 + 1 becomes
// -2147483648.
int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t wrap_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
int32_t wrap_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// Takes 64 bits so that callers can add two 32-bit values without overflow before the reduction.
int32_t mod_day(int64_t s)
{
    // The C++ remainder keeps the sign of the dividend, so a negative one is moved up by a day:
    // -3600 becomes 82800, an hour before midnight.
    int64_t r = s % kDay;
    return (int32_t)(r < 0 ? r + kDay : r);
}

// The conversions of the operator tables; each false when the operand cannot
// be converted (the result is then void).
bool num(RslValue v, double *out)
{
    RslValue f = val_cast(v, ty_basic(VK_FLOAT));
    // The cast reports failure through the null mark, which must be caught here before it enters
    // the arithmetic as a number. The output is left untouched on failure.
    if (f.cell.real == RSL_NULL_REAL) return false;
    *out = f.cell.real;
    return true;
}

bool to_int(RslValue v, int32_t *out)
{
    RslValue i = val_cast(v, ty_basic(VK_INTEGER));
    if (i.cell.number == RSL_NULL_NUMBER) return false;
    *out = i.cell.number;
    return true;
}

bool num_int(RslValue v, int32_t *out)
{
    double x = 0;
    if (!num(v, &x)) return false;
    // Rounds down, not toward zero: 1.5 becomes 1 and -1.5 becomes -2.
    const double f = std::floor(x);
    // Converting a double outside the 32-bit range is undefined, so the range is tested first. The
    // negated form also rejects NaN, and 2147483647 itself is refused.
    if (!(f >= -2147483648.0 && f <= 2147483646.0)) return false;
    *out = (int32_t)f;
    return true;
}

// Serves kinds that are stored in cell.number and share its null mark: date, time and duration.
bool to_kind32(RslValue v, int kind, int32_t *out)
{
    RslValue d = val_cast(v, ty_basic(kind));
    if (d.cell.number == RSL_NULL_NUMBER) return false;
    *out = d.cell.number;
    return true;
}

// A text "reads as a duration text" when it names its units: a bare number
// in a text is a count (days next to a date, seconds next to a time), never a
// duration of that many seconds that would round away to no day at all.
bool duration_text(RslValue v, int32_t *out)
{
    const char *t = v.cell.text;
    // This is just a filter: a text with one of these letters must still survive the cast to a
    // duration.
    if (!std::strpbrk(t, "dhms")) return false;
    return to_kind32(v, VK_DURATION, out);
}

// Callers must pass money or a unit value; any other kind would be read as a unit.
double amount_of(RslValue v) { return v.type->kind == VK_MONEY ? v.cell.money->amount : v.cell.unit->quantity; }

// Two money values in one currency: both to the base when they differ.
bool same_currency(RslValue *l, RslValue *r)
{
    const char *a = l->cell.money->currency, *b = r->cell.money->currency;
    // Equal pointers cover two absent currencies. One absent and one named currency count as
    // different and go through the base currency.
    if (a == b || (a && b && std::strcmp(a, b) == 0)) return true;
    *l = money_tobase(*l);
    *r = money_tobase(*r);
    // A conversion that fails leaves a null, and the caller then answers void.
    return !val_isnull(*l) && !val_isnull(*r);
}

// Two unit values into their common unit; false when they have none.
bool common_unit(RslValue *l, RslValue *r, bool bare_when_none)
{
    const char *c = unit_common(l->cell.unit->unit, r->cell.unit->unit);
    // With no common unit, bare_when_none decides: true leaves both operands as they are, so the
    // caller works on the raw quantities, and false stops the operation. Addition passes false;
    // multiplication, division, remainder and comparison pass true.
    if (!c) return bare_when_none;
    *l = val_tounit(*l, c, ' ');
    *r = val_tounit(*r, c, ' ');
    return !val_isnull(*l) && !val_isnull(*r);
}

RslValue val_kind32(int kind, int32_t n)
{
    RslValue v{ty_basic(kind), Rval{}};
    v.cell.number = n;
    return v;
}

// Being noreturn, it can close a function that returns a value without a dummy return. The line is
// 0 because operators receive values, not tree nodes.
[[noreturn]] void badcase(const char *routine) { rsl_runerror(0, "internal error: bad case in %s", routine); }

int cmp_result(int op, int c)
{
    switch (op) {
    case O_LT: return c < 0;
    case O_LE: return c <= 0;
    case O_EQ: return c == 0;
    case O_NE: return c != 0;
    case O_GE: return c >= 0;
    case O_GT: return c > 0;
    default: badcase("cmp");
    }
}

int cmpstr(int op, const char *a, const char *b)
{
    return cmp_result(op, std::strcmp(a, b));   // strcmp orders unsigned bytes
}
// Compares instead of subtracting, since a - b could overflow for operands of opposite sign.
int cmpint(int op, int32_t a, int32_t b) { return cmp_result(op, a < b ? -1 : a > b); }
int cmpfloat(int op, double a, double b) { return cmp_result(op, a < b ? -1 : a > b); }

RslValue clipped_text(RslValue v) { return ev_clip(v); }

} // namespace

// ---- kind checks ----

const char *ty_opname(int op)
{
    const RslOpInfo *info = rsl_op_info(op);
    return info && info->word ? info->word : "unknown";
}

void ty_error(int op, const RslType *left, const RslType *right)
{
    // A null right operand marks a one-operand operator and selects the shorter message below.
    if (right)
        rsl_runerror(0, "operation `%s' is invalid on types `%s' and `%s'", ty_opname(op), rsl_typename(left->kind),
                     rsl_typename(right->kind));
    rsl_runerror(0, "operation `%s' is invalid on type `%s'", ty_opname(op), rsl_typename(left->kind));
}

int ty_op(int op, const RslType *left, const RslType *right)
{
    const int l = left->kind, r = right ? right->kind : 0;
    // The tables cover the eight kinds below VK_RECORD, so records and void must be turned away
    // before a kind is used as a subscript.
    if (l >= VK_RECORD || (right && r >= VK_RECORD)) ty_error(op, left, right);
    const char *row = nullptr;
    switch (op) {
    case O_ADD: row = kAdd[l]; break;
    case O_SUB: row = kSub[l]; break;
    case O_MUL: row = kMul[l]; break;
    case O_DIV: case O_REM: row = kDiv[l]; break;
    case O_MDIV: case O_MOD: row = kIdiv[l]; break;
    case O_LT: case O_LE: case O_EQ: case O_NE: case O_GE: case O_GT: row = kCompare[l]; break;
    // Any two kinds that pass the test above are accepted here.
    case O_CAT: case O_USING: return VK_STRING;
    // ty_error does not return; the 0 after the comma merely gives the conditional expression an
    // int type.
    case O_NEG: return letter_kind(kNeg[l]) < 0 ? (ty_error(op, left, nullptr), 0) : letter_kind(kNeg[l]);
    case O_NOT: return letter_kind(kNot[l]) < 0 ? (ty_error(op, left, nullptr), 0) : letter_kind(kNot[l]);
    case O_SPACE: return letter_kind(kSpaces[l]) < 0 ? (ty_error(op, left, nullptr), 0) : VK_STRING;
    case O_SLICE: case O_CLIP: case O_TOLOWER: return letter_kind(kAll[l]);
    case O_TRUNC: case O_ROUND: return letter_kind(kRound[l]) < 0 ? (ty_error(op, left, nullptr), 0) : letter_kind(kRound[l]);
    default: badcase("ty_op");
    }
    // One-operand operators have returned by now, so a missing right operand means that the caller
    // made a mistake, not the report.
    if (!right) badcase("ty_op");
    const int k = letter_kind(row[r]);
    if (k < 0) ty_error(op, left, right);
    return k;
}

// ---- results ----

RslValue val_int(int32_t n) { return val_kind32(VK_INTEGER, n); }

RslValue val_float(double x)
{
    RslValue v{ty_basic(VK_FLOAT), Rval{}};
    v.cell.real = x;
    return v;
}

// The currency pointers are stored as given, so their text must live at least as long as the
// value. The struct itself comes from the current heap.
RslValue val_money(double amount, const char *currency, const char *currency_type)
{
    RslValue v{ty_basic(VK_MONEY), Rval{}};
    v.cell.money = static_cast<MoneyVal *>(heap_calloc(heap_current(), 1, sizeof(MoneyVal)));
    *v.cell.money = MoneyVal{amount, currency, currency_type};
    return v;
}

// As with money, the unit name is shared and not copied.
RslValue val_unit(double quantity, const char *unit, int decimals)
{
    RslValue v{ty_basic(VK_UNIT), Rval{}};
    v.cell.unit = static_cast<UnitVal *>(heap_calloc(heap_current(), 1, sizeof(UnitVal)));
    *v.cell.unit = UnitVal{quantity, (int16_t)decimals, unit};
    return v;
}

// ---- + and - ----

RslValue ev_addsub(int op, RslValue left, RslValue right)
{
    // Nulls are answered before the kinds are checked, so a null operand gives void even for a
    // pair of kinds the table refuses.
    if (val_isnull(left) || val_isnull(right)) return val_void();
    // Called for its check alone: the result kind is dropped, and the branches below rely on
    // refused pairs never reaching them.
    ty_op(op, left.type, right.type);
    const bool add = op == O_ADD;
    const int lk = left.type->kind, rk = right.type->kind;
    auto pm = [add](double a, double b) { return add ? a + b : a - b; };
    auto pm32 = [add](int32_t a, int32_t b) { return add ? wrap_add(a, b) : wrap_sub(a, b); };
    double x = 0, y = 0;
    int32_t a = 0, b = 0;
    const bool left_num = lk == VK_STRING || lk == VK_FLOAT;

    // Must precede the general numeric case, which would turn two integers into a float.
    if (lk == VK_INTEGER && rk == VK_INTEGER) return val_int(pm32(left.cell.number, right.cell.number));
    if ((left_num || lk == VK_INTEGER) && (rk == VK_STRING || rk == VK_FLOAT || rk == VK_INTEGER))
        return num(left, &x) && num(right, &y) ? val_float(pm(x, y)) : val_void();
    // The bare number takes on the currency of the money operand, and subtraction keeps the order:
    // 10 minus an amount of 4 is an amount of 6.
    if ((left_num || lk == VK_INTEGER) && rk == VK_MONEY)
        return num(left, &x) ? val_money(pm(x, right.cell.money->amount), right.cell.money->currency,
                                         right.cell.money->currency_type)
                             : val_void();
    if ((left_num || lk == VK_INTEGER) && rk == VK_UNIT)
        return num(left, &x) ? val_unit(pm(x, right.cell.unit->quantity), right.cell.unit->unit, right.cell.unit->decimals)
                             : val_void();
    // The number counts seconds and is rounded down, so 1.5 plus a duration of 10 is a duration of
    // 11.
    if ((left_num || lk == VK_INTEGER) && rk == VK_DURATION)
        return num_int(left, &a) ? val_kind32(VK_DURATION, pm32(a, right.cell.number)) : val_void();
    // Covers a date on the right of a plus, where the left side is a count of days or a duration.
    if (rk == VK_DATE && add && lk != VK_DATE) {
        const int32_t day = right.cell.number;
        switch (lk) {
        case VK_STRING:
            // A duration is cut to whole days: 129600 seconds, a day and a half, moves the date by
            // 1.
            if (duration_text(left, &a)) return val_kind32(VK_DATE, wrap_add(day, a / kDay));
            return num_int(left, &a) ? val_kind32(VK_DATE, wrap_add(day, a)) : val_void();
        case VK_FLOAT: return num_int(left, &a) ? val_kind32(VK_DATE, wrap_add(day, a)) : val_void();
        case VK_INTEGER: return val_kind32(VK_DATE, wrap_add(left.cell.number, day));
        case VK_DURATION: return val_kind32(VK_DATE, wrap_add(left.cell.number / kDay, day));
        case VK_UNIT: return num_int(left, &a) ? val_kind32(VK_DATE, wrap_add(a, day)) : val_void();
        default: break;
        }
    }
    // Addition has returned above, so this is a subtraction. The text is read as a date, and a gap
    // of 3 days gives a duration of 259200.
    if (lk == VK_STRING && rk == VK_DATE)   // string - date
        return to_kind32(left, VK_DATE, &a) ? val_kind32(VK_DURATION, wrap_mul(wrap_sub(a, right.cell.number), kDay))
                                            : val_void();
    if (rk == VK_TIME && add && lk != VK_TIME) {
        // Held in 64 bits so that the sums below cannot overflow before mod_day: 82800 + 7200 is
        // 90000, which wraps past midnight to 3600.
        const int64_t t = right.cell.number;
        switch (lk) {
        case VK_STRING:
            if (duration_text(left, &a)) return val_kind32(VK_TIME, mod_day(a + t));
            return num_int(left, &a) ? val_kind32(VK_TIME, mod_day(a + t)) : val_void();
        case VK_FLOAT: case VK_UNIT: return num_int(left, &a) ? val_kind32(VK_TIME, mod_day(a + t)) : val_void();
        case VK_INTEGER: case VK_DURATION: return val_kind32(VK_TIME, mod_day((int64_t)left.cell.number + t));
        default: break;
        }
    }
    // Strings, floats and integers on the left have been dealt with, so the left operand here is a
    // date, money, time, duration or unit.
    switch (lk) {
    case VK_DATE: {
        const int32_t day = left.cell.number;
        if (rk == VK_STRING) {
            if (add) return duration_text(right, &a) ? val_kind32(VK_DATE, wrap_add(day, a / kDay)) : val_void();
            return to_kind32(right, VK_DATE, &b) ? val_kind32(VK_DURATION, wrap_mul(wrap_sub(day, b), kDay)) : val_void();
        }
        if (rk == VK_DATE) return val_kind32(VK_DURATION, wrap_mul(wrap_sub(day, right.cell.number), kDay));
        // The division cuts toward zero, so a duration shorter than a day leaves the date
        // unchanged.
        if (rk == VK_DURATION) return val_kind32(VK_DATE, pm32(day, right.cell.number / kDay));
        return to_int(right, &b) ? val_kind32(VK_DATE, pm32(day, b)) : val_void();
    }
    case VK_MONEY: {
        if (rk == VK_MONEY) {
            RslValue l = left, r = right;
            if (!same_currency(&l, &r)) return val_void();
            return val_money(pm(l.cell.money->amount, r.cell.money->amount), l.cell.money->currency,
                             left.cell.money->currency_type);
        }
        // A unit operand lends its bare quantity to the amount; the comma expression sets y and
        // yields true.
        const bool ok = rk == VK_UNIT ? (y = right.cell.unit->quantity, true) : num(right, &y);
        return ok ? val_money(pm(left.cell.money->amount, y), left.cell.money->currency, left.cell.money->currency_type)
                  : val_void();
    }
    case VK_TIME:
        // The table refuses time plus time, so this is a difference. It is not wrapped into a day:
        // 3600 minus 7200 is a duration of -3600.
        if (rk == VK_TIME) return val_kind32(VK_DURATION, wrap_sub(left.cell.number, right.cell.number));
        if (rk == VK_DURATION || rk == VK_INTEGER) b = right.cell.number;
        else if (!num_int(right, &b)) return val_void();
        // A time wraps around midnight, so 3600 minus 7200 seconds becomes 82800.
        return val_kind32(VK_TIME, mod_day(add ? (int64_t)left.cell.number + b : (int64_t)left.cell.number - b));
    case VK_DURATION:
        // Integers and durations share the same cell, so either can be read directly; other kinds
        // are rounded down by num_int.
        if (rk == VK_DURATION || rk == VK_INTEGER) b = right.cell.number;
        else if (!num_int(right, &b)) return val_void();
        return val_kind32(VK_DURATION, pm32(left.cell.number, b));
    case VK_UNIT: {
        const UnitVal *u = left.cell.unit;
        if (rk == VK_MONEY)
            return val_money(pm(u->quantity, right.cell.money->amount), right.cell.money->currency,
                             right.cell.money->currency_type);
        if (rk == VK_UNIT) {
            if (!unit_common(u->unit, right.cell.unit->unit)) return val_void();
            RslValue l = left, r = right;
            if (!common_unit(&l, &r, false)) return val_void();
            // The result shows as many decimals as the more precise operand.
            const int d = l.cell.unit->decimals > r.cell.unit->decimals ? l.cell.unit->decimals : r.cell.unit->decimals;
            return val_unit(pm(l.cell.unit->quantity, r.cell.unit->quantity), l.cell.unit->unit, d);
        }
        return num(right, &y) ? val_unit(pm(u->quantity, y), u->unit, u->decimals) : val_void();
    }
    default: break;
    }
    // Reached if the table admits a pair that no branch handles, so a new letter in kAdd or kSub
    // needs a matching branch.
    badcase("ev_addsub");
}

// ---- * / % div mod, unary - ----

RslValue ev_muldiv(int op, RslValue left, RslValue right)
{
    if (val_isnull(left) || val_isnull(right)) return val_void();
    ty_op(op, left.type, right.type);
    const bool mul = op == O_MUL;
    // A zero divisor gives void here, whereas ev_idiv ends with a run error.
    if (!mul && val_iszero(right)) return val_void();
    const int lk = left.type->kind, rk = right.type->kind;
    auto md = [mul](double a, double b) { return mul ? a * b : a / b; };
    double x = 0, y = 0;
    int32_t a = 0, b = 0;
    const bool plain_left = lk == VK_STRING || lk == VK_FLOAT || lk == VK_INTEGER;

    // Division of two integers gives a float, 7 / 2 being 3.5, while their product stays a 32-bit
    // integer and wraps.
    if (lk == VK_INTEGER && rk == VK_INTEGER)
        return mul ? val_int(wrap_mul(left.cell.number, right.cell.number))
                   : val_float((double)left.cell.number / (double)right.cell.number);
    if (plain_left && (rk == VK_STRING || rk == VK_FLOAT || rk == VK_INTEGER))
        return num(left, &x) && num(right, &y) && (mul || y != 0) ? val_float(md(x, y)) : val_void();
    if (plain_left && (rk == VK_MONEY || rk == VK_UNIT)) {
        if (!num(left, &x)) return val_void();
        y = amount_of(right);
        // A number divided by money or by a unit value drops the currency or unit: 12 over an
        // amount of 4 is the float 3.
        if (!mul) return val_float(x / y);
        if (rk == VK_MONEY) return val_money(x * y, right.cell.money->currency, right.cell.money->currency_type);
        return val_unit(x * y, right.cell.unit->unit, right.cell.unit->decimals);
    }
    // The factor is rounded down before multiplying, so 1.5 times a duration of 10 is 10, not 15.
    if (plain_left && rk == VK_DURATION)   // only * reaches here
        return num_int(left, &a) ? val_kind32(VK_DURATION, wrap_mul(a, right.cell.number)) : val_void();
    switch (lk) {
    case VK_MONEY:
        if (rk == VK_MONEY) {
            // Both amounts go to the base currency even when their currencies agree, because the
            // result is a bare number that no longer names one.
            RslValue l = money_tobase(left), r = money_tobase(right);
            if (val_isnull(l) || val_isnull(r)) return val_void();
            if (!mul && r.cell.money->amount == 0) return val_void();
            return val_float(md(l.cell.money->amount, r.cell.money->amount));
        }
        if (rk == VK_UNIT) y = right.cell.unit->quantity;
        else if (!num(right, &y)) return val_void();
        if (!mul && y == 0) return val_void();
        return val_money(md(left.cell.money->amount, y), left.cell.money->currency, left.cell.money->currency_type);
    case VK_DURATION:
        if (rk == VK_DURATION)   // only / reaches here
            return val_float((double)left.cell.number / (double)right.cell.number);
        if (rk == VK_INTEGER) b = right.cell.number;
        else if (!num_int(right, &b)) return val_void();
        if (mul) return val_kind32(VK_DURATION, wrap_mul(left.cell.number, b));
        // Rounding down can make a divisor zero after the first check passed: 0.5 becomes 0, and
        // an integer division by it would trap.
        if (b == 0) return val_void();
        // The smallest duration divided by -1 has no 32-bit quotient: void,
        // as for any other quotient the value cannot hold.
        if (b == -1 && left.cell.number == INT32_MIN) return val_void();
        return val_kind32(VK_DURATION, left.cell.number / b);
    case VK_UNIT: {
        const UnitVal *u = left.cell.unit;
        if (rk == VK_MONEY)
            return val_money(u->quantity * right.cell.money->amount, right.cell.money->currency,
                             right.cell.money->currency_type);
        // The table allows this pair for multiplication only, so op needs no test.
        if (rk == VK_DURATION)
            return num_int(left, &a) ? val_kind32(VK_DURATION, wrap_mul(a, right.cell.number)) : val_void();
        if (rk == VK_UNIT) {
            RslValue l = left, r = right;
            // Units with nothing in common do not stop the operation; their raw quantities are
            // used.
            if (!common_unit(&l, &r, true)) return val_void();
            y = r.cell.unit->quantity;
            if (!mul && y == 0) return val_void();
            return val_float(md(l.cell.unit->quantity, y));
        }
        if (!num(right, &y) || (!mul && y == 0)) return val_void();
        return val_unit(md(u->quantity, y), u->unit, u->decimals);
    }
    default: break;
    }
    badcase("ev_muldiv");
}

RslValue ev_rem(RslValue left, RslValue right)
{
    if (val_isnull(left) || val_isnull(right)) return val_void();
    ty_op(O_REM, left.type, right.type);
    if (val_iszero(right)) return val_void();
    const int lk = left.type->kind, rk = right.type->kind;
    double x = 0, y = 0;
    int32_t b = 0;
    // fmod takes the sign of the dividend and ignores that of the divisor: -7 and 3 give -1, 7 and
    // -3 give 1.
    auto fm = [](double p, double q) { return std::fmod(p, std::fabs(q)); };
    switch (lk) {
    case VK_MONEY:
        if (rk == VK_MONEY) {
            RslValue l = money_tobase(left), r = money_tobase(right);
            if (val_isnull(l) || val_isnull(r) || r.cell.money->amount == 0) return val_void();
            return val_float(fm(l.cell.money->amount, r.cell.money->amount));
        }
        if (!num(right, &y) || y == 0) return val_void();
        return val_money(fm(left.cell.money->amount, y), left.cell.money->currency, left.cell.money->currency_type);
    case VK_DURATION: {
        if (rk == VK_DURATION) return val_float(fm(left.cell.number, right.cell.number));
        if (rk == VK_INTEGER) b = right.cell.number;
        else if (!num_int(right, &b)) return val_void();
        if (b == 0) return val_void();
        // Widened to 64 bits because the smallest 32-bit value has no positive counterpart.
        const int64_t l = left.cell.number, m = b < 0 ? -(int64_t)b : b;
        // The remainder is taken on magnitudes and the dividend's sign put back: -100 and 30 give
        // -10.
        const int64_t r = (l < 0 ? -1 : 1) * ((l < 0 ? -l : l) % m);
        return val_kind32(VK_DURATION, (int32_t)r);
    }
    case VK_UNIT:
        if (rk == VK_UNIT) {
            RslValue l = left, r = right;
            if (!common_unit(&l, &r, true) || r.cell.unit->quantity == 0) return val_void();
            return val_float(fm(l.cell.unit->quantity, r.cell.unit->quantity));
        }
        if (!num(right, &y) || y == 0) return val_void();
        return val_unit(fm(left.cell.unit->quantity, y), left.cell.unit->unit, left.cell.unit->decimals);
    default:
        // Strings, floats and integers end up here, so two integers also give a float: 7 and 3
        // yield 1.0.
        if (!num(left, &x) || !num(right, &y) || y == 0) return val_void();
        return val_float(fm(x, y));
    }
}

// The quotient is cut toward zero, so -7 and 2 give -3. The divisor must not be zero, which
// ev_idiv checks first.
int32_t int_div(int32_t a, int32_t b)
{
    // 64-bit so that the smallest value divided by -1 does not trap; the
    // quotient then wraps as all 32-bit report arithmetic does.
    return (int32_t)(uint32_t)((int64_t)a / (int64_t)b);
}

int32_t int_mod(int32_t a, int32_t b)
{
    // The result takes the sign of the divisor, unlike ev_rem: for -7 and 3 the remainder -1
    // becomes 2, and for 7 and -3 the remainder 1 becomes -2.
    const int64_t r = (int64_t)a % (int64_t)b;
    return (int32_t)(r != 0 && ((r < 0) != (b < 0)) ? r + b : r);
}

RslValue ev_idiv(int op, RslValue left, RslValue right)
{
    if (val_isnull(left) || val_isnull(right)) return val_void();
    ty_op(op, left.type, right.type);
    if (val_iszero(right)) rsl_runerror(0, "attempt to divide by zero");
    int32_t a = 0, b = 0;
    if (!to_int(left, &a) || !to_int(right, &b)) return val_void();
    // Tested again because the cast to integer can turn a small fraction into 0.
    if (b == 0) rsl_runerror(0, "attempt to divide by zero");
    return val_int(op == O_MOD ? int_mod(a, b) : int_div(a, b));
}

RslValue ev_neg(RslValue v)
{
    if (val_isnull(v)) return val_void();
    ty_op(O_NEG, v.type, nullptr);
    double x = 0;
    switch (v.type->kind) {
    case VK_STRING: return num(v, &x) ? val_float(-x) : val_void();
    case VK_FLOAT: return val_float(-v.cell.real);
    // Wraps like other integer arithmetic, so the smallest value is its own negative.
    case VK_INTEGER: return val_int(wrap_sub(0, v.cell.number));
    case VK_MONEY: return val_money(-v.cell.money->amount, v.cell.money->currency, v.cell.money->currency_type);
    case VK_UNIT: return val_unit(-v.cell.unit->quantity, v.cell.unit->unit, v.cell.unit->decimals);
    default: badcase("ev_neg");
    }
}

// ---- comparisons and logic ----

RslValue ev_cmp(int op, RslValue left, RslValue right)
{
    // Comparing with a null gives void, even null with null, so a report must use ev_isnull to
    // test for one.
    if (val_isnull(left) || val_isnull(right)) return val_void();
    ty_op(op, left.type, right.type);
    const int lk = left.type->kind, rk = right.type->kind;
    int32_t a = 0, b = 0;
    double x = 0, y = 0;
    if (lk == VK_STRING && rk == VK_STRING) {
        // Both texts are clipped first, so that the part ev_clip removes cannot make them differ.
        RslValue l = clipped_text(left), r = clipped_text(right);
        return val_int(cmpstr(op, l.cell.text, r.cell.text));
    }
    auto whole = [](int k) { return k == VK_DATE || k == VK_TIME || k == VK_DURATION; };
    // The text is converted to the kind of the other operand, and one that cannot be read as such
    // makes the comparison void.
    if (lk == VK_STRING && whole(rk))
        return to_kind32(left, rk, &a) ? val_int(cmpint(op, a, right.cell.number)) : val_void();
    if (rk == VK_STRING && whole(lk))
        return to_kind32(right, lk, &b) ? val_int(cmpint(op, left.cell.number, b)) : val_void();
    if (lk == rk && (whole(lk) || lk == VK_INTEGER)) return val_int(cmpint(op, left.cell.number, right.cell.number));
    // The integer is taken as a number of seconds.
    if ((lk == VK_INTEGER && rk == VK_DURATION) || (lk == VK_DURATION && rk == VK_INTEGER))
        return val_int(cmpint(op, left.cell.number, right.cell.number));
    if (lk == VK_MONEY && rk == VK_MONEY) {
        RslValue l = left, r = right;
        if (!same_currency(&l, &r)) return val_void();
        return val_int(cmpfloat(op, l.cell.money->amount, r.cell.money->amount));
    }
    if (lk == VK_UNIT && rk == VK_UNIT) {
        RslValue l = left, r = right;
        if (!common_unit(&l, &r, true)) return val_void();
        return val_int(cmpfloat(op, l.cell.unit->quantity, r.cell.unit->quantity));
    }
    // The mixed pairs that remain, such as an integer with a float or a number with money, are
    // compared as floats.
    if (!num(left, &x) || !num(right, &y)) return val_void();
    return val_int(cmpfloat(op, x, y));
}

int ev_differ(RslValue a, RslValue b)
{
    const bool na = val_isnull(a), nb = val_isnull(b);
    // Unlike ev_cmp this gives a definite answer for nulls: two nulls do not differ, and a null
    // differs from a value.
    if (na || nb) return na != nb;
    RslValue r = ev_cmp(O_NE, a, b);
    // Values that cannot be compared count as not differing.
    return val_isnull(r) ? 0 : val_istrue(r);
}

int ev_truth3(RslValue v)
{
    if (val_isnull(v)) {
        const int k = v.type->kind;
        if (k == VK_DATE || k == VK_TIME || k == VK_RECORD)
            rsl_runerror(0, "a `%s' value cannot be used where a truth value is required", rsl_typename(k));
        // The codes 0, 1 and 2 serve as subscripts into the tables of ev_andor and must keep their
        // order.
        return 2;
    }
    return val_istrue(v) ? 0 : 1;
}

RslValue ev_andor(int op, RslValue left, RslValue right)
{
    // [left][right], 0 true 1 false 2 null; the answers 1 true, 0 false, -1 null.
    static const int kAnd[3][3] = {{1, 0, -1}, {0, 0, 0}, {-1, 0, -1}};
    // A known operand can settle the answer despite a null: true or null is true, just as false
    // and null is false in kAnd.
    static const int kOr[3][3] = {{1, 1, 1}, {1, 0, -1}, {1, -1, -1}};
    if (op != O_AND && op != O_OR) badcase("ev_andor");
    const int l = ev_truth3(left), r = ev_truth3(right);
    const int answer = op == O_AND ? kAnd[l][r] : kOr[l][r];
    // An undecided answer is an integer holding the null mark, not the void value that the other
    // operators return.
    return val_int(answer < 0 ? RSL_NULL_NUMBER : answer);
}

RslValue ev_not(RslValue v)
{
    if (val_isnull(v)) return val_void();
    ty_op(O_NOT, v.type, nullptr);
    return val_int(!val_istrue(v));
}

RslValue ev_isnull(RslValue v)
{
    // ty_op has no case for this operator, so records are refused here. The answer is 1 or 0 and
    // never null.
    if (v.type->kind == VK_RECORD) ty_error(O_ISNULL, v.type, nullptr);
    return val_int(val_isnull(v) ? 1 : 0);
}
