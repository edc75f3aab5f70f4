// Opening the nominal codes once per line: the switches come from the
// company's system keys as stored at each open, changes made by another
// connection included, and the system table survives every handle closing.
#include <string>

#include "elsewhere.h"
#include "po_fixture.h"
#include "ponl.h"

namespace {

using pofix::set_key;

class PoNlOpenTest : public pofix::Company {
protected:
    void SetUp() override
    {
        set_key("NL_INSTAL", "NO");
        set_key("PR_INSTAL", "NO");
        set_key("JC_INSTAL", "NO");
    }
    void TearDown() override { set_key("NL_INSTAL", "NO"); }

    // Another process's write.
    static void set_key_elsewhere(const char *name, const char *value)
    {
        elsewhere::update("sysdir.m", "key_value", value, "key_name", name);
    }
    static int nl_in_use_after_open()
    {
        PoNlCodesOpen("", 1.0);
        int in_use = PoNlInUse();
        PoNlCodesClose();
        return in_use;
    }
};

TEST_F(PoNlOpenTest, EachOpenReadsTheKeysAsStoredNow)
{
    const struct { const char *value; int in_use; } cases[] = {
        {"YES", -1}, {"NO", 0}, {"Y", -1}, {"", 0}, {"YES", -1},
    };
    for (const auto &c : cases) {
        set_key_elsewhere("NL_INSTAL", c.value);
        EXPECT_EQ(nl_in_use_after_open(), c.in_use) << "NL_INSTAL \"" << c.value << "\"";
    }
}

TEST_F(PoNlOpenTest, OpensAfterEveryHandleWasClosed)
{
    set_key("NL_INSTAL", "YES");
    EXPECT_EQ(nl_in_use_after_open(), -1);
    dbi_close(-1, 0);
    EXPECT_EQ(nl_in_use_after_open(), -1);
    set_key_elsewhere("NL_INSTAL", "NO");
    dbi_close(-1, 0);
    EXPECT_EQ(nl_in_use_after_open(), 0);
}

TEST_F(PoNlOpenTest, RepeatedOpensHoldNoMoreHandles)
{
    nl_in_use_after_open();
    int first = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(first, 0);
    dbi_close(first, 0);
    for (int i = 0; i < 50; i++) nl_in_use_after_open();
    int later = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    EXPECT_EQ(later, first) << "the lowest free handle is the same: nothing was left open";
    dbi_close(later, 0);
}

}  // namespace
