// The layout of an amount in words over the lines of a printed field: the
// language's rules in the order they apply, and each word placed on the
// first line with room for it.
#include "general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cerecs.h"
#include "korel.h"

namespace {

// A number column that begins with a blank is 0.
int column_number(const char *field)
{
    return field[0] == ' ' ? 0 : std::atoi(field);
}

void column_flag(char *out, const char *field)
{
    out[0] = field[0];
    out[1] = '\0';
}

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
    printlog("Text will not fit in field");
    char line[512];
    std::snprintf(line, sizeof line, "aword:    %-50s\t\t\t\t\t\t\nendlimit: %-10d\t\t\t\t\t\t\ncurr:     %-10d", word,
                  end_index, current);
    printlog(line);
    for (int i = 0; i <= end_index; ++i) {
        std::snprintf(line, sizeof line, "limits:   %-10d\t\t\t\t\t              \ntext:     %-70s\n\n", limits[i],
                      lines[i]);
        printlog(line);
        std::memset(lines[i], '*', 100);
        lines[i][100] = '\0';
    }
}

} // namespace

extern "C" {

void ParseTextLimit(TextLimitRec *rule, const LanguageRow *row)
{
    std::memset(rule, 0, sizeof *rule);
    rule->key = column_number(row->value_kind);
    column_flag(rule->multiplier, row->multiplier);
    parse_step(&rule->quotient, row->quot_op_1, row->quot_op_2, row->quot_operand_1,
               row->quot_operand_2, row->divisor_offset, row->word_text);
    parse_step(&rule->remainder, row->rem_op_1, row->rem_op_2, row->rem_operand_1,
               row->rem_operand_2, row->rem_offset, row->connector);
}

TextLimitRec *InsertTextLimitSorted(TextLimitRec *rule, TextLimitRec *head)
{
    // Equal keys keep their order of insertion: a new rule goes after them.
    TextLimitRec **link = &head;
    while (*link && (*link)->key <= rule->key) link = &(*link)->next;
    rule->next = *link;
    *link = rule;
    return head;
}

void FitTextInLimits(const char *word, int end_index, const int *limits, char lines[][TEXT_LINE_SIZE], int *current)
{
    const int length = int(std::strlen(word));
    char *line = lines[*current];
    int used = int(std::strlen(line));
    const int free_room = limits[*current] - used;
    if (length <= free_room) {
        if (used > 0 && line[used - 1] == ' ' && word[0] == ' ') line[--used] = '\0';
        std::strcat(line, word);
    } else if (length > 0 && word[length - 1] == ' ' && length - 1 <= free_room) {
        std::memcpy(line + used, word, std::size_t(length - 1));
        line[used + length - 1] = '\0';
        if (*current < end_index) ++*current;
    } else {
        int next = *current + 1;
        while (next <= end_index && limits[next] < length) ++next;
        if (next <= end_index) {
            *current = next;
            std::snprintf(lines[next], TEXT_LINE_SIZE, "%s", word);
        } else {
            report_unfitted(word, end_index, limits, lines, *current);
        }
    }
    char *now = lines[*current];
    if (now[0] == ' ') std::memmove(now, now + 1, std::strlen(now));
}

} // extern "C"
