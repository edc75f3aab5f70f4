// Customer and telesales addresses kept in line as SLATMCHADD and
// SLATMCHPCD say, the question answered by scripted keys, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "addressmatch.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "row_holder.h"
#include "runstate.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Each case sets SLATMCHADD, hands SlMatchAddresses a customer and a telesales record, and reads
// the stored rows back to see what was copied. The seeded pair C1 and C1/TS1 starts with equal
// addresses, so a difference comes from what the case changes in memory. Settings are cached for
// the run, so after a change the cache has to be dropped and the tables reopened. The screen log
// shows whether a question was asked, and scripted keys answer it.
class AddressMatch : public BackendCompany {
protected:
    // The update handle passed to SlMatchAddresses; -1 means not open, which fresh and TearDown
    // test before closing.
    int telesales_ = -1;
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[slcust.m]\naccount,name,address_1,postcode,code_1,cust_warehouse\n"
                          "C1,Old name,1 Old Street,AB1 2CD,K1,WH01\n"
                          "[atstat.m]\ncustomer,ts_code,name,address_1,postcode,postcode_key,code_1,warehouse\n"
                          "C1,TS1,Old name,1 Old Street,AB1 2CD,AB1 2CD,K1,WH\n"
                          "[sysdir.m]\nkey_name,key_value\nSL_INSTAL,YES\nSLATMCHPCD,YES\n");
        fresh();
    }
    void TearDown() override
    {
        if (telesales_ >= 0) dbi_close(telesales_, 0);
        BackendCompany::TearDown();
    }
    void fresh()
    {
        if (telesales_ >= 0) dbi_close(telesales_, 0);
        FileCloseAllSlots();
        // Forgets the cached settings, so the next call reads sysdir again. Without this a value
        // set by a case would go unnoticed.
        ResetRunState();
        telesales_ = dbi_open(testco::table_path(TABLE_ATSTAT).c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(telesales_, 0);
    }
    void setting(const char *name, const char *value)
    {
        testco::set_key(name, value);
        fresh();
    }
    static SlcustRec customer()
    {
        SlcustRec r{};
        char key[FILE_KEY_LEN + 1];
        EXPECT_TRUE(FileReadRow(TABLE_SLCUST, 1, 'D', 1, SlcustRecKey1(key, "C1"), 0, r));
        return r;
    }
    static AtstatRec telesales()
    {
        AtstatRec r{};
        char key[FILE_KEY_LEN + 1];
        EXPECT_TRUE(FileReadRow(TABLE_ATSTAT, 1, 'D', 1, AtstatRecKey1(key, "C1", "TS1"), 0, r));
        return r;
    }
    // The customer as an entry screen hands it over: its address changed.
    static SlcustRec moved()
    {
        SlcustRec c = customer();
        std::strcpy(c.address_1, "9 New Road");
        std::strcpy(c.postcode, "ZZ9 9ZZ");
        return c;
    }
    int match(const SlcustRec &c, const AtstatRec &t, int kind, int direction, const char *keys = "")
    {
        // Clears the screen log, so that a later search finds what this call wrote and not a
        // question from an earlier one.
        scr_reset();
        // With no keys pushed the call runs unattended and a question takes its default answer.
        if (*keys) scr_script_push(keys);
        const int status = SlMatchAddresses(telesales_, &c, &t, kind, 0, direction);
        // Closes the tables so the checks that follow read the stored rows again.
        FileCloseAllSlots();
        return status;
    }
};

TEST_P(AddressMatch, YesCopiesWithoutAQuestion)
{
    setting("SLATMCHADD", "YES");
    match(moved(), telesales(), 1, MATCH_INTO_TELESALES);
    const AtstatRec t = telesales();
    EXPECT_EQ(fieldtext::trimmed(t.address_1), "9 New Road");
    EXPECT_EQ(fieldtext::trimmed(t.postcode), "ZZ9 9ZZ");
    EXPECT_EQ(fieldtext::trimmed(t.postcode_key), "ZZ9 9ZZ") << "kept in line by SLATMCHPCD";
    // A search result of -1 means the log has no such line: no question was put.
    EXPECT_EQ(scr_log_find("POPLIST", 0), -1);
}

TEST_P(AddressMatch, NoNeverCopies)
{
    setting("SLATMCHADD", "NO");
    match(moved(), telesales(), 1, MATCH_INTO_TELESALES);
    EXPECT_EQ(fieldtext::trimmed(telesales().address_1), "1 Old Street");
}

TEST_P(AddressMatch, AskChangeWithTheStoredCustomerUnchangedAsksNothingAndCopiesNothing)
{
    setting("SLATMCHADD", "ASK_CHANGE");
    // The telesales record differs, but the customer given is the one stored.
    AtstatRec t = telesales();
    std::strcpy(t.address_1, "Elsewhere");
    SlcustRec c = customer();
    EXPECT_EQ(AddressChangeApproved(&c, &t, 0, MATCH_INTO_TELESALES), 0);
    // F9 would approve the copy if a question came up, so a wrongly asked question would change
    // the stored address as well as show in the log.
    match(c, t, 1, MATCH_INTO_TELESALES, "F9");
    EXPECT_EQ(scr_log_find("POPLIST", 0), -1) << "nothing asked";
    EXPECT_EQ(fieldtext::trimmed(telesales().address_1), "1 Old Street") << "nothing copied";
}

TEST_P(AddressMatch, AskChangeAsksWhenTheCustomerChanged)
{
    setting("SLATMCHADD", "ASK_CHANGE");
    match(moved(), telesales(), 1, MATCH_INTO_TELESALES, "F1");
    EXPECT_GE(scr_log_find("POPLIST The customer's address has changed: change telesales account TS1 too?", 0), 0);
    EXPECT_EQ(fieldtext::trimmed(telesales().address_1), "1 Old Street") << "F1 leaves it";
    match(moved(), telesales(), 1, MATCH_INTO_TELESALES, "F9");
    EXPECT_EQ(fieldtext::trimmed(telesales().address_1), "9 New Road") << "F9 copies";
}

TEST_P(AddressMatch, AskAlwaysAsksUnattendedAndTheDefaultCopiesNothing)
{
    setting("SLATMCHADD", "ASK_ALWAYS");
    match(moved(), telesales(), 1, MATCH_INTO_TELESALES);
    // No key was scripted, so the question is answered by its default F1, the key that leaves the
    // address alone.
    EXPECT_GE(scr_log_find("DEFAULT F1", 0), 0);
    EXPECT_EQ(fieldtext::trimmed(telesales().address_1), "1 Old Street");
}

TEST_P(AddressMatch, KindFourCopiesAWarehouseThatDiffersUnderTheCondition)
{
    setting("SLATMCHADD", "YES");
    // These settings together let a differing warehouse be copied. Changing ATWHSEQ from A to W
    // further down is enough to stop it.
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nOPCUSTWH,YES\nST_INSTAL,YES\nATWHSEQ,A\n");
    fresh();
    SlcustRec c = customer();
    std::strcpy(c.cust_warehouse, "W2");
    const AtstatRec now = telesales();
    // With equal addresses, the warehouse is the one thing left that can cause the copy.
    ASSERT_EQ(AddressDiffers(&c, &now), 0) << "equal addresses";
    match(c, telesales(), 4, MATCH_INTO_TELESALES);
    EXPECT_EQ(fieldtext::trimmed(telesales().warehouse), "W2");

    // Without the condition the warehouse alone copies nothing.
    testco::set_key("ATWHSEQ", "W");
    fresh();
    std::strcpy(c.cust_warehouse, "W3");
    match(c, telesales(), 4, MATCH_INTO_TELESALES);
    // The stored value is still W2 from the first half; W3 was not copied.
    EXPECT_EQ(fieldtext::trimmed(telesales().warehouse), "W2");
}

TEST_P(AddressMatch, IntoTheCustomerOnlyWithTheSalesLedger)
{
    setting("SLATMCHADD", "YES");
    AtstatRec t = telesales();
    // The long fifth line, not the ordinary one, is what must arrive in the customer's address_5.
    std::strcpy(t.long_line_5, "A long fifth line");
    std::strcpy(t.address_1, "From telesales");
    testco::set_key("SL_INSTAL", "NO");
    fresh();
    EXPECT_EQ(match(customer(), t, 1, MATCH_INTO_CUSTOMER), 0);
    EXPECT_EQ(fieldtext::trimmed(customer().address_1), "1 Old Street");

    testco::set_key("SL_INSTAL", "YES");
    fresh();
    match(customer(), t, 1, MATCH_INTO_CUSTOMER);
    const SlcustRec c = customer();
    EXPECT_EQ(fieldtext::trimmed(c.address_1), "From telesales");
    EXPECT_EQ(fieldtext::trimmed(c.address_5), "A long fifth line") << "line 5 from the long fifth line";
}

TEST_P(AddressMatch, ARecordHeldElsewhereIsNamedAndLeftAlone)
{
    setting("SLATMCHADD", "YES");
    // Read before the row is held, so the record handed over does not depend on reading a locked
    // row.
    const AtstatRec t = telesales();
    dbi_close(telesales_, 0);
    telesales_ = -1;
    FileCloseAllSlots();
    // This process lets go of its files and connection first; the holder then takes the row, and
    // fresh opens the table again as a competitor for it.
    dbi_disconnect();
    testco::RowHolder holder;
    // The key is customer and telesales code, each padded with blanks to eight characters.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_ATSTAT), "C1      TS1     ", sizeof(AtstatRec)));
    fresh();
    match(moved(), t, 1, MATCH_INTO_TELESALES);
    EXPECT_GE(scr_log_find("POPUP cant_lock_for_update: C1      TS1", 0), 0);
    // The refused update must not leave its transaction open for the caller.
    EXPECT_EQ(dbi_in_transaction(), 0);
    holder.release();
    EXPECT_EQ(fieldtext::trimmed(telesales().address_1), "1 Old Street");
}

TEST_P(AddressMatch, TheCallersKeysAreKeptWhenNothingIsCopied)
{
    setting("SLATMCHADD", "NO");
    *Getfnkey() = 7;
    *Getgotkey() = 7;
    // Both key variables hold 7 beforehand; a call that copies nothing has to leave that value in
    // place.
    match(moved(), telesales(), 1, MATCH_INTO_TELESALES);
    EXPECT_EQ(*Getfnkey(), 7);
    EXPECT_EQ(*Getgotkey(), 7);
}

ORDFEED_ON_BOTH_BACKENDS(AddressMatch);

} // namespace
