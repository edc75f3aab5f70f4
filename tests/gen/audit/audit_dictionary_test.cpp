// The audit row table's dictionary definition: all of it or none of it, also
// when it fails half way and when two processes define it at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "audit_services.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "generic.h"
#include "temp_company.h"

namespace {

testco::TempCompany g_co;

constexpr int kTables = 1, kColumns = 2, kKeys = 3, kJoins = 4;
const int kRowSize[] = {0, DD_TABLE_ROW, DD_COLUMN_ROW, DD_KEY_ROW, DD_JOIN_ROW};

std::string name_of(const char *row)
{
    std::string s(row, 20);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Rows of a dictionary table that belong to the named table.
int dict_rows(int which, const std::string &table)
{
    int h = OpenDictTable(which, 0);
    if (h < 0) return -1;
    char key[FILE_KEY_LEN + 1], row[DD_JOIN_ROW];
    std::snprintf(key, sizeof key, "%-20.20s", table.c_str());
    int count = 0;
    int st = dbi_read(h, 1, key, 1, 0, row, kRowSize[which]);
    if (st < 0) st = dbi_read(h, 2, key, 1, 0, row, kRowSize[which]);
    for (; st >= 0 && name_of(row) == table; st = dbi_read(h, 2, key, 1, 0, row, kRowSize[which])) ++count;
    dbi_close(h, 0);
    return count;
}

std::string definition(const std::string &table)
{
    return std::to_string(dict_rows(kTables, table)) + " " + std::to_string(dict_rows(kColumns, table)) + " " +
           std::to_string(dict_rows(kKeys, table)) + " " + std::to_string(dict_rows(kJoins, table));
}

// The definition made of a table whose stored description has n columns.
std::string complete(int columns) { return "1 " + std::to_string(columns + 3) + " 1 2"; }

class AuditDictionary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-auditdict")); }
    void TearDown() override
    {
        if (dbi_in_transaction()) dbi_abortx();
        FileCloseAllSlots();
        dbi_close(-1, 0);
        Seterrcode(NOERROR);
        g_co.remove();
    }
    // Takes key number 1 away from the table's stored keys: its definition
    // then fails at the last step, the join on that key.
    void drop_key_one(const std::string &table)
    {
        int h = OpenDictTable(kKeys, 1);
        ASSERT_GE(h, 0);
        char key[FILE_KEY_LEN + 1], row[DD_KEY_ROW];
        std::snprintf(key, sizeof key, "%-20.20s", table.c_str());
        int erased = 0;
        int st = dbi_read(h, 1, key, 1, 1, row, DD_KEY_ROW);
        if (st < 0) st = dbi_read(h, 2, key, 1, 1, row, DD_KEY_ROW);
        for (; st >= 0 && name_of(row) == table; st = dbi_read(h, 2, key, 1, 1, row, DD_KEY_ROW))
            if (std::atoi(std::string(row + 43, 4).c_str()) == 1) erased += dbi_erase(h, 1) >= 0;
        dbi_close(h, 0);
        ASSERT_EQ(erased, 1);
    }
    int columns_of(const std::string &table) { return dict_rows(kColumns, table); }
};

TEST_F(AuditDictionary, FailureHalfWayLeavesNothing)
{
    const int columns = columns_of("mr_po_text");
    ASSERT_GT(columns, 0);
    ASSERT_NO_FATAL_FAILURE(drop_key_one("mr_po_text"));
    EXPECT_EQ(CreateAuditDictionary("mr_po_text          "), 0);
    EXPECT_EQ(definition("mr_po_texta"), "0 0 0 0");

    // Inside the caller's transaction the caller cannot commit it either.
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(CreateAuditDictionary("mr_po_text          "), 0);
    EXPECT_LT(dbi_commitx(), 0);
    EXPECT_EQ(definition("mr_po_texta"), "0 0 0 0");

    // A table whose definition can be made gets all of it, and only once.
    EXPECT_EQ(CreateAuditDictionary("st_stock            "), 1);
    EXPECT_EQ(CreateAuditDictionary("st_stock            "), 1);
    EXPECT_EQ(definition("st_stocka"), complete(columns_of("st_stock")));
}

TEST_F(AuditDictionary, TwoProcessesDefiningTheSameTableMakeOneDefinition)
{
    const char *tables[] = {"mr_po_text", "st_stock", "po_header"};
    for (const char *table : tables) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        dbi_disconnect();
        pid_t pids[2];
        for (pid_t &pid : pids) {
            pid = fork();
            if (pid == 0) {
                char c;
                (void)!read(go[0], &c, 1);
                char padded[21];
                std::snprintf(padded, sizeof padded, "%-20.20s", table);
                int made = CreateAuditDictionary(padded);
                dbi_disconnect();
                _exit(made == 1 ? 0 : 1);
            }
        }
        (void)!write(go[1], "xx", 2);   // both start at once
        for (pid_t pid : pids) {
            int status = -1;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << table << ": a process failed";
        }
        close(go[0]);
        close(go[1]);
        std::string audit_name = AuditTableName(table, 1);
        EXPECT_EQ(definition(audit_name), complete(columns_of(table))) << table;
    }
}

// Rewrites part of the stored tables row of a table.
void patch_table_row(const std::string &table, int at, const std::string &text)
{
    int h = OpenDictTable(kTables, 1);
    ASSERT_GE(h, 0);
    char key[FILE_KEY_LEN + 1], row[DD_TABLE_ROW];
    std::snprintf(key, sizeof key, "%-20.20s", table.c_str());
    ASSERT_GE(dbi_read(h, 1, key, 1, 1, row, DD_TABLE_ROW), 0) << table;
    std::memcpy(row + at, text.data(), text.size());
    ASSERT_GE(dbi_rewrt(h, row, DD_TABLE_ROW, 0), 0);
    dbi_close(h, 0);
}

std::string table_row(const std::string &table)
{
    int h = OpenDictTable(kTables, 0);
    char key[FILE_KEY_LEN + 1], row[DD_TABLE_ROW] = {};
    std::snprintf(key, sizeof key, "%-20.20s", table.c_str());
    bool found = h >= 0 && dbi_read(h, 1, key, 1, 0, row, DD_TABLE_ROW) >= 0;
    if (h >= 0) dbi_close(h, 0);
    return found ? std::string(row, DD_TABLE_ROW) : std::string();
}

// The row table as described: three leading columns, the table's own 16
// bytes on, its description cut on a character, and no word to the operator
// when it is made or found again; a definition that is not an audit row
// table's is pointed out.
TEST_F(AuditDictionary, DefinitionDescribesTheRowTable)
{
    scr_reset();
    scr_script_push("");
    scr_log_clear();
    // 48 letters, then a two-byte character across the 49-byte cut.
    const std::string description = std::string(48, 'd') + "\xc3\xa9 more";
    ASSERT_NO_FATAL_FAILURE(patch_table_row("mr_po_text", 21, description));
    ASSERT_EQ(CreateAuditDictionary("mr_po_text          "), 1);
    ASSERT_EQ(CreateAuditDictionary("mr_po_text          "), 1);
    EXPECT_EQ(scr_log_find("Audit row table", 0), -1);

    const std::string base = table_row("mr_po_text"), audit = table_row("mr_po_texta");
    ASSERT_FALSE(audit.empty());
    std::string shown = audit.substr(21, 60);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, std::string(48, 'd') + " audit rows");
    EXPECT_EQ(audit[82], 'N');
    std::string file = name_of(audit.data() + 115), base_file = name_of(base.data() + 115);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file, base_file.substr(0, base_file.size() - 1) + "a");
    EXPECT_EQ(std::atoi(audit.substr(136, 4).c_str()), std::atoi(base.substr(136, 4).c_str()) + 16);
    EXPECT_EQ(std::atoi(audit.substr(141, 4).c_str()), std::atoi(base.substr(141, 4).c_str()) + 3);
    EXPECT_EQ(std::atoi(audit.substr(146, 4).c_str()), 1);

    TableDescription *rows = db_describe("mr_po_texta", 0);
    TableDescription *own = db_describe("mr_po_text", 0);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(rows->ncols, own->ncols + 3);
    const char *leading[] = {"audit_reference", "audit_type", "audit_pad"};
    const int offsets[] = {0, 12, 14};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(rows->cols[i].name, leading[i]);
        EXPECT_EQ(rows->cols[i].offset, offsets[i]);
    }
    for (int c = 0; c < own->ncols; ++c) {
        EXPECT_STREQ(rows->cols[c + 3].name, own->cols[c].name);
        EXPECT_EQ(rows->cols[c + 3].offset, own->cols[c].offset + 16) << own->cols[c].name;
    }
    db_undescribe(rows);
    db_undescribe(own);

    // A definition by that name that is not an audit row table's.
    ASSERT_NO_FATAL_FAILURE(patch_table_row("mr_po_texta", 83, "U"));
    EXPECT_EQ(CreateAuditDictionary("mr_po_text          "), 1);
    EXPECT_GE(scr_log_find("Audit row table mr_po_texta is defined, but not as an audit row table", 0), 0);
    scr_reset();
}

} // namespace
