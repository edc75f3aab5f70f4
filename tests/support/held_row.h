// A row that another process holds under its lock until the case lets it go:
// a child process reads it with lock on a connection of its own. The case's
// own tables are closed and its connection let go before the child starts.
#ifndef TESTS_SUPPORT_HELD_ROW_H
#define TESTS_SUPPORT_HELD_ROW_H

#include <gtest/gtest.h>

#include <string>

#include "company_rows.h"
#include "filea.h"
#include "row_holder.h"

namespace testco {

class HeldRow {
public:
    // Use as ASSERT_NO_FATAL_FAILURE(row.hold(file, key)).
    void hold(int file, const std::string &key)
    {
        FileCloseAllSlots();
        // The slots are closed once, here: the case's own reads after the
        // release keep theirs.
        ASSERT_TRUE(holder_.keeping_slots().hold(table_path(file), key, 0)) << key;
    }
    void release() { holder_.release(); }

private:
    RowHolder holder_;
};

}  // namespace testco

#endif
