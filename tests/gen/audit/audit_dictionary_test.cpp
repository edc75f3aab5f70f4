// The audit row table's dictionary definition: all of it or none of it, also
// when it fails half way and when two processes define it at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "audit_services.h"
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

} // namespace
