// The browses of users and options that the audit report's selection
// offers, over the master data path's tables, on both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../core/backend_company.h"
#include "auditreport.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Fixture for both browses: on top of the base company it creates the user and option tables and
// puts three matching rows in each, so that one table of cases can drive both windows with the
// same scripted keys.
class ReportBrowses : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base set-up ends only that function, so it has to be
        // checked here before any table is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // Both tables live under the master data path, which the company
        // set-up of these tests leaves without them.
        const struct {
            int file;
            const char *descriptor;
            int reclen, keylen;
        } tables[] = {{TABLE_USERMAST, "usermast.m", (int)sizeof(UsermastRec), USERMAST_M_KEY1_LEN + 1},
                      {TABLE_OPTIONS, "options.m", (int)sizeof(OptionsRec), OPTIONS_M_KEY1_LEN + 1}};
        for (const auto &t : tables) {
            const std::string path = testco::table_path(t.file);
            // The drop comes first so that the create starts from nothing; its result is ignored
            // because there may be no table to drop.
            dbi_drop(path.c_str(), 0, 0);
            ASSERT_GE(dbi_gencreate(path.c_str(), t.descriptor, 0, t.reclen, 0, 0, 0, t.keylen, 0, 0), 0) << path;
        }
        // The cases depend on this order: one DOWN from bert reaches carl. The "po:" prefix keeps
        // the options in the same order as the users.
        for (const char *name : {"anna", "bert", "carl"}) {
            UsermastRec u{};
            fieldtext::copy(u.user, name);
            ASSERT_NO_FATAL_FAILURE(testco::put_row(testco::table_path(TABLE_USERMAST), &u, sizeof u, u.user));
            OptionsRec o{};
            fieldtext::copy(o.option_name, (std::string("po:") + name).c_str());
            fieldtext::copy(o.description, (std::string("Orders of ") + name).c_str());
            ASSERT_NO_FATAL_FAILURE(testco::put_row(testco::table_path(TABLE_OPTIONS), &o, sizeof o, o.option_name));
        }
    }
};

TEST_P(ReportBrowses, TheRowAcceptedFillsTheCallersRecord)
{
    const struct {
        const char *start, *keys;
        int answer;
        const char *user;   // left in the record
    } cases[] = {
        {"", "F9", 1, "anna"},
        {"bert", "F9", 1, "bert"},
        {"bert", "DOWN,F9", 1, "carl"},
        {"bert", "DOWN,F1", 0, "bert"},   // abandoned: the record as given
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.keys);
        UsermastRec u{};
        fieldtext::copy(u.user, c.start);
        // The script is pushed before the browse that reads it, and again below, since the first
        // browse uses the keys up.
        scr_script_push(c.keys);
        EXPECT_EQ(BrowseUsers(&u), c.answer);
        EXPECT_STREQ(u.user, c.user);

        OptionsRec o{};
        // A start of bert becomes po:bert; an empty start stays empty and gets no prefix.
        fieldtext::copy(o.option_name, *c.start ? (std::string("po:") + c.start).c_str() : "");
        scr_script_push(c.keys);
        EXPECT_EQ(BrowseOptions(&o), c.answer);
        EXPECT_EQ(fieldtext::trimmed(o.option_name), std::string("po:") + c.user);
        // After F1 the record holds just the name the test put there, so the description is
        // checked for accepted rows alone.
        if (c.answer) {
            EXPECT_EQ(fieldtext::trimmed(o.description), std::string("Orders of ") + c.user);
        }
    }
    EXPECT_GE(scr_log_find("BROWSE", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(ReportBrowses);

} // namespace
