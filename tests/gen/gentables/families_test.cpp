// The per-table access families: every member walked once on a company made
// by the dictionary, the handle modes, the narrative lookups, and the
// switched members with their extension project on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "family.h"
#include "filea.h"
#include "gentables.h"
#include "korel.h"
#include "narrative.h"
#include "narrative_rows.h"
#include "prrecs.h"
#include "suite_company.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "runstate.h"
#include "temp_company.h"
#include "xstructs.h"

namespace {

constexpr int kKeySize = 128;
// Record buffers: a table kept in row-key form reads and writes its whole
// in-memory record (its x struct, longer than the stored row), the stored
// row's columns first at their own offsets.
constexpr size_t kRecordRoom = 16384;

class Families : public testco::CompanyKeysSuite {
protected:
    static void SetUpTestSuite() { make_company("ordfeed-families"); }
};

bool is_text(const RtColumnLayout &c) { return c.type == 1 || c.type == 2 || c.type == 4 || c.type == 8; }

// A row of the layout whose every text column holds letters made from the
// seed, and the text of its primary key; false when a key part is no text.
bool sample_row(const RtTableLayout &t, int seed, std::vector<char> &row, std::string &key)
{
    row.assign(std::max(size_t(t.reclen), kRecordRoom), '\0');
    for (int i = 0; i < t.ncols; ++i) {
        const RtColumnLayout &c = t.cols[i];
        if (!is_text(c)) continue;
        for (int k = 0; k < c.width; ++k) row[size_t(c.offset + k)] = char('A' + (seed + i + k) % 26);
    }
    key.clear();
    const RtKeyLayout *primary = &t.keys[0];
    for (int k = 0; k < t.nkeys; ++k)
        if (t.keys[k].primary) primary = &t.keys[k];
    for (int p = 0; p < primary->nparts; ++p) {
        const RtColumnLayout &c = t.cols[primary->part[p]];
        if (!is_text(c)) return false;
        key.append(&row[size_t(c.offset)], size_t(c.width));
    }
    return true;
}

// A text column outside the primary key, or -1.
int free_text_column(const RtTableLayout &t)
{
    std::set<int> in_key;
    for (int k = 0; k < t.nkeys; ++k)
        for (int p = 0; p < t.keys[k].nparts; ++p) in_key.insert(t.keys[k].part[p]);
    for (int i = 0; i < t.ncols; ++i)
        if (is_text(t.cols[i]) && !in_key.count(i) && t.cols[i].width > 0) return i;
    return -1;
}

// The layout of the family's table where the company holds it in the
// family's directory, else null.
const RtTableLayout *stored_layout(const FamilyTable &f)
{
    const RtTableLayout *layout = db_layout_for(FileName(f.table));
    if (!layout) return nullptr;
    for (int i = 0; i < db_layout_count(); ++i)
        if (db_layout_at(i) == layout) {
            const char *dir = FileKeyDir(f.table);
            return std::strcmp(db_layout_dirkey(i), dir ? dir : "") == 0 ? layout : nullptr;
        }
    return nullptr;
}

void walk(const FamilyTable &f, const RtTableLayout &t, int seed)
{
    std::vector<char> row, back(kRecordRoom, '\0');
    std::string key_text;
    ASSERT_TRUE(sample_row(t, seed, row, key_text));
    char key[kKeySize] = {};
    std::snprintf(key, sizeof key, "%s", key_text.c_str());

    if (f.handle) {   // a family may be made without it
        const int handle = f.handle(3, 2);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(handle, *Geterrcode());
        EXPECT_EQ(handle, f.handle(3, 2));
    }

    ASSERT_EQ(1, f.write(row.data(), 2, 0)) << *Geterrcode();
    // A history keyed with duplicates takes the same key again; the walk
    // goes on with the one row.
    const bool history = t.nkeys > 0 && t.keys[0].dups;
    if (!history) {
        EXPECT_EQ(0, f.write(row.data(), 2, 0));
        EXPECT_EQ(-3, *Geterrcode());
    }

    ASSERT_EQ(1, f.read(back.data(), 0, 1, 'D', 1, key));
    EXPECT_EQ(0, std::memcmp(back.data(), row.data(), size_t(t.reclen)));
    EXPECT_EQ(key_text, std::string(key));

    if (f.find_key) {   // a family may be made without it
        char found[kKeySize] = {};
        EXPECT_EQ(1, f.find_key(found, 3, 'F', 1));
        EXPECT_EQ(key_text, std::string(found, key_text.size()));
        EXPECT_EQ(0, f.find_key(found, 3, 'N', 1));
        EXPECT_EQ(-4, *Geterrcode());
    }

    ASSERT_EQ(1, f.read(back.data(), 1, 2, 'D', 1, key));
    const int column = free_text_column(t);
    if (column >= 0) row[size_t(t.cols[column].offset)] = '#';
    ASSERT_EQ(1, f.rewrite(row.data(), 2));
    EXPECT_EQ(1, f.unlock(2));
    ASSERT_EQ(1, f.read(back.data(), 0, 1, 'D', 1, key));
    EXPECT_EQ(0, std::memcmp(back.data(), row.data(), size_t(t.reclen)));

    ASSERT_EQ(1, f.read(back.data(), 1, 2, 'D', 1, key));
    ASSERT_EQ(1, f.erase(2));
    EXPECT_EQ(1, f.unlock(2));
    std::memset(back.data(), 'z', back.size());
    EXPECT_EQ(0, f.read(back.data(), 0, 1, 'D', 1, key));
    EXPECT_EQ(-2, *Geterrcode());
    EXPECT_EQ('z', back[0]);
}

TEST_F(Families, EveryFamilyAndItsFunctions)
{
    int functions = 0;
    std::set<std::string> stems;
    for (const FamilyTable &f : family_tables) {
        for (const void *fn : {(const void *)f.handle, (const void *)f.erase, (const void *)f.find_key,
                               (const void *)f.read, (const void *)f.rewrite, (const void *)f.unlock,
                               (const void *)f.write, (const void *)f.erase_switched, (const void *)f.read_switched,
                               (const void *)f.rewrite_switched, (const void *)f.write_switched})
            if (fn) ++functions;
        stems.insert(std::string(f.stem) + f.suffix);
    }
    EXPECT_EQ(121, FAMILY_COUNT);
    EXPECT_EQ(841, functions);
    EXPECT_EQ(841, FAMILY_FUNCTION_COUNT);
    EXPECT_EQ(size_t(FAMILY_COUNT), stems.size());
}

TEST_F(Families, HandleOpensOnlyInModeThree)
{
    for (const FamilyTable &f : family_tables) {
        if (!f.handle) continue;
        Seterrcode(77);
        EXPECT_EQ(-1, f.handle(1, 3)) << f.stem;
        EXPECT_EQ(-1, f.handle(0, 3)) << f.stem;
        EXPECT_EQ(77, *Geterrcode()) << f.stem;
    }
    const int opened = PrbdHandle(3, 3);
    EXPECT_GE(opened, 0);
    EXPECT_EQ(opened, *Geterrcode());
    EXPECT_EQ(opened, FileHandle(TABLE_PRBD, 3));
}

// Each backend a company of its own.
class FamiliesOnBackends : public BackendCompany {};
ORDFEED_ON_BOTH_BACKENDS(FamiliesOnBackends);

TEST_P(FamiliesOnBackends, EveryMemberWalkedOnTheCompany)
{
    int walked = 0, without_layout = 0;
    for (int n = 0; n < FAMILY_COUNT; ++n) {
        const FamilyTable &f = family_tables[n];
        SCOPED_TRACE(std::string(f.stem) + f.suffix);
        const RtTableLayout *t = stored_layout(f);
        if (t && !f.write) {
            // A member switched by DA0789 with its layout: its handle opens;
            // its operations are driven by the switched members' own test.
            if (f.handle) {
                EXPECT_GE(f.handle(3, 1), 0);
            }
            ++walked;
            continue;
        }
        if (!t) {
            // No layout in the dictionary yet: every operation reports the
            // failed open and answers 0 rather than act on another table.
            ++without_layout;
            char key[kKeySize] = {};
            std::vector<char> record(kRecordRoom, '\0');
            if (f.handle) {
                EXPECT_LT(f.handle(3, 1), 0);
            }
            if (f.read) {
                EXPECT_EQ(0, f.read(record.data(), 0, 1, 'D', 1, key));
            }
            if (f.read_switched) {
                EXPECT_EQ(0, f.read_switched(record.data(), 0, 1, 'D', 1, key, nullptr));
            }
            if (f.find_key) {
                EXPECT_EQ(0, f.find_key(key, 1, 'D', 1));
            }
            EXPECT_LT(*Geterrcode(), 0);
            continue;
        }
        walk(f, *t, n);
        ++walked;
    }
    EXPECT_EQ(FAMILY_COUNT, walked + without_layout);
    EXPECT_GE(walked, 8);
}

TEST_F(Families, ReadWithAMovingModeCopiesTheKeyBack)
{
    PrbdRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.budget_code, sizeof row.budget_code, "B001");
    ASSERT_EQ(1, PrbdWrite(&row, 2, 1));   // a write flag of 1 passes through alike
    std::snprintf(row.budget_code, sizeof row.budget_code, "B002");
    ASSERT_EQ(1, PrbdWrite(&row, 2, 0));

    char key[kKeySize] = "B001";
    PrbdRec back;
    ASSERT_EQ(1, PrbdRead(&back, 0, 3, 'D', 1, key));
    EXPECT_STREQ("B001", key);
    ASSERT_EQ(1, PrbdRead(&back, 0, 3, 'N', 1, key));
    EXPECT_STREQ("B002", key);
    EXPECT_EQ(0, PrbdRead(&back, 0, 3, 'N', 1, key));
    EXPECT_EQ(-4, *Geterrcode());

    // The key may be the record itself, as callers keeping it first pass it.
    PrbdRec both;
    std::memset(&both, 0, sizeof both);
    std::snprintf(both.budget_code, sizeof both.budget_code, "B002");
    ASSERT_EQ(1, PrbdRead(&both, 0, 1, 'D', 1, both.budget_code));
    EXPECT_STREQ("B002", both.budget_code);
}

TEST_F(Families, UnlockOfASlotNeverOpenedOpensItFirst)
{
    FileCloseAllSlots();
    EXPECT_EQ(1, PrbhUnlock(4));
    EXPECT_GE(FileHandle(TABLE_PRBH, 4), 0);
}

TEST_P(FamiliesOnBackends, SecondNominalSetAddressesTheSameTables)
{
    const RtTableLayout *t = db_layout_for("nlcost.m");
    ASSERT_NE(nullptr, t);
    std::vector<char> rec(size_t(t->reclen), '\0');
    std::string key_text;
    ASSERT_TRUE(sample_row(*t, 3, rec, key_text));
    ASSERT_EQ(1, NlcostWrite(rec.data(), 2, 0));
    char key[kKeySize] = {};
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    std::vector<char> back(rec.size(), '\0');
    EXPECT_EQ(1, NlcostRead2(back.data(), 0, 1, 'D', 1, key));
    EXPECT_EQ(0, std::memcmp(back.data(), rec.data(), size_t(t->reclen)));
    ASSERT_EQ(1, NlcostRead2(back.data(), 1, 2, 'D', 1, key));
    EXPECT_EQ(1, NlcostDelete2(2));
    EXPECT_EQ(0, NlcostRead(back.data(), 0, 1, 'D', 1, key));
    EXPECT_EQ(-2, *Geterrcode());
}

TEST_F(Families, ExtensionQuartetWithoutItsProjectMovesTheBaseRowOnly)
{
    fakekeys::Projects projects;
    projects.install({});
    PrbhRec head;
    std::memset(&head, 0, sizeof head);
    std::snprintf(head.header_code, sizeof head.header_code, "H1");
    PrbhX ext = {{'Y', '\0'}};
    ASSERT_EQ(1, PrbhWriteX(&head, &ext, 2, 0));
    PrbhX back;
    std::memset(&back, 'x', sizeof back);
    char key[kKeySize] = "H1";
    PrbhRec read;
    ASSERT_EQ(1, PrbhReadX(&read, &back, 0, 1, 'D', 1, key));
    EXPECT_EQ(0, back.pbom_yorn[0]);   // nothing selected: the x struct comes back cleared

    // H1 has no extension row: the base row goes all the same.
    std::snprintf(key, sizeof key, "H1");
    ASSERT_EQ(1, PrbhRead(&read, 1, 2, 'D', 1, key));
    EXPECT_EQ(1, PrbhDeleteX(2, "H1"));
    EXPECT_EQ(0, PrbhRead(&read, 0, 1, 'D', 1, key));
    EXPECT_EQ(-2, *Geterrcode());
}

TEST_F(Families, SwitchedMembersWithoutTheirProjectAreThePlainOnes)
{
    fakekeys::Projects projects;
    projects.install({});
    // Without DA0789 the extra argument is never touched: null is fine, and
    // the operation is the plain one (here: the header table has no layout
    // yet, so its open fails alike; the transactions' table writes its row
    // and refuses the same row a second time).
    char key[kKeySize] = "K";
    std::vector<char> record(800, '\0');
    EXPECT_EQ(0, RlthRead(record.data(), 0, 1, 'D', 1, key, nullptr));
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_EQ(1, RltaWrite(record.data(), 2, 0, nullptr));
    EXPECT_EQ(0, RltaWrite(record.data(), 2, 0, nullptr));
}

// Which extension files a table has is settled once a run: a run of its own
// with the project installed from its start.
int quartet_with_project()
{
    fakekeys::Projects projects;
    projects.install({"DA0552"});
    PrbhRec head;
    std::memset(&head, 0, sizeof head);
    std::snprintf(head.header_code, sizeof head.header_code, "H2");
    PrbhX ext = {{'Y', '\0'}}, back;
    char key[kKeySize] = "H2";
    PrbhRec read;
    if (!PrbhWriteX(&head, &ext, 2, 0) || !PrbhReadX(&read, &back, 0, 1, 'D', 1, key)) return 1;
    if (back.pbom_yorn[0] != 'Y') return 2;
    ext.pbom_yorn[0] = 'N';
    if (!PrbhRead(&read, 1, 2, 'D', 1, key) || !PrbhRewriteX(&read, &ext, 2)) return 3;
    if (!PrbhReadX(&read, &back, 0, 1, 'D', 1, key) || back.pbom_yorn[0] != 'N') return 4;
    if (!PrbhRead(&read, 1, 2, 'D', 1, key) || !PrbhDeleteX(2, key)) return 5;
    std::memset(&back, 'x', sizeof back);
    if (PrbhReadX(&read, &back, 0, 1, 'D', 1, key) || *Geterrcode() != -2) return 6;
    return 0;
}

TEST_F(Families, ExtensionQuartetWithItsProjectInstalled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(quartet_with_project()), ::testing::ExitedWithCode(0), "");
}

class NarrativeLookups : public Families {
protected:
    static void SetUpTestSuite()
    {
        Families::SetUpTestSuite();
        testco::put_narrative_type("048", ' ');
        testco::put_narrative_type("050", 'n');
        testco::put_narrative_code("048", "REPAIR", "Repair work");
    }
    void SetUp() override
    {
        Families::SetUp();
        ResetNarrativeCaches();
        NarrativeCodeRead("000", "", nullptr);
    }
};

using CodeRecord = NarrativeCodeRecord;

TEST_F(NarrativeLookups, CodeOnFileAnswersMinusOneWithItsDescription)
{
    CodeRecord r;
    std::memset(&r, 'x', sizeof r);
    char code[] = "REPAIR";
    EXPECT_EQ(-1, NarrativeCode048Read(&r, 1, 4, 'N', 9, code));
    EXPECT_STREQ("Repair work", r.description);
    EXPECT_EQ('x', r.code[0]);   // the code field is the caller's
}

TEST_F(NarrativeLookups, CodeNotOnFileIsMissingAndTheRecordUntouched)
{
    CodeRecord r;
    std::memset(&r, 'x', sizeof r);
    char code[] = "NOSUCH";
    EXPECT_EQ(0, NarrativeCode048Read(&r, 0, 1, 'D', 1, code));
    EXPECT_EQ(-2, *Geterrcode());
    for (size_t i = 0; i < sizeof r; ++i) ASSERT_EQ('x', reinterpret_cast<char *>(&r)[i]);
    EXPECT_EQ(0, fakekeys::pop_count("miss_nacode_048"));
}

TEST_F(NarrativeLookups, TypeWithoutCodesOrNotOnFileAcceptsEveryCode)
{
    CodeRecord r;
    std::memset(&r, 'x', sizeof r);
    char code[] = "ANYTHING";
    EXPECT_EQ(-1, NarrativeCode050Read(&r, 0, 1, 'D', 1, code));
    EXPECT_STREQ("", r.description);
    EXPECT_EQ(-1, NarrativeCode051Read(&r, 0, 1, 'D', 1, code));
    EXPECT_NE(0, NarrativeCode049Read(&r, 0, 1, 'D', 1, code));
}

} // namespace
