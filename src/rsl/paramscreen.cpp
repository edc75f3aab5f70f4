// The parameter entry screens: the report's own form or the standard form
// "parameter_entry", one value per parameter checked by its kind, the list
// of allowed values behind F2, and the entered texts put into the normal form
// the parameter module converts.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "paramentry.h"
#include "rslstages.h"
#include "rslparam.h"
#include "rslrun.h"

namespace {

constexpr int kValueSize = RSL_SCREEN_VALUE + 1;
// The bound for kinds F and M in both directions: param_normalise cuts larger numbers to it, and
// an empty entry stands for it when the default means "no limit".
constexpr double kLargest = 1e36;
// One less than the largest 32-bit signed integer; its negative serves as the lower bound, so the
// range is symmetric.
constexpr long kLargestInteger = 2147483646L;

// The array is wrapped in a struct so that a vector can hold it. AccessScreen is given the address
// of text, so a vector of these must keep its size while a form is bound.
struct Value {
    char text[kValueSize];
};

// Texts of the parameter entry's messages, whatever context is current.
std::string msg(const char *id)
{
    // The current context is put aside and brought back, so this can be called while the report's
    // own form is in use. The text is copied before the context changes back.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("rw", "rw_parameters", 0);
    std::string text = fmsg(id, 0);
    restapp(saved);
    return text;
}

void pop(const char *id, const char *a = nullptr, const char *b = nullptr, const char *c = nullptr,
         const char *d = nullptr)
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("rw", "rw_parameters", 0);
    fpopmsg(id, a, b, c, d);
    restapp(saved);
}

bool testing() { return std::getenv("TESTING") != nullptr; }

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ') a++;
    return s.substr(a);
}

bool digits_only(const std::string &w)
{
    if (w.empty()) return false;
    for (char c : w)
        if (!std::isdigit((unsigned char)c)) return false;
    return true;
}

// Words of a duration: a blank between every digit and non-digit neighbour.
std::vector<std::string> duration_words(const char *text)
{
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (const char *p = text ? text : ""; *p; p++) {
        const unsigned char c = (unsigned char)*p;
        if (std::isspace(c)) {
            flush();
            continue;
        }
        // A change between digit and non-digit ends the word even without a blank, so "2h30m"
        // gives "2", "h", "30", "m" just like "2 h 30 m".
        if (!word.empty() && (std::isdigit((unsigned char)word.back()) != 0) != (std::isdigit(c) != 0)) flush();
        word.push_back((char)c);
    }
    flush();
    return words;
}

// The unit (0 days .. 3 seconds) a word names, or -1.
int unit_of(const std::string &word)
{
    // The row index is the unit number used by duration_parts, so the rows must stay in the order
    // of its parts array.
    static const char *const ids[4][3] = {{"day_char", "day_word", "days_word"},
                                          {"hour_char", "hour_word", "hours_word"},
                                          {"minute_char", "minute_word", "minutes_word"},
                                          {"second_char", "second_word", "seconds_word"}};
    for (int u = 0; u < 4; u++)
        for (const char *id : ids[u])
            if (word == msg(id)) return u;
    return -1;
}

// The numbers of a duration by unit (-1: not given); false when the text is
// not a duration.
bool duration_parts(const char *text, long long parts[4])
{
    for (int u = 0; u < 4; u++) parts[u] = -1;
    const std::vector<std::string> words = duration_words(text);
    // Words must come in pairs of number and unit, and with four units that is at most eight. An
    // empty text has no words and is refused.
    if (words.size() < 2 || words.size() > 8 || words.size() % 2) return false;
    for (size_t i = 0; i < words.size(); i += 2) {
        // Twelve digits keep the later sums within a long long: 999999999999 days times 86400 is
        // about 8.6e16.
        if (!digits_only(words[i]) || words[i].size() > 12) return false;
        const int u = unit_of(words[i + 1]);
        // A unit may be given once, but the order is free: with the letters h and m, "30m 2h"
        // fills the same parts as "2h 30m", while "1h 2h" is refused.
        if (u < 0 || parts[u] >= 0) return false;
        parts[u] = std::atoll(words[i].c_str());
    }
    return true;
}

// Whether the first 30 characters of a default all say "no limit".
bool sentinel(char kind, const char *dflt, bool after_entry)
{
    // Thirty characters are needed, and what comes after them is ignored. For numbers they are
    // nines, for strings the highest character; kinds other than F, I, M and S have no such value.
    if (!dflt || std::strlen(dflt) < 30) return false;
    for (int i = 0; i < 30; i++) {
        const unsigned char c = (unsigned char)dflt[i];
        if (kind == 'F' || kind == 'I' || kind == 'M') {
            if (c != '9') return false;
        } else if (kind == 'S') {
            // '~' counts as the highest character after entry, but not when param_screen decides
            // what to show.
            if (c != (unsigned char)GetHighCharVal() && !(after_entry && c == '~')) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The buffer must have kValueSize bytes; longer texts are cut. A C text passed in is first copied
// into the string argument, so it may come from the same buffer.
void set_value(char *value, const std::string &text) { std::snprintf(value, kValueSize, "%s", text.c_str()); }

std::string float_text(double v)
{
    char out[64];
    std::snprintf(out, sizeof out, "%f", v);
    return out;
}

int validate_with(const char *why, const char *a = nullptr, const char *b = nullptr, const char *c = nullptr,
                  const char *d = nullptr)
{
    // The param_check functions return null for a good value and otherwise a message id; the entry
    // wants 1 or 0, with the message already shown.
    if (!why) return 1;
    pop(why, a, b, c, d);
    return 0;
}

int valid_time(int, char *buffer) { return validate_with(param_check_time(buffer)); }
int valid_date(int, char *buffer) { return validate_with(param_check_date(buffer)); }
int valid_float(int, char *buffer) { return validate_with(param_check_float(buffer)); }

int valid_integer(int, char *buffer)
{
    const char *why = param_check_integer(buffer);
    if (!why) {
        std::string t = trimmed(buffer);
        // A point at the end is accepted and taken out of the field once the check has passed:
        // "12." becomes "12".
        if (!t.empty() && t.back() == '.') {
            t.pop_back();
            set_value(buffer, t);
        }
    }
    return validate_with(why);
}

int valid_duration(int, char *buffer)
{
    const char *why = param_check_duration(buffer, nullptr, 0);
    if (why && std::strcmp(why, "invalid_duration") == 0) {
        const std::string d = msg("day_char"), h = msg("hour_char"), m = msg("minute_char"), s = msg("second_char");
        return validate_with(why, d.c_str(), h.c_str(), m.c_str(), s.c_str());
    }
    return validate_with(why);
}

ScrValidateFn validator_of(char kind)
{
    switch (kind) {
    case 'D': return valid_date;
    case 'E': return valid_duration;
    case 'F': case 'M': return valid_float;
    case 'I': return valid_integer;
    case 'T': return valid_time;
    default: return nullptr;
    }
}

const char *format_of(char kind)
{
    switch (kind) {
    case 'F': return "N80.";
    case 'I': return "N80";
    case 'M': return "M80.";
    default: return "S80";
    }
}

// Returns a pointer into name, not a copy: "_param_region" gives "region", and a name with neither
// prefix is used whole.
const char *field_name_of(const char *name)
{
    if (std::strncmp(name, "_param_", 7) == 0) return name + 7;
    if (std::strncmp(name, "_hci_", 5) == 0) return name + 5;
    return name;
}

// F2: the allowed values of one parameter, a page at a time; F9 takes the
// chosen one.
void show_allowed(ParamPrompt &p, char *value)
{
    if (p.nchoices <= 0) return;
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("rw", "rw_parameters", 0);
    if (openform("default_help") != NOERROR) {
        restapp(saved);
        return;
    }
    const std::string array = msg("help_array");
    int lower = 1, upper = 1;
    arraylim("default_help", array.c_str(), &lower, &upper);
    const int rows = std::max(1, upper - lower + 1);
    std::vector<Value> shown_rows((size_t)rows);
    useform("default_help");
    AccessClear();
    // The rows are bound once; turning a page just rewrites the buffers, so shown_rows must not be
    // resized after this.
    for (int r = 0; r < rows; r++) AccessScreen(r + 1, array.c_str(), 6, shown_rows[(size_t)r].text, "S20");
    int first = 0;
    for (;;) {
        useform("default_help");
        for (int r = 0; r < rows; r++) {
            const int i = first + r;
            set_value(shown_rows[(size_t)r].text, i < p.nchoices ? std::string(p.choices[i]).substr(0, 20) : "");
        }
        const std::string legend = msg("fkeys_valids");
        fkeys(legend.c_str(), "");
        allowkey(1, 9, 6, 0);
        WRecordSourceLocation("MENU", "param_screen", __LINE__);
        // The menu covers just the filled rows: with 25 choices and 10 rows, the page starting at
        // 20 offers 5.
        const int shown = std::min(rows, p.nchoices - first);
        const int chosen = menu(shown, 1, 0);
        const int key = *Getgotkey();
        // Key 6 turns the page and starts over after the last one: 0, 10, 20, then 30 is past 25
        // choices and becomes 0.
        if (key == 6) {
            first += rows;
            if (first >= p.nchoices) first = 0;
            continue;
        }
        // Row 3 of the page starting at 10 is choice 12, counted from 0. The value gets the choice
        // itself, not the 20 characters shown; other keys leave it unchanged.
        if (key == 9 && chosen >= 1 && first + chosen - 1 < p.nchoices) set_value(value, p.choices[first + chosen - 1]);
        break;
    }
    closform("default_help");
    restapp(saved);
}

// The first parameter whose value is not one of its allowed values, or -1.
int not_allowed(int count, const ParamPrompt *prompts, Value *values)
{
    for (int i = 0; i < count; i++) {
        // A parameter without a list takes any value here. For the others the outer blanks of the
        // entry are ignored, but the choice is compared as it stands, case included.
        if (prompts[i].nchoices <= 0) continue;
        const std::string v = trimmed(values[i].text);
        bool found = false;
        for (int k = 0; k < prompts[i].nchoices && !found; k++) found = v == prompts[i].choices[k];
        if (!found) return i;
    }
    return -1;
}

// One entry pass loop over an open form; false when abandoned (F1).
bool entry_loop(const char *form, bool standard, int count, ParamPrompt *prompts, Value *values)
{
    int start = 0;
    for (;;) {
        useform(form);
        // The bindings are made anew on each pass, because show_allowed clears them and binds its
        // own form.
        AccessClear();
        const std::string prompt_array = msg("prompt_array"), value_array = msg("value_array");
        for (int i = 0; i < count; i++) {
            const char kind = prompts[i].kind;
            // The standard form has one array row per parameter, so row i + 1 belongs to
            // prompts[i]; a report's own form has a field named after each parameter.
            if (standard) {
                const std::string text = std::string(prompts[i].prompt ? prompts[i].prompt : "").substr(0, 20);
                putarray(form, prompt_array.c_str(), i + 1, text.c_str());
                AccessScreen(i + 1, value_array.c_str(), 0, values[i].text, "S80");
                if (ScrValidateFn v = validator_of(kind)) AccessValidator(i + 1, v);
            } else if (kind == 'T' || kind == 'E') {
                AccessScreen(i + 1, field_name_of(prompts[i].name), 0, values[i].text, "S80");
                AccessValidator(i + 1, validator_of(kind));
            } else {
                AccessScreen(i + 1, field_name_of(prompts[i].name), 0, values[i].text, format_of(kind));
            }
        }
        setkeys(1, 2, 9, 0);
        if (standard) fkeys(msg("fkeys_parameters").c_str(), "");
        newput();
        WRecordSourceLocation("VALIDGET", "param_screen", __LINE__);
        *Getfieldnum() = start + 1;
        const int key = enewget();
        // The field number is forced into 1 to count before it becomes an index: with 3
        // parameters, 5 gives index 2 and 0 gives index 0.
        const int at = std::max(1, std::min(count, *Getfieldnum())) - 1;
        if (key == 1) return false;
        if (key == 2) {
            show_allowed(prompts[at], values[at].text);
            start = at;
            continue;
        }
        // Any other key ends the entry, provided that the values with a list match it; otherwise
        // the cursor goes to the first bad one and the entered texts are kept.
        const int bad = not_allowed(count, prompts, values);
        if (bad >= 0) {
            pop("bad_value", trimmed(values[bad].text).c_str());
            start = bad;
            continue;
        }
        return true;
    }
}

} // namespace

const char *param_check_time(const char *text)
{
    const std::string t = trimmed(text);
    // The length is tested first, so the character positions read after it exist. Accepted are
    // hh:mm and hh:mm:ss with two digits in each part: "9:30" is refused.
    const bool shape = (t.size() == 5 || t.size() == 8) && std::isdigit((unsigned char)t[0]) &&
                       std::isdigit((unsigned char)t[1]) && t[2] == ':' && std::isdigit((unsigned char)t[3]) &&
                       std::isdigit((unsigned char)t[4]) &&
                       (t.size() == 5 || (t[5] == ':' && std::isdigit((unsigned char)t[6]) && std::isdigit((unsigned char)t[7])));
    if (!shape) return "invalid_time";
    if (std::atoi(t.substr(0, 2).c_str()) > 23) return "invalid_hours";
    if (std::atoi(t.substr(3, 2).c_str()) > 59) return "invalid_minutes";
    if (t.size() == 8 && std::atoi(t.substr(6, 2).c_str()) > 59) return "invalid_seconds";
    return nullptr;
}

const char *param_check_date(const char *text) { return valdat(text) == -1 ? "invalid_date" : nullptr; }

const char *param_check_integer(const char *text)
{
    double v = 0;
    std::string t = trimmed(text);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return numchk(t.c_str(), &v, 0) == -1 ? "invalid_integer" : nullptr;
}

const char *param_check_float(const char *text)
{
    double v = 0;
    return numchk(text, &v, 9) == -1 ? "invalid_float" : nullptr;
}

const char *param_check_duration(const char *text, char *normal, int size)
{
    long long p[4];
    if (!duration_parts(text, p)) return "invalid_duration";
    const long long d = p[0] < 0 ? 0 : p[0], h = p[1] < 0 ? 0 : p[1], m = p[2] < 0 ? 0 : p[2], s = p[3] < 0 ? 0 : p[3];
    // Tested before the ranges below, so "99999d 30h" is too big rather than a bad mix of days and
    // hours.
    if (d * 86400 + h * 3600 + m * 60 + s > 2147483646LL) return "duration_too_big";
    // A smaller unit must stay below one of the next larger unit given: "2h 90m" is refused, "90m"
    // alone is fine, and "1d 1439m" passes because no hours are given. A missing unit is -1 and so
    // passes the upper limits.
    if (p[0] >= 0) {
        if (p[1] >= 0 && p[1] >= 24) return "bad_days_and_hours";
        if (p[1] < 0 && p[2] >= 1440) return "bad_days_and_mins";
        if (p[1] < 0 && p[2] < 0 && p[3] >= 86400) return "bad_days_and_secs";
    }
    if (p[1] >= 0) {
        if (p[2] >= 60) return "bad_hours_and_mins";
        if (p[2] < 0 && p[3] >= 3600) return "bad_hours_and_secs";
    }
    if (p[2] >= 0 && p[3] >= 60) return "bad_mins_and_secs";
    // The normal form is written on success alone, largest unit first and with fixed letters
    // whatever the message texts use: "30m 2h" becomes "2h30m".
    if (normal && size > 0) {
        static const char letters[] = "dhms";
        std::string out;
        for (int u = 0; u < 4; u++)
            if (p[u] >= 0) out += std::to_string(p[u]) + letters[u];
        std::snprintf(normal, (size_t)size, "%s", out.c_str());
    }
    return nullptr;
}

// The mix of units is not tested here: "1d 30h" is 86400 + 108000 = 194400. A text that is no
// duration and a sum above 2147483646 both give -1.
long param_duration_seconds(const char *text)
{
    long long p[4];
    if (!duration_parts(text, p)) return -1;
    long long total = 0;
    static const long long scale[4] = {86400, 3600, 60, 1};
    for (int u = 0; u < 4; u++)
        if (p[u] >= 0) total += p[u] * scale[u];
    return total > 2147483646LL ? -1 : (long)total;
}

void param_duration_default(const char *dflt, char *value, int size)
{
    const std::vector<std::string> words = duration_words(dflt);
    if (words.size() > 8) {
        std::snprintf(value, (size_t)size, "%s", dflt ? dflt : "");
        return;
    }
    static const char *const names[4][3] = {
        {"d", "day", "days"}, {"h", "hour", "hours"}, {"m", "minute", "minutes"}, {"s", "second", "seconds"}};
    static const char *const chars[4] = {"day_char", "hour_char", "minute_char", "second_char"};
    std::string out;
    size_t last_unit = std::string::npos;
    std::vector<bool> unit(words.size(), false);
    std::vector<std::string> shown(words);
    for (size_t i = 0; i < words.size(); i++)
        for (int u = 0; u < 4; u++)
            for (const char *n : names[u])
                if (words[i] == n) {
                    const std::string letter = msg(chars[u]);
                    shown[i] = letter.substr(0, 1);
                    unit[i] = true;
                    last_unit = i;
                }
    for (size_t i = 0; i < shown.size(); i++) {
        out += shown[i];
        // A blank follows each unit but the last: "2 hours 30 minutes" becomes "2h 30m" when the
        // message letters are h and m.
        if (unit[i] && i != last_unit) out += ' ';
    }
    std::snprintf(value, (size_t)size, "%s", out.substr(0, RSL_SCREEN_VALUE).c_str());
}

void param_normalise(char kind, const char *dflt, char *value)
{
    if (kind == 'D') {
        char date[32];
        std::snprintf(date, sizeof date, "%s", value);
        NormaliseDateText(date);
        set_value(value, date);
    } else if (kind == 'E') {
        char normal[kValueSize] = "";
        if (!trimmed(value).empty() && !param_check_duration(value, normal, sizeof normal)) set_value(value, normal);
    } else {
        const std::string t = trimmed(value);
        // The standard form shows a "no limit" default as an empty field, so an empty entry is
        // turned back into the limit here.
        if (t.empty() && sentinel(kind, dflt, true)) {
            if (kind == 'F' || kind == 'M') set_value(value, float_text(kLargest));
            else if (kind == 'I') set_value(value, std::to_string(kLargestInteger));
            else if (kind == 'S') set_value(value, HighChar(RSL_SCREEN_VALUE));
        } else if (!t.empty() && (kind == 'F' || kind == 'M')) {
            double v = std::strtod(t.c_str(), nullptr);
            if (v > kLargest) set_value(value, float_text(kLargest));
            else if (v < -kLargest) set_value(value, float_text(-kLargest));
        } else if (!t.empty() && kind == 'I') {
            const double v = std::strtod(t.c_str(), nullptr);
            if (v > (double)kLargestInteger) set_value(value, std::to_string(kLargestInteger));
            else if (v < -(double)kLargestInteger) set_value(value, std::to_string(-kLargestInteger));
        }
    }
    // What is still empty gets a fixed value for its kind; E and T have none and stay empty.
    if (!trimmed(value).empty()) return;
    switch (kind) {
    case 'C': case 'S': set_value(value, std::string(RSL_SCREEN_VALUE, ' ')); break;
    case 'D': set_value(value, "1/1/1800"); break;
    case 'F': case 'M': set_value(value, float_text(0)); break;
    case 'I': set_value(value, "0"); break;
    default: break;
    }
}

// 0 when the values were accepted, 1 when the entry was abandoned or its form
// could not be opened.
int param_screen(const char *form, int count, ParamPrompt *prompts)
{
    if (count <= 0) return 0;
    std::vector<Value> values((size_t)count);
    const bool standard = !form || !*trimmed(form).c_str();
    for (int i = 0; i < count; i++) {
        const char kind = prompts[i].kind;
        const char *dflt = prompts[i].dflt ? prompts[i].dflt : "";
        // On the standard form a duration default is rewritten with the screen's letters and a "no
        // limit" default is shown empty; the report's own form gets the default as written.
        if (param_noask()) set_value(values[(size_t)i].text, dflt);   // the defaults, clamped below
        else if (standard && kind == 'E') param_duration_default(dflt, values[(size_t)i].text, kValueSize);
        else if (standard && sentinel(kind, dflt, false)) values[(size_t)i].text[0] = '\0';
        else set_value(values[(size_t)i].text, dflt);
    }
    if (!param_noask()) {
        char saved[APPCTX_SIZE];
        saveapp(saved);
        const std::string form_name = standard ? "parameter_entry" : trimmed(form);
        // The standard form belongs to the context that msg uses, the report's own form to its
        // module and application. The caller's context is brought back on each way out.
        if (standard) setapp("rw", "rw_parameters", 0);
        else setapp(rsl_module_name(), rsl_application_name(), 0);
        if (openform(form_name.c_str()) != NOERROR) {
            if (!testing()) pop(standard ? "no_default_form" : "no_user_form", form_name.c_str());
            restapp(saved);
            return 1;
        }
        // Every parameter needs its row: one left off the form would run
        // with a value nobody saw.
        int lower = 1, upper = 0;
        // upper starts below lower, so the form counts as having no rows if arraylim sets nothing.
        if (standard && (arraylim(form_name.c_str(), msg("value_array").c_str(), &lower, &upper) != 0 ||
                         count > upper - lower + 1)) {
            pop("too_many_parameters", std::to_string(count).c_str(), std::to_string(upper - lower + 1).c_str());
            closform(form_name.c_str());
            restapp(saved);
            return 1;
        }
        // The form is closed and the context restored before the result is looked at, so an
        // abandoned entry leaves nothing open.
        const bool accepted = entry_loop(form_name.c_str(), standard, count, prompts, values.data());
        closform(form_name.c_str());
        restapp(saved);
        if (!accepted) return 1;
    }
    // The answers are filled after acceptance alone; an abandoned entry leaves the earlier ones as
    // they were.
    for (int i = 0; i < count; i++) {
        param_normalise(prompts[i].kind, prompts[i].dflt, values[(size_t)i].text);
        std::snprintf(prompts[i].answer, sizeof prompts[i].answer, "%s", values[(size_t)i].text);
    }
    return 0;
}
