// The engine of the contract-billing keys: where a part lies in the keys of
// the tables that have it, and how each kind of part is written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contractkey.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"

namespace {

[[noreturn]] void refuse(const RbKeyLayout &layout, int part, const std::string &why)
{
    const std::string text = std::string(layout.name) + ": part " + std::to_string(part + 1) + " " + why;
    aborterr(text.c_str());
    std::abort();
}

// Six digits with leading zeros; a negative date is the highest one where the
// layout asks for that.
std::string date_text(const RbKeyLayout &layout, int part, double value)
{
    const long date = long(value);
    if (layout.parts[part].kind == RB_DATE_MAX && date < 0) return std::to_string(SixDigitMax());
    if (date < 0 || date > SixDigitMax())
        refuse(layout, part, "(" + std::to_string(date) + ") is no date of six digits");
    char text[8];
    std::snprintf(text, sizeof text, "%0*ld", layout.parts[part].width, date);
    return text;
}

std::string number_text(double value, int width) { return EncodeSequenceNumber(value, width); }

// The price band as it stands when it is the high-value text, else its number.
std::string band_text(const char *band, int width)
{
    const char *text = band ? band : "";
    if (_scomp(text, HighChar(width)) == 0) return HighChar(width);
    return number_text(std::atof(text), width);
}

// A code cut on a character boundary and padded to its width.
std::string code_text(const char *text, int width)
{
    const char *t = text ? text : "";
    std::string part(t, fieldtext::fitting_bytes(t, size_t(width)));
    part.append(size_t(width) - part.size(), ' ');
    return part;
}

std::string part_text(const RbKeyLayout &layout, int i, const RbKeyValue &v)
{
    const int width = layout.parts[i].width;
    switch (layout.parts[i].kind) {
    case RB_TEXT: return code_text(v.text, width);
    case RB_RAW: {
        const std::string text = v.text ? v.text : "";
        if (text.size() > size_t(width))
            refuse(layout, i, "(" + text + ") is longer than " + std::to_string(width) + " characters");
        return text;
    }
    case RB_DATE:
    case RB_DATE_MAX: return date_text(layout, i, v.number);
    case RB_SEQUENCE: return number_text(v.number, width);
    case RB_RUN: return number_text(std::atof(v.text ? v.text : ""), width);
    case RB_BAND: return band_text(v.text, width);
    }
    return "";
}

} // namespace

extern "C" {

char *ExtractKeyPart(const char *caller, const PartPlace *places, int count, const char *key, int table,
                     char *field, int size)
{
    for (int i = 0; i < count; ++i) {
        if (table < places[i].first || table > places[i].last) continue;
        char *work = Get_str();
        s_cpsubstr(work, key ? key : "", places[i].start, places[i].width, 402);
        std::snprintf(field, (size_t)size, "%s", work);
        return field;
    }
    FilePopNotDefined(caller, table, nullptr);
    field[0] = '\0';
    return field;
}

char *RbKeyBuild(const RbKeyLayout *layout, const RbKeyValue *values, char *key, int size)
{
    std::string text;
    for (int i = 0; i < layout->nparts; ++i) text += part_text(*layout, i, values[i]);
    // Every part is bounded above, so the key fits; the copy stays bounded all the same.
    std::snprintf(key, size_t(size), "%s", text.c_str());
    return key;
}

}
