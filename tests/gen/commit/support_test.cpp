// Commitment support: a document line's outstanding amounts recomputed
// from its history, gross reductions lowered or erased by a release, locked
// reads with the pop-up of a missing entry, the existence test of a
// document's entries, a line's split by nominal code and document
// references; on both backends.
#include <string>
#include <vector>

#include "commit_company.h"
#include "commitrows.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "porecs.h"
#include "syskeys_fake.h"

namespace {

// One history row as the tests name it: the first five fields make up its main key and the last
// two its content. In this file '2' goes with order lines and '1' with requisition lines. Document
// must already be laid out at its full 14 characters, as in "ORD001       1", because the line
// number is right-aligned in the last four.
struct Entry {
    const char *code;
    char kind;
    const char *document;   // number 10 + line 4
    int split;
    int sequence;
    char type;
    double amount;
};

// The tests write rows through put, call the commitment function on the table's handle, then read
// the rows back through stored or exists by the same key. Both histories share the record layout,
// so the table argument alone chooses between net (the default) and gross.
class Support : public CommitCompany {
protected:
    // Code 16, kind 1, document 14, split 6 and sequence 6 make 43 characters, which with the
    // terminator fill the 44 bytes allowed for when the key is copied into a record. The numbers
    // are right-aligned with blanks, so 2 sorts before 10.
    static std::string main_key(const Entry &e)
    {
        return fieldtext::printed("%-16.16s%c%-14.14s%6d%6d", e.code, e.kind, e.document, e.split, e.sequence);
    }
    // An ASSERT inside this helper returns from the helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    static void put(const Entry &e, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(commitrows::MainKey(r), 44, "%s", main_key(e).c_str());
        std::snprintf(r.order_key, sizeof r.order_key, "%-14.14s%-16.16s%6d%6d", e.document, e.code, e.split,
                      e.sequence);
        // Just a requisition's own entry (kind '1') carries its document in this key. An order's
        // entry gets 14 blanks there until a test links it to a requisition.
        std::snprintf(r.req_code_key, sizeof r.req_code_key, "%-14.14s%-16.16s%6d%6d",
                      e.kind == '1' ? e.document : "", e.code, e.split, e.sequence);
        r.commit_type[0] = e.type;
        // With a rate of 2 the base amount is half the amount: 1000 is stored with base 500. A
        // test can so tell from the result which of the two was used.
        r.rate = 2;
        r.amount = e.amount;
        r.base_amount = e.amount / 2;
        // The value -999 marks a row whose outstanding has not been recomputed. The sums in these
        // tests do not come to it, so finding it again shows that the row was left alone.
        r.outstanding = r.base_outstanding = -999;
        SelectExtensions(table, -1);
        ASSERT_TRUE(FileWrite(table, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    // The row is looked up by the key fields alone, which is why callers may pass 0 as the amount.
    // A missing row is recorded as a failure, but the test goes on.
    static NlcohisRec stored(const Entry &e, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        EXPECT_TRUE(row(table, main_key(e), r)) << main_key(e);
        return r;
    }
    // The same lookup as stored, for tests in which a missing row is a valid result.
    static bool exists(const Entry &e, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        return row(table, main_key(e), r);
    }
};

// Receipts and invoices are two measures of the same goods, so the larger one counts and not their
// sum: 1000 less 400 received is 600, although 300 is invoiced too. Adding both would leave 300.
// The raising entry gets the same figure as its releases.
TEST_P(Support, EveryReleaseCarriesTheRunningOutstandingAndTheFirstEntryTheLineOfs)
{
    const Entry raised = {"4000-0100", '2', "ORD001       1", 1, 1, 'C', 1000};
    const Entry received = {"4000-0100", '2', "ORD001       1", 1, 2, 'G', -400};
    const Entry invoiced = {"4000-0100", '2', "ORD001       1", 1, 3, 'A', -300};
    for (const Entry &e : {raised, received, invoiced}) ASSERT_NO_FATAL_FAILURE(put(e));
    NlcohisRecomputeDocument(FileHandle(TABLE_NLCOHIS, 2), -1, "ORD001       1", 2, 2, nullptr);
    for (const Entry &e : {raised, received, invoiced}) {
        const NlcohisRec r = stored(e);
        EXPECT_DOUBLE_EQ(r.outstanding, 600) << e.sequence;
        EXPECT_DOUBLE_EQ(r.base_outstanding, 300) << "at the entry's own rate";
    }
}

// Here 1000 less 1200 would be -200 and is held at 0. The second code is worked out apart, 50 less
// 20 giving 30; summed with the first group it would have vanished in the excess receipt.
TEST_P(Support, ReceiptsBeyondWhatWasRaisedLeaveNothingOutstanding)
{
    const Entry raised = {"4000-0100", '2', "ORD002       1", 1, 1, 'C', 1000};
    const Entry received = {"4000-0100", '2', "ORD002       1", 1, 2, 'G', -1200};
    for (const Entry &e : {raised, received}) ASSERT_NO_FATAL_FAILURE(put(e));
    // A second nominal code of the line is a group of its own.
    const Entry other = {"4000-0200", '2', "ORD002       1", 2, 1, 'C', 50};
    const Entry other_invoiced = {"4000-0200", '2', "ORD002       1", 2, 2, 'A', -20};
    for (const Entry &e : {other, other_invoiced}) ASSERT_NO_FATAL_FAILURE(put(e));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD002       2", 1, 1, 'C', 10}));   // another line
    NlcohisRecomputeDocument(FileHandle(TABLE_NLCOHIS, 2), -1, "ORD002       1", 2, 2, nullptr);
    EXPECT_DOUBLE_EQ(stored(raised).outstanding, 0);
    EXPECT_DOUBLE_EQ(stored(received).outstanding, 0);
    EXPECT_DOUBLE_EQ(stored(other).outstanding, 30);
    EXPECT_DOUBLE_EQ(stored(other_invoiced).outstanding, 30);
    EXPECT_DOUBLE_EQ(stored({"4000-0100", '2', "ORD002       2", 1, 1, 'C', 0}).outstanding, -999);
}

// The reduction starts at -100 with base -50. A release of -30 with base -15 takes it to -70 and
// -35, and a further -70 uses up the rest, so the entry is erased instead of being kept at zero.
TEST_P(Support, AReleaseLowersTheGrossReductionEntryOrErasesItWhenAsLarge)
{
    const Entry raised = {"4000-0100", '2', "ORD003       1", 1, 1, 'C', 500};
    const Entry reduction = {"4000-0100", '2', "ORD003       1", 1, 2, 'R', -100};
    for (const Entry &e : {raised, reduction}) ASSERT_NO_FATAL_FAILURE(put(e, TABLE_NLCOHISG));
    // No entry with sequence 3 is stored. The key serves to name the code, document and split,
    // from which the reduction under sequence 2 has to be found.
    const std::string release_key = main_key({"4000-0100", '2', "ORD003       1", 1, 3, 'G', 0});
    NlcohisgReduceReserved(release_key.c_str(), -30, -15);
    NlcohisRec r = stored(reduction, TABLE_NLCOHISG);
    EXPECT_DOUBLE_EQ(r.amount, -70);
    EXPECT_DOUBLE_EQ(r.base_amount, -35);
    // The outstanding moves by the released amount from whatever it held, here from -999 to -969.
    // It is not worked out afresh from the entries.
    EXPECT_DOUBLE_EQ(r.outstanding, -999 + 30);
    EXPECT_DOUBLE_EQ(r.base_outstanding, -999 + 15);
    NlcohisgReduceReserved(release_key.c_str(), -70, -35);
    EXPECT_FALSE(exists(reduction, TABLE_NLCOHISG));
    EXPECT_TRUE(exists(raised, TABLE_NLCOHISG));
    NlcohisgReduceReserved(release_key.c_str(), -70, -35);   // none left: nothing happens
    // With the reduction gone, the release must not fall on the raising entry, which still holds
    // its 500.
    EXPECT_DOUBLE_EQ(stored(raised, TABLE_NLCOHISG).amount, 500);
}

TEST_P(Support, LockedReadsShowAMissingEntryOnlyWhenAsked)
{
    const Entry raised = {"4000-0100", '2', "ORD004       1", 1, 1, 'C', 500};
    ASSERT_NO_FATAL_FAILURE(put(raised));
    const int handle = FileHandle(TABLE_NLCOHIS, 2);
    NlcohisRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(commitrows::MainKey(r), 44, "%s", main_key(raised).c_str());
    ASSERT_EQ(NlcohisReadLocked(&r, handle, nullptr, 1), 1);
    EXPECT_DOUBLE_EQ(r.amount, 500);
    // The successful read leaves its entry locked, so the lock is given back before the next reads
    // on the same handle.
    dbi_unlock(handle, 0);

    std::snprintf(commitrows::MainKey(r), 44, "%s", main_key({"4000-0100", '2', "ORD004       1", 1, 2, 'G', 0}).c_str());
    scr_log_clear();
    // The silent read comes first. After the asking read the pop-ups would have been shown
    // already, and their absence could no longer be checked.
    EXPECT_EQ(NlcohisReadLocked(&r, handle, nullptr, 0), 0);
    EXPECT_FALSE(fakekeys::popped("missing_com_key"));
    EXPECT_EQ(NlcohisReadLocked(&r, handle, nullptr, 1), 0);
    EXPECT_TRUE(fakekeys::popped("missing_com_key"));
    EXPECT_TRUE(fakekeys::popped("commitment_missing"));
}

// An order raised from a requisition can be found under the requisition's number as well, so a
// match on that key is not enough: the entry must be the requisition's own.
TEST_P(Support, ARequisitionIsInTheHistoryOnlyThroughItsOwnEntries)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD005       1", 1, 1, 'C', 5}));
    const int handle = FileHandle(TABLE_NLCOHIS, 2);
    // The order raised from REQ005 shares index 4 with the requisition
    // (after the requisition's own entries of the code).
    NlcohisRec order;
    ASSERT_TRUE(row(TABLE_NLCOHIS, main_key({"4000-0100", '2', "ORD005       1", 1, 1, 'C', 0}), order));
    // Split 2, sequence 1 places the order's row behind the requisition's own row (split 1,
    // sequence 1), which is written further down.
    std::snprintf(order.req_code_key, sizeof order.req_code_key, "%-14.14s%-16.16s%6d%6d", "REQ005       1",
                  "4000-0100", 2, 1);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", commitrows::MainKey(order));
    NlcohisRec held;
    // The locked read goes into a separate record. Reading into order would overwrite the
    // requisition key just set, and the rewrite would then change nothing.
    ASSERT_TRUE(FileRead(TABLE_NLCOHIS, 2, 'D', 1, k, 1, &held, 0));
    ASSERT_TRUE(FileRewrite(TABLE_NLCOHIS, 2, &order));
    FileUnlock(TABLE_NLCOHIS, 2);

    scr_log_clear();
    // The sole row under REQ005 at this point is the order's, of kind '2', so the answer is 0 and
    // no message appears.
    EXPECT_EQ(PoDocumentInHistory('R', "REQ005", handle), 0);
    EXPECT_FALSE(fakekeys::popped("req_in_nlcom_file"));
    EXPECT_EQ(PoDocumentInHistory('O', "ORD005", handle), 1);
    EXPECT_TRUE(fakekeys::popped("ord_in_nlcom_file"));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '1', "REQ005       1", 1, 1, 'C', 5}));
    EXPECT_EQ(PoDocumentInHistory('R', "REQ005", handle), 1);
    EXPECT_TRUE(fakekeys::popped("req_in_nlcom_file"));
    EXPECT_EQ(PoDocumentInHistory('O', "ORD006", handle), 0);
}

// A split's key is the letter O, the document padded to 22 and a six-digit number. The search gets
// the letter and the order line, hence "OORD007       1", and compares the nominal code of each
// split of that line.
TEST_P(Support, TheSplitOfALineIsFoundByItsNominalCode)
{
    for (int n : {1, 2}) {
        PonlcodeRec split;
        std::memset(&split, 0, sizeof split);
        std::snprintf(split.nl_key, sizeof split.nl_key, "O%-22.22s%06d", "ORD007       1", n);
        std::snprintf(split.post_code, sizeof split.post_code, "%s", n == 1 ? "4000-0100" : "4000-0200");
        split.value = 10 * n;
        ASSERT_TRUE(FileWrite(TABLE_PONLCODE, 2, &split, 0)) << ErrcodeName(*Geterrcode());
    }
    PonlcodeRec found;
    std::memset(&found, 0, sizeof found);
    PonlcodeFindByCode(&found, "OORD007       1", "4000-0200");
    EXPECT_DOUBLE_EQ(found.value, 20);
    // A failed search leaves the record as it was, so a caller has to set a value of its own
    // beforehand to recognise a miss. Here -1 does that, as the splits hold 10 and 20.
    found.value = -1;
    PonlcodeFindByCode(&found, "OORD007       1", "4000-0300");
    EXPECT_DOUBLE_EQ(found.value, -1) << "left as it was";
    PonlcodeFindByCode(&found, "OORD007       2", "4000-0100");
    EXPECT_DOUBLE_EQ(found.value, -1) << "another line's split";
}

TEST_P(Support, AnInvoicesReleaseIsFoundOnItsOrderLineOnly)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD008       1", 1, 1, 'C', 100}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD008       1", 1, 2, 'A', -40}));
    NlcohisRec release = stored({"4000-0100", '2', "ORD008       1", 1, 2, 'A', 0});
    // The reference is what ties a release to its invoice. The helper leaves it empty, so it is
    // added by a locked read and a rewrite.
    std::snprintf(release.doc_reference, sizeof release.doc_reference, "INV0000001");
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", commitrows::MainKey(release));
    NlcohisRec held;
    ASSERT_TRUE(FileRead(TABLE_NLCOHIS, 2, 'D', 1, k, 1, &held, 0));
    ASSERT_TRUE(FileRewrite(TABLE_NLCOHIS, 2, &release));
    FileUnlock(TABLE_NLCOHIS, 2);
    // Supplier 8, invoice 10, 6 more, then the order line.
    auto line = [](const char *invoice, const char *order_line) {
        // The fields are found by position, the order line starting at offset 24, so the short and
        // empty ones have to be padded.
        return fieldtext::printed("%-8.8s%-10.10s%-6.6s%-14.14s", "SUPP0001", invoice, "", order_line);
    };
    // A release found is answered with -1 and none with 0, so a caller must test for non-zero and
    // not for a positive value.
    EXPECT_EQ(PoHasInvoiceRelease(line("INV0000001", "ORD008       1").c_str()), -1);
    EXPECT_EQ(PoHasInvoiceRelease(line("INV0000002", "ORD008       1").c_str()), 0);
    EXPECT_EQ(PoHasInvoiceRelease(line("INV0000001", "ORD008       2").c_str()), 0);
}

TEST_P(Support, ADocumentsEntriesMoveWithTheirRowsAndLeaveNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD009       1", 1, 1, 'C', 100}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD009       2", 1, 1, 'C', 50}));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD010       1", 1, 1, 'C', 7}));
    // The receiving history's handle comes first and the source second: the rows leave the net
    // table and turn up in the gross one. Both lines of ORD009 go, while ORD010 stays.
    ASSERT_EQ(NlcohisMoveDocument('O', "ORD009", FileHandle(TABLE_NLCOHISG, 2), FileHandle(TABLE_NLCOHIS, 2)), 0);
    EXPECT_FALSE(exists({"4000-0100", '2', "ORD009       1", 1, 1, 'C', 0}));
    EXPECT_DOUBLE_EQ(stored({"4000-0100", '2', "ORD009       1", 1, 1, 'C', 0}, TABLE_NLCOHISG).amount, 100);
    EXPECT_DOUBLE_EQ(stored({"4000-0100", '2', "ORD009       2", 1, 1, 'C', 0}, TABLE_NLCOHISG).amount, 50);
    EXPECT_TRUE(exists({"4000-0100", '2', "ORD010       1", 1, 1, 'C', 0}));
    EXPECT_FALSE(exists({"4000-0100", '2', "ORD010       1", 1, 1, 'C', 0}, TABLE_NLCOHISG));
}

TEST_P(Support, ADocumentWithEntriesSaysSoInEachHistoryInUse)
{
    PoheadRec header;
    std::memset(&header, 0, sizeof header);
    std::snprintf(header.order_no, sizeof header.order_no, "ORD011");
    EXPECT_EQ(PoOrderHasCommitments(&header), 0);
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD011       1", 1, 1, 'C', 100}));
    EXPECT_EQ(PoOrderHasCommitments(&header), 1);

    // The entry exists in the gross history alone. The question is therefore answered 0 until the
    // module and the key below bring that history into use, and 1 afterwards with the same row.
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '1', "REQ011       1", 1, 1, 'C', 5}, TABLE_NLCOHISG));
    EXPECT_EQ(PoRequisitionHasCommitments("REQ011"), 0) << "the gross history is not in use";
    install({"DA0585"});
    testco::set_key("NLCOMMGRS", "YES");
    EXPECT_EQ(PoRequisitionHasCommitments("REQ011"), 1);
}

// The number is cut or padded to 10 and the line right-aligned in 4. Blanks inside the line part
// become zeros for R001, so "  7 " gives " 007", while ORD1 keeps its blanks. Without a slash the
// line stays blank.
TEST(DocumentReference, NumberAndLineOfAReference)
{
    struct Case {
        const char *reference, *number, *key;
    };
    const Case cases[] = {
        {"", "", ""},
        {"ORD1/ 5", "ORD1", "ORD1         5"},
        {"R001/ 5", "R001", "R001        05"},
        {"R001/  7 ", "R001", "R001       007"},
        {"ORD1", "ORD1", "ORD1          "},
        {"ABCDEFGHIJKL", "ABCDEFGHIJ", "ABCDEFGHIJ    "},
        {"ABCDEFGHIJ/12", "ABCDEFGHIJ", "ABCDEFGHIJ  12"},
    };
    for (const Case &c : cases) {
        // Both buffers start with text, so the empty reference passes only if the parser really
        // clears them. Their sizes are the full 10 and 14 characters plus the terminator.
        char number[11] = "x", key[15] = "x";
        PoParseDocumentRef(number, key, c.reference);
        EXPECT_STREQ(number, c.number) << c.reference;
        EXPECT_STREQ(key, c.key) << c.reference;
    }
}

// TEST_P bodies run only when their suite is instantiated. The DocumentReference test above is a
// plain TEST, needs no company and runs once.
ORDFEED_ON_BOTH_BACKENDS(Support);

}  // namespace
