// A second company beside a case's own, on the case's backend: made empty,
// seeded from a seed file, and on the server dropped with its schema after
// the case.
#ifndef TESTS_SUPPORT_OTHER_COMPANY_H
#define TESTS_SUPPORT_OTHER_COMPANY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "backends.h"
#include "ddict.h"
#include "dbihdr.h"
#include "filea.h"

namespace testco {

// Makes the company `dir` under the installation `root` and seeds it; on the
// server it gets a schema of its own, named into *schema.
inline void make_other_company(const std::string &root, const std::string &dir, bool on_server,
                               const char *schema_prefix, const std::string &seed_path, std::string *schema)
{
    char err[256] = "";
    if (on_server) {
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        *schema = unique_schema(schema_prefix);
        ASSERT_EQ(dbi_use_server(dir.c_str(), pg_dsn().c_str(), schema->c_str(), err, sizeof err), 0) << err;
    }
    ASSERT_EQ(dd_create_company(root.c_str(), dir.c_str(), err, sizeof err), 0) << err;
    ASSERT_EQ(dd_seed_company(dir.c_str(), seed_path.c_str(), nullptr, err, sizeof err), 0) << err;
}

// Drops the other company's server schema; its tables are closed first.
inline void drop_other_company(const std::string &schema)
{
    if (schema.empty()) return;
    FileCloseAllSlots();
    dbi_disconnect();
    std::system(("psql -X -q -d '" + pg_dsn() + "' -c 'SET client_min_messages = warning; DROP SCHEMA " + schema +
                 " CASCADE' >/dev/null")
                    .c_str());
}

} // namespace testco

#endif
