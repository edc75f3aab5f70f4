// Years, periods and dates of the ledgers; the cheque-language table; and the
// layout of an amount in words over the lines of a printed field.
#include "general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cbbrowse.h"
#include "cerecs.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "tables.h"

namespace {

using fieldtext::blank;

// "YYPP" -> "YYYYPP" for ordering.
void widen_year_period(char *out, int size, const char *yypp)
{
    // Two characters are the year, whatever follows is the period. With nothing after the year,
    // %2s still writes two blanks, so the key keeps its width.
    char year[3];
    std::snprintf(year, sizeof year, "%.2s", yypp);
    std::snprintf(out, size, "%4.4d%2s", FourDigitYear(std::atoi(year)), std::strlen(yypp) > 2 ? yypp + 2 : "");
}

// A number column that begins with a blank is 0.
int column_number(const char *field)
{
    // atoi alone would skip leading blanks and read " 12" as 12; here a blank in the first
    // position settles the column as 0.
    return field[0] == ' ' ? 0 : std::atoi(field);
}

void column_flag(char *out, const char *field)
{
    out[0] = field[0];
    out[1] = '\0';
}

// The array reference makes the compiler refuse a text column of any size other than 51.
void parse_step(TextLimitStep *step, const char *op1, const char *op2, const char *operand1,
                const char *operand2, const char *offset, const char (&text)[51])
{
    column_flag(step->op1, op1);
    column_flag(step->op2, op2);
    step->operand1 = column_number(operand1);
    step->operand2 = column_number(operand2);
    step->offset = column_number(offset);
    std::memcpy(step->text, text, sizeof step->text - 1);
    step->text[sizeof step->text - 1] = '\0';
}

// The word fits nowhere: say so in the system log, with the lines it was
// given, and fill the field with asterisks so that the print shows it.
void report_unfitted(const char *word, int end_index, const int *limits, char lines[][TEXT_LINE_SIZE],
                     int current)
{
    printlog("Text will not fit in field", nullptr);
    char line[512];
    std::snprintf(line, sizeof line, "aword:    %-50s\t\t\t\t\t\t\nendlimit: %-10d\t\t\t\t\t\t\ncurr:     %-10d", word,
                  end_index, current);
    printlog(line, nullptr);
    for (int i = 0; i <= end_index; ++i) {
        std::snprintf(line, sizeof line, "limits:   %-10d\t\t\t\t\t              \ntext:     %-70s\n\n", limits[i],
                      lines[i]);
        printlog(line, nullptr);
        // The old text is logged before this line overwrites it. Every line gets 100 asterisks
        // whatever its own limit, so each buffer needs at least 101 bytes.
        std::memset(lines[i], '*', 100);
        lines[i][100] = '\0';
    }
}

} // namespace

extern "C" {

int FourDigitYear(int year)
{
    // fixyear changes its argument in place; year is a by-value copy, so the caller's number stays
    // as it was.
    fixyear(&year);
    return year;
}

int CompareYearPeriods(const char *a, const char *b)
{
    // The two sides are not interchangeable: a blank a stays an empty string, while a blank b is
    // filled from HighChar(6), as wide as a YYYYPP key. Pass the lower end of a range as a and the
    // upper end as b.
    char wa[16] = "", wb[16];
    if (!blank(a)) widen_year_period(wa, sizeof wa, a);
    if (blank(b)) std::snprintf(wb, sizeof wb, "%s", HighChar(6));
    else widen_year_period(wb, sizeof wb, b);
    return _scomp(wa, wb);
}

int CompareDates(const char *a, const char *b)
{
    const int da = datchk(a), db = datchk(b);
    return da < db ? -1 : da > db ? 1 : 0;
}

// In C++ the remainder of a negative sum is negative, so a is raised by hundreds first. 95 and 10
// give 105 and so 5; -30 and 10 give -20, then 80.
int WrapAdd100(int a, int b)
{
    while (a + b < 0) a += 100;
    return (a + b) % 100;
}

int DayOfWeek(const char *date) { return (datchk(date) + getdyoffset() + 2) % 7; }

const char *YearPeriodKey(const char *yypp)
{
    // The key lives in one static buffer, so the next call overwrites it. Copy the result before
    // asking for a second key.
    static char key[16];
    char year[3];
    std::snprintf(year, sizeof year, "%.2s", yypp);
    std::snprintf(key, sizeof key, "%.4d%-2.2s", FourDigitYear(std::atoi(year)),
                  std::strlen(yypp) > 2 ? yypp + 2 : "");
    return key;
}

int FindChequeLanguage(const char *code, int missing, int blank_allowed)
{
    // A null code is looked up as three blanks, and a longer one is cut to three characters. The
    // row read is dropped; callers get just the result of the read.
    char key[FILE_KEY_LEN + 1] = {};
    std::snprintf(key, sizeof key, "%-3.3s", code ? code : "");
    char row[48];
    return FileReadKeyChecked(TABLE_CHEQLAN, 1, key, row, nullptr, missing, blank_allowed);
}

const char *ChequeLanguageDescription(const char *code)
{
    // The text is static and is replaced by the next call. A blank code returns it empty without
    // asking for a message.
    static char text[41];
    text[0] = '\0';
    if (blank(code)) return text;
    char trimmed[4], id[32];
    std::snprintf(trimmed, sizeof trimmed, "%.3s", code);
    // The code becomes the end of a message id, so its padding has to go first: "E  " should ask
    // for cheque_lang_desc_E.
    s_rspace(trimmed, trimmed, sizeof trimmed);
    std::snprintf(id, sizeof id, "cheque_lang_desc_%.3s", trimmed);
    std::snprintf(text, sizeof text, "%.40s", fmsg(id, 0));
    return text;
}

void ChequeLanguageDescField(char *field, const char *row)
{
    // The browse calls this for its second column. The row begins with the three-character code,
    // and field must hold 41 bytes, the 40 of the column and the terminator.
    char code[4];
    std::snprintf(code, sizeof code, "%.3s", row);
    std::snprintf(field, 41, "%s", ChequeLanguageDescription(code));
}

int ChequeLanguageBrowse(char *code, char *record)
{
    // The code sits at the start of the row and the description column at offset 4. The caller's
    // code is put in before the browse starts.
    char row[48] = {};
    std::snprintf(row, 4, "%.3s", code);
    BrFormat(1, ColumnCaption("cheque_lang"), 'S', 3, 0, row, 0);
    BrFormat(2, ColumnCaption("description"), 'S', 40, 0, row + 4, 0);
    brfmtfld(2, ChequeLanguageDescField);
    browse(2, FileHandle(TABLE_CHEQLAN, 1), row, 4, 1, row, 45);
    if (*Getfnkey() == 9) {
        SelectExtensions(TABLE_CHEQLAN, -1);
        char key[FILE_KEY_LEN + 1] = {};
        std::snprintf(key, sizeof key, "%.3s", row);
        if (FileRead(TABLE_CHEQLAN, 1, 'D', 1, key, 0, record, 0)) {
            // The caller's code changes only once the chosen row has been read. A failed read sets
            // the function key to 1 instead, so the return below gives 0.
            std::snprintf(code, 4, "%.3s", record);
        } else {
            *Getfnkey() = 1;
            *Getgotkey() = 1;
        }
    }
    return *Getfnkey() == 9 ? 1 : 0;
}

void ParseTextLimit(TextLimitRec *rule, const LanguageRow *row)
{
    // Clearing the whole rule first also leaves its link null until InsertTextLimitSorted sets it.
    std::memset(rule, 0, sizeof *rule);
    rule->key = column_number(row->value_kind);
    column_flag(rule->multiplier, row->multiplier);
    parse_step(&rule->quotient, row->quot_op_1, row->quot_op_2, row->quot_operand_1,
               row->quot_operand_2, row->divisor_offset, row->word_text);
    parse_step(&rule->remainder, row->rem_op_1, row->rem_op_2, row->rem_operand_1,
               row->rem_operand_2, row->rem_offset, row->connector);
}

// Walks the links rather than the rules, so an empty list and a new first rule need no special
// case. Keep the returned head, because the new rule may have become the first.
TextLimitRec *InsertTextLimitSorted(TextLimitRec *rule, TextLimitRec *head)
{
    // Equal keys keep their order of insertion: a new rule goes after them.
    TextLimitRec **link = &head;
    while (*link && (*link)->key <= rule->key) link = &(*link)->next;
    rule->next = *link;
    *link = rule;
    return head;
}

// Tries the current line, then the current line without the word's trailing blank, then the first
// later line wide enough. The lines must hold terminated strings beforehand, since their lengths
// are measured here.
void FitTextInLimits(const char *word, int end_index, const int *limits, char lines[][TEXT_LINE_SIZE], int *current)
{
    const int length = int(std::strlen(word));
    char *line = lines[*current];
    int used = int(std::strlen(line));
    const int free_room = limits[*current] - used;
    if (length <= free_room) {
        // A blank on both sides of the join would print twice, so the line gives up its own.
        if (used > 0 && line[used - 1] == ' ' && word[0] == ' ') line[--used] = '\0';
        std::strcat(line, word);
    } else if (length > 0 && word[length - 1] == ' ' && length - 1 <= free_room) {
        // With a limit of 10, 6 used and the word "five ", 5 characters do not fit in 4 but "five"
        // does. This branch always fills the line exactly, which is why the next word starts on
        // the following one.
        std::memcpy(line + used, word, std::size_t(length - 1));
        line[used + length - 1] = '\0';
        if (*current < end_index) ++*current;
    } else {
        int next = *current + 1;
        while (next <= end_index && limits[next] < length) ++next;
        if (next <= end_index) {
            *current = next;
            // Lines too short for the word are passed over and not returned to. The word replaces
            // whatever the chosen line held.
            std::snprintf(lines[next], TEXT_LINE_SIZE, "%s", word);
        } else {
            report_unfitted(word, end_index, limits, lines, *current);
        }
    }
    // Read again because current may have moved. A line should not start with a blank; the length
    // before the shift equals the remaining characters plus the terminator.
    char *now = lines[*current];
    if (now[0] == ' ') std::memmove(now, now + 1, std::strlen(now));
}

} // extern "C"
