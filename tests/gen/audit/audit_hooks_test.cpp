// The table layer's audit rows over a fresh company: which operations leave
// them, what they hold, and that a change and its audit rows stand or fall
// together.
#include "fieldtext.h"
#include "audit_company.h"

namespace {

// The tests here put a control row, run an operation through the table layer and read back what it
// left with events() and rows_of(). In the four control letters the first governs adds and the
// second changes. The same EEEE row gives one event for a write in the next test, so the empty
// list here comes from AU_ON being NO.
TEST_F(AuditHooks, AuditOffWritesNoAuditRow)
{
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "NO"));
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    // Audit state is kept between operations, so it is dropped once the setting and the control
    // row are both in place.
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "first");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    EXPECT_TRUE(events().empty());
}

// The first write leaves one event. The second fails on its key, and the count staying at 1 shows
// that a refused write adds none.
TEST_F(AuditHooks, AFailedWriteIsNotAudited)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "first");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(FileWrite(kStock, 2, &r, 0), 0);   // the same key again
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(AuditHooks, RewriteThatMovesThePrimaryKeyIsADeleteAndAnAdd)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("OLD", "text");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    // The rewrite is given no key of its own. The read makes OLD the current row, because by then
    // the record itself says NEW.
    ASSERT_TRUE(read_stock("OLD", &r));
    std::snprintf(r.product, sizeof r.product, "NEW");
    ASSERT_EQ(FileRewrite(kStock, 2, &r), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 3u);
    // ev[0] is the add from the first write. The rewrite accounts for the other two, with the
    // delete before the add.
    EXPECT_EQ(std::string(1, ev[1].audit_event[0]) + ev[2].audit_event[0], "DA");
    std::vector<std::string> keys = rows_of("ceauktw.m", 85);
    std::set<std::string> products;
    for (std::string &row : keys) {
        AuditKeyRec k{};
        KeysCEAUK2(row.data(), (char *)&k, 'I', 0);
        EXPECT_EQ(fieldtext::trimmed(k.table_name), "st_stock");
        // The key of st_stock is warehouse and product, so parts[1] is the product. The reference
        // is joined on because OLD has two key rows, one for its add and one for its delete.
        products.insert(fieldtext::trimmed(k.parts[1]) + "@" + k.reference);
    }
    std::set<std::string> expected = {"OLD@" + std::string(ev[0].audit_reference),
                                      "OLD@" + std::string(ev[1].audit_reference),
                                      "NEW@" + std::string(ev[2].audit_reference)};
    EXPECT_EQ(products, expected);
}

TEST_F(AuditHooks, ChangedLongTextIsOneValueRowWithBothValues)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "a forty character description, before it");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    EXPECT_TRUE(events().empty());   // adds are not audited by this control
    ASSERT_TRUE(read_stock("P1", &r));
    std::snprintf(r.long_desc, sizeof r.long_desc, "a forty character description, after it");
    ASSERT_EQ(FileRewrite(kStock, 2, &r), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].audit_event[0], 'C');
    EXPECT_EQ(ev[0].save_kind[0], 'C');
    EXPECT_EQ(ev[0].many_char_saved[0], 'Y');
    EXPECT_EQ(ev[0].few_char_saved[0], 'N');
    std::vector<std::string> values = rows_of("ceauvm.m", 195);
    ASSERT_EQ(values.size(), 1u);
    AuditValueRec v{};
    // Two calls fill one record from the stored row: the key unpacker first, then the mover for
    // this value table.
    KeysCEAUV(values[0].data(), (char *)&v, 'I', 0);
    XferCEAUVM(values[0].data(), (char *)&v, 'I');
    EXPECT_STREQ(v.reference, ev[0].audit_reference);
    EXPECT_EQ(fieldtext::trimmed(v.column), "long_desc");
    EXPECT_STREQ(v.value, "a forty character description, after it");
    EXPECT_STREQ(v.previous, "a forty character description, before it");
}

TEST_F(AuditHooks, ChangedWideColumnSavesTheOldAndNewRows)
{
    ASSERT_EQ(CreateAuditDictionary("mr_po_text          "), 1);
    ASSERT_EQ(CreateAuditRowTable("mr_po_text          "), 1);
    ASSERT_NO_FATAL_FAILURE(put_control("mr_po_text", "text", "NCNN"));
    int h = FileHandle(kText, 2);
    ASSERT_GE(h, 0);
    AssociateHandle(h, kText);
    MrpotextRec r{};
    std::snprintf(r.text_key, sizeof r.text_key, "T1");
    std::snprintf(r.text, sizeof r.text, "%s", std::string(300, 'x').c_str());
    ASSERT_EQ(FileWrite(kText, 2, &r, 0), 1);
    char key[FILE_KEY_LEN + 1] = "T1";
    ASSERT_EQ(FileRead(kText, 2, 'D', 1, key, 1, &r, 0), 1);
    // Only the character at offset 299 changes, so that one position tells the old row image from
    // the new one.
    r.text[299] = 'y';
    ASSERT_EQ(FileRewrite(kText, 2, &r), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    // The control asks for C, but a column this wide is saved as whole rows, and the event says R.
    EXPECT_EQ(ev[0].save_kind[0], 'R');
    TableDescription *desc = db_describe("mr_po_texta", 0);
    ASSERT_NE(desc, nullptr);
    int row_table = dbi_open(buildpath(desc->location, desc->descriptor), 0, 0, 1);
    int reclen = desc->reclen;
    // The path and the record length are taken from the description before it is given back.
    db_undescribe(desc);
    ASSERT_GE(row_table, 0);
    std::vector<char> row((size_t)reclen);
    std::string letters;
    char k[FILE_KEY_LEN + 1] = "";
    // Mode 4 with an empty key starts the scan and mode 2 steps on from there, until a negative
    // status ends it.
    for (int st = dbi_read(row_table, 4, k, 1, 0, row.data(), reclen); st >= 0;
         st = dbi_read(row_table, 2, k, 1, 0, row.data(), reclen)) {
        EXPECT_EQ(std::string(row.data(), AUDIT_REF_LEN), ev[0].audit_reference);
        letters += row[AUDIT_REF_LEN];
        // The row image starts after the header, with the text column 21 bytes into it. The C row
        // must hold 'y' at offset 299 and the P row 'x'.
        EXPECT_EQ(row[AUDIT_ROW_HEADER + 21 + 299], row[AUDIT_REF_LEN] == 'C' ? 'y' : 'x');
    }
    dbi_close(row_table, 0);
    EXPECT_EQ(letters, "CP");
}

TEST_F(AuditHooks, ControlRowsRefusedAndBatchInsideABatch)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "CCNN"));
    EXPECT_EQ(LoadAuditControl(kStock), 0);   // "audit_all_bad_save"
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(put_control("mr_po_text", "ALL", "EEEE"));
    ASSERT_GT(LoadAuditControl(kText), 0);
    SetSuperAuditRef(kText, "000000000001");
    // The error code is cleared first, so a negative one afterwards can only come from the
    // FileAudit call.
    Seterrcode(NOERROR);
    EXPECT_EQ(FileAudit("CLEARDOWN", 'B', 1, kText, -1, nullptr), -1);   // "audit_super_nested"
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(AuditHooks, FailedAuditRowTakesItsChangeBack)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "REEE"));   // rows, but no row table
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P9", "kept?");
    // R asks for a row image of the add. With no row table to hold it the audit fails, and the
    // write answers 0 and leaves neither stock row nor event.
    EXPECT_EQ(FileWrite(kStock, 2, &r, 0), 0);
    EXPECT_FALSE(read_stock("P9", &r));
    EXPECT_TRUE(events().empty());

    // Inside the caller's transaction the failure is the caller's to roll back.
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(FileWrite(kStock, 2, &r, 0), 0);
    dbi_abortx();
    EXPECT_FALSE(read_stock("P9", &r));
    EXPECT_TRUE(events().empty());
}

TEST_F(AuditHooks, RowImagesOfATableTheUserCannotReadAreNotShown)
{
    // The record is never written to the table. The image is judged by whether the table can be
    // read and whether there is a row at all.
    StockRec r = stock_row("P1", "image");
    EXPECT_EQ(AuditRowImageVisible(kStock, (const char *)&r), 1);
    EXPECT_EQ(AuditRowImageVisible(kStock, nullptr), 0);
    std::string path = std::string(FilePrefix(kStock)) + FileName(kStock);
    // Dropping the table is how the test gets one that cannot be read. The same record that was
    // visible before must now answer 0.
    ASSERT_GE(dbi_drop(path.c_str(), 0, 0), 0);
    EXPECT_EQ(AuditRowImageVisible(kStock, (const char *)&r), 0);
}

} // namespace
