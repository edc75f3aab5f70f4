// Helpers of the extension, lock and trace tests: a temp company, the lines of
// a text file, and a second process that holds a row lock until told.
#ifndef TESTS_GEN_FILEX_COMPANY_H
#define TESTS_GEN_FILEX_COMPANY_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "strecs.h"
#include "company_rows.h"

namespace fxtest {

inline testco::TempCompany &temp_company() { return testco::shared_company(); }

inline const std::string &root() { return temp_company().root(); }

inline void drop_company()
{
    FileCloseAllSlots();
    dbi_close(-1, 0);
    temp_company().remove();
}

inline void make_company(const char *prefix) { ASSERT_NO_FATAL_FAILURE(temp_company().create(prefix)); }

inline std::vector<std::string> lines_of(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline int count_containing(const std::vector<std::string> &lines, const std::string &text, size_t from = 0)
{
    int n = 0;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) ++n;
    return n;
}

inline std::string stock_key(const char *warehouse, const char *product)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-2.2s%-20s", warehouse, product);
    return key;
}

inline void put_stock(const char *warehouse, const char *product)
{
    StockRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.warehouse, warehouse, 2);
    std::snprintf(r.product, sizeof r.product, "%s", product);
    testco::put_row(testco::table_path(8), &r, sizeof r, stock_key(warehouse, product).c_str());
}

// The path of the stock table, which another process holds a row of.
inline std::string stock_path() { return std::string(FilePrefix(8)) + "stock.m"; }

// Runs body in a fresh process (the tests' process state untouched) and
// reports its complaint; body answers "" when all is well.
#define FX_IN_FRESH_PROCESS(...)                                                     \
    do {                                                                             \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                             \
        auto run_fresh = [&] {                                                       \
            std::string problem = (__VA_ARGS__)();                                        \
            std::fprintf(stderr, "%s\n", problem.empty() ? "checked" : problem.c_str()); \
            std::exit(problem.empty() ? 0 : 1);                                      \
        };                                                                           \
        EXPECT_EXIT(run_fresh(), ::testing::ExitedWithCode(0), "checked");          \
    } while (0)

} // namespace fxtest

#endif
