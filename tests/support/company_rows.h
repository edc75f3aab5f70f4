// The test binary's shared company and rows put in and read back through the
// runtime directly, below the table layer under test.
#ifndef TESTS_SUPPORT_COMPANY_ROWS_H
#define TESTS_SUPPORT_COMPANY_ROWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "runstate.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "temp_company.h"

namespace testco {

// One company per test binary, removed at exit too (runs that end through
// the runtime's abort leave by exit).
inline TempCompany &shared_company()
{
    static TempCompany co;
    return co;
}

// Creates the shared company once per test binary; later suites reuse it.
inline void use_shared_company(const char *prefix = "ordfeed-co")
{
    if (shared_company().made()) {
        // Other suites of the binary may have pointed the run elsewhere.
        shared_company().use();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(shared_company().create(prefix));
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

// A quoted seed value ("" is a quote inside it).
inline std::string seed_value(const std::string &text)
{
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Seeds the working company (the shared one or a suite's own) with rows in the dictionary's seed format, as the
// company set-up and every other fixture do (a row whose key exists replaces it).
inline void seed_rows(const std::string &text)
{
    const std::string file = std::string(Get_wdname()) + "/rows.seed";
    std::ofstream(file) << text;
    char err[256] = "";
    ASSERT_EQ(dd_seed_company(Get_wdname(), file.c_str(), nullptr, err, sizeof err), 0) << err;
}

inline void set_key(const char *name, const char *value)
{
    seed_rows("[sysdir.m]\nkey_name,key_value\n" + seed_value(name) + "," + seed_value(value) + "\n");
}

inline void drop_key(const char *name) { erase_row("sysdir.m", name); }

inline std::string key_value(const char *name)
{
    SysdirRec r;
    std::memset(&r, 0, sizeof r);
    if (!row_exists("sysdir.m", name, &r, sizeof r)) return "<missing>";
    return std::string(r.key_value, strnlen(r.key_value, sizeof r.key_value));
}

// Suites on the shared company: every test starts with no table open and
// the system keys read afresh.
class CompanyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        use_shared_company();
        ResetRunState();
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        ResetRunState();
        Seterrcode(NOERROR);
    }
};

}  // namespace testco

#endif
