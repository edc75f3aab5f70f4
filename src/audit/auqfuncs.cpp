// Which audit key table a primary key fits, the parts of a primary key as an
// audit key row holds them and the key made again from them, where a column's
// saved values go, the names in an audit control row, and the lookup in the
// list of auditable tables.
#include <cstdio>
#include <cstring>

#include "audit_services.h"
#include "aurecs.h"
#include "fieldtext.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "ddict.h"
#include "fileaudit.h"
#include "filea.h"
#include "generic.h"
#include "tables.h"

namespace {

// Widest part, in key order, that each key table takes.
const int kLimits[AUDIT_KEY_PARTS][AUDIT_KEY_PARTS] = {
    {30},
    {30, 22},
    {22, 22, 22},
    {22, 22, 22, 22},
    {18, 20, 20, 20, 10},
    {20, 20, 20, 10, 10, 8},
    {20, 20, 18, 10, 10, 10, 22},
    {20, 20, 10, 10, 18, 10, 22, 22},
};

// Characters a part takes in the key text (numbers and dates as text).
int part_text_length(const ColumnDescription &part)
{
    // KeyTextLength measures whole keys, so a key of just this part is made to get the width of
    // one part.
    KeyDescription one{};
    one.nparts = 1;
    one.parts[0] = part;
    return KeyTextLength(&one);
}

} // namespace

extern "C" {

const char *AudTableColumnKey(const char *table, const char *column)
{
    // The key is built in a static buffer, so a second call overwrites the first result; copy it
    // if both are needed.
    static char key[CEAUCTL_M_KEY1_LEN + 1];
    return CeauctlRecKey1(key, table, column);
}

// Returns 0 when the indicator leads to no key table and -1 when it does; fits then tells whether
// that table can hold the key. Indicator '0' lets the number of parts choose: a key of three parts
// becomes '3', row 2 of kLimits, and fits if no part takes more than 22 characters. With '0' and
// no key the answer is 0.
int AuditKeyTableFits(char indicator, const KeyDescription *key, int *fits)
{
    *fits = 0;
    int nparts = key ? key->nparts : 0;
    if (indicator == '0' && nparts >= 1 && nparts <= AUDIT_KEY_PARTS) indicator = char('0' + nparts);
    if (indicator < '1' || indicator > '8') return 0;
    int table = indicator - '1';
    if (nparts != table + 1) return -1;
    for (int p = 0; p < nparts; ++p)
        if (part_text_length(key->parts[p]) > kLimits[table][p]) return -1;
    *fits = 1;
    return -1;
}

// Cuts the key text by the width each part takes as text: widths 10 and 8 give characters 0 to 9
// and 10 to 17. All parts are emptied first, so a short text leaves no old values behind.
void AudExtractPrimaryKey(const TableDescription *desc, AuditKeyRec *rec, const char *keytext)
{
    const KeyDescription *key = FindPrimaryKey(desc, "AudExtractPrimaryKey");
    int length = (int)std::strlen(keytext), position = 0;
    for (int p = 0; p < AUDIT_KEY_PARTS; ++p) rec->parts[p][0] = '\0';
    for (int p = 0; p < key->nparts && p < AUDIT_KEY_PARTS; ++p) {
        int width = part_text_length(key->parts[p]);
        int take = width < AUDIT_PART_LEN ? width : AUDIT_PART_LEN;
        if (position < length) fieldtext::copy(rec->parts[p], AUDIT_PART_LEN + 1, keytext + position, (size_t)take);
        // Moves on by the full width even when the part was cut to AUDIT_PART_LEN, or each later
        // part would start in the wrong place.
        position += width;
    }
}

void AudEncodePrimaryKey(const TableDescription *desc, const AuditKeyRec *rec, char *keytext)
{
    // Without a description the table is found from the name in the row, so table_name must be
    // filled by then.
    if (!desc) desc = FileDbt(TableFile(rec->table_name, 1));
    const KeyDescription *key = FindPrimaryKey(desc, "AudEncodePrimaryKey");
    int position = 0;
    keytext[0] = '\0';
    for (int p = 0; p < key->nparts && p < AUDIT_KEY_PARTS; ++p)
        JoinKeyPart(keytext, rec->parts[p], &position, part_text_length(key->parts[p]));
    keytext[position] = '\0';
}

// The table (which 0) or column (which 1) name of a control row of table 160.
static const char *control_name(const char *row, int table, int which, const char *caller)
{
    // One buffer for each kind of name, so a table name and a column name can be used together;
    // asking for the same kind again replaces it.
    static char names[2][21];
    char *out = names[which];
    if (table != TABLE_CEAUCTL) {
        FilePopNotDefined(caller, table, nullptr);
        return out;
    }
    const auto &control = *reinterpret_cast<const CeauctlRec *>(row);
    std::snprintf(out, sizeof names[0], "%.20s", which ? control.column_name : control.table_name);
    return out;
}

const char *ExtractAuditTableName(const char *row, int table)
{
    return control_name(row, table, 0, "ExtractAuditTableName");
}

const char *ExtractAuditColumnName(const char *row, int table)
{
    return control_name(row, table, 1, "ExtractAuditColumnName");
}

// Sets table only when it returns 1, and shows a message only when pop is -1. A null name counts
// as blank.
int CheckAuditableTable(const char *name, int include_marked, int *table, int pop)
{
    bool blank = !name || std::strspn(name, " ") == std::strlen(name);
    int found = blank ? -1 : AuditableTableOf(name, include_marked);
    if (found >= 0) {
        if (table) *table = found;
        return 1;
    }
    if (pop == -1) {
        if (blank) popup("blank_auditable_tab");
        else popup("table_not_auditable", name);
    }
    return 0;
}

int AuditValueTableOf(int type, int width, int *size)
{
    struct Rule {
        int type, max_width, table, size;
    };
    static const Rule rules[] = {
        {1, 32, TABLE_CEAUVF, 143}, {1, 80, TABLE_CEAUVM, 239},  {3, 0, TABLE_CEAUVC, 144},
        {7, 0, TABLE_CEAUVC, 144},  {52, 0, TABLE_CEAUVC, 144}, {5, 0, TABLE_CEAUVC, 144},
        {53, 10, TABLE_CEAUVC, 144}, {2, 0, TABLE_CEAUVO, 164}, {4, 8, TABLE_CEAUVO, 164},
        {8, 6, TABLE_CEAUVO, 164},  {9, 0, TABLE_CEAUVO, 164},  {11, 0, TABLE_CEAUVO, 164},
        {58, 0, TABLE_CEAUVO, 164}, {59, 0, TABLE_CEAUVO, 164}, {10, 5, TABLE_CEAUVO, 164},
        {51, 0, TABLE_CEAUVO, 164},
    };
    // The first rule that matches wins, so the narrower rule of type 1 must stay ahead of the
    // wider one: width 32 goes to TABLE_CEAUVF, 50 to TABLE_CEAUVM and 81 to no table. A max_width
    // of 0 takes any width.
    for (const Rule &r : rules) {
        if (r.type != type || (r.max_width && width > r.max_width)) continue;
        *size = r.size;
        return r.table;
    }
    *size = 0;
    return 0;
}

}
