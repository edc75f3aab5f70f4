// A fresh company in a temp directory for the purchase and nominal tests,
// with helpers that put rows in through the runtime directly.
#ifndef PO_FIXTURE_H
#define PO_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "posettings.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "temp_company.h"

namespace pofix {

// One company per test binary, removed at exit.
inline testco::TempCompany &temp_company()
{
    static testco::TempCompany co;
    return co;
}

inline const std::string &root() { return temp_company().root(); }

// Creates the company once per test binary; later suites reuse it.
inline void make_company()
{
    if (temp_company().made()) {
        // Other suites of the binary may have pointed the run elsewhere.
        temp_company().use();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(temp_company().create("ordfeed-po"));
}

// Path of a table in its module directory ("po/pohead.m").
inline std::string table_path(int file)
{
    return std::string(FilePrefix(file)) + FileName(file);
}

// Writes the row, replacing one with the same primary key.
inline void put_row(const std::string &path, const void *row, int length, const char *key)
{
    int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0) << path;
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key);
    if (dbi_read(h, DBI_READ_D, k, 1, 1, nullptr, 0) >= 0) {
        char old[4096];
        dbi_read(h, DBI_READ_D, k, 1, 1, old, length);
        ASSERT_GE(dbi_rewrt(h, row, length, 0), 0);
    } else {
        ASSERT_GE(dbi_write(h, row, length, 0), 0) << path;
    }
    dbi_close(h, 0);
}

inline bool row_exists(const std::string &path, const char *key, void *row = nullptr, int length = 0)
{
    int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return false;
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key);
    bool found = dbi_read(h, DBI_READ_D, k, 1, 0, row, length) >= 0;
    dbi_close(h, 0);
    return found;
}

inline void erase_row(const std::string &path, const char *key)
{
    int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h < 0) return;
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key);
    if (dbi_read(h, DBI_READ_D, k, 1, 1, nullptr, 0) >= 0) dbi_erase(h, 0);
    dbi_close(h, 0);
}

// Removes every row of a table.
inline void clear_table(const std::string &path)
{
    int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h < 0) return;
    char k[DBI_KEY_SIZE + 1] = "";
    while (dbi_read(h, DBI_READ_F, k, 1, 1, nullptr, 0) >= 0) dbi_erase(h, 0);
    dbi_close(h, 0);
}

inline void set_key(const char *name, const char *value)
{
    SysdirRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.key_name, sizeof r.key_name, "%s", name);
    std::snprintf(r.key_value, sizeof r.key_value, "%s", value);
    put_row("sysdir.m", &r, sizeof r, name);
}

inline void drop_key(const char *name) { erase_row("sysdir.m", name); }

inline std::string key_value(const char *name)
{
    SysdirRec r;
    std::memset(&r, 0, sizeof r);
    if (!row_exists("sysdir.m", name, &r, sizeof r)) return "<missing>";
    return std::string(r.key_value, strnlen(r.key_value, sizeof r.key_value));
}

class Company : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        make_company();
        ResetSysKeyGetters();
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        ResetPoSettings();
        ResetPoReqKeys();
        ResetSysKeyGetters();
        Seterrcode(NOERROR);
    }
};

}  // namespace pofix

#endif
