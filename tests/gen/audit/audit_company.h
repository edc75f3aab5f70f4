// A fresh company for the audit tests: system keys, control rows, the rows
// of the audit tables as stored, and stock rows to audit.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audit_services.h"
#include "company_rows.h"
#include "cwin.h"
#include "aurecs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fileaudit.h"
#include "filea.h"
#include "mrrecs.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "sysrecs.h"
#include "temp_company.h"

namespace {

constexpr int kStock = TABLE_STOCK, kText = TABLE_MRPOTEXT;

testco::TempCompany g_co;


std::string path_of(const char *dirkey, const char *file) { return buildpath(dirkey, file); }

// A control row: table, column, save codes for add, change, delete, batch,
// and the notes type asked for on each of those events.
void put_control(const char *table, const char *column, const char *codes, const char *notes = "   ")
{
    int h = dbi_open(path_of("AUFILESDD", "ceauctl.m").c_str(), 1, 0, 1);
    ASSERT_GE(h, 0);
    CeauctlRec r{};
    std::snprintf(r.table_name, sizeof r.table_name + 1, "%-20.20s", table);
    std::snprintf(r.column_name, sizeof r.column_name, "%-20.20s", column);
    char *code_fields[] = {r.add_code, r.change_code, r.delete_code, r.batch_code};
    for (int i = 0; i < 4; ++i) code_fields[i][0] = codes[i];
    for (char *n : {r.add_notes, r.change_notes, r.delete_notes, r.batch_notes}) std::snprintf(n, 4, "%-3.3s", notes);
    char key[FILE_KEY_LEN + 1];
    CeauctlRec old;
    if (dbi_read(h, 1, CeauctlRecKey1(key, table, column), 1, 1, &old, sizeof old) >= 0)
        ASSERT_GE(dbi_rewrt(h, &r, sizeof r, 0), 0);
    else
        ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    dbi_close(h, 0);
}

// Every row of an audit table, as stored.
std::vector<std::string> rows_of(const char *file, int reclen)
{
    std::vector<std::string> rows;
    int h = dbi_open(path_of("AUFILESDD", file).c_str(), 0, 0, 1);
    if (h < 0) return rows;
    char key[FILE_KEY_LEN + 1] = "";
    std::vector<char> row((size_t)reclen);
    for (int st = dbi_read(h, 4, key, 1, 0, row.data(), reclen); st >= 0;
         st = dbi_read(h, 2, key, 1, 0, row.data(), reclen))
        rows.emplace_back(row.data(), row.size());
    dbi_close(h, 0);
    return rows;
}

std::vector<CeaueveRec> events()
{
    std::vector<CeaueveRec> out;
    for (const std::string &r : rows_of("ceaueve.m", sizeof(CeaueveRec))) {
        CeaueveRec e;
        std::memcpy(&e, r.data(), sizeof e);
        out.push_back(e);
    }
    return out;
}

StockRec stock_row(const char *product, const char *long_desc)
{
    StockRec r{};
    std::memcpy(r.warehouse, "01", 2);
    std::snprintf(r.product, sizeof r.product, "%s", product);
    std::snprintf(r.long_desc, sizeof r.long_desc, "%s", long_desc);
    return r;
}

bool read_stock(const char *product, StockRec *r)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-2.2s%-20s", "01", product);
    return FileRead(kStock, 2, 'D', 1, key, 1, r, 0) == 1;
}

class AuditHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Marking tables for duplicate-key auditing sets catalogue flags that
        // outlive the company: each test gets back the flags it found.
        for (int file = 0; file < FILEDEF_COUNT; ++file) audit_flags_[file] = filedef[file].audit_ind;
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-audit"));
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "YES"));
        filedef[kStock].audit_ind = '0';
        filedef[kText].audit_ind = '0';
        ResetAuditState();
    }
    void TearDown() override
    {
        if (dbi_in_transaction()) dbi_abortx();
        FileCloseAllSlots();
        CloseAuditRowHandle(kText);
        dbi_close(-1, 0);
        ResetAuditState();
        for (int file = 0; file < FILEDEF_COUNT; ++file) filedef[file].audit_ind = audit_flags_[file];
        Seterrcode(NOERROR);
        g_co.remove();
    }
    void open_stock()
    {
        int h = FileHandle(kStock, 2);
        ASSERT_GE(h, 0);
        AssociateHandle(h, kStock);
    }

private:
    char audit_flags_[FILEDEF_COUNT] = {};
};

} // namespace
