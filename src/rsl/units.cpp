// Units of measure for report values: each unit's descriptions, decimal
// places and conversions, read from the stock unit tables once per thread;
// the conversion of a unit value into another unit, the common unit of two
// values, and the unit step of an assignment.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "colio.h"
#include "dbihdr.h"
#include "korel.h"
#include "rslstages.h"
#include "rsldict.h"
#include "rsleval.h"
#include "rslrun.h"

// Converts quantities between units of measure and finds the unit two values can share, from two
// dictionary tables. find_unit reads a code's description and conversions the first time a thread
// asks for it and caches the outcome, a miss included. Codes are interned, so conversion() matches
// targets by pointer. un_convert rewrites a value in place, val_tounit works on a copy, and
// unit_assign uses that when a target's unit is fixed. Where no conversion exists the value
// becomes null without a unit, while a bad table row ends in rsl_fatal.
struct UnitConv {
    const char *to;        // interned
    char alternative;      // ' ' for the plain conversion
    char method;           // '*', '/' or 'R'
    double factor;
};

struct UnitRec {
    const char *code;
    std::string description;
    std::string long_description;
    int decimals = -1;
    bool found = false;
    std::vector<UnitConv> conversions;   // the reverse of key order, as looked up
};

namespace {

// The code is at most six characters: longer ones are no unit.
constexpr size_t kLongestUnit = 6;

struct UnitTables {
    RslDictTable desc;
    RslDictTable conv;
    bool described = false;
    // Keyed by the interned pointer, not by the characters. The map's elements stay put when it
    // grows, so UnitRec pointers handed out remain valid.
    std::unordered_map<const char *, UnitRec> units;
};
thread_local UnitTables t_units;

void describe()
{
    UnitTables &u = t_units;
    if (u.described) return;
    rsldict_describe(&u.desc, "st_unit_desc", "stock unit description");
    rsldict_describe(&u.conv, "st_unit_conv", "stock unit conversion");
    u.described = true;
}

void load_conversions(UnitRec *rec)
{
    RslDictTable &t = t_units.conv;
    if (!rsldict_open(&t)) return;
    const ColumnDescription *from = rsldict_col(&t, "from_unit");
    const ColumnDescription *to = rsldict_col(&t, "to_unit");
    const ColumnDescription *alt = rsldict_col(&t, "qualifier");
    const ColumnDescription *factor = rsldict_col(&t, "factor");
    const ColumnDescription *method = rsldict_col(&t, "method");
    std::vector<UnitConv> rows;
    const char *parts[] = {rec->code};
    for (int st = rsldict_start(&t, parts, 1); st >= 0; st = rsldict_next(&t)) {
        // Rows come in key order, so the first row of another unit ends the loop.
        if (rsldict_text(&t, from) != rec->code) break;
        UnitConv c{};
        c.to = rsl_intern(rsldict_text(&t, to).c_str());
        const std::string a = rsldict_rawtext(&t, alt);
        c.alternative = a.empty() ? ' ' : a[0];
        const std::string m = rsldict_rawtext(&t, method);
        c.method = m.empty() ? ' ' : m[0];
        c.factor = rsldict_real(&t, factor);
        if (c.method != '*' && c.method != '/' && c.method != 'R')
            rsl_fatal(1, "unit error: bad method `%c' for unit `%s'", c.method, rec->code);
        // Zero is allowed for '*', which then yields zero, but '/' would divide by it and
        // unit_common takes 1 / factor for both other methods.
        if (c.factor == 0 && c.method != '*')
            rsl_fatal(1, "unit error: zero conversion factor from `%s' to `%s'", rec->code, c.to);
        rows.push_back(c);
    }
    rsldict_close(&t);
    // The order matters to a search with any_letter, which takes the first match: of two rows to
    // the same unit, the one read last wins.
    rec->conversions.assign(rows.rbegin(), rows.rend());
}

UnitRec *find_unit(const char *code)
{
    if (!code || !*code || std::strlen(code) > kLongestUnit) return nullptr;
    describe();
    const char *key = rsl_intern(code);
    auto it = t_units.units.find(key);
    if (it != t_units.units.end()) return it->second.found ? &it->second : nullptr;
    // Entered before the read, so a code that is not found stays as a record with found false and
    // the tables are not asked again.
    UnitRec &rec = t_units.units[key];
    rec.code = key;
    RslDictTable &t = t_units.desc;
    const char *parts[] = {key};
    if (rsldict_open(&t)) {
        if (rsldict_read(&t, parts, 1) >= 0) {
            rec.found = true;
            rec.description = rsldict_text(&t, rsldict_col(&t, "description"));
            rec.long_description = rsldict_text(&t, rsldict_col(&t, "long_description"));
            const std::string d = rsldict_rawtext(&t, rsldict_col(&t, "no_of_decs"));
            const char c = d.empty() ? ' ' : d[0];
            if (c < '0' || c > '9') rsl_fatal(1, "unit error: bad precision `%c' for unit `%s'", c, key);
            rec.decimals = c - '0';
        }
        rsldict_close(&t);
    }
    if (rec.found) load_conversions(&rec);
    return rec.found ? &rec : nullptr;
}

const UnitConv *conversion(const UnitRec *from, const char *to, char alternative, bool any_letter)
{
    if (!from) return nullptr;
    for (const UnitConv &c : from->conversions)
        if (c.to == to && (any_letter || c.alternative == alternative)) return &c;
    return nullptr;
}

bool same(const char *a, const char *b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

} // namespace

const UnitRec *unit_lookup(const char *code) { return find_unit(code); }

const char *unit_text(const char *code, int which)
{
    const UnitRec *u = find_unit(code);
    if (!u) return nullptr;
    return which == 2 ? u->description.c_str() : which == 3 ? u->long_description.c_str() : u->code;
}

int unit_decimals(const char *code)
{
    const UnitRec *u = find_unit(code);
    return u ? u->decimals : -1;
}

int unit_places(const UnitVal *unit)
{
    // The value's own decimals come before the unit's; when neither has them, -1 makes text_of
    // print six.
    if (unit->decimals >= 0) return unit->decimals;
    return unit->unit ? unit_decimals(unit->unit) : -1;
}

void un_convert(UnitVal *v, const char *target, char alternative)
{
    if (target) target = rsl_intern(target);
    if (v->unit && target) {
        if (same(v->unit, target)) return;
        const UnitConv *c = conversion(find_unit(v->unit), target, alternative, false);
        if (!c) {
            *v = UnitVal{RSL_NULL_REAL, -1, nullptr};
            return;
        }
        // A null quantity is not scaled, as that would turn the null marker into an ordinary
        // number, but it still takes the new unit.
        if (v->quantity != RSL_NULL_REAL) {
            switch (c->method) {
            case '*': v->quantity *= c->factor; break;
            case '/': v->quantity /= c->factor; break;
            // A reciprocal measure: factor 100 and quantity 8 give 12.5. Zero has no reciprocal
            // and becomes null.
            case 'R': v->quantity = v->quantity == 0 ? RSL_NULL_REAL : c->factor / v->quantity; break;
            default: rsl_runerror(0, "internal error: bad case in un_convert");
            }
        }
        v->unit = target;
        v->decimals = (int16_t)unit_decimals(target);
        return;
    }
    // At least one side has no unit here, so nothing is scaled: the quantity takes the target as
    // its label, or loses its unit when the target is null.
    v->unit = target;
    if (!target) {
        v->decimals = -1;
        return;
    }
    if (find_unit(target)) {
        v->decimals = (int16_t)unit_decimals(target);
        return;
    }
    *v = UnitVal{RSL_NULL_REAL, -1, nullptr};
}

RslValue val_tounit(RslValue v, const char *target, char alternative)
{
    // A unit cell is held by pointer, so converting without the copy would change the caller's
    // value too.
    RslValue u = v.type->kind == VK_UNIT ? val_copy(v) : val_cast(v, ty_basic(VK_UNIT));
    un_convert(u.cell.unit, target, alternative);
    return u;
}

const char *unit_common(const char *a, const char *b)
{
    if (!a) return b;
    if (!b || same(a, b)) return a;
    const UnitConv *ab = conversion(find_unit(a), rsl_intern(b), ' ', true);
    const UnitConv *ba = conversion(find_unit(b), rsl_intern(a), ' ', true);
    if (!ab && !ba) return nullptr;
    if (!ab) return a;
    if (!ba) return b;
    auto multiplier = [](const UnitConv *c) { return c->method == '*' ? c->factor : 1.0 / c->factor; };
    // The larger multiplier means that the other unit is smaller, and the smaller unit wins: if 1
    // a is 12 b, ab gives 12 and ba 1 / 12, so b is returned. A tie gives a.
    return multiplier(ab) > multiplier(ba) ? b : a;
}

RslValue unit_assign(Rval *target, RslValue value, int fixed_unit)
{
    UnitVal *t = target->unit;
    t->decimals = -1;
    // A value without a unit passes through unchanged, and the target keeps its unit but not its
    // decimals.
    if (value.type->kind != VK_UNIT) return value;
    const char *before = value.cell.unit->unit;
    if (t->unit && fixed_unit) value = val_tounit(value, t->unit, ' ');
    else t->decimals = value.cell.unit->decimals;
    t->unit = before;
    return value;
}
