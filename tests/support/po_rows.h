// Purchase-ledger rows the line and split cases seed, and the project
// switches those cases run under.
#ifndef TESTS_SUPPORT_PO_ROWS_H
#define TESTS_SUPPORT_PO_ROWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "filea.h"
#include "filex.h"
#include "porecs.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace porows {

// The project switches of a case. Which extension groups the given tables
// carry follows them, so their layouts are worked out again at each change.
class Switches {
public:
    explicit Switches(std::initializer_list<int> tables) : tables_(tables) {}
    void install(std::initializer_list<const char *> names)
    {
        projects_.install(names);
        forget_layouts();
    }
    void forget_layouts() const
    {
        ResetPredicateCells();
        FileCloseAllSlots();
        for (int file : tables_) {
            FXForgetTable(file);
        }
    }

private:
    fakekeys::Projects projects_;
    std::vector<int> tables_;
};

// The key of a line's share: the line's type, the line (order and line
// number) and the share's number.
inline std::string share_key(char type, const char *line, int share)
{
    char key[40];
    std::snprintf(key, sizeof key, "%c%-22.22s%06d", type, line, share);
    return key;
}

// One share of a line read back through the table layer, with the
// extension group that carries its non-recoverable VAT (or those named by
// extensions, -1 for all); false when there is none of that number.
inline bool read_share(char type, const char *line, int share, PonlcodeRec &r, PonlcodeX &x, int extensions = 217)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", share_key(type, line, share).c_str());
    std::memset(&x, 0, sizeof x);
    SelectExtensions(TABLE_PONLCODE, extensions);
    return FileReadX(TABLE_PONLCODE, 1, -1, 'D', 1, key, 0, &r, &x, 0, sizeof r, sizeof x) != 0;
}

// A line's share of its value on a nominal code, with the non-recoverable
// VAT it carries.
inline void put_share(const std::string &nl_key, const char *code, double value, double non_recov)
{
    PonlcodeRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.nl_key, sizeof r.nl_key, "%s", nl_key.c_str());
    std::snprintf(r.post_code, sizeof r.post_code, "%.*s", (int)sizeof r.post_code - 1, code);
    r.value = value;
    r.base_value = value;
    PonlcodeX x;
    std::memset(&x, 0, sizeof x);
    x.non_recov_vat = non_recov;
    SelectExtensions(TABLE_PONLCODE, 217);
    ASSERT_TRUE(FileWriteX(TABLE_PONLCODE, 2, -1, &r, &x, 0, sizeof r, sizeof x));
}

inline void put_vat_code(const char *code, double rate, double non_recov_rate)
{
    CevatRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.code, sizeof r.code, "%s", code);
    r.rate = rate;
    CevatX x;
    std::memset(&x, 0, sizeof x);
    x.non_recov_rate = non_recov_rate;
    SelectExtensions(TABLE_CEVAT, 202);
    ASSERT_TRUE(FileWriteX(TABLE_CEVAT, 2, -1, &r, &x, 0, sizeof r, sizeof x));
}

// An order line's key: the order number in 10 characters, the line in 4.
inline std::string order_line_key(const char *order, int line)
{
    char key[15];
    std::snprintf(key, sizeof key, "%-10.10s%4d", order, line);
    return key;
}

}  // namespace porows

#endif
