// Amounts in words. Every word and every rule for composing a number comes
// from the language file, so one walk serves languages that build numbers
// differently. The file is outside data: a rule that would divide by zero,
// recurse without end or reach a number no entry covers fails the amount
// visibly (asterisk lines and a run-log line naming file and cause) instead
// of crashing or printing wrong words on a cheque.
#include "langtext.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "syskeys.h"
#include "predicates.h"

namespace {

constexpr int kLineChars = TEXT_LINE_SIZE - 1;
constexpr int kTextWidth = 50;
constexpr int kSubUnitPlural = 0, kSubUnitSingular = 1, kDecimalMark = 2, kUnitPlural = 3,
              kUnitSingular = 4;

struct Language {
    std::vector<std::unique_ptr<TextLimitRec>> entries;   // owners; the list runs through next
    TextLimitRec *head = nullptr;
    char words[LANG_WORDS][LANG_WORD_SIZE] = {};
    char decimal_mark = '\0';
    std::string code;
    bool loaded = false;
};

Language g_lang;
std::string g_current;           // the language of the call under way
std::string g_warned_empty;      // the language whose empty file was last reported
int g_limits[LANG_LINES];
int g_last_line = -1;

// A fault of the language file found while writing an amount.
struct FileFault {
    std::string cause;
};

void star_lines(char lines[][TEXT_LINE_SIZE])
{
    for (int i = 0; i < LANG_LINES; ++i) {
        std::memset(lines[i], '*', kLineChars);
        lines[i][kLineChars] = '\0';
    }
}

// Words that overran the lines up to last_line starred them all; with no
// last line the words run on and never star.
bool lines_starred(char lines[][TEXT_LINE_SIZE], int last_line)
{
    return last_line >= 0 && std::strspn(lines[0], "*") == size_t(kLineChars);
}

int fail_amount(char lines[][TEXT_LINE_SIZE], const char *what, const std::string &cause)
{
    std::string line = std::string(what) + LangFilePath(g_current.c_str());
    if (!cause.empty()) line += ": " + cause;
    printlog(line.c_str());
    star_lines(lines);
    return -1;
}

void free_language()
{
    g_lang.entries.clear();
    g_lang.head = nullptr;
    std::memset(g_lang.words, 0, sizeof g_lang.words);
    g_lang.decimal_mark = '\0';
    g_lang.code.clear();
    g_lang.loaded = false;
}

bool is_word_row(const LanguageRow &row)
{
    return row.value_kind[0] && std::strchr("WwDdSs", row.value_kind[0]);
}

// Word rows beyond the five places have no role; they are left out.
void load_rows(int handle)
{
    char key[DBI_KEY_SIZE] = {};
    LanguageRow row;
    int words = 0;
    for (int mode = DBI_READ_F; dbi_read(handle, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N) {
        if (is_word_row(row)) {
            if (words < LANG_WORDS)
                std::snprintf(g_lang.words[words++], LANG_WORD_SIZE, "%.*s", kTextWidth, row.word_text);
            continue;
        }
        auto entry = std::make_unique<TextLimitRec>();
        ParseTextLimit(entry.get(), &row);
        g_lang.head = InsertTextLimitSorted(entry.get(), g_lang.head);
        g_lang.entries.push_back(std::move(entry));
    }
}

// The decimal mark is the first non-blank character of its row as written;
// the others follow the text convention.
void prepare_words()
{
    const char *raw = g_lang.words[kDecimalMark];
    while (*raw == ' ') ++raw;
    g_lang.decimal_mark = *raw;
    for (int i = 0; i < LANG_WORDS; ++i) {
        if (i == kDecimalMark) continue;
        char clean[LANG_WORD_SIZE];
        LangCleanText(clean, g_lang.words[i]);
        std::memcpy(g_lang.words[i], clean, sizeof clean);
    }
}

struct Writer {
    char (*lines)[TEXT_LINE_SIZE];
    int current;
    long long integer_part;
    std::string decimals;
    bool decimals_in_words = false;
    const int *limits = g_limits;
    int last_line = g_last_line;

    void put(const char *word)
    {
        if (!*word || lines_starred(lines, last_line)) return;
        FitTextInLimits(word, last_line, limits, lines, &current);
    }
    void put_clean(const char *text)
    {
        char clean[LANG_WORD_SIZE];
        LangCleanText(clean, text);
        put(clean);
    }

    const TextLimitRec &entry_for(long long n) const
    {
        if (!g_lang.head) aborterr(fmsg("no_records_in_lang", 0));
        const TextLimitRec *e = LangFindEntry(g_lang.head, n);
        if (!e) throw FileFault{"no entry for " + std::to_string(n)};
        return *e;
    }

    static bool given(const char *op) { return op[0] != '\0' && op[0] != ' '; }

    // A group of two tests holds when it is given and each given test holds.
    static bool tests_hold(const TextLimitStep &s, long long value)
    {
        if (!given(s.op1) && !given(s.op2)) return false;
        return (!given(s.op1) || LangLimitTest(s.op1, s.operand1, value)) &&
               (!given(s.op2) || LangLimitTest(s.op2, s.operand2, value));
    }

    // Every number spoken inside another is smaller than it, which bounds the
    // recursion by the amount for any file; a rule breaking that is a fault.
    void LangNumberWords(const TextLimitRec &e, long long n, int level)
    {
        const long long whole = n;
        if (e.multiplier[0] == 'Y') {
            const long long divisor = (long long)e.key - e.quotient.offset;
            if (divisor <= 0)
                throw FileFault{"the multiplier " + std::to_string(e.key) + " has the divisor " +
                                std::to_string(divisor)};
            const long long q = n / divisor;
            n = n - divisor * q + e.key;
            if (!tests_hold(e.quotient, q)) inner(e, q, whole);
        }
        put_clean(e.quotient.text);
        const long long r = n - ((long long)e.key - e.remainder.offset);
        if (tests_hold(e.remainder, r)) put_clean(e.remainder.text);
        if (r != 0) inner(e, r, whole);
        if (level == 1 && !decimals_in_words) complete();
    }

    void inner(const TextLimitRec &e, long long part, long long whole)
    {
        if (part < 0 || part >= whole)
            throw FileFault{"the entry " + std::to_string(e.key) + " makes " + std::to_string(part) +
                            " of " + std::to_string(whole)};
        LangNumberWords(entry_for(part), part, 2);
    }

    void complete()
    {
        put(g_lang.words[integer_part == 1 ? kUnitSingular : kUnitPlural]);
        const long long digits = decimals.empty() ? 0 : std::atoll(decimals.c_str() + 1);
        if (IsSysKeyYes("CHEQDPTEXT", "00")) {
            decimals_in_words = true;
            LangNumberWords(entry_for(digits), digits, 1);
        } else {
            std::string text = decimals;
            if (!text.empty() && text[0] == g_lang.decimal_mark) text[0] = ' ';
            if (ChequeLayoutMode() != 0) text = separator() + text;
            put(text.c_str());
        }
        put(g_lang.words[digits == 1 ? kSubUnitSingular : kSubUnitPlural]);
        decimals_in_words = false;
    }

    static std::string separator()
    {
        char id[32];
        std::snprintf(id, sizeof id, "separator_%s", g_current.empty() ? "LOC" : g_current.c_str());
        char text[11];
        std::snprintf(text, sizeof text, "%s", fmsg(id, 0));
        std::string s = text;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s.empty() || s[0] == '%' ? std::string() : s;
    }
};

// The amount's integer part, its decimals text from the amount's own mark,
// and that mark replaced in the caller's text by the language's.
long long split_amount(char *amount, std::string *decimals)
{
    std::string text = fieldtext::stripped(amount);
    std::snprintf(amount, std::strlen(amount) + 1, "%s", text.c_str());
    const size_t mark = std::strspn(amount, "-0123456789");
    decimals->clear();
    if (amount[mark]) {
        if (g_lang.decimal_mark) amount[mark] = g_lang.decimal_mark;
        *decimals = std::string(amount + mark).substr(0, 10);
    }
    return std::llabs(std::atoll(amount));
}

// -1 missing, 0 empty, 1 has rows.
int probe_file(const std::string &path)
{
    int handle = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (handle < 0) return -1;
    char key[DBI_KEY_SIZE] = {};
    LanguageRow row;
    const bool rows = dbi_read(handle, DBI_READ_F, key, 1, 0, &row, sizeof row) >= 0;
    dbi_close(handle, 0);
    return rows ? 1 : 0;
}

void warn_empty(const std::string &path)
{
    if (g_warned_empty == g_current || korel_clauto_enabled()) return;
    g_warned_empty = g_current;
    fpopmsg("empty_language_file", path.c_str(), g_current.c_str());
}

} // namespace

extern "C" {

const char *LangFilePath(const char *language)
{
    static char path[512];
    std::string code = fieldtext::stripped(language);
    if (code.empty()) code = "LOC";
    std::snprintf(path, sizeof path, "%s/%.4slang.m", Get_mdpath(), code.c_str());
    return path;
}

void LangCleanText(char *target, const char *source)
{
    const char *text = source ? source : "";
    std::string s(text, fieldtext::fitting_bytes(text, LANG_WORD_SIZE - 1));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (!s.empty() && s.back() == '.') s.back() = ' ';
    if (!s.empty() && s.front() == '.') s.front() = ' ';
    std::snprintf(target, LANG_WORD_SIZE, "%s", s.c_str());
}

int LangLimitTest(const char *op, int operand, long long number)
{
    switch (op ? op[0] : '\0') {
    case '<': return number < operand;
    case '=': return number == operand;
    case '>': return number > operand;
    case 'X':
    case 'x': return number != operand;
    default: return 0;
    }
}

const TextLimitRec *LangFindEntry(const TextLimitRec *list, long long number)
{
    const TextLimitRec *found = nullptr;
    for (const TextLimitRec *e = list; e && e->key <= number; e = e->next)
        if (!found || e->key != found->key) found = e;
    return found;
}

void LangLoadFile(const char *language)
{
    free_language();
    const std::string code = language ? language : "";
    int handle = dbi_open(LangFilePath(code.c_str()), DBI_MODE_ENQUIRY, 0, 1);
    if (handle < 0) aborterr(fmsg("no_file", 0));
    load_rows(handle);
    dbi_close(handle, 0);
    prepare_words();
    g_lang.code = code;
    g_lang.loaded = true;
}

int LangLineLimits(int capacities[LANG_LINES], int *last_line, const char *form, int first_line)
{
    const int first = IsLegalPaperIndia() && first_line >= 1 && first_line <= LANG_LINES ? first_line : 1;
    bool any = false;
    *last_line = -1;
    for (int line = first; line <= LANG_LINES; ++line) {
        char field[16];
        std::snprintf(field, sizeof field, "%4.4s%d", "line", line);
        if (fieldenq(form, field) != 1) continue;
        const int width = fieldwidth(form, field);
        capacities[line - 1] = width < 0 ? 0 : width > kLineChars ? kLineChars : width;
        *last_line = line - 1;
        any = true;
    }
    return any ? 1 : 0;
}

int LangAmountToLines(char lines[][TEXT_LINE_SIZE], char *amount, const int capacities[LANG_LINES], int last_line,
                      int first_line)
{
    if (!g_lang.loaded) {
        star_lines(lines);
        return -1;
    }
    Writer w{lines, IsLegalPaperIndia() && first_line >= 1 && first_line <= LANG_LINES ? first_line - 1 : 0, 0, ""};
    w.limits = capacities;
    w.last_line = last_line;
    w.integer_part = split_amount(amount, &w.decimals);
    try {
        if (w.integer_part > INT_MAX) throw FileFault{std::string("the amount ") + amount + " is beyond its entries"};
        w.LangNumberWords(w.entry_for(w.integer_part), w.integer_part, 1);
    } catch (const FileFault &fault) {
        return fail_amount(lines, "Faulty language file ", fault.cause);
    }
    return lines_starred(lines, last_line) ? -1 : 1;
}

void LangForget(void)
{
    free_language();
    g_warned_empty.clear();
}

int LangAmountInWords(char lines[][TEXT_LINE_SIZE], const char *language, char *amount,
                      const char *form, int first_line)
{
    for (int i = 0; i < LANG_LINES; ++i) lines[i][0] = '\0';
    g_current = fieldtext::stripped(language);
    if (g_current.empty()) g_current = "LOC";
    const std::string path = LangFilePath(g_current.c_str());
    const int rows = probe_file(path);
    if (rows < 0) return fail_amount(lines, "Missing language file:  ", "");
    if (rows == 0) {
        fail_amount(lines, "Empty language file:  ", "");
        warn_empty(path);
        return -1;
    }
    if (!LangLineLimits(g_limits, &g_last_line, form, first_line)) return 0;
    if (!g_lang.loaded || g_lang.code != g_current) LangLoadFile(g_current.c_str());
    return LangAmountToLines(lines, amount, g_limits, g_last_line, first_line);
}

} // extern "C"
