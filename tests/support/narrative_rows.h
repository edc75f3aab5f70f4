// Narrative types and codes written into the company's own tables, a row of
// the same key replaced.
#ifndef TESTS_SUPPORT_NARRATIVE_ROWS_H
#define TESTS_SUPPORT_NARRATIVE_ROWS_H

#include <cstdio>

#include "company_rows.h"
#include "narrative.h"
#include "tables.h"

namespace testco {

// Both writers here zero a record, print the arguments into its fixed-width fields and hand it to
// put_row with the key held in the record itself.
inline void put_narrative_type(const char *type, char validate, const char *code_format = "",
                               const char *desc_format = "")
{
    NarrativeTypeRec r{};
    std::snprintf(r.type, sizeof r.type, "%s", type);
    r.validate[0] = validate;
    std::snprintf(r.code_format, sizeof r.code_format, "%s", code_format);
    std::snprintf(r.desc_format, sizeof r.desc_format, "%s", desc_format);
    // The key comes from the record, not the argument, so a type cut to its field is still stored
    // under the key it carries.
    put_row(table_path(TABLE_CENATYPE), &r, sizeof r, r.type);
}

inline void put_narrative_code(const char *type, const char *code, const char *description)
{
    NarrativeCodeRec r{};
    // Type and code are padded to fixed widths, so type "AB" with code "X1" gives "AB X1" plus
    // eight blanks.
    std::snprintf(r.key, sizeof r.key, "%-3.3s%-10.10s", type, code);
    std::snprintf(r.description, sizeof r.description, "%s", description);
    put_row(table_path(TABLE_CENACODE), &r, sizeof r, r.key);
}

} // namespace testco

#endif
