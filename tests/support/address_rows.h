// Countries with their flexible-address layouts, column mappings and the
// address rows a case reads back, written and read through the table layer.
#ifndef TESTS_SUPPORT_ADDRESS_ROWS_H
#define TESTS_SUPPORT_ADDRESS_ROWS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addresses.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "tables.h"
#include "typedrow.h"

namespace addrrows {

// A country using lines 1 to 4 (name, street, town, post code), each printed
// on its own line, the first one mandatory.
inline CecntryX layout(const char *code)
{
    CecntryX c;
    std::memset(&c, 0, sizeof c);
    fieldtext::copy(c.country_code, fieldtext::printed("%-10.10s", code).c_str());
    fieldtext::copy(c.description, "Testland");
    fieldtext::copy(c.ec_state, "TL");
    c.max_lines = 4;
    const char *prompts[] = {"Name", "Street", "Town", "Post code"};
    for (int i = 0; i < CE_FLEX_LINES; ++i) {
        fieldtext::copy(c.input_prompt[i], i < 4 ? prompts[i] : "");
        c.input_length[i] = i < 4 ? 30 : 0;
        fieldtext::copy(c.input_mand[i], i == 0 ? "y" : "n");
        fieldtext::copy(c.input_amend[i], "y");
        fieldtext::copy(c.output_fix[i], "n");
        c.output_line[i] = i < 4 ? i + 1 : 0;
    }
    fieldtext::copy(c.validate_region, "n");
    fieldtext::copy(c.print_country, "n");
    return c;
}

inline void put_country(const CecntryX &c)
{
    CecntryX copy = c;
    SelectExtensions(TABLE_CECNTRY, -1);
    ASSERT_TRUE(FileWriteX(TABLE_CECNTRY, 2, -1, nullptr, &copy, 0, 0, sizeof copy)) << c.country_code;
}

// A general address of a country (blank: none).
inline void put_address(const char *code, const char *name, const char *country)
{
    CeaddrRec a;
    CeaddrX x;
    std::memset(&a, 0, sizeof a);
    std::memset(&x, 0, sizeof x);
    fieldtext::pad(a.address_code, code);
    fieldtext::copy(a.name, name);
    fieldtext::pad(x.country_code, country);
    SelectExtensions(TABLE_CEADDR, -1);
    ASSERT_TRUE(FileWriteX(TABLE_CEADDR, 2, -1, &a, &x, 0, sizeof a, sizeof x)) << code;
}

struct MapEntry {
    const char *table, *column;
    int line;
};

// The mapping of a record kind (in place of one there is): entry i for
// flexible line i + 1.
inline void put_mapping(const char *country, const char *kind, const std::vector<MapEntry> &entries)
{
    CecntrympRec m;
    std::memset(&m, 0, sizeof m);
    fieldtext::fill(m.country_code, country);
    fieldtext::pad(m.record_kind, kind);
    char *tables[CE_FLEX_LINES] = {m.table_name_1, m.table_name_2,  m.table_name_3,  m.table_name_4,
                                   m.table_name_5, m.table_name_6,  m.table_name_7,  m.table_name_8,
                                   m.table_name_9, m.table_name_10, m.table_name_11, m.table_name_12};
    char *columns[CE_FLEX_LINES] = {m.column_name_1, m.column_name_2,  m.column_name_3,  m.column_name_4,
                                    m.column_name_5, m.column_name_6,  m.column_name_7,  m.column_name_8,
                                    m.column_name_9, m.column_name_10, m.column_name_11, m.column_name_12};
    // The row is packed: its line numbers are copied in byte-wise.
    void *lines[CE_FLEX_LINES] = {&m.line_number_1, &m.line_number_2,  &m.line_number_3,  &m.line_number_4,
                                  &m.line_number_5, &m.line_number_6,  &m.line_number_7,  &m.line_number_8,
                                  &m.line_number_9, &m.line_number_10, &m.line_number_11, &m.line_number_12};
    for (size_t i = 0; i < entries.size() && i < CE_FLEX_LINES; ++i) {
        fieldtext::copy(tables[i], 21, entries[i].table);
        fieldtext::copy(columns[i], 21, entries[i].column);
        const int32_t line = entries[i].line;
        std::memcpy(lines[i], &line, sizeof line);
    }
    // A mapping of the kind there already is replaced.
    CecntrympRec old;
    char key[FILE_KEY_LEN + 1];
    CecntrympRecKey1(key, country, kind);
    if (FileReadRow(TABLE_CECNTRYMP, 2, 'D', 1, key, 1, old)) ASSERT_TRUE(FileRewriteRow(TABLE_CECNTRYMP, 2, m)) << kind;
    else ASSERT_TRUE(FileWriteRow(TABLE_CECNTRYMP, 2, m)) << kind;
    FileUnlock(TABLE_CECNTRYMP, 2);
}

inline FlexibleLines lines_of(std::initializer_list<const char *> texts)
{
    FlexibleLines l;
    std::memset(&l, 0, sizeof l);
    int i = 0;
    for (const char *t : texts) fieldtext::copy(l.line[i++], t);
    return l;
}

// Every row of a table, read through its generated record type.
template <class Rec>
std::vector<Rec> rows_of(int file)
{
    std::vector<Rec> out;
    Rec r;
    char key[FILE_KEY_LEN + 1] = "";
    for (int found = FileReadRow(file, 1, 'F', 1, key, 0, r); found; found = FileReadRow(file, 1, 'N', 1, key, 0, r))
        out.push_back(r);
    return out;
}

inline std::string xref_text(const CeadxrefRec &r)
{
    return fieldtext::trimmed(r.address_code, 10) + "|" + fieldtext::trimmed(r.company, 8) + "|" +
           std::string(r.owner_type, 4) + "|" + fieldtext::trimmed(r.owner_key);
}

// The cross-references as "code|company|type|owner", in key order.
inline std::vector<std::string> xrefs()
{
    std::vector<std::string> out;
    for (const CeadxrefRec &r : rows_of<CeadxrefRec>(TABLE_CEADXREF)) out.push_back(xref_text(r));
    return out;
}

}  // namespace addrrows

#endif
