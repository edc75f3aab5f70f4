// The audit key, value and notes tables through the table layer, on both
// backends: the caller's record goes in and comes back whole although the
// stored row keeps only what its key text and its movers hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fieldtext.h"
#include "auditkeys.h"
#include "aurecs.h"
#include "../core/backend_company.h"
#include "filea.h"
#include "tables.h"

namespace {

class AuditRowKey : public BackendCompany {
protected:
    static AuditKeyRec key_rec(std::initializer_list<const char *> parts, const char *reference)
    {
        AuditKeyRec r{};
        std::snprintf(r.table_name, sizeof r.table_name, "some_table");
        int i = 0;
        for (const char *p : parts) std::snprintf(r.parts[i++], AUDIT_PART_LEN + 1, "%s", p);
        std::snprintf(r.reference, sizeof r.reference, "%s", reference);
        return r;
    }
};

// Parts 7 and 8 lie behind the key text: a direct read finds the row by the
// table name, parts 1 to 6 and the reference, and fills 7 and 8 from it.
TEST_P(AuditRowKey, PartsBehindTheKeyComeFromTheRowOnARead)
{
    struct Case {
        int table;
        int behind;
    } cases[] = {{TABLE_CEAUKSE, 1}, {TABLE_CEAUKEI, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        AuditKeyRec w = key_rec({"p1", "p2", "p3", "p4", "p5", "p6", "seventh part", "eighth part"}, "000000000001");
        ASSERT_TRUE(FileWrite(c.table, 2, &w, 0)) << *Geterrcode();
        AuditKeyRec r = w;
        std::snprintf(r.parts[6], AUDIT_PART_LEN + 1, "not this");
        std::snprintf(r.parts[7], AUDIT_PART_LEN + 1, "nor this");
        char empty[FILE_KEY_LEN + 1] = "";
        ASSERT_TRUE(FileRead(c.table, 1, 'D', 1, empty, 0, &r, 0)) << *Geterrcode();
        EXPECT_EQ(fieldtext::trimmed(r.parts[5]), "p6");
        EXPECT_STREQ(r.parts[6], "seventh part");
        if (c.behind == 2) {
            EXPECT_STREQ(r.parts[7], "eighth part");
        }
        EXPECT_EQ(fieldtext::trimmed(r.reference), "000000000001");

        // The reference alone (index 2) finds the row as well.
        AuditKeyRec by_ref{};
        std::snprintf(by_ref.reference, sizeof by_ref.reference, "000000000001");
        char key[FILE_KEY_LEN + 1] = "000000000001";
        ASSERT_TRUE(FileRead(c.table, 1, 'D', 2, key, 0, &by_ref, 0)) << *Geterrcode();
        EXPECT_EQ(fieldtext::trimmed(by_ref.table_name), "some_table");
        EXPECT_STREQ(by_ref.parts[6], "seventh part");
    }
}

// A short text read back is a text of type 1 in the short table whatever the
// row says; a numeric table row of a type it has no place for keeps nothing.
TEST_P(AuditRowKey, ValueRowsReadBackByTheirTable)
{
    AuditValueRec f{};
    std::snprintf(f.reference, sizeof f.reference, "000000000002");
    std::snprintf(f.column, sizeof f.column, "description");
    f.type = 52;   // not what the short text table keeps
    std::snprintf(f.value, sizeof f.value, "new text");
    std::snprintf(f.previous, sizeof f.previous, "old text");
    ASSERT_TRUE(FileWrite(TABLE_CEAUVF, 2, &f, 0)) << *Geterrcode();
    AuditValueRec back{};
    std::snprintf(back.reference, sizeof back.reference, "000000000002");
    std::snprintf(back.column, sizeof back.column, "description");
    char empty[FILE_KEY_LEN + 1] = "";
    ASSERT_TRUE(FileRead(TABLE_CEAUVF, 1, 'D', 1, empty, 0, &back, 0)) << *Geterrcode();
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.text_kind, 'F');
    EXPECT_STREQ(back.value, "new text");
    EXPECT_STREQ(back.previous, "old text");

    AuditValueRec n{};
    std::snprintf(n.reference, sizeof n.reference, "000000000003");
    std::snprintf(n.column, sizeof n.column, "quantity");
    n.type = 5;
    double now = 12.5, before = 7.25;
    std::memcpy(n.value, &now, sizeof now);
    std::memcpy(n.previous, &before, sizeof before);
    ASSERT_TRUE(FileWrite(TABLE_CEAUVC, 2, &n, 0)) << *Geterrcode();
    n.type = 4;   // kept in the other table, not here
    std::snprintf(n.reference, sizeof n.reference, "000000000004");
    ASSERT_TRUE(FileWrite(TABLE_CEAUVC, 2, &n, 0)) << *Geterrcode();

    for (const char *ref : {"000000000003", "000000000004"}) {
        SCOPED_TRACE(ref);
        AuditValueRec r{};
        std::snprintf(r.reference, sizeof r.reference, "%s", ref);
        std::snprintf(r.column, sizeof r.column, "quantity");
        std::memset(r.value, 'x', sizeof r.value);
        char key[FILE_KEY_LEN + 1] = "";
        ASSERT_TRUE(FileRead(TABLE_CEAUVC, 1, 'D', 1, key, 0, &r, 0)) << *Geterrcode();
        double got = -1, got_before = -1;
        std::memcpy(&got, r.value, sizeof got);
        std::memcpy(&got_before, r.previous, sizeof got_before);
        if (std::string(ref) == "000000000003") {
            EXPECT_EQ(r.type, 5);
            EXPECT_EQ(got, 12.5);
            EXPECT_EQ(got_before, 7.25);
        } else {
            EXPECT_EQ(r.type, 4);
            EXPECT_EQ(std::string(r.value, sizeof r.value), std::string(sizeof r.value, '\0'));
            EXPECT_EQ(std::string(r.previous, sizeof r.previous), std::string(sizeof r.previous, '\0'));
        }
    }
}

TEST_P(AuditRowKey, NotesRowComesBackWithItsColumns)
{
    AuditNoteRec w{};
    std::snprintf(w.reference, sizeof w.reference, "000000000005");
    std::snprintf(w.column, sizeof w.column, "ALL");
    std::snprintf(w.notes_type, sizeof w.notes_type, "AUD");
    std::snprintf(w.notes_code, sizeof w.notes_code, "PRICE");
    std::snprintf(w.text1, sizeof w.text1, "first line of the notes");
    std::snprintf(w.text2, sizeof w.text2, "second line");
    ASSERT_TRUE(FileWrite(TABLE_CEAUNOT, 2, &w, 0)) << *Geterrcode();
    AuditNoteRec r{};
    std::snprintf(r.reference, sizeof r.reference, "000000000005");
    std::snprintf(r.column, sizeof r.column, "ALL");
    char empty[FILE_KEY_LEN + 1] = "";
    ASSERT_TRUE(FileRead(TABLE_CEAUNOT, 1, 'D', 1, empty, 0, &r, 0)) << *Geterrcode();
    EXPECT_STREQ(r.notes_type, "AUD");
    EXPECT_STREQ(r.notes_code, "PRICE");
    EXPECT_STREQ(r.text1, "first line of the notes");
    EXPECT_STREQ(r.text2, "second line");
}

ORDFEED_ON_BOTH_BACKENDS(AuditRowKey);

}  // namespace
