// Keyed in-memory list: creation checks, key order, positions, places,
// refusals (fatal by default, quiet with TEST_LINKEDLIST) and its index
// against a plain reference model under random operations.
#include <gtest/gtest.h>

#include <deque>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cwin.h"
#include "linkedlist.h"

namespace {

// Exit predicate for the death tests: a refusal has to end the child through exit with a nonzero
// code. A child killed by a signal fails the check, so a crash cannot pass for a refusal.
// WIFEXITED is tested first because WEXITSTATUS has a meaning only after a normal exit.
bool failed_exit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// A 16-byte record: key text in 0..7, a second key in 8..11, a tag in 12..15.
struct Rec {
    // Eight characters fill the field and leave no room for a NUL, so code that reads these fields
    // as text has to bound the length, as tag_of does with strnlen.
    char key[8];
    char alt[4];
    char tag[4];
};

// Starts from a zeroed record, so short texts end up padded with NULs, and copies at most the
// width of each field: a tag of "12345" is kept as "1234" without a terminator. The arguments come
// as key, tag, alt, which is not the order of the fields.
Rec rec(const char *key, const char *tag, const char *alt = "")
{
    Rec r{};
    std::memcpy(r.key, key, strnlen(key, sizeof r.key));
    std::memcpy(r.alt, alt, strnlen(alt, sizeof r.alt));
    std::memcpy(r.tag, tag, strnlen(tag, sizeof r.tag));
    return r;
}

std::string tag_of(const Rec &r) { return std::string(r.tag, strnlen(r.tag, sizeof r.tag)); }

// Returns a description that still has to go through ListCreate. Both keys are filled in whatever
// the key count is, so a test that wants the second key just passes 2.
LinkedList keyed_list(char kind, int keys = 1)
{
    LinkedList l{};
    l.datasize = sizeof(Rec);
    l.kind = kind;
    l.keycount = keys;
    l.keyoffset[0] = 0;
    l.keylength[0] = 8;
    // Must match the layout of Rec: key 0 takes bytes 0 to 7, so key 1 starts at 8 and its four
    // bytes end where the tag begins. A change to the fields of Rec has to be carried over here.
    l.keyoffset[1] = 8;
    l.keylength[1] = 4;
    return l;
}

// Leaves the key count at 0, which ListCreate turns into one key of length 0. Records then stay
// where they were written, and the calls that work by place (ListWriteAt, ListInsertAt, ListMove)
// are open to the tests.
LinkedList plain_list()
{
    LinkedList l{};
    l.datasize = sizeof(Rec);
    return l;
}

// Tags along key k from the first record, by 'F' then 'N'.
std::string walk(LinkedList &l, int k = 0)
{
    std::string out;
    Rec r{};
    // A successful read returns -1, so the loop tests for nonzero and ends at the first 0, which
    // an empty list gives at once. The walk moves the list's own position, so a test that depends
    // on the current record has to read it again afterwards.
    for (int rc = ListRead(&l, 'F', k, nullptr, &r); rc; rc = ListRead(&l, 'N', k, nullptr, &r))
        out += tag_of(r);
    return out;
}

// Tests pass a description to keep() and work on the reference it returns. That stored copy is the
// one created, filled and finally destroyed, not the value passed in.
class ListTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The variable belongs to the whole process: left set, it would turn the fatal refusals
        // that later death tests wait for into quiet returns.
        unsetenv("TEST_LINKEDLIST");
        // Needs no check of the state: ListDestroy returns 0 without complaint for a list that was
        // never created or is already destroyed.
        for (LinkedList &l : kept) ListDestroy(&l);
    }
    // A list the fixture holds, so that TearDown finds it alive after the
    // test body has returned (also by a failed assertion) and destroys it.
    LinkedList &keep(const LinkedList &l)
    {
        // Copied while still a bare description. ListCreate is called afterwards on the stored
        // element, so no two structs share the same records.
        kept.push_back(l);
        return kept.back();
    }
    // A deque, because push_back leaves references to its existing elements valid. With a vector,
    // a second keep() in one test could move the first list and leave its reference dangling.
    std::deque<LinkedList> kept;
};

using ListDeathTest = ListTest;

TEST_F(ListTest, KeyCountZeroKeepsWriteOrder)
{
    LinkedList &l = keep(plain_list());
    // ListCreate writes back into the struct: the key count of 0 comes out as 1, with a key length
    // of 0 that marks the list as unkeyed.
    ASSERT_EQ(-1, ListCreate(&l));
    EXPECT_EQ(1, l.keycount);
    EXPECT_EQ(0, l.keylength[0]);
    EXPECT_EQ(LIST_CREATED, l.created);
    // With no read or write done yet, no key has a current position. ListClear brings the field
    // back to this same value.
    EXPECT_EQ(-1, l.curkey);
    for (const char *t : {"c", "a", "b"}) {
        Rec r = rec("", t);
        ASSERT_EQ(-1, ListWrite(&l, &r));
    }
    EXPECT_EQ("cab", walk(l));
    EXPECT_EQ(3, l.count);
}

// A list of unique records on a leading key: kept in key order, a second
// record of one key refused.
TEST_F(ListTest, UniqueListOnALeadingKey)
{
    LinkedList &l = keep(LinkedList{});
    // Starts from an empty struct, since ListCreateUnique fills in the description itself from the
    // data size and the length of the key, which it places at offset 0.
    ASSERT_EQ(-1, ListCreateUnique(&l, sizeof(Rec), 3));
    EXPECT_EQ('U', l.kind);
    EXPECT_EQ(0, l.keyoffset[0]);
    for (const char *k : {"bbb", "aaa", "ccc"}) {
        Rec r = rec(k, k);
        ASSERT_EQ(-1, ListWrite(&l, &r));
    }
    EXPECT_EQ("aaabbbccc", walk(l));
    // Differs from the stored "bbb" in its fourth byte and its tag, both outside the three-byte
    // key, so it counts as the same record. ListTryWrite answers 0 where ListWrite would end the
    // program.
    Rec again = rec("bbbX", "dup");
    EXPECT_EQ(0, ListTryWrite(&l, &again)) << "the key is the first three bytes";
    EXPECT_EQ(3, l.count);
}

TEST_F(ListTest, CreationLimitsAccepted)
{
    // These values sit on the edge of what is allowed, with their refused neighbours in
    // CreationRefusals: 100000 against 100001 for the data size, 200 against 201 for the key
    // length. In the fourth case 12 + 8 = 20, exactly the record size.
    struct Case {
        int datasize, keyoff, keylen;
        char kind;
    } cases[] = {
        {100000, 0, 0, 0},
        {1, 0, 0, 0},
        {300, 0, 200, 'D'},   // longest key
        {20, 12, 8, 'U'},     // key ends exactly at the end of the record
        {20, 0, 0, 'X'},      // kind is not looked at while key 0 is unkeyed
    };
    for (const Case &c : cases) {
        LinkedList l{};
        l.datasize = c.datasize;
        l.kind = c.kind;
        l.keycount = 1;
        l.keyoffset[0] = c.keyoff;
        l.keylength[0] = c.keylen;
        EXPECT_EQ(-1, ListCreate(&l)) << c.datasize << " " << c.keylen;
        // The -1 also proves that the list really existed, since destroying one that was never
        // created gives 0.
        EXPECT_EQ(-1, ListDestroy(&l));
    }
}

TEST_F(ListDeathTest, CreationRefusals)
{
    // Each row breaks one rule and names the message it must give. The key at offset 13 with
    // length 8 would end at 21, one byte past a record of 20. The messages are regular
    // expressions, hence the escaped parentheses around the data size.
    struct Case {
        int datasize, keycount, keyoff, keylen;
        char kind;
        const char *message;
    } cases[] = {
        {100001, 1, 0, 0, 'D', "create : invalid data size \\(data size 100001\\)"},
        {0, 1, 0, 0, 'D', "create : invalid data size \\(data size 0\\)"},
        {300, 1, 0, 201, 'D', "create : invalid key length"},
        {20, 1, 13, 8, 'U', "create : invalid key \\(data size 20\\)"},
        {20, 1, -1, 4, 'U', "create : invalid key \\(data size 20\\)"},
        {20, 1, 0, 4, 'X', "create : invalid keys"},
        {20, 7, 0, 4, 'D', "create : invalid keys"},
        {20, -1, 0, 4, 'D', "create : invalid keys"},
    };
    for (const Case &c : cases) {
        LinkedList l{};
        l.datasize = c.datasize;
        l.keycount = c.keycount;
        l.kind = c.kind;
        l.keyoffset[0] = c.keyoff;
        l.keylength[0] = c.keylen;
        // The statement runs in a child process and its error output is matched against the
        // pattern, so the list in this process is never created and needs no destroying.
        EXPECT_EXIT(ListCreate(&l), failed_exit, std::string("linked list error : ") + c.message)
            << c.message;
    }
}

TEST_F(ListDeathTest, SecondCreateIsRefused)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    // The refused call happens in the child; here the list stays created once and TearDown
    // destroys it.
    EXPECT_EXIT(ListCreate(&l), failed_exit, "create : list exists");
}

TEST_F(ListTest, DestroyAndCreateAgain)
{
    LinkedList &l = keep(keyed_list('U'));
    EXPECT_EQ(0, ListDestroy(&l));  // never created: quiet
    ASSERT_EQ(-1, ListCreate(&l));
    Rec r = rec("A", "1");
    ListWrite(&l, &r);
    EXPECT_EQ(-1, ListDestroy(&l));
    EXPECT_NE(LIST_CREATED, l.created);
    EXPECT_EQ(0, ListDestroy(&l));
    // Works without filling in the description again, so ListDestroy leaves data size, kind and
    // keys in place for the next creation.
    ASSERT_EQ(-1, ListCreate(&l));
    EXPECT_EQ(0, l.count);
    EXPECT_EQ(-1, ListWrite(&l, &r));  // the same key again: the old record is gone
}

TEST_F(ListTest, ClearEmptiesAndKeepsCreated)
{
    LinkedList &l = keep(keyed_list('D'));
    ASSERT_EQ(-1, ListCreate(&l));
    for (const char *k : {"B", "A"}) {
        Rec r = rec(k, k);
        ListWrite(&l, &r);
    }
    // Unlike ListDestroy this drops the records but leaves the list created, so the write further
    // down needs no new ListCreate.
    EXPECT_EQ(-1, ListClear(&l));
    EXPECT_EQ(LIST_CREATED, l.created);
    EXPECT_EQ(0, l.count);
    EXPECT_EQ(-1, l.curkey);
    EXPECT_EQ(nullptr, ListCurrentData(&l));
    EXPECT_EQ("", walk(l));
    Rec r = rec("C", "C");
    ListWrite(&l, &r);
    EXPECT_EQ("C", walk(l));
}

// A record goes behind those with an equal key. The writes M1, K2, K3, A4, K5 therefore give the
// chain A4, K2, K3, K5, M1, which walk returns as "42351".
TEST_F(ListTest, DuplicateListKeepsEqualKeysInWriteOrder)
{
    LinkedList &l = keep(keyed_list('D'));
    ASSERT_EQ(-1, ListCreate(&l));
    for (auto [k, t] : {std::pair{"M", "1"}, {"K", "2"}, {"K", "3"}, {"A", "4"}, {"K", "5"}}) {
        Rec r = rec(k, t);
        ASSERT_EQ(-1, ListWrite(&l, &r));
    }
    Rec r{};
    // One byte more than the key length of 8, because a read that is given this buffer may copy
    // the found key into it and add a NUL.
    char key[9] = "K";
    ASSERT_EQ(-1, ListRead(&l, 'D', 0, key, &r));
    EXPECT_EQ("2", tag_of(r));  // earliest written of the equal keys
    EXPECT_STREQ("K", key);     // a 'D' read leaves the search key alone
    ASSERT_EQ(-1, ListRead(&l, 'N', 0, key, &r));
    EXPECT_EQ("3", tag_of(r));
    ASSERT_EQ(-1, ListRead(&l, 'N', 0, key, &r));
    EXPECT_EQ("5", tag_of(r));
    EXPECT_EQ("42351", walk(l));
}

TEST_F(ListTest, ThreeEqualKeysComeBackByFirstNextNext)
{
    LinkedList &l = keep(keyed_list('D'));
    ASSERT_EQ(-1, ListCreate(&l));
    for (const char *t : {"x", "y", "z"}) {
        Rec r = rec("SAME", t);
        ASSERT_EQ(-1, ListWrite(&l, &r));
    }
    Rec r{};
    std::string got;
    // Passing no key buffer is allowed for 'F' and 'N': the record is delivered and the key copy
    // is left out.
    ASSERT_EQ(-1, ListRead(&l, 'F', 0, nullptr, &r));
    got += tag_of(r);
    ASSERT_EQ(-1, ListRead(&l, 'N', 0, nullptr, &r));
    got += tag_of(r);
    ASSERT_EQ(-1, ListRead(&l, 'N', 0, nullptr, &r));
    got += tag_of(r);
    EXPECT_EQ("xyz", got);
}

// Trailing blanks do not count in a key, so "AB" and "AB  " are the same and the second is
// refused. Uniqueness covers key 0 alone: all three records carry "S" as their second key, and the
// third is accepted.
TEST_F(ListTest, UniqueListIgnoresTrailingBlanksAndAllowsEqualSecondKeys)
{
    LinkedList &l = keep(keyed_list('U', 2));
    ASSERT_EQ(-1, ListCreate(&l));
    Rec a = rec("AB", "1", "S");
    Rec b = rec("AB  ", "2", "S");
    Rec c = rec("AC", "3", "S");
    ASSERT_EQ(-1, ListWrite(&l, &a));
    EXPECT_EQ(0, ListTryWrite(&l, &b));
    EXPECT_EQ(1, l.count);
    EXPECT_EQ(-1, ListTryWrite(&l, &c));  // equal key 1 is fine
    EXPECT_EQ(2, l.count);
    EXPECT_EQ("13", walk(l, 1));
}

TEST_F(ListDeathTest, UniqueListDuplicateWriteIsFatal)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    Rec a = rec("AB", "1");
    Rec b = rec("AB  ", "2");
    ASSERT_EQ(-1, ListWrite(&l, &a));
    // ListWrite and ListAdd treat the duplicate as fatal, where ListTryWrite returns 0. Each
    // attempt runs in its own child, so the list here still holds one record for the second check.
    EXPECT_EXIT(ListWrite(&l, &b), failed_exit, "write : duplicate record \\(data size 16\\)");
    EXPECT_EXIT(ListAdd(&l, &b), failed_exit, "write : duplicate record");
}

TEST_F(ListTest, KeyCopyIsCutAndTerminated)
{
    LinkedList &l = keep(keyed_list('D'));
    ASSERT_EQ(-1, ListCreate(&l));
    Rec r{};
    std::memcpy(r.key, "ABCDEFGH", 8);  // fills the key field, no NUL inside it
    // These bytes follow the full key directly, so a key copy that looked for a NUL instead of
    // stopping at the key length would come out as "ABCDEFGHZZZ".
    std::strcpy(r.alt, "ZZZ");
    ASSERT_EQ(-1, ListWrite(&l, &r));
    char key[9];
    // Filled with a visible character so that the NUL in key[8] can come from nowhere but the read
    // itself.
    std::memset(key, '#', sizeof key);
    Rec out{};
    ASSERT_EQ(-1, ListRead(&l, 'F', 0, key, &out));
    EXPECT_STREQ("ABCDEFGH", key);
    // the search key uses only the key's length
    EXPECT_EQ(-1, ListRead(&l, 'D', 0, const_cast<char *>("ABCDEFGHIJ"), &out));
}

TEST_F(ListTest, PositionRulesAtTheEnds)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    for (const char *k : {"B", "D", "F"}) {
        Rec r = rec(k, k);
        ListWrite(&l, &r);
    }
    Rec r{};
    // from the first record 'P' fails and 'N' gives the first again
    ASSERT_EQ(-1, ListReadRec(&l, 'F', &r));
    // The failed 'P' moves the position in front of "B", which is why the next 'N' delivers "B"
    // and not "D".
    EXPECT_EQ(0, ListReadRec(&l, 'P', &r));
    ASSERT_EQ(-1, ListReadRec(&l, 'N', &r));
    EXPECT_EQ("B", tag_of(r));
    // past the end 'N' keeps failing, 'P' gives the last
    ListReadRec(&l, 'L', &r);
    // The first failed 'N' leaves the position behind "F" and the second does not move it further,
    // so a single 'P' comes back to "F".
    EXPECT_EQ(0, ListReadRec(&l, 'N', &r));
    EXPECT_EQ(0, ListReadRec(&l, 'N', &r));
    EXPECT_EQ("F", tag_of(r));  // buffer untouched by failed reads
    ASSERT_EQ(-1, ListReadRec(&l, 'P', &r));
    EXPECT_EQ("F", tag_of(r));

    // a missed 'D' sits between the smaller and the greater key
    struct Case {
        const char *search;
        int mode;
        const char *expect;  // nullptr: no record
    } cases[] = {
        {"C", 'N', "D"}, {"C", 'P', "B"}, {"A", 'N', "B"}, {"A", 'P', nullptr},
        {"G", 'N', nullptr}, {"G", 'P', "F"},
    };
    // Each case searches anew, since the step that follows moves the position. With the keys B, D
    // and F, the search for "C" misses between B and D: 'N' gives D and 'P' gives B. "A" misses
    // before the first record, so 'P' has nothing to deliver.
    for (const Case &c : cases) {
        char key[9];
        std::strcpy(key, c.search);
        EXPECT_EQ(0, ListRead(&l, 'D', 0, key, &r));
        // A failed read leaves the buffer as it was, so without this a tag from the previous case
        // could pass for the expected one.
        std::memset(&r, 0, sizeof r);
        int rc = ListRead(&l, c.mode, 0, nullptr, &r);
        if (c.expect) {
            EXPECT_EQ(-1, rc) << c.search << char(c.mode);
            EXPECT_EQ(c.expect, tag_of(r)) << c.search << char(c.mode);
        } else {
            EXPECT_EQ(0, rc) << c.search << char(c.mode);
        }
    }
}

TEST_F(ListTest, EmptyListReachesNothing)
{
    LinkedList &e = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&e));
    Rec r{};
    // Finding nothing is an ordinary answer of 0, not a refusal, so these calls return even though
    // TEST_LINKEDLIST is unset.
    for (int mode : {'F', 'L', 'N', 'P'}) EXPECT_EQ(0, ListReadRec(&e, mode, &r));
    char key[9] = "A";
    EXPECT_EQ(0, ListRead(&e, 'D', 0, key, &r));
}

TEST_F(ListTest, ReadNthOutOfRangeKeepsPosition)
{
    LinkedList &l = keep(keyed_list('U', 2));
    ASSERT_EQ(-1, ListCreate(&l));
    // The second keys run against the first: along key 0 the order is A, B, C, along key 1 it is
    // C, B, A. A read along the wrong key therefore shows up in the tag.
    for (auto [k, a] : {std::pair{"C", "1"}, {"A", "3"}, {"B", "2"}}) {
        Rec r = rec(k, k, a);
        ListWrite(&l, &r);
    }
    Rec r{};
    char key[9];
    ASSERT_EQ(-1, ListReadNth(&l, 2, 0, key, &r));
    EXPECT_EQ("B", tag_of(r));
    EXPECT_STREQ("B", key);
    ASSERT_EQ(-1, ListReadNth(&l, 1, 1, key, &r));  // along key 1
    EXPECT_EQ("C", tag_of(r));
    EXPECT_STREQ("1", key);
    // The numbers count from 1, so 0 and 4 lie just outside a list of three. ListReadNth answers 0
    // for them, whereas ListWriteAt ends the program on a number out of range.
    EXPECT_EQ(0, ListReadNth(&l, 0, 0, key, &r));
    EXPECT_EQ(0, ListReadNth(&l, 4, 0, key, &r));
    EXPECT_EQ(1, l.curkey);
    // Each key has its own position. The read along key 1 stopped at "C", which is last along key
    // 0; had key 0 followed it there, this 'N' would find nothing.
    ASSERT_EQ(-1, ListRead(&l, 'N', 0, nullptr, &r));
    EXPECT_EQ("C", tag_of(r));  // key 0's position stayed after "B"
    // "C" is third along key 0; along key 1 the third would be "A".
    ASSERT_EQ(-1, ListReadNthRec(&l, 3, &r));
    EXPECT_EQ("C", tag_of(r));
}

TEST_F(ListTest, WritesAtAPlace)
{
    LinkedList &l = keep(plain_list());
    ASSERT_EQ(-1, ListCreate(&l));
    for (const char *t : {"a", "b", "c"}) {
        Rec r = rec("", t);
        ListWrite(&l, &r);
    }
    Rec r = rec("", "d");
    EXPECT_EQ(-1, ListWriteAt(&l, 4, &r));  // r + 1 appends
    EXPECT_EQ("abcd", walk(l));
    r = rec("", "e");
    // The new record takes the number asked for and the records from there on move back by one, so
    // "e" becomes the second and "b" the third.
    EXPECT_EQ(-1, ListWriteAt(&l, 2, &r));
    EXPECT_EQ("aebcd", walk(l));
    r = rec("", "f");
    // Here 0 does not mean that nothing was written: the record goes in, but at the nearest end
    // instead of at the number asked for. A caller that wrote again on 0 would store it twice.
    EXPECT_EQ(0, ListInsertAt(&l, 7, &r));  // r + 2: at the end
    EXPECT_EQ("aebcdf", walk(l));
    r = rec("", "g");
    EXPECT_EQ(0, ListInsertAt(&l, 0, &r));  // below 1: at the front
    EXPECT_EQ("gaebcdf", walk(l));
    r = rec("", "h");
    EXPECT_EQ(-1, ListInsertAt(&l, 1, &r));
    EXPECT_EQ("hgaebcdf", walk(l));
    // the new record is current with its neighbours
    r = rec("", "i");
    // Turns "hgaebcdf" into "hgiaebcdf". With the new record current, 'P' has to step back to "g".
    ListInsertAt(&l, 3, &r);
    Rec out{};
    ASSERT_EQ(-1, ListReadRec(&l, 'P', &out));
    EXPECT_EQ("g", tag_of(out));
    EXPECT_EQ(9, l.count);
}

// With two records the valid numbers are 1 to 3, so 4 and 0 are both refused. ListInsertAt accepts
// such numbers and moves them to an end.
TEST_F(ListDeathTest, WriteAtRefusals)
{
    LinkedList &l = keep(plain_list());
    ASSERT_EQ(-1, ListCreate(&l));
    Rec r = rec("", "a");
    ListWrite(&l, &r);
    ListWrite(&l, &r);
    EXPECT_EXIT(ListWriteAt(&l, 4, &r), failed_exit, "write : invalid number");
    EXPECT_EXIT(ListWriteAt(&l, 0, &r), failed_exit, "write : invalid number");
    LinkedList &k = keep(keyed_list('D'));
    ASSERT_EQ(-1, ListCreate(&k));
    EXPECT_EXIT(ListWriteAt(&k, 1, &r), failed_exit, "write : list is indexed");
    // The list is still empty, yet the message is about the index, so that check comes before the
    // one for a current record. Places cannot be chosen in a keyed list because the keys decide
    // the order.
    EXPECT_EXIT(ListMove(&k, 'F'), failed_exit, "move : list is indexed");
}

TEST_F(ListTest, MoveToEitherEnd)
{
    LinkedList &l = keep(plain_list());
    ASSERT_EQ(-1, ListCreate(&l));
    for (const char *t : {"a", "b", "c", "d"}) {
        Rec r = rec("", t);
        ListWrite(&l, &r);
    }
    Rec r{};
    // ListMove takes no number: it moves the current record, so each move is preceded by a read
    // that picks the record.
    ListReadNthRec(&l, 3, &r);
    ASSERT_EQ(-1, ListMove(&l, 'F'));
    EXPECT_EQ("cabd", walk(l));
    ListReadNthRec(&l, 2, &r);
    ASSERT_EQ(-1, ListMove(&l, 'L'));
    EXPECT_EQ("cbda", walk(l));
    // the moved record stays current with its new neighbours
    ListReadNthRec(&l, 2, &r);
    // From "cbda" the second record, "b", goes to the front and gives "bcda", so 'N' must now
    // reach "c".
    ListMove(&l, 'F');
    ASSERT_EQ(-1, ListReadRec(&l, 'N', &r));
    EXPECT_EQ("c", tag_of(r));
}

TEST_F(ListTest, EraseLeavesNeighboursReachable)
{
    LinkedList &l = keep(keyed_list('U', 2));
    ASSERT_EQ(-1, ListCreate(&l));
    for (auto [k, a] : {std::pair{"A", "3"}, {"B", "2"}, {"C", "1"}}) {
        Rec r = rec(k, k, a);
        ListWrite(&l, &r);
    }
    Rec r{};
    char key[9] = "B";
    ASSERT_EQ(-1, ListRead(&l, 'D', 0, key, &r));
    ASSERT_EQ(-1, ListErase(&l));
    EXPECT_EQ(2, l.count);
    // Erasing leaves no current record, but the position stays in the gap, so the 'N' that follows
    // goes on to "C" without skipping it.
    EXPECT_EQ(nullptr, ListCurrentData(&l));
    ASSERT_EQ(-1, ListReadRec(&l, 'N', &r));
    EXPECT_EQ("C", tag_of(r));
    ListRead(&l, 'D', 0, key, &r);  // miss: between A and C
    ASSERT_EQ(-1, ListReadRec(&l, 'P', &r));
    EXPECT_EQ("A", tag_of(r));
    EXPECT_EQ("CA", walk(l, 1));
    EXPECT_EQ("AC", walk(l, 0));
    // erase along key 1 from its last record
    ListRead(&l, 'L', 1, nullptr, &r);
    // The last record along key 1 is "A", whose second key is "3". Erasing it through that key has
    // to unlink it from key 0 as well, which the walk along key 0 confirms.
    ASSERT_EQ(-1, ListErase(&l));
    EXPECT_EQ("C", walk(l, 0));
}

TEST_F(ListDeathTest, NoCurrentLinkAfterErase)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    Rec r = rec("A", "a");
    ListWrite(&l, &r);
    // The write made its record current, so it can be erased without a read in between. From then
    // on a second erase or a rewrite has nothing to work on and is fatal.
    ASSERT_EQ(-1, ListErase(&l));
    EXPECT_EXIT(ListErase(&l), failed_exit, "erase : no current link");
    EXPECT_EXIT(ListRewrite(&l, &r), failed_exit, "rewrite : no current link");
}

// The list is described but never passed to ListCreate, and the operations that need records
// refuse it. ListCurrentData is the exception and answers with a null pointer.
TEST_F(ListDeathTest, OperationsOnListNotCreated)
{
    LinkedList &l = keep(keyed_list('U'));
    Rec r{};
    EXPECT_EXIT(ListWrite(&l, &r), failed_exit, "write : list not created");
    EXPECT_EXIT(ListInsertAt(&l, 1, &r), failed_exit, "write : list not created");
    EXPECT_EXIT(ListReadRec(&l, 'F', &r), failed_exit, "read : list not created");
    EXPECT_EXIT(ListReadNthRec(&l, 1, &r), failed_exit, "read : list not created");
    EXPECT_EXIT(ListRewrite(&l, &r), failed_exit, "rewrite : list not created");
    EXPECT_EXIT(ListErase(&l), failed_exit, "erase : list not created");
    EXPECT_EXIT(ListMove(&l, 'F'), failed_exit, "move : list not created");
    EXPECT_EXIT(ListClear(&l), failed_exit, "clear : list not created");
    EXPECT_EQ(nullptr, ListCurrentData(&l));
}

TEST_F(ListDeathTest, ReadRefusals)
{
    LinkedList &l = keep(plain_list());
    ASSERT_EQ(-1, ListCreate(&l));
    Rec r{};
    // A plain list has the single key number 0, so 1 lies just above the range and the -1 in the
    // next check just below it.
    EXPECT_EXIT(ListRead(&l, 'F', 1, nullptr, &r), failed_exit, "read : invalid key no.");
    EXPECT_EXIT(ListReadNth(&l, 1, -1, nullptr, &r), failed_exit, "read : invalid key no.");
    // 'D' searches for a key value, which an unkeyed list does not have, so here even a known mode
    // letter is invalid.
    EXPECT_EXIT(ListRead(&l, 'D', 0, const_cast<char *>("A"), &r), failed_exit,
                "read : invalid mode");
    EXPECT_EXIT(ListRead(&l, 'X', 0, nullptr, &r), failed_exit, "read : invalid mode");
    // Gives ListMove a current record, so that the refusal comes from the mode 'N' and not from a
    // missing record.
    ListWrite(&l, &r);
    EXPECT_EXIT(ListMove(&l, 'N'), failed_exit, "move : invalid mode");
}

TEST_F(ListTest, ModeLetterIsTheLowByte)
{
    LinkedList &l = keep(plain_list());
    ASSERT_EQ(-1, ListCreate(&l));
    Rec r = rec("", "a");
    ListWrite(&l, &r);
    // The mode is passed as an int: 0x100 | 'F' is 0x146, and its low byte 0x46 is 'F' again, so
    // the higher bits have no effect.
    EXPECT_EQ(-1, ListReadRec(&l, 0x100 | 'F', &r));
}

TEST_F(ListTest, RewriteKeepsPlaceEvenWhenKeysChange)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    for (const char *k : {"B", "D", "F"}) {
        Rec r = rec(k, k);
        ListWrite(&l, &r);
    }
    char key[9] = "B";
    Rec r{};
    ASSERT_EQ(-1, ListRead(&l, 'D', 0, key, &r));
    Rec changed = rec("Z", "z");
    // ListRewrite replaces the data of the current record without moving it, so "Z" now stands in
    // front of "D" and "F" and the chain is out of key order.
    ASSERT_EQ(-1, ListRewrite(&l, &changed));
    EXPECT_EQ("zDF", walk(l));
    // searches walk the chain as it stands: "D" is not reached past "Z"
    std::strcpy(key, "D");
    // The search meets "Z" first, which is greater than "D", and stops there as a miss. Its
    // position is then in front of "Z", so the next 'N' delivers "z".
    EXPECT_EQ(0, ListRead(&l, 'D', 0, key, &r));
    ASSERT_EQ(-1, ListReadRec(&l, 'N', &r));
    EXPECT_EQ("z", tag_of(r));
    // a new key goes before the first greater key met from the front
    Rec c = rec("C", "c");
    ASSERT_EQ(-1, ListWrite(&l, &c));
    EXPECT_EQ("czDF", walk(l));
    // and a duplicate is found only before that point
    Rec dup = rec("F", "f");
    // The walk passes "C" and stops at "Z", so it never meets the "F" at the end: the record is
    // accepted and goes in before "Z".
    EXPECT_EQ(-1, ListTryWrite(&l, &dup));
    EXPECT_EQ("cfzDF", walk(l));
    // Positive while the chain of key 0 is out of order, here because "Z" precedes "D", and back
    // at 0 once the order is restored. Searches depend on that order to find every key.
    EXPECT_GT(l.disorder[0], 0);
    // once the chain is back in key order, searches find everything again
    ListReadNthRec(&l, 2, &r);
    // Removes "f", which leaves C, Z, D, F. Rewriting the second record from "Z" to "CC" then
    // gives C, CC, D, F, in key order again.
    ListErase(&l);
    ListReadNthRec(&l, 2, &r);
    Rec back = rec("CC", "b");
    ASSERT_EQ(-1, ListRewrite(&l, &back));
    EXPECT_EQ(0, l.disorder[0]);
    EXPECT_EQ("cbDF", walk(l));
    std::strcpy(key, "D");
    ASSERT_EQ(-1, ListRead(&l, 'D', 0, key, &r));
    EXPECT_EQ("D", tag_of(r));
}

TEST_F(ListTest, CurrentDataWritesThrough)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    EXPECT_EQ(nullptr, ListCurrentData(&l));
    for (const char *k : {"A", "M"}) {
        Rec r = rec(k, k);
        ListWrite(&l, &r);
    }
    Rec r{};
    ListReadRec(&l, 'F', &r);
    // Points at the list's own copy of the record, not at a buffer of the caller. A change made
    // through it takes effect without any call that would tell the list about it.
    auto *data = static_cast<Rec *>(ListCurrentData(&l));
    ASSERT_NE(nullptr, data);
    std::strcpy(data->tag, "x");
    std::strcpy(data->key, "Z");  // key changed in place: record stays first
    ListReadRec(&l, 'F', &r);
    EXPECT_EQ("x", tag_of(r));
    Rec n = rec("N", "n");
    ListWrite(&l, &n);  // walks from the front: "Z" is greater than "N"
    EXPECT_EQ("nxM", walk(l));
}

// The pointer stays valid until its record is erased, so a change made
// through it long after it was handed out still counts in every later search.
TEST_F(ListTest, CurrentDataChangedLaterStillCounts)
{
    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    // Writes 24 records, B to Y, so the later write of "C" brings the count to 25.
    for (char c = 'B'; c <= 'Y'; c++) {
        char k[2] = {c, '\0'};
        Rec r = rec(k, k);
        ASSERT_EQ(-1, ListWrite(&l, &r));
    }
    Rec r{};
    ASSERT_EQ(-1, ListReadRec(&l, 'F', &r));
    auto *first = static_cast<Rec *>(ListCurrentData(&l));
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(-1, ListReadRec(&l, 'N', &r));
    // The two reads move the current position away from the first record, so the change below is
    // made to a record that is no longer current.
    ASSERT_EQ(-1, ListReadRec(&l, 'L', &r));
    std::strcpy(first->key, "zz");  // now sorts after every other key, still first
    // Walking from the front, "zz" is greater than "M": the search stops there.
    char key[9] = "M";
    EXPECT_EQ(0, ListRead(&l, 'D', 0, key, &r));
    EXPECT_EQ(-1, ListRead(&l, 'N', 0, nullptr, &r));
    EXPECT_EQ("B", tag_of(r));
    // A write of "C" goes before "zz", so "C" is no duplicate there.
    Rec c = rec("C", "c");
    EXPECT_EQ(-1, ListTryWrite(&l, &c));
    EXPECT_EQ(25, l.count);
    EXPECT_EQ("cBCDEFGHIJKLMNOPQRSTUVWXY", walk(l));
}

TEST_F(ListTest, TestModeShowsRefusalsAndReturnsZero)
{
    // With this variable set, a refusal is shown on the screen and the call returns 0 instead of
    // ending the process, so the refusals can be tested without child processes.
    setenv("TEST_LINKEDLIST", "1", 1);
    scr_reset();
    scr_log_clear();
    scr_script_push(nullptr);
    LinkedList &none = keep(keyed_list('U'));
    Rec r{};
    EXPECT_EQ(0, ListReadRec(&none, 'F', &r));
    // scr_log_find gives the place of the text in the log, where 0 is a valid hit, hence the
    // comparison with 0 and not a plain truth test.
    EXPECT_GE(scr_log_find("linked list error : read : list not created (data size 16)", 0), 0);
    EXPECT_EQ(0, ListWrite(&none, &r));

    LinkedList &l = keep(keyed_list('U'));
    ASSERT_EQ(-1, ListCreate(&l));
    // The refused second creation leaves the list as it was: the write that follows succeeds.
    EXPECT_EQ(0, ListCreate(&l));
    Rec a = rec("A", "a");
    ASSERT_EQ(-1, ListWrite(&l, &a));
    EXPECT_EQ(0, ListWrite(&l, &a));
    EXPECT_EQ(1, l.count);
    EXPECT_EQ(0, ListRead(&l, 'Q', 0, nullptr, &r));
    EXPECT_EQ(0, ListWriteAt(&l, 1, &a));
    EXPECT_EQ("a", walk(l));
    // a rewrite that changes a key is reported but done
    ListReadRec(&l, 'F', &r);
    Rec b = rec("B", "b");
    // Writing such a change returns -1 like any other rewrite; the message in the log is the sole
    // sign that key 0 changed.
    EXPECT_EQ(-1, ListRewrite(&l, &b));
    EXPECT_EQ("b", walk(l));
    EXPECT_GE(scr_log_find("rewrite changes key 0", 0), 0);
}

// Random operations against a reference model of the chains: keeps the index
// honest on large lists, with rewrites that break and restore key order.
TEST_F(ListTest, MatchesReferenceModelUnderRandomOperations)
{
    // Holds one chain per key with full copies of the records. A record stands in both chains, and
    // its tag ties the two copies together.
    struct Model {
        std::vector<Rec> chain[2];
    } model;
    // Compares as the list does, with trailing blanks dropped. The limit of 8 is also used for the
    // four-byte second key, which works because random_key writes at most two characters and a NUL
    // follows inside the field.
    auto key_less_eq = [](const char *a, const char *b) {
        std::string x(a, strnlen(a, 8)), y(b, strnlen(b, 8));
        while (!x.empty() && x.back() == ' ') x.pop_back();
        while (!y.empty() && y.back() == ' ') y.pop_back();
        return x <= y;
    };
    auto same_tag = [](const Rec &a, const Rec &b) { return std::memcmp(a.tag, b.tag, 4) == 0; };

    LinkedList &l = keep(keyed_list('D', 2));
    l.keyoffset[1] = 8;
    l.keylength[1] = 4;
    ASSERT_EQ(-1, ListCreate(&l));
    // A fixed seed gives the same sequence in every run, so the step number in a failure message
    // can be reached again.
    std::mt19937 rng(7);
    int serial = 0;
    // One or two letters from a to f allow just 42 different keys, so equal keys are frequent.
    // Bytes behind the new letters are not cleared: writing "c" over "ab" gives "cb".
    auto random_key = [&](char *out, int width) {
        int n = 1 + static_cast<int>(rng() % 2);
        for (int i = 0; i < n && i < width - 1; i++) out[i] = static_cast<char>('a' + rng() % 6);
    };
    for (int step = 0; step < 4000; step++) {
        int op = static_cast<int>(rng() % 10);
        // Of ten values, 0 to 5 write, 6 and 7 erase, 8 and 9 rewrite, so the list grows over the
        // run. An empty model forces a write, which also keeps the modulo by the chain size below
        // from dividing by zero.
        if (op < 6 || model.chain[0].empty()) {
            Rec r{};
            random_key(r.key, 8);
            random_key(r.alt, 4);
            char tag[16];
            // The serial number identifies a record. There are at most 4000 writes, so it stays
            // within four digits and fills the tag exactly.
            std::snprintf(tag, sizeof tag, "%04d", serial++);
            std::memcpy(r.tag, tag, 4);
            for (int k = 0; k < 2; k++) {
                auto &c = model.chain[k];
                const char *mine = k ? r.alt : r.key;
                // Walks from the front to the first greater key instead of using a binary search,
                // because rewrites leave the chains out of order and the list places new records
                // by this same rule.
                auto it = c.begin();
                while (it != c.end() && key_less_eq(k ? it->alt : it->key, mine)) ++it;
                c.insert(it, r);
            }
            ASSERT_EQ(-1, ListWrite(&l, &r));
        } else {
            int k = static_cast<int>(rng() % 2);
            int n = 1 + static_cast<int>(rng() % model.chain[k].size());
            Rec r{};
            // Besides checking the place, this read makes the record current, which the erase or
            // rewrite below relies on.
            ASSERT_EQ(-1, ListReadNth(&l, n, k, nullptr, &r));
            // Has to be a copy: the loops below erase or overwrite the very element it came from
            // while still comparing tags with it.
            Rec want = model.chain[k][n - 1];
            ASSERT_TRUE(same_tag(want, r)) << "step " << step;
            if (op < 8) {
                // The record was reached along one key but must disappear from both chains.
                for (auto &c : model.chain)
                    c.erase(std::find_if(c.begin(), c.end(), [&](const Rec &x) { return same_tag(x, want); }));
                ASSERT_EQ(-1, ListErase(&l));
            } else {
                // Changes the first key and leaves the tag alone, so the record can still be found
                // in both chains. Its place stays the same in each, which may put chain 0 out of
                // order or back into it.
                random_key(r.key, 8);  // new key, same place
                for (auto &c : model.chain)
                    *std::find_if(c.begin(), c.end(), [&](const Rec &x) { return same_tag(x, want); }) = r;
                ASSERT_EQ(-1, ListRewrite(&l, &r));
            }
        }
        ASSERT_EQ(static_cast<int>(model.chain[0].size()), l.count);
    }
    for (int k = 0; k < 2; k++) {
        Rec r{};
        int i = 0;
        for (int rc = ListRead(&l, 'F', k, nullptr, &r); rc; rc = ListRead(&l, 'N', k, nullptr, &r), i++)
            ASSERT_TRUE(same_tag(model.chain[k][i], r)) << "key " << k << " at " << i;
        // Catches a chain that ends too early, which the comparison of records inside the loop
        // would not notice.
        EXPECT_EQ(l.count, i);
    }
}

} // namespace
