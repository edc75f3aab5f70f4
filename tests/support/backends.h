// The storage backends a parameterised suite runs on: the embedded SQLite
// file, and the PostgreSQL server named by ORDFEED_TEST_PG_DSN (its cases
// say SKIPPED when that is unset; test.sh and CI set it).
#ifndef TESTS_SUPPORT_BACKENDS_H
#define TESTS_SUPPORT_BACKENDS_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testco {

inline std::string pg_dsn()
{
    const char *dsn = std::getenv("ORDFEED_TEST_PG_DSN");
    return dsn ? dsn : "";
}

// A schema name no other test process uses at the same time.
inline std::string unique_schema(const char *prefix)
{
    static int made = 0;
    return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(++made);
}

} // namespace testco

#define ORDFEED_SKIP_WITHOUT_SERVER(backend)                                                              \
    if ((backend) == "postgresql" && testco::pg_dsn().empty())                                            \
    GTEST_SKIP() << "SKIPPED: ORDFEED_TEST_PG_DSN names no PostgreSQL server"

// Runs every case of a fixture on both backends.
#define ORDFEED_ON_BOTH_BACKENDS(Fixture)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Backends, Fixture, ::testing::Values("sqlite", "postgresql"),                \
                             [](const ::testing::TestParamInfo<std::string> &i) { return i.param; })

#endif
