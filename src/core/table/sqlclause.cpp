// The SQL clause builder. The texts the callers hand in end up in a statement
// the database runs, so names are held to the dictionary and values to the
// runtime's quoting: a caller's text can never widen a selection.
#include "sqlclause.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "ddict.h"
#include "fieldtext.h"
#include "korel.h"
#include "runstate.h"

namespace {

constexpr int kPlusDriver = 4;   // the driver type that writes outer joins with "(+)"

// These flags describe one statement at a time. They must be cleared before the next one is begun,
// or its first condition would start with " and " and lack its " where ".
int g_and = 0, g_where = 0, g_order = 0, g_group = 0, g_join = 0;
int g_plus = -1;   // -1 until the driver has been asked

// Code 0 reads the flag, 1 sets it and any other code clears it. Setting and clearing both return
// 0, so the result means something for code 0 alone.
int flag_op(int &flag, int code)
{
    if (code == 0) return flag ? 1 : 0;
    flag = code == 1 ? 1 : 0;
    return 0;
}

[[noreturn]] void refuse(const char *caller, const std::string &why)
{
    std::string text = std::string(caller) + ": " + why;
    aborterr(text.c_str());
    // Keeps the noreturn promise should aborterr ever come back.
    std::abort();
}

// Appends text, or ends the run when the caller's buffer cannot take it.
void append(char *buffer, int size, const std::string &text, const char *caller)
{
    // The bounded search copes with a buffer that has no terminator: used then equals size and the
    // text is refused. With size 10 and 6 bytes used, 3 more characters fit and 4 do not, as the
    // terminator needs the last byte.
    size_t used = strnlen(buffer, (size_t)size);
    if (size <= 0 || used + text.size() >= (size_t)size)
        refuse(caller, "statement longer than its buffer of " + std::to_string(size) + " bytes");
    std::memcpy(buffer + used, text.c_str(), text.size() + 1);
}

void start(char *buffer, int size, const std::string &text, const char *caller)
{
    if (size > 0) buffer[0] = '\0';
    append(buffer, size, text, caller);
}

bool identifier(const std::string &s)
{
    // The casts matter: a negative char is undefined input for the ctype functions.
    if (s.empty() || !(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum((unsigned char)c) || c == '_')) return false;
    return true;
}

// A name passes when any table has it, compared with case. Whether the table behind an alias has
// that column is not looked at.
bool dictionary_column(const std::string &name)
{
    for (int t = 0; t < db_layout_count(); ++t) {
        const RtTableLayout *l = db_layout_at(t);
        for (int c = 0; c < l->ncols; ++c)
            if (name == l->cols[c].name) return true;
    }
    return false;
}

// A dictionary column, with or without an alias in front ("a.column").
std::string checked_column(const char *column, const char *caller)
{
    std::string name = fieldtext::stripped(column);
    // The split is at the first dot, so "a.b.c" leaves "b.c" as the column, which fails as an
    // identifier. A leading dot gives an empty alias and is refused too.
    size_t dot = name.find('.');
    std::string alias = dot == std::string::npos ? "" : name.substr(0, dot);
    std::string bare = dot == std::string::npos ? name : name.substr(dot + 1);
    if ((dot != std::string::npos && !identifier(alias)) || !identifier(bare) || !dictionary_column(bare))
        refuse(caller, "\"" + name + "\" is not a column of the dictionary");
    return name;
}

std::string checked_table(const char *table, const char *alias, const char *caller)
{
    std::string name = fieldtext::stripped(table);
    if (!identifier(name) || !db_layout(name.c_str()))
        refuse(caller, "\"" + name + "\" is not a table of the dictionary");
    std::string a = fieldtext::stripped(alias);
    if (!a.empty() && !identifier(a)) refuse(caller, "\"" + a + "\" is not an alias");
    return a.empty() ? name : name + " " + a;
}

std::string quoted(const char *text, int width)
{
    return std::string("'") + DBStringToSQL(text, width) + "'";
}

// The day as the database's date literal, or "" for no limit.
std::string date_literal(long day)
{
    DBDate d;
    if (day == 0 || DBDateFromLong(day, &d) != 0) return "";
    return DBDateToSQL(&d);
}

// An order or group list: started by its words, then grown by ", column".
void list_clause(char *clause, int size, const char *column, int &written, const char *words, const char *caller)
{
    std::string name = checked_column(column, caller);
    // The flag decides between opening words and a comma: columns a and b give " order by a, b".
    // The first column also overwrites whatever the buffer held.
    if (written) {
        append(clause, size, ", " + name, caller);
    } else {
        start(clause, size, words + name, caller);
        written = 1;
    }
}

void reset_builder()
{
    g_and = g_where = g_order = g_group = g_join = 0;
    g_plus = -1;
}

// The value is never read; the initialiser is there to register the reset at start-up.
[[maybe_unused]] const int kBuilderKept = RegisterRunState(reset_builder);

} // namespace

extern "C" {

int SqlAndPending(int code) { return flag_op(g_and, code); }
int SqlWhereWritten(int code) { return flag_op(g_where, code); }
int SqlOrderByWritten(int code) { return flag_op(g_order, code); }
int SqlGroupByWritten(int code) { return flag_op(g_group, code); }
int SqlJoinStarted(int code) { return flag_op(g_join, code); }

int SqlPlusJoins(void)
{
    if (g_plus < 0) {
        DBStmt stmt;
        // The question to the driver must not disturb an error code the caller has yet to look at.
        int keep = *Geterrcode();
        // Settled before the attempt: if no statement can be allocated, standard joins are used
        // and the driver is not asked again.
        g_plus = 0;
        if (DBAllocStmt(&stmt) == NOERROR) {
            g_plus = DBDriverType(stmt) == kPlusDriver ? 1 : 0;
            DBFreeResults(stmt);
        }
        Seterrcode(keep);
    }
    return g_plus;
}

// A negative value forgets the answer, so the next SqlPlusJoins asks the driver again.
void SqlSetPlusJoins(int plus) { g_plus = plus < 0 ? -1 : plus ? 1 : 0; }

void SqlWhere(char *statement, int size)
{
    if (g_where) return;
    append(statement, size, " where ", "SqlWhere");
    g_where = 1;
}

// The first call writes nothing and just sets the flag, so three conditions get two " and ".
void SqlAnd(char *statement, int size)
{
    if (g_and) append(statement, size, " and ", "SqlAnd");
    else g_and = 1;
}

// The where must come before the and. Conditions "a = 1" and "b = 2" give " where  a = 1  and  b =
// 2 ".
void SqlAddCondition(char *statement, int size, const char *condition)
{
    SqlWhere(statement, size);
    SqlAnd(statement, size);
    append(statement, size, std::string(" ") + (condition ? condition : "") + " ", "SqlAddCondition");
}

void SqlHaving(char *statement, int size)
{
    // Pretending the where is written keeps SqlWhere silent, and the cleared and-flag keeps " and
    // " from landing in front of "having".
    g_where = 1;
    g_and = 0;
    SqlAddCondition(statement, size, " having");
    // SqlAddCondition has just set the flag; clearing it lets the first condition after "having"
    // go without an " and ".
    g_and = 0;
}

// A start without an end means no upper limit, so the end becomes the highest text of that width.
// This writes width + 1 bytes into the caller's own buffer.
void SqlFillHigh(const char *from, char *to, int width)
{
    if (!fieldtext::blank(from) && fieldtext::blank(to)) std::memcpy(to, HighChar(width), (size_t)width + 1);
}

// Returns 1 when a condition was written and 0 when both ends are blank. The column is checked
// first, so a wrong name ends the run even for an empty range. A blank start with a filled end
// still gives a BETWEEN.
int SqlStringRange(const char *column, const char *from, char *to, char *statement, int size, int width)
{
    std::string name = checked_column(column, "SqlStringRange");
    SqlFillHigh(from, to, width);
    if (fieldtext::blank(from) && fieldtext::blank(to)) return 0;
    SqlWhere(statement, size);
    SqlAnd(statement, size);
    append(statement, size,
           "(" + name + " BETWEEN " + quoted(from, width) + " and " + quoted(to, width) + ")",
           "SqlStringRange");
    return 1;
}

void SqlDateRange(const char *column, long from, long to, char *statement, int size)
{
    std::string name = checked_column(column, "SqlDateRange");
    std::string low = date_literal(from), high = date_literal(to);
    std::string cond;
    if (!low.empty() && !high.empty()) cond = "(" + name + " BETWEEN " + low + " and " + high + ")";
    else if (!low.empty()) cond = "(" + name + " >= " + low + ")";
    else if (!high.empty()) cond = "(" + name + " <= " + high + ")";
    // Leaving before SqlWhere keeps a bare " where " out of the statement and the flags unchanged.
    if (cond.empty()) return;
    SqlWhere(statement, size);
    SqlAnd(statement, size);
    append(statement, size, cond, "SqlDateRange");
}

void SqlOrderBy(char *order, int size, const char *column)
{
    list_clause(order, size, column, g_order, " order by ", "SqlOrderBy");
}

void SqlGroupBy(char *group, int size, const char *column)
{
    list_clause(group, size, column, g_group, " group by ", "SqlGroupBy");
}

// Fills either the marks or the word, never both. The marks need 4 bytes each and the word 12, for
// "RIGHT OUTER" and its terminator. Types other than 1 to 3 leave all three empty.
void SqlJoinStyle(int type, char *left_mark, char *right_mark, char *word)
{
    left_mark[0] = right_mark[0] = word[0] = '\0';
    bool plus = SqlPlusJoins() != 0;
    switch (type) {
    case 1:
        // The "(+)" belongs on the side whose rows may be missing, which for a left outer join is
        // the right one.
        std::strcpy(plus ? right_mark : word, plus ? "(+)" : "LEFT OUTER");
        break;
    case 2:
        std::strcpy(plus ? left_mark : word, plus ? "(+)" : "RIGHT OUTER");
        break;
    case 3:
        if (!plus) std::strcpy(word, "INNER");
        break;
    default:
        break;
    }
}

// Columns come in pairs, left then right. With type 1, table t, a.id and b.id, the plus style adds
// ", t" to from and "(a.id = b.id(+))" to join. The standard style adds " LEFT OUTER join t ON (
// a.id = b.id)" to from and leaves join alone.
void SqlJoin(char *from, int from_size, char *join, int join_size, const char *table, const char *alias,
             int type, ...)
{
    std::string target = checked_table(table, alias, "SqlJoin");
    std::vector<std::string> columns;
    va_list ap;
    va_start(ap, type);
    // The list has to end with a null pointer, as nothing else stops the reading of arguments.
    for (const char *c = va_arg(ap, const char *); c; c = va_arg(ap, const char *))
        columns.push_back(checked_column(c, "SqlJoin"));
    va_end(ap);

    char left[8], right[8], word[16];
    SqlJoinStyle(type, left, right, word);
    if (SqlPlusJoins()) {
        append(from, from_size, ", " + target, "SqlJoin");
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string piece;
            // The first join of a statement starts the join text afresh; later ones are added
            // behind " AND (".
            if (i == 0 && !g_join) {
                start(join, join_size, "(" + columns[i] + left + " =", "SqlJoin");
                g_join = 1;
                continue;
            }
            if (i == 0) piece = " AND (" + columns[i] + left + " =";
            else if (i % 2 == 1) piece = " " + columns[i] + right;
            else piece = " and " + columns[i] + left + " =";
            append(join, join_size, piece, "SqlJoin");
        }
        append(join, join_size, ")", "SqlJoin");
        return;
    }
    std::string text = std::string(" ") + word + " join " + target + " ON (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i == 0) text += " " + columns[i] + " =";
        else if (i % 2 == 1) text += " " + columns[i];
        else text += " and " + columns[i] + " =";
    }
    append(from, from_size, text + ")", "SqlJoin");
}

} // extern "C"
