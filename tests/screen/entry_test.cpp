/*
 * Drives keyed entry over small forms without a terminal. A test declares items that tie form
 * fields to its own buffers, queues keys with scr_script_push, then runs an input call such as
 * newget, menu or getkey, which consumes the queue and returns the ending key or the choice. The
 * buffers, the session log and the drawn rows are then checked. Items and the starting field must
 * be set before the input call, and the script must be queued by then, because an empty one is
 * answered with a default key.
 */
#include "screen_fixture.h"

#include <cstdint>
#include <cstring>

namespace {

// Opens form f with four ten-column fields on rows 2 to 5, so a is seen in scr_screen_row(2) and b
// in scr_screen_row(3).
class Entry : public ScreenTest {
protected:
    void SetUp() override
    {
        // The base goes first: it makes the directory that form() writes into and sets the context
        // under which openform looks the form up.
        ScreenTest::SetUp();
        form("f", "field a 2 10 10 S10\nfield b 3 10 10 S10\nfield c 4 10 10 S10\nfield d 5 10 10 S10\n");
        ASSERT_EQ(openform("f"), NOERROR);
    }
};

struct PictureCase {
    const char *picture;
    const char *typed;
    const char *stored; // null: refused, the field keeps "old"
};

TEST_F(Entry, PicturesCheckAndShapeWhatIsTyped)
{
    // The pairs sit on both sides of a rule. N8.2 takes 12.34 but not the third decimal of 12.345,
    // while N8. with no count after the point takes 3.14159. Dates are day first: 290224 gains its
    // slashes, 29/02/23 is refused because 2023 has no such day, and 01/13/24 because there is no
    // month 13.
    const PictureCase cases[] = {
        {"S5", "hello", "hello"},   {"S3", "abcd", nullptr},      {"U6", "ab1c", "AB1C"},
        {"N8.2", "12.34", "12.34"}, {"N8.2", "12.345", nullptr},  {"N5", "-12", "-12"},
        {"N5", "1.5", nullptr},     {"N8.2", "1x", nullptr},      {"N8.", "3.14159", "3.14159"},
        {"D", "29/02/24", "29/02/24"}, {"D", "290224", "29/02/24"}, {"D", "29/02/23", nullptr},
        {"D", "01/13/24", nullptr}, {"D", "5/6/2024", "05/06/24"}, {"Y1", "y", "Y"},
        {"Y1", "x", nullptr},
    };
    for (const PictureCase &c : cases) {
        char buf[32];
        // Seeded on every round, so a refusal shows as the untouched "old" and not as a leftover
        // of the case before.
        std::strcpy(buf, "old");
        AccessClear();
        AccessScreen(1, "a", 0, buf, c.picture);
        *Getfieldnum() = 1;
        // A token starting with = is typed as text. F9 ends the input with 9 even after a refused
        // text, so only the buffer tells the two outcomes apart.
        scr_script_push((std::string("=") + c.typed + ",F9").c_str());
        EXPECT_EQ(newget(), 9);
        EXPECT_STREQ(buf, c.stored ? c.stored : "old") << c.picture << " " << c.typed;
    }
}

TEST_F(Entry, StartsAtTheCurrentFieldAndSkipsDisplayOnly)
{
    // Ten characters for S10 and one for the terminator.
    char a[11] = "", b[11] = "", c[11] = "shown", d[11] = "";
    AccessScreen(1, "a", 0, a, "S10");
    AccessScreen(2, "b", 0, b, "S10");
    // The minus in front of the picture makes the item display-only.
    AccessScreen(3, "c", 0, c, "-S10");
    AccessScreen(4, "d", 0, d, "S10");
    *Getfieldnum() = 2;
    // Each typed text also moves on to the next field: bee goes into b, c is skipped, dee goes
    // into d, the wrap leads to a for ay, and F9 is pressed back on b.
    scr_script_push("=bee,=dee,=ay,F9");
    EXPECT_EQ(newget(), 9);
    EXPECT_STREQ(b, "bee");
    EXPECT_STREQ(d, "dee") << "display-only c is passed over";
    EXPECT_STREQ(a, "ay") << "Return after the last field wraps to the first";
    EXPECT_STREQ(c, "shown");
    EXPECT_EQ(*Getfieldnum(), 2) << "the exit key is pressed on b";
    EXPECT_EQ(*Getfnkey(), 9);
    EXPECT_TRUE(logged("FIELD f.c=shown"));
}

TEST_F(Entry, UpMovesBackAndGetStartsWhereAsked)
{
    char a[11] = "", b[11] = "";
    AccessScreen(1, "a", 0, a, "S10");
    AccessScreen(2, "b", 0, b, "S10");
    // get(2) starts on b. UP goes to a, which takes the text, and the move on to b leaves F1 to
    // end the input there with b still empty.
    scr_script_push("UP,=first,F1");
    EXPECT_EQ(get(2), 1);
    EXPECT_STREQ(a, "first");
    EXPECT_STREQ(b, "");
}

int g_calls = 0;
// Returning 0 refuses the value and 1 accepts it. The field number set before the refusal decides
// where input resumes. The comparison is on text, so only exactly "0" is sent back.
int rejectQtyMovingBackToA(int, char *buffer)
{
    g_calls++;
    if (std::strcmp(buffer, "0") == 0) {
        *Getfieldnum() = 1;
        return 0;
    }
    return 1;
}

TEST_F(Entry, ValidatorCanSendInputBackToAnEarlierField)
{
    char a[11] = "", b[11] = "";
    AccessScreen(1, "a", 0, a, "S10");
    AccessScreen(2, "b", 0, b, "N5");
    AccessValidator(2, rejectQtyMovingBackToA);
    // The counter is global, so it is reset here to count this run alone.
    g_calls = 0;
    *Getfieldnum() = 2;
    // 0 is refused and input goes back to a; F9 checks again and sends it
    // back to a once more; a new quantity is then accepted.
    scr_script_push("=0,=A1,F9,=A2,=7,F9");
    EXPECT_EQ(enewget(), 9);
    EXPECT_STREQ(a, "A2");
    EXPECT_STREQ(b, "7");
    // The three sure calls are the first 0, the recheck at F9 and the 7. It is a lower bound so
    // that a further check at the closing F9 does not matter.
    EXPECT_GE(g_calls, 3);
    EXPECT_TRUE(logged("INVALID f.b"));
}

TEST_F(Entry, OnlyAllowedKeysEndInput)
{
    char a[11] = "";
    AccessScreen(1, "a", 0, a, "S10");
    allowkey(1, 9, 0);
    // F5 is not in the list, so it is logged as refused and the wait goes on until F9.
    scr_script_push("F5,F9");
    EXPECT_EQ(newget(), 9);
    EXPECT_TRUE(logged("REFUSED F5"));
    // An empty list lifts the restriction, and the same F5 now ends the input.
    allowkey(0);
    scr_script_push("F5");
    EXPECT_EQ(newget(), 5);
}

int g_popup_validations = 0;
// Accepts whatever was typed, since the counter is above zero once incremented. It exists to run a
// pop-up with its own key list in the middle of an entry.
int popupThenAccept(int, char *)
{
    // A validator asking with its own pop-up keys must not widen the field's.
    allowkey(31, 0);
    fpopmsg("no_records");
    return ++g_popup_validations > 0;
}

TEST_F(Entry, AllowedKeysEndTheNextInputOnly)
{
    allowkey(1, 9, 0);
    scr_script_push("F5,F9");
    // This wait uses up the list of 1 and 9: F5 is refused and F9 returned. The next getkey is
    // unrestricted and takes F5.
    EXPECT_EQ(getkey(1), 9);
    scr_script_push("F5");
    EXPECT_EQ(getkey(1), 5) << "a confirmation must not leave later screens short of keys";

    allowkey(1, 9, 0);
    // A pop-up uses up the list as well: F3 is refused here, yet ends the getkey that follows.
    scr_script_push("F3,F1");
    EXPECT_EQ(poplist("Continue?"), 1);
    scr_script_push("F3");
    EXPECT_EQ(getkey(1), 3);

    char a[11] = "";
    AccessScreen(1, "a", 0, a, "S10");
    AccessValidator(1, popupThenAccept);
    allowkey(1, 9, 0);
    // x is typed, the validator's pop-up takes RETURN, and F5 must then still be refused by the
    // entry's own list before F9 ends it.
    scr_script_push("=x,RETURN,F5,F9");
    EXPECT_EQ(enewget(), 9);
    EXPECT_TRUE(logged("REFUSED F5")) << "the entry keeps its keys after a validator's pop-up";
    EXPECT_GT(g_popup_validations, 0);
}

TEST_F(Entry, FormKeysDeclaredWithUsekey)
{
    usekey(1, "f1");
    // A null legend still declares the key, so F4 ends the wait below.
    usekey(4, nullptr);
    scr_script_push("F9,F4");
    EXPECT_EQ(getkey(1), 4) << "F9 is not declared on the form";
    // The legend text is looked up by the id "f1" in the fixture's common.msg and drawn on row 22.
    EXPECT_NE(std::string(scr_screen_row(22)).find("F1 Exit"), std::string::npos);
    // With the declared keys cleared, F9 counts again.
    clearkeys();
    scr_script_push("F9");
    EXPECT_EQ(getkey(1), 9);
}

TEST_F(Entry, GetfieldReadsOneFieldOfTheCurrentForm)
{
    char text[21] = "";
    allowkey(1, 9, 0);
    scr_script_push("=sm*,F9");
    // getfield brings its own picture and buffer, so no item is declared first. The S20 picture
    // may be wider than the ten-column field.
    EXPECT_EQ(getfield("a", "S20", text), 9);
    EXPECT_STREQ(text, "sm*");
    EXPECT_EQ(getfieldno("a", 0), 0) << "getfield declares nothing";
}

TEST_F(Entry, SourcePositionIsRecordedBeforeTheWait)
{
    fkeys("F1 Exit  F9 Start", "");
    WRecordSourceLocation("GETKEY", "pogenord1", 202);
    scr_script_push("F9");
    EXPECT_EQ(getkey(1), 9);
    EXPECT_EQ(*Getgotkey(), 9);
    int src = where("SOURCE GETKEY pogenord1:202"), key = where("KEY F9");
    // where() gives -1 for a line not found, so the source line is proved present first. A larger
    // index for the key then proves both its presence and its order.
    ASSERT_GE(src, 0);
    EXPECT_GT(key, src);
    EXPECT_TRUE(logged("LEGEND F1 Exit  F9 Start"));
}

TEST_F(Entry, NothingScriptedAnswersF1OrTheFirstAllowedKey)
{
    // With nothing queued the answer is F1. Once a list is set, its first key is given instead,
    // here 9.
    EXPECT_EQ(getkey(1), 1);
    EXPECT_TRUE(logged("DEFAULT F1"));
    allowkey(9, 0);
    EXPECT_EQ(getkey(1), 9);
    char a[11] = "";
    AccessScreen(1, "a", 0, a, "S10");
    allowkey(0);
    EXPECT_EQ(newget(), 1);
}

TEST_F(Entry, AProgramWaitingForEverOnAnEmptyScriptIsEnded)
{
    allowkey(9, 0);
    // EXPECT_EXIT runs the statement in a child process. The loop has no way out of its own, so
    // the test passes only if the runtime ends that process with this status and message.
    EXPECT_EXIT(
        {
            allowkey(5, 0);
            for (;;) getkey(1);
        },
        ::testing::ExitedWithCode(RT_ABORT_STATUS), "key script ran out");
}

TEST_F(Entry, MenuAndChoose)
{
    form("m", "field t1 2 5 20 S20\nfield t2 3 5 20 S20\nfield t3 4 5 20 S20\nfield unit 6 5 10 S10\n");
    // The form opened last is the current one, so the names t1 to t3 and unit are looked up in m
    // and not in f.
    ASSERT_EQ(openform("m"), NOERROR);
    char t[3][21] = {"Invoices", "Cash", "Journals"};
    for (int i = 0; i < 3; i++) AccessScreen(i + 1, ("t" + std::to_string(i + 1)).c_str(), SA_CAPTION, t[i], "S20");
    scr_script_push("DOWN,DOWN,F9");
    // Three items starting at the first: two DOWNs reach item 3.
    EXPECT_EQ(menu(3, 1, 0), 3);
    EXPECT_EQ(*Getfnkey(), 9);
    // Starting at 2, DOWN reaches 3 and the typed 1 jumps to item 1. RETURN accepts it and is
    // reported as key 9.
    scr_script_push("DOWN,=1,RETURN");
    EXPECT_EQ(menu(3, 2, 0), 1);
    EXPECT_EQ(*Getfnkey(), 9);

    const char *units[] = {"days", "weeks", "months", "years", "never"};
    scr_script_push("UP,F9");
    // Indexes into units count from 0 and the range here is 1 to 4, so "days" is left out. UP from
    // 1 wraps to 4, "never".
    EXPECT_EQ(choose("unit", units, 1, 4, 1), 4) << "up from the first wraps to the last";
    EXPECT_TRUE(logged("FIELD m.unit=never"));
    // Typing an entry's text selects it. The choice is returned even when F1 ends the input, so
    // the caller must read Getfnkey to tell an exit from an accept.
    scr_script_push("=weeks,F1");
    EXPECT_EQ(choose("unit", units, 0, 4, 3), 1);
    EXPECT_EQ(*Getfnkey(), 1);
}

TEST_F(Entry, ItemsOnAnArrayTakeItsRowsInTurn)
{
    form("m", "array type 2 5 20 S20 3\n");
    ASSERT_EQ(openform("m"), NOERROR);
    char t[4][21] = {"Invoices", "Cash", "Journals", "Refunds"};
    // Each new item naming the bare array takes the next free row: items 1 to 3 land on screen
    // rows 2 to 4.
    for (int i = 0; i < 3; i++) EXPECT_EQ(AccessScreen(i + 1, "type", SA_NORMAL, t[i], "S20"), NOERROR);
    EXPECT_EQ(AccessScreen(4, "type", SA_NORMAL, t[3], "S20"), MISSING) << "one more than the array's rows";
    EXPECT_EQ(AccessScreen(2, "type", SA_NORMAL, t[1], "S20"), NOERROR) << "declared again, the same row";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(menu(3, 1, 0), 2);
    for (int i = 0; i < 3; i++)
        EXPECT_NE(std::string(scr_screen_row(2 + i)).find(t[i]), std::string::npos) << scr_screen_row(2 + i);

    // Typed into the second item, the value lands on the array's second row.
    *Getfieldnum() = 2;
    scr_script_push("=Paid,F9");
    EXPECT_EQ(newget(), 9);
    EXPECT_STREQ(t[1], "Paid");
    EXPECT_NE(std::string(scr_screen_row(3)).find("Paid"), std::string::npos) << scr_screen_row(3);
    EXPECT_NE(std::string(scr_screen_row(2)).find("Invoices"), std::string::npos) << scr_screen_row(2);
}

TEST_F(Entry, NumberAndDateItemsShowTheirValueAndTakeTypedInput)
{
    double amount = 1234.5;
    // datchk turns day-first text into the int a date item holds. The tests compare it with other
    // datchk results or with 0, the blank date.
    int day = datchk("05/02/26");
    EXPECT_EQ(AccessScreenNumber(1, "a", SA_NORMAL, &amount, "N10.2"), NOERROR);
    EXPECT_EQ(AccessScreenDate(2, "b", SA_NORMAL, &day, "D"), NOERROR);
    newput();
    EXPECT_NE(std::string(scr_screen_row(2)).find("1234.50"), std::string::npos) << scr_screen_row(2);
    EXPECT_NE(std::string(scr_screen_row(3)).find("05/02/26"), std::string::npos) << scr_screen_row(3);
    *Getfieldnum() = 1;
    scr_script_push("=-7.25,=31/12/26,F9");
    EXPECT_EQ(newget(), 9);
    EXPECT_DOUBLE_EQ(amount, -7.25);
    EXPECT_EQ(day, datchk("31/12/26"));
    // A refused text leaves the value; a blank one clears it.
    *Getfieldnum() = 1;
    // Three decimals do not fit N10.2, so the amount keeps -7.25.
    scr_script_push("=1.234,F9");
    newget();
    EXPECT_DOUBLE_EQ(amount, -7.25);
    *Getfieldnum() = 2;
    scr_script_push("=,F9");
    newget();
    EXPECT_EQ(day, 0);
    // A value changed by the program shows at the next put.
    amount = 3;
    newput();
    EXPECT_NE(std::string(scr_screen_row(2)).find("3.00"), std::string::npos) << scr_screen_row(2);
}

// Number and date items over the fields of a packed record, at addresses
// no double or int may be read at directly.
TEST_F(Entry, TypedItemsOverPackedRecordFields)
{
#pragma pack(push, 1)
    // Packing puts amount at offset 1, right after flag, and day at offset 12.
    struct Row {
        char flag;
        double amount;
        char gap[3];
        int day;
    };
#pragma pack(pop)
    Row row{};
    row.amount = 12.5;
    row.day = datchk("01/03/26");
    double *amount = &row.amount;   // the runtime keeps what callers give it
    int *day = &row.day;
    // A packed struct may start at any address, so offset 1 alone does not prove misalignment and
    // it is checked at run time.
    ASSERT_NE(reinterpret_cast<uintptr_t>(amount) % alignof(double), 0u) << "the field must be misaligned";
    EXPECT_EQ(AccessScreenNumber(1, "a", SA_NORMAL, amount, "N10.2"), NOERROR);
    EXPECT_EQ(AccessScreenDate(2, "b", SA_NORMAL, day, "D"), NOERROR);
    newput();
    EXPECT_NE(std::string(scr_screen_row(2)).find("12.50"), std::string::npos) << scr_screen_row(2);
    EXPECT_NE(std::string(scr_screen_row(3)).find("01/03/26"), std::string::npos) << scr_screen_row(3);
    *Getfieldnum() = 1;
    scr_script_push("=99.75,=15/04/26,F9");
    EXPECT_EQ(newget(), 9);
    // Copied into aligned locals so that the checks hold no reference into the packed record.
    const double stored = row.amount;
    const int stored_day = row.day;
    EXPECT_DOUBLE_EQ(stored, 99.75);
    EXPECT_EQ(stored_day, datchk("15/04/26"));
}

TEST_F(Entry, PasswordIsNeverLogged)
{
    char pw[16];
    scr_script_push("=s3cret");
    // The text alone finishes the input, with SK_RETURN as the key.
    EXPECT_EQ(entpass("Password", pw, sizeof pw), SK_RETURN);
    EXPECT_STREQ(pw, "s3cret");
    EXPECT_FALSE(logged("s3cret"));
    EXPECT_TRUE(logged("masked input"));
    // Abandoning returns 1 and empties the buffer, so the earlier password does not stay in it.
    EXPECT_EQ(entpass("Password", pw, sizeof pw), 1) << "nothing scripted abandons";
    EXPECT_STREQ(pw, "");
}

TEST_F(Entry, BadScriptTokenEndsTheRun)
{
    // The script is parsed when it is pushed: the run ends here, with no input call made and
    // although F9 before the bad token is valid.
    EXPECT_EXIT(scr_script_push("F9,FX"), ::testing::ExitedWithCode(RT_ABORT_STATUS), "unknown key");
}

} // namespace

namespace {

// Form g has a three-row array on screen rows 2 to 4 and a plain field on row 6, to contrast
// indexed names with unindexed ones.
class ArrayEntry : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        form("g", "array codes 2 10 8 S8 3\nfield total 6 10 8 S8\n");
        ASSERT_EQ(openform("g"), NOERROR);
    }
};

TEST_F(ArrayEntry, ItemsNameOneRowOfAnArray)
{
    char rows[3][9] = {"one", "two", "three"};
    char total[9] = "";
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(AccessScreen(r + 1, ("codes[" + std::to_string(r + 1) + "]").c_str(), 0, rows[r], "S8"), NOERROR);
    EXPECT_EQ(AccessScreen(4, "total", 0, total, "S8"), NOERROR);
    *Getfieldnum() = 2;
    // Input starts at item 2, so TWO and THREE fill array rows 2 and 3. F9 is pressed on total,
    // and the first row is never visited.
    scr_script_push("=TWO,=THREE,F9");
    EXPECT_EQ(newget(), 9);
    EXPECT_STREQ(rows[0], "one");
    EXPECT_STREQ(rows[1], "TWO");
    EXPECT_STREQ(rows[2], "THREE");
    EXPECT_TRUE(logged("INPUT g.codes[3]=THREE"));
    EXPECT_NE(std::string(scr_screen_row(3)).find("TWO"), std::string::npos) << "row 2 is drawn a line below row 1";
    EXPECT_NE(std::string(scr_screen_row(4)).find("THREE"), std::string::npos);
}

TEST_F(ArrayEntry, RowsOutsideTheArrayAreNotFields)
{
    char buffer[9] = "";
    // With three rows, 0 and 4 fall just outside. The rest are an index that is no number, an
    // index on a plain field and an unknown name.
    for (const char *spot : {"codes[0]", "codes[4]", "codes[x]", "total[1]", "nosuch[1]"})
        EXPECT_EQ(AccessScreen(1, spot, 0, buffer, "S8"), MISSING) << spot;
    EXPECT_EQ(AccessScreen(1, "codes", 0, buffer, "S8"), NOERROR) << "a bare array name is its first row";
}

} // namespace
