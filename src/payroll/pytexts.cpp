// Texts of payroll codes from the message file, the description of how a pay
// element is calculated, and the spool-control reminder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "payroll.h"
#include "syskeys.h"

namespace {

// Turns one-letter codes, type numbers and element values of payroll rows into short texts for
// display. Tables pair each code with a message id; the look-ups fetch the message, cut it to 30
// bytes and return a pointer into a small ring of buffers, from which the column methods copy into
// the caller's field. The description of a calculation joins the element's label, its values in
// the work area's formats and a message chosen by letter. The last method shows a reminder when a
// system setting holds the given letter.
constexpr size_t kTextChars = 30;
const char *const kEnd = nullptr;

struct Code {
    char code;
    const char *id;
};

const Code kFrequencies[] = {{'1', "weekly"},  {'2', "fortnightly"}, {'4', "four_weekly"},
                             {'M', "monthly"}, {'Q', "quarterly"},   {'Y', "yearly"}};
const Code kStatuses[] = {{'0', "ready_for_calc"},   {'C', "pay_calculated"}, {'F', "pay_completed"},
                          {'H', "on_holiday"},       {'L', "left"},           {'M', "payment_complete"},
                          {'N', "incomplete"},       {'P', "payslip_printed"}, {'S', "suspended"},
                          {'U', "unpaid"}};
const Code kCalcTypes[] = {{'B', "%_with_breaks"}, {'F', "fixed_amount"},     {'H', "hours_x_rate"},
                           {'L', "total_list"},    {'O', "overtime_hrs_x_rate"}, {'P', "%_previous_item"},
                           {'R', "total_of_hours"}, {'S', "system_defined"},  {'T', "total_of_category"},
                           {'U', "unit_x_rate"}};
const Code kCategories[] = {{'D', "deduction"}, {'E', "employer_cost"}, {'I', "income"}, {'R', "reference"}};
// The type number is the index, so the order is fixed, and the upper bound of 10 in
// PyElementTypeText must follow the length.
const char *const kElementTypes[] = {"fixed_amount", "hours_x_rate", "overtime_hrs_x_rate", "unit_x_rate",
                                     "%_previous_item", "%_with_breaks", "total_list", "total_of_category",
                                     "total_of_hours", "system_defined", "attachment"};
// Indexed by category number, in another order than the letters of the table above.
const char *const kCategoryNumbers[] = {"income", "deduction", "reference", "employer_cost"};

// At most max bytes, never ending inside a UTF-8 character.
std::string cut(const std::string &text, size_t max)
{
    return text.substr(0, fieldtext::fitting_bytes(text.c_str(), max));
}

// The message's text cut to 30 characters, in one of a ring of buffers.
const char *shown(const char *id)
{
    static char ring[8][kTextChars * 4 + 1];
    static int next = 0;
    // A text survives seven further calls; the eighth reuses its buffer, so a caller that keeps it
    // longer must copy it. A null id gives an empty text, which is how unknown codes come out.
    char *out = ring[next++ % 8];
    std::snprintf(out, sizeof ring[0], "%s", id ? cut(fmsg(id, kEnd), kTextChars).c_str() : "");
    return out;
}

template <size_t N>
const char *by_code(const Code (&table)[N], char code)
{
    for (const Code &c : table)
        if (c.code == code) return shown(c.id);
    return shown(nullptr);
}

// The target must hold 31 bytes: 30 of text and the terminator.
void put(char *target, const char *text) { std::snprintf(target, kTextChars + 1, "%s", text); }

// A number in one of the work area's formats, leading blanks dropped.
std::string number(int format, double value)
{
    char out[64];
    // A format is empty until PyOpenGlobal has built it; two decimals then serve instead. The
    // format number is the position in the list of build_formats.
    std::snprintf(out, sizeof out, PyWorkArea()->format[format][0] ? PyWorkArea()->format[format] : "%.2f", value);
    return out + std::strspn(out, " ");
}

std::string category_name(int n)
{
    const PyglobalRec &g = PyWorkArea()->global;
    const char *const names[] = {g.category_1,  g.category_2,  g.category_3,  g.category_4,  g.category_5,
                                 g.category_6,  g.category_7,  g.category_8,  g.category_9,  g.category_10,
                                 g.category_11, g.category_12, g.category_13, g.category_14, g.category_15,
                                 g.category_16, g.category_17, g.category_18, g.category_19, g.category_20};
    if (n < 0 || n >= 20) return "";
    // Numbers count from 0, so 0 gives category_1. The length is bounded because a name may fill
    // its field without a terminator.
    return std::string(names[n], strnlen(names[n], sizeof g.category_1));
}

}  // namespace

const char *PyFrequencyName(char code) { return by_code(kFrequencies, code); }
const char *PyPayStatusText(char code) { return by_code(kStatuses, code); }
const char *PyCalcTypeText(char letter) { return by_code(kCalcTypes, letter); }
const char *PyCategoryLetterText(char letter) { return by_code(kCategories, letter); }

const char *PyElementTypeText(int type)
{
    return shown(type >= 0 && type <= 10 ? kElementTypes[type] : nullptr);
}

const char *PyCategoryText(int category)
{
    return shown(category >= 0 && category <= 3 ? kCategoryNumbers[category] : nullptr);
}

void PyFrequencyText(char *target, const char *payroll_row)
{
    const PypayrolRec *p = reinterpret_cast<const PypayrolRec *>(payroll_row);
    // An unknown frequency leaves the target as it was, whereas the status, category and
    // calculation columns write an empty text.
    for (const Code &c : kFrequencies)
        if (c.code == p->frequency[0]) put(target, shown(c.id));
}

void PyPayrollCodeColumn(char *target, const char *employee_row)
{
    const PypersonRec *e = reinterpret_cast<const PypersonRec *>(employee_row);
    std::snprintf(target, 3, "%.2s", e->payroll_code);
}

void PyEmployeeCodeColumn(char *target, const char *employee_row)
{
    const PypersonRec *e = reinterpret_cast<const PypersonRec *>(employee_row);
    // The target must be as large as the record's field, whose size bounds the copy.
    std::snprintf(target, sizeof e->employee_code, "%s", e->employee_code);
}

void PyStatusColumn(char *target, const char *employee_row)
{
    const PypersonRec *e = reinterpret_cast<const PypersonRec *>(employee_row);
    put(target, PyPayStatusText(e->pay_status[0]));
}

// The pay element record has no table of its own here: its two code
// letters stand at these bytes of the row a browse hands over.
constexpr int kElementCategoryAt = 132, kElementCalcTypeAt = 134;

void PyCategoryColumn(char *target, const char *element_row)
{
    put(target, PyCategoryLetterText(element_row[kElementCategoryAt]));
}

void PyCalcTypeColumn(char *target, const char *element_row)
{
    put(target, PyCalcTypeText(element_row[kElementCalcTypeAt]));
}

// The element must not be null, whatever the letter, since its label is read first. The text
// matters for B, O and P, the category for T. The result stands in one static buffer that the next
// call overwrites, unlike the ring used by the other texts.
const char *PyCalcDescription(char letter, const PyElement *element, const char *text, int category)
{
    static char out[kTextChars * 4 + 1];
    const std::string label(element->label, strnlen(element->label, sizeof element->label));
    const std::string t = text ? text : "";
    std::string d;
    char previous[64];
    switch (letter) {
    case 'B': d = fmsg("calc_breaks", label.c_str(), t.c_str(), kEnd); break;
    case 'F': d = fmsg("calc_fixed", label.c_str(), number(0, element->value1).c_str(), kEnd); break;
    case 'H':
        d = fmsg("calc_hours", label.c_str(), number(3, element->value1).c_str(), number(1, element->value2).c_str(),
                 kEnd);
        break;
    case 'L': d = fmsg("calc_list", label.c_str(), kEnd); break;
    case 'O':
        d = fmsg("calc_over", label.c_str(), number(3, element->value1).c_str(), number(4, element->value3).c_str(),
                 t.c_str(), kEnd);
        break;
    case 'P':
        // Left-aligned in at least four places: 5 without decimals gives 5 and three blanks.
        std::snprintf(previous, sizeof previous, "%-4.*f", std::atoi(PyWorkArea()->global.decimals_2), element->value2);
        d = fmsg("calc_previous", label.c_str(), previous, t.c_str(), kEnd);
        break;
    case 'R': d = fmsg("calc_hours_worked", label.c_str(), kEnd); break;
    case 'S': d = fmsg("calc_system", label.c_str(), kEnd); break;
    case 'T': d = fmsg("calc_total", label.c_str(), category_name(category).c_str(), kEnd); break;
    case 'U':
        // Held to 21 bytes, so that a long number cannot by itself use up the 30 bytes of the
        // description.
        d = fmsg("calc_units", label.c_str(), cut(number(2, element->value1), 21).c_str(),
                 number(1, element->value2).c_str(), kEnd);
        break;
    default: break;
    }
    // An unknown letter has left d empty, and the answer is then an empty text.
    std::snprintf(out, sizeof out, "%s", cut(d, kTextChars).c_str());
    return out;
}

void PySpoolControl(char c)
{
    const char *value = GetSysKey("PYSPOOLCON", "00");
    if (!value || !c) return;
    const std::string v = value;
    // A setting of blanks alone is ruled out first, because a blank c would otherwise be found in
    // it.
    if (v.find_first_not_of(' ') != std::string::npos && v.find(c) != std::string::npos)
        fpopmsg("return_to_spool", kEnd);
}
