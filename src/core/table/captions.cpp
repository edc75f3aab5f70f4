// The program's name and description, dates with their century, and the
// captions of columns and fields (rings of 20 static buffers).
#include "generic.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "textring.h"

namespace {

using fieldtext::blank;

constexpr int kCaptionMax = 78;
constexpr int kLabelNameMax = 20;

TextRing<kLabelNameMax + 1> label_names;
TextRing<kCaptionMax + 1> captions;

} // namespace

extern "C" {

// ---- program and dates ----

const char *ProgramName(void)
{
    const char *name = getprogname();
    return name ? name : "";
}

const char *ProgramDesc(const char *program)
{
    // The runtime keeps no descriptions of programs other than its own title.
    (void)program;
    return "";
}

int DateWithCentury(const char *date)
{
    gettime();
    int day = datchk(date);
    if (day > datchk(Getsysdate())) {
        char earlier[24];
        int year = FourDigitYear(std::atoi(date + 6)) - 100;
        std::snprintf(earlier, sizeof earlier, "%6.6s%04d", date, year);
        day = datchk(earlier);
    }
    return day;
}

// ---- captions ----

char *ColumnCaption(const char *column)
{
    char id[24];
    std::snprintf(id, sizeof id, "c_%.18s", column ? column : "");
    return fmsg(id, 0);
}

char *FieldLabelName(const char *field)
{
    char *out = label_names.next();
    std::snprintf(out, kLabelNameMax + 1, "%.18s_:", field ? field : "");
    return out;
}

char *FieldCaption(const char *form, const char *field)
{
    int saved = *Geterrcode();
    char *out = captions.next();
    const char *label = FieldLabelName(field);
    if (fieldenq(form, label) == 1) {
        std::snprintf(out, kCaptionMax + 1, "%s", ColumnCaption(field));
        int len = static_cast<int>(std::strlen(out));
        int width = fieldwidth(form, label);
        if (width >= len + 2 && len + 2 <= kCaptionMax) {
            if (width > kCaptionMax) width = kCaptionMax;
            std::memset(out + len, ' ', static_cast<std::size_t>(width - len));
            out[width - 1] = ':';
            out[width] = '\0';
        }
    }
    Seterrcode(saved);
    return out;
}

void PutFieldCaption(const char *form, const char *field)
{
    putarray(form, FieldLabelName(field), 0, FieldCaption(form, field));
}

void AccessScreenCaption(int item, const char *field)
{
    // The screen keeps the buffer it is given, so each item gets storage of
    // its own rather than a rotating buffer that later calls would overwrite.
    static std::map<int, std::string> held;
    std::string &text = held[item];
    text = FieldCaption(nullptr, field);
    char picture[16];
    std::snprintf(picture, sizeof picture, "S%d", text.empty() ? 1 : static_cast<int>(text.size()));
    AccessScreen(item, FieldLabelName(field), SA_CAPTION, text.data(), picture);
}

} // extern "C"
