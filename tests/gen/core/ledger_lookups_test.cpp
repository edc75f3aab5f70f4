// Lookups on ledger rows: an account's invoice and credit totals, the short
// codes of a document's analysis, the latest version of a purchase register
// row and an option of an invoice's document group; on both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_company.h"
#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "nlrecs.h"
#include "plrecs.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

// Checks ledger lookups against rows that the tests store themselves. The helpers build a record,
// with key fields padded by blanks or ended by a zero, and write it straight through the database
// layer; the test then opens a table handle and calls the lookup on it, or calls a lookup that
// needs none. Rows that must not match are stored beside those that must. The last test runs in a
// process of its own, because the choice of extension files is made once a run.
void fill(char *field, size_t width, const char *text)
{
    std::memset(field, ' ', width);
    std::memcpy(field, text, std::strlen(text) < width ? std::strlen(text) : width);
}

std::string path_of(int table) { return std::string(FilePrefix(table)) + FileName(table); }

// Opens and closes the table for each row, so no handle of its own is left over for the lookup. A
// failed assertion ends this helper, not the test that called it.
void put(int table, const void *row, int length)
{
    const int h = dbi_open(path_of(table).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0) << path_of(table);
    ASSERT_GE(dbi_write(h, row, length, 0), 0) << path_of(table);
    dbi_close(h, 0);
}

// The history key's bytes, its parts side by side as they lie in the row.
void set_history_key(PlreghstRec &r, const std::string &key)
{
    // The array is as long as the three fields together, and one byte goes to the ending zero, so
    // a longer key is cut. Bytes behind a short key stay zero.
    char whole[sizeof r.history_base + sizeof r.version + sizeof r.history_rest] = {};
    std::snprintf(whole, sizeof whole, "%s", key.c_str());
    std::memcpy(r.history_base, whole, sizeof r.history_base);
    r.version[0] = whole[sizeof r.history_base];
    std::memcpy(r.history_rest, whole + sizeof r.history_base + 1, sizeof r.history_rest);
}

std::string history_key_of(const PlreghstRec &r)
{
    const std::string whole = std::string(r.history_base, sizeof r.history_base) + r.version[0] +
                              std::string(r.history_rest, sizeof r.history_rest);
    // Cuts at the first zero byte, which undoes the filling done by set_history_key.
    return whole.substr(0, whole.find('\0'));
}

class LedgerLookups : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it has
        // to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        scr_script_push("");
    }

    static void put_item(const char *account, const char *ref, const char *type, double value, const char *status)
    {
        SlitemRec r;
        // Clears the whole record, padding included, because it is stored byte for byte.
        std::memset(&r, 0, sizeof r);
        fill(r.account, sizeof r.account, account);
        // Pads or cuts the reference to ten characters, so an empty one is stored as ten blanks.
        std::snprintf(r.item_ref, sizeof r.item_ref, "%-10.10s", ref);
        std::snprintf(r.doc_type, sizeof r.doc_type, "%s", type);
        std::snprintf(r.status, sizeof r.status, "%s", status);
        r.value = value;
        put(TABLE_SLITEM, &r, sizeof r);
    }
    static void put_register(const std::string &key)
    {
        PlreghstRec r;
        std::memset(&r, 0, sizeof r);
        set_history_key(r, key);
        put(TABLE_PLREGHST, &r, sizeof r);
    }
};

TEST_P(LedgerLookups, InvoiceAndCreditTotalsAddToWhatTheyHold)
{
    put_item("ACC1", "", "INV", 1.0, " ");          // the account's own key: counted too
    put_item("ACC1", "I1", "INV", 10.004, " ");
    put_item("ACC1", "I2", "INV", 1.006, " ");
    put_item("ACC1", "C1", "CRN", 3.25, " ");
    put_item("ACC1", "I3", "INV", 100, "C");         // closed: left out
    put_item("ACC1", "P1", "PAY", 50, " ");          // neither invoice nor credit
    put_item("ACC10", "I1", "INV", 1000, " ");       // another account that begins alike
    put_item("ACC2", "I1", "INV", 2000, " ");
    const int h = FileHandle(TABLE_SLITEM, 1);
    ASSERT_GE(h, 0);

    // The expected sums begin with the 1 and 2 already held and round each row to the given
    // decimals. For ACC1 with two decimals the invoices are 1 + 1 + 10.00 + 1.01 = 13.01; with
    // none, 3.25 counts as 3 and the credits are 5.
    const struct {
        const char *account;
        int decimals;
        double invoices, credits;
    } cases[] = {
        {"ACC1", 2, 1 + 1 + 10 + 1.01, 2 + 3.25},
        {"ACC1", 0, 1 + 1 + 10 + 1, 2 + 3},
        {"ACC2", 2, 1 + 2000, 2},
        {"NONE", 2, 1, 2},
    };
    for (auto &c : cases) {
        // Starting from values other than zero shows that the lookup adds to them; an account
        // without rows leaves them as they are.
        double invoices = 1, credits = 2;
        SumInvoicesAndCredits(c.account, h, &invoices, &credits, c.decimals);
        EXPECT_NEAR(invoices, c.invoices, 1e-9) << c.account << " " << c.decimals;
        EXPECT_NEAR(credits, c.credits, 1e-9) << c.account << " " << c.decimals;
    }
}

TEST_P(LedgerLookups, AnalysisShortCodesAreNeverGroupCodes)
{
    NlcodeRec r;
    std::memset(&r, 0, sizeof r);
    fill(r.short_code, sizeof r.short_code, "DOC1");
    std::snprintf(r.seq_no, sizeof r.seq_no, "0001");
    std::snprintf(r.account_0, sizeof r.account_0, "4000");
    // Even with this field filled, the checks below answer 0 and show no message, whether the
    // document has a row, has none or is empty.
    std::snprintf(r.account_9, sizeof r.account_9, "GRP");
    put(TABLE_NLCODE, &r, sizeof r);
    const int h = FileHandle(TABLE_NLCODE, 1);
    ASSERT_GE(h, 0);
    for (const char *document : {"DOC1", "NONE", ""}) EXPECT_EQ(CheckAnalysisShortCodes(h, "", document, 1), 0);
    EXPECT_FALSE(fakekeys::popped("short_is_g"));
    EXPECT_EQ(IsGroupShortCode("", "GRP", 1), 0);
}

// 24 characters, then the version character and the rest of the key.
std::string register_key(const char *stem, char version) { return std::string(stem) + version + "ABC"; }
constexpr const char *kStem = "SUPP0001INV0000000000001";

TEST_P(LedgerLookups, RegisterVersionsReadToTheLatest)
{
    for (char v : {'0', '1', '2'}) put_register(register_key(kStem, v));
    put_register(register_key("PLAIN000INV0000000000001", ' '));
    const int h = FileHandle(TABLE_PLREGHST, 1);
    ASSERT_GE(h, 0);

    PlreghstRec record;
    PlreghstX x;
    // Version 7 is not stored. The lookup still finds the row, so the version in the key passed in
    // does not limit the search, and it ends at version 2.
    const std::string any = register_key(kStem, '7');
    EXPECT_EQ(PlRegisterLatestVersion(any.c_str(), &record, &x, h), 1);
    EXPECT_EQ(register_key(kStem, '2'), history_key_of(record));
    EXPECT_GE(*Geterrcode(), 0);   // the latest row read again last

    // A row with a blank version is found under its own key and counts as the latest.
    const std::string plain = register_key("PLAIN000INV0000000000001", ' ');
    EXPECT_EQ(PlRegisterLatestVersion(plain.c_str(), &record, &x, h), 1);
    EXPECT_EQ(plain, history_key_of(record));

    const std::string none = register_key("NONE0000INV0000000000001", ' ');
    EXPECT_EQ(PlRegisterLatestVersion(none.c_str(), &record, &x, h), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);

    // A key too short to carry a version is read as it is.
    EXPECT_EQ(PlRegisterLatestVersion("SHORT", &record, &x, h), 0);
}

TEST_P(LedgerLookups, RegisterVersionAtTheHighestCharacterStopsThere)
{
    // Taken as unsigned because plain char may be signed. The counter is wider than a character,
    // so the loop ends even if the highest value is 255.
    const unsigned char highest = (unsigned char)GetHighCharVal();
    for (unsigned v = '0'; v <= highest; ++v) put_register(register_key(kStem, char(v)));
    const int h = FileHandle(TABLE_PLREGHST, 1);
    PlreghstRec record;
    PlreghstX x;
    // The answer is 2 instead of 1 when the latest version is the highest character, as no further
    // version can follow it.
    EXPECT_EQ(PlRegisterLatestVersion(register_key(kStem, '0').c_str(), &record, &x, h), 2);
    EXPECT_EQ((unsigned char)record.version[0], highest);
}

TEST_P(LedgerLookups, InvoiceGroupOptions)
{
    // Each ledger's extension row by its own type: the sales row is the longer.
    auto write_invoice = [](int table, auto r, const char *key, const char *group) {
        // The record passed in serves to choose the type; its content is cleared here, and its own
        // size is what gets written.
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.invoice_key, sizeof r.invoice_key, "%s", key);
        std::snprintf(r.doc_group, sizeof r.doc_group, "%s", group);
        put(table, &r, sizeof r);
    };
    // Chooses the record type that belongs to the table, since the two rows differ in length.
    auto invoice = [&](int table, const char *key, const char *group) {
        if (table == TABLE_SLINVX) write_invoice(table, SlinvxRec{}, key, group);
        else write_invoice(table, PlinvxRec{}, key, group);
    };
    auto link = [](const char *type, const char *group, const char *code) {
        CedglkRec r;
        std::memset(&r, 0, sizeof r);
        fill(r.doc_type, sizeof r.doc_type, type);
        std::snprintf(r.doc_group, sizeof r.doc_group, "%s", group);
        std::snprintf(r.group_code, sizeof r.group_code, "%s", code);
        put(TABLE_CEDGLK, &r, sizeof r);
    };
    auto option = [](const char *type, const char *code, int number, const char *flag) {
        CedgdRec r;
        std::memset(&r, 0, sizeof r);
        fill(r.doc_type, sizeof r.doc_type, type);
        fill(r.group_code, sizeof r.group_code, code);
        // Option numbers are stored as two digits, so 5 is kept as "05".
        std::snprintf(r.option_no, sizeof r.option_no, "%02d", number);
        std::snprintf(r.option_flag, sizeof r.option_flag, "%s", flag);
        put(TABLE_CEDGD, &r, sizeof r);
    };
    invoice(TABLE_SLINVX, "SINV1", "G1");
    invoice(TABLE_SLINVX, "SINV2", "G9");   // a group without its link
    invoice(TABLE_PLINVX, "PINV1", "G1");
    link("007", "G1", "C1");
    link("008", "G1", "C2");
    option("007", "C1", 5, "y");
    option("007", "C1", 6, "Y");   // only the lower-case letter switches on
    option("008", "C2", 1, "y");
    option("008", "C1", 5, "y");   // the sales code under the purchase type

    // An answer of -1 means that the invoice or the link of its group was not found, 0 that the
    // option is missing or not "y". PINV1 leads by group G1 and type 008 to code C2, where option
    // 1 is on; option 5 stands under C1 and does not count. Ledger PO gives the same answer as PL,
    // and 105 is not taken for 05.
    const struct {
        const char *ledger, *invoice;
        int option, answer;
    } cases[] = {
        {"SL", "SINV1", 5, 1},  {"SL", "SINV1", 6, 0},  {"SL", "SINV1", 7, 0}, {"SL", "SINV2", 5, -1},
        {"SL", "NONE", 5, -1},  {"SL", "PINV1", 1, -1}, {"PL", "PINV1", 1, 1}, {"PL", "PINV1", 5, 0},
        {"PO", "PINV1", 1, 1},  {"PL", "SINV1", 5, -1}, {"SL", "SINV1", 105, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(IsInvoiceGroupOptionOn(c.ledger, c.invoice, c.option), c.answer)
            << c.ledger << " " << c.invoice << " " << c.option;
}

ORDFEED_ON_BOTH_BACKENDS(LedgerLookups);

// Which extension files a table has is settled once a run: a run of its own
// with the register's groups present.
int register_groups_in_own_run()
{
    fakekeys::Projects projects;
    projects.install({"DA0370", "DA0659"});
    PlreghstRec record;
    PlreghstX x;
    // The two versions carry different register texts, R0 and R1, so the text read back tells
    // which row it came from.
    for (char v : {'0', '1'}) {
        std::memset(&record, 0, sizeof record);
        std::memset(&x, 0, sizeof x);
        set_history_key(record, register_key(kStem, v));
        std::snprintf(x.vat_register, sizeof x.vat_register, "R%c", v);
        SelectExtensions(TABLE_PLREGHST, -1);
        if (!FileWriteX(TABLE_PLREGHST, 2, -1, &record, &x, 0, sizeof record, sizeof x)) return 1;
    }
    // After the loop the record still holds R1 from the last write. Overwriting it makes sure that
    // the text checked below comes from the read.
    std::memset(&x, 'z', sizeof x);
    const int h = FileHandle(TABLE_PLREGHST, 1);
    // The return codes 1, 2 and 3 become the exit code of the child, so a failure tells which step
    // went wrong.
    if (PlRegisterLatestVersion(register_key(kStem, '0').c_str(), &record, &x, h) != 1) return 2;
    if (std::string(x.vat_register) != "R1") return 3;   // the latest row's groups read with it
    return 0;
}

TEST_P(LedgerLookups, RegisterVersionReadWithItsExtensionGroups)
{
    // This style starts the test program anew for the child instead of just forking it, so nothing
    // settled by earlier tests is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(register_groups_in_own_run()), ::testing::ExitedWithCode(0), "");
}

} // namespace
