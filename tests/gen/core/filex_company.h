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

// Another process holding a stock row locked until release() is called.
struct LockHolder {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;

    bool start(const std::string &key)
    {
        dbi_disconnect();   // the child gets no share of this process's connections
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            int h = dbi_open((std::string(FilePrefix(8)) + "stock.m").c_str(), 1, 0, 1);
            char k[DBI_KEY_SIZE + 1];
            std::snprintf(k, sizeof k, "%s", key.c_str());
            StockRec r;
            char answer = dbi_read(h, DBI_READ_D, k, 1, 1, &r, sizeof r) >= 0 ? 'L' : 'E';
            if (write(up[1], &answer, 1) != 1) _exit(2);
            char c;
            if (read(down[0], &c, 1) == 1) {
                dbi_unlock(h, 0);
                dbi_close(h, 0);
                dbi_disconnect();
                c = 'U';
                if (write(up[1], &c, 1) != 1) _exit(2);
            }
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        to_child = down[1];
        from_child = up[0];
        char c = 0;
        return read(from_child, &c, 1) == 1 && c == 'L';
    }
    void release()
    {
        if (to_child < 0) return;
        char c = 'R';
        if (write(to_child, &c, 1) == 1 && read(from_child, &c, 1) == 1) {}
        close(to_child);
        to_child = -1;
    }
    ~LockHolder()
    {
        release();
        if (from_child >= 0) close(from_child);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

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
