// The columns of a transfer table: one per field, records flattened, a
// money or unit field followed by its two companions, a repeat refused.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "rslcomp.h"
#include "rslio.h"

namespace {

// Links both ways: the symbol is given its record and position, and the record's slot i points
// back at the symbol, so column order follows the order of the list.
RslType *record_of(const std::vector<std::pair<const char *, RslType *>> &fields)
{
    RslType *r = ty_record((int)fields.size());
    for (size_t i = 0; i < fields.size(); i++) {
        RslSymbol *f = sym_field(str_intern(fields[i].first), r, (int)i);
        f->type = fields[i].second;
        r->fields[i] = f;
    }
    return r;
}

TEST(RslTransfer, MoneyAndUnitFieldsBringTheirCompanionColumns)
{
    // The types are built and checked wholly inside the new thread; join holds the test open until
    // the checks are done.
    std::thread([] {
        RslType *inner = record_of({{"tr_code", ty_string(4)}, {"tr_when", ty_basic(VK_DATE)}});
        RslType *r = record_of({{"amount", ty_basic(VK_MONEY)},
                                {"tr_sub", inner},
                                {"weight", ty_basic(VK_UNIT)},
                                {"a_rather_long_name_x", ty_basic(VK_MONEY)}});
        // Companions follow their own field directly. The 20-character name ending in "_x" gives
        // companions of 20 characters too: the suffix replaces its last two characters instead of
        // lengthening it.
        EXPECT_EQ(transfer_columns(r, "tr"),
                  (std::vector<std::string>{"amount", "amount_c", "amount_t", "tr_code", "tr_when", "weight", "weight_n",
                                            "weight_d", "a_rather_long_name_x", "a_rather_long_name_c",
                                            "a_rather_long_name_t"}));
    }).join();
}

TEST(RslTransfer, AFieldNamedLikeACompanionIsARepeatedColumn)
{
    // The refusal ends the process with status 1, so it runs in a child process. The money field
    // already yields amount_c before the text field of that name arrives.
    EXPECT_EXIT(
        {
            RslType *r = record_of({{"amount", ty_basic(VK_MONEY)}, {"amount_c", ty_string(3)}});
            transfer_columns(r, "tr");
        },
        ::testing::ExitedWithCode(1), "Duplicate column name `amount_c' in transfer file `tr'");
}

} // namespace
