// A company of its own for the VAT, EC and fiscal-record tests, with helpers
// that put rows and system keys in through the runtime directly.
#ifndef VAT_FIXTURE_H
#define VAT_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "ectrade.h"
#include "filea.h"
#include "narrative.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "temp_company.h"

namespace vatfix {

// One company per test binary, removed at exit.
inline testco::TempCompany &temp_company()
{
    static testco::TempCompany co;
    return co;
}

inline const std::string &company() { return temp_company().company(); }

inline std::string path(int file)
{
    return std::string(FilePrefix(file)) + FileName(file);
}

// Once per test binary; every test then works in this company.
inline void make_company()
{
    if (!temp_company().made()) {
        ASSERT_NO_FATAL_FAILURE(temp_company().create("ordfeed-vat"));
    }
    temp_company().use();
}

inline bool read_row(int file, const char *key, void *row = nullptr, int length = 0)
{
    int h = dbi_open(path(file).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return false;
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key);
    bool found = dbi_read(h, DBI_READ_D, k, 1, 0, row, row ? length : 0) >= 0;
    dbi_close(h, 0);
    return found;
}

inline void erase_row(int file, const char *key)
{
    int h = dbi_open(path(file).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key);
    if (dbi_read(h, DBI_READ_D, k, 1, 1, nullptr, 0) >= 0) dbi_erase(h, 0);
    dbi_close(h, 0);
}

// Writes the row, replacing one under the same key.
inline void put_row(int file, const void *row, int length, const char *key)
{
    erase_row(file, key);
    int h = dbi_open(path(file).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0) << path(file);
    ASSERT_GE(dbi_write(h, row, length, 0), 0) << path(file);
    dbi_close(h, 0);
}

inline void put_key(const char *name, const char *value)
{
    char row[SYSREC_SIZE] = {};
    std::snprintf(row, 12, "%s", name);
    std::snprintf(row + 12, 32, "%s", value);
    put_row(0, row, sizeof row, name);
}

inline void drop_key(const char *name)
{
    erase_row(0, name);
}

// Which extension files a table has is settled once per run, by the
// switches then on. A test that changes switches starts the table afresh
// (the old context is left behind: a few bytes per test).
inline void forget_extensions(int file)
{
    filedef[file].rt.fx = nullptr;
}

// Fresh caches, the runtime's own system-key reader, and no open slots.
inline void fresh_run()
{
    FileCloseAllSlots();
    forget_extensions(3);
    fakekeys::reset_all();
    SetSysKeyReader(nullptr);
    make_company();
    ResetNarrativeCaches();
    EcTradeResetRun();
}

} // namespace vatfix

#endif
