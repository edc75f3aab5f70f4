// Configured enquiries for tests: the definition rows of an enquiry, its
// windows and columns in the working company, the screen forms of a window
// (selection and list) and the document types its windows browse.
#ifndef TESTS_SUPPORT_ENQUIRY_ROWS_H
#define TESTS_SUPPORT_ENQUIRY_ROWS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "defs.h"
#include "enqrecs.h"
#include "fieldtext.h"
#include "filea.h"
#include "tables.h"
#include "typedrow.h"

namespace enqrows {

// Rows are written through the tables' update slot.

// A window row: blank texts leave the field blank.
struct WindowSpec {
    const char *name = "";
    int number = 0;                  // 0: a linked window
    const char *table = "";
    const char *prefix = "";
    const char *selection_form = "";
    const char *list_form = "";
    const char *high_column = "";
    const char *sel_stops = "YY";    // going forward, coming back
    const char *list_stops = "YY";
    const char *link_type = "";
    const char *link_name = "";
    const char *sort_column = "";
    const char *focus = "Y";         // the list takes the focus when shown
    const char *xref = "";           // "Y": F3 offers cross-references
};

// An unterminated key part: the text blank-padded to the field's width.
inline void fill(char *field, size_t width, const char *text)
{
    std::memset(field, ' ', width);
    std::memcpy(field, text, std::min(width, std::strlen(text)));
}

inline void put_header(const char *name, const char *application, const char *related = "")
{
    CeenqhRec h{};
    fieldtext::copy(h.enquiry_name, name);
    fieldtext::copy(h.description, name);
    fieldtext::copy(h.application, application);
    fieldtext::copy(h.related_table, related);
    ASSERT_EQ(FileWriteRow(TABLE_CEENQH, 2, h, 0), 1) << *Geterrcode();
}

inline void put_window(const char *enquiry, const WindowSpec &s)
{
    CeenqwRec w{};
    fill(w.enquiry_name, sizeof w.enquiry_name, enquiry);
    fieldtext::copy(w.window_name, s.name);
    fill(w.number_enquiry, sizeof w.number_enquiry, enquiry);
    if (s.number) std::snprintf(w.window_number, sizeof w.window_number, "%3d", s.number);
    else fieldtext::copy(w.window_number, "   ");
    fieldtext::copy(w.table_name, s.table);
    fieldtext::copy(w.field_prefix, s.prefix);
    fieldtext::copy(w.selection_form, s.selection_form);
    w.sel_stop_forward[0] = s.sel_stops[0];
    w.sel_stop_back[0] = s.sel_stops[1];
    fieldtext::copy(w.list_form, s.list_form);
    w.list_stop_forward[0] = s.list_stops[0];
    w.list_stop_back[0] = s.list_stops[1];
    fieldtext::copy(w.list_focus, s.focus);
    fieldtext::copy(w.xref_browse, s.xref);
    fieldtext::copy(w.high_column, s.high_column);
    fieldtext::copy(w.link_type, s.link_type);
    fieldtext::copy(w.link_name, s.link_name);
    fieldtext::copy(w.sort_column, s.sort_column);
    ASSERT_EQ(FileWriteRow(TABLE_CEENQW, 2, w, 0), 1) << *Geterrcode();
}

inline void put_column(const char *enquiry, const char *window, const char *column, const char *selection,
                       const char *case_flag = "Y", const char *pick = "")
{
    CeenqcRec c{};
    fill(c.enquiry_name, sizeof c.enquiry_name, enquiry);
    fill(c.window_name, sizeof c.window_name, window);
    fieldtext::copy(c.column_name, column);
    fieldtext::copy(c.default_selection, selection);
    fieldtext::copy(c.case_sensitive, case_flag);
    if (*pick) {
        // The pick list starts at this column's value and gives it back.
        fieldtext::copy(c.pick_enquiry_1, pick);
        fieldtext::copy(c.pick_table_1, "ce_document_type");
        fieldtext::copy(c.pick_start_1, column);
        fieldtext::copy(c.pick_result_1, column);
    }
    ASSERT_EQ(FileWriteRow(TABLE_CEENQC, 2, c, 0), 1) << *Geterrcode();
}

inline void put_doctype(const char *type, const char *rule = "")
{
    CedoctypeRec d{};
    fieldtext::copy(d.document_type, type);
    fieldtext::copy(d.eff_date_rule, rule);
    ASSERT_EQ(FileWriteRow(TABLE_CEDOCTYPE, 2, d, 0), 1) << *Geterrcode();
}

// A selection form with one input field per column (prefix + "S" + column).
inline std::string selection_form(const char *prefix, const std::vector<std::string> &columns)
{
    std::string p = std::string(prefix) + "S", text = "field " + p + "_TITLE 1 2 30 -S30\n";
    int row = 2;
    for (const std::string &c : columns) text += "field " + p + c + " " + std::to_string(row++) + " 30 20 S20\n";
    return text;
}

// A list form of `rows` lines over the columns (prefix + "D" + column), with
// its title, status and end-of-list fields.
inline std::string list_form(const char *prefix, const std::vector<std::string> &columns, int rows)
{
    std::string p = std::string(prefix) + "D", n = std::to_string(rows);
    std::string text = "field " + p + "_TITLE 8 2 30 -S30\nfield " + p + "_STATUS 8 40 20 -S20\n";
    int col = 2;
    for (const std::string &c : columns) {
        text += "array " + p + c + " 10 " + std::to_string(col) + " 10 -S10 " + n + "\n";
        col += 12;
    }
    text += "array " + p + "_END_OF_FILE 10 " + std::to_string(col) + " 20 -S20 " + n + "\n";
    return text;
}

}  // namespace enqrows

#endif
