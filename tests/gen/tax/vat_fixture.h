// The VAT, EC and fiscal-record tests' company, with helpers that put rows
// and system keys in through the runtime directly.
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
#include "filex.h"
#include "narrative.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "company_rows.h"

namespace vatfix {

// The test binary's shared company, and its rows by table number.
inline testco::TempCompany &temp_company() { return testco::shared_company(); }
inline const std::string &company() { return temp_company().company(); }
inline std::string path(int file) { return testco::table_path(file); }
inline void make_company() { testco::use_shared_company(); }

inline bool read_row(int file, const char *key, void *row = nullptr, int length = 0)
{
    return testco::row_exists(path(file), key, row, length);
}
inline void erase_row(int file, const char *key) { testco::erase_row(path(file), key); }
inline void put_row(int file, const void *row, int length, const char *key)
{
    testco::put_row(path(file), row, length, key);
}
inline void put_key(const char *name, const char *value) { testco::set_key(name, value); }
inline void drop_key(const char *name) { testco::drop_key(name); }

// Which extension files a table has is settled once per run, by the
// switches then on. A test that changes switches starts the table afresh
// (the old context is left behind: a few bytes per test).
inline void forget_extensions(int file)
{
    FXForgetTable(file);
}

// Fresh caches, the runtime's own system-key reader, and no open slots, on
// whichever company is current (a backend suite's own).
inline void fresh_caches()
{
    FileCloseAllSlots();
    forget_extensions(3);
    fakekeys::reset_all();
    SetSysKeyReader(nullptr);
}

// The same on the shared company.
inline void fresh_run()
{
    fresh_caches();
    make_company();
}

} // namespace vatfix

#endif
