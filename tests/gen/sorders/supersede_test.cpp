// Superseded items on order lines: the chain followed to its end, stopped by
// a replacement that is held, obsolete, a bundle or not yet current, by the
// replacement limit of a collecting caller, and by a chain that comes round
// to an item already passed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "day_text.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filex.h"
#include "korel.h"
#include "po_rows.h"
#include "supersede.h"
#include "tables.h"

namespace {

using testco::day_text;
using testco::set_key;

// Each test resolves one superseded item and reads back what changed. SetUp seeds a small stock
// table of replacement chains, call() reads one product into the fixture's buffers and returns an
// argument block pointing at them, and OpResolveSupersession then works on those same buffers. The
// tests compare its return value with the product left on the order line, the pop-up log or the
// collected messages. Because the buffers are shared, call() has to run again before each further
// resolution, and the switches and keys a case depends on have to be set before the resolver runs.
class Supersession : public BackendCompany {
protected:
    porows::Switches switches_{{TABLE_STOCK}};
    OpheadRec header_{};
    OpdetRec line_{};
    StockRec stock_{};
    StockX ext_{};
    // Holds a two-character warehouse, a product padded to twenty characters and the terminator.
    char key_out_[23] = "";
    int counted_ = 0, limited_ = 0;
    char limit_message_[OP_SUPER_MESSAGE] = "";
    // The 40 slots are repeated as message_room in call(), so the two numbers must change
    // together.
    char messages_[40][OP_SUPER_MESSAGE] = {};

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Every test starts with no switch installed; those that want the checks install DA0650
        // themselves.
        switches_.install({});
        set_key("STREPHELD", "FORBID");
        set_key("STREPOBS", "FORBID");
        set_key("OPSUPERMAN", "AUTO");
        set_key("OPSUPERDAT", "");
        // Left empty, this key gives the default limit, which the collecting test sees as ten
        // replacements.
        set_key("EISUPERMAX", "");
        // The replaced_by column joins warehouse and product in one value, so 01B means product B
        // in warehouse 01.
        std::string rows = "[stock.m]\nwarehouse,product,replaced_by,replace_from,held,obsolete,item_kind,qty_in_stock\n";
        rows += "01,PLAIN,,,N,N,P,5\n";
        rows += "01,A,01B,,N,N,P,5\n01,B,01C,,N,N,P,5\n01,C,,,N,N,P,5\n";
        rows += "01,LOOP1,01LOOP2,,N,N,P,5\n01,LOOP2,01LOOP3,,N,N,P,5\n01,LOOP3,01LOOP1,,N,N,P,5\n";
        // The start date lies ahead of today, so LATE stays put by today's date but moves on when
        // a later date is the one compared.
        rows += "01,LATE,01C," + day_text(5) + ",N,N,P,5\n";
        rows += "01,TOHELD,01HELD,,N,N,P,5\n01,HELD,,,Y,N,P,5\n";
        // OBS has no stock while OBSFREE below has 7; that quantity is what separates a refused
        // obsolete replacement from one the operator may take.
        rows += "01,TOOBS,01OBS,,N,N,P,5\n01,OBS,,,N,Y,P,0\n";
        rows += "01,TOOBSFREE,01OBSFREE,,N,N,P,5\n01,OBSFREE,,,N,Y,P,7\n";
        // GONE has no stock row on purpose, so the lookup of this replacement fails.
        rows += "01,TOGONE,01GONE,,N,N,P,5\n";
        // LONG0 to LONG13 make thirteen steps, more than the default limit of ten and fewer than
        // the 20 set later.
        for (int i = 0; i < 13; ++i)
            rows += "01,LONG" + std::to_string(i) + ",01LONG" + std::to_string(i + 1) + ",,N,N,P,5\n";
        rows += "01,LONG13,,,N,N,P,5\n";
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(rows));
        fieldtext::copy(header_.account, "CUST1");
    }
    void TearDown() override
    {
        switches_.install({});
        BackendCompany::TearDown();
    }

    // The block holds pointers into the fixture, so a test may still alter line_ or header_ after
    // this call and the resolver sees it. The line is rebuilt from zero each time, but header_
    // keeps what the test put there.
    OpSupersedeCall call(const char *product, const char *mode, int interactive)
    {
        char key[FILE_KEY_LEN + 1];
        StockRecKey1(key, "01", product);
        std::memset(&stock_, 0, sizeof stock_);
        std::memset(&ext_, 0, sizeof ext_);
        SelectExtensions(TABLE_STOCK, -1);
        EXPECT_TRUE(FileReadX(TABLE_STOCK, 2, -1, 'D', 1, key, 0, &stock_, &ext_, 0, sizeof stock_, sizeof ext_))
            << product;
        std::memset(&line_, 0, sizeof line_);
        std::memcpy(line_.warehouse, "01", 2);
        fieldtext::copy(line_.product, product);
        line_.line_kind[0] = 'P';
        std::memset(messages_, 0, sizeof messages_);
        counted_ = limited_ = 0;
        OpSupersedeCall c{};
        c.stock = &stock_;
        c.stock_ext = &ext_;
        c.header = &header_;
        c.line = &line_;
        c.stock_key_out = key_out_;
        c.stock_handle = -1;
        c.bundle = 1;
        c.interactive = interactive;
        c.warehouse_text = "";
        c.message_count = &counted_;
        c.limit_count = &limited_;
        c.limit_message = limit_message_;
        c.messages = messages_;
        c.message_room = 40;
        c.decimals = 2;
        c.inspection = "NONE";
        c.mode = mode;
        return c;
    }
    std::string line_product() const { return fieldtext::trimmed(line_.product, sizeof line_.product); }
    std::string stock_product() const { return fieldtext::trimmed(stock_.product, sizeof stock_.product); }
};

TEST_P(Supersession, ChainsFollowedAndStopped)
{
    switches_.install({"DA0650"});   // checks on, OPSUPERMAN "AUTO" accepts each step
    // LOOP1 moves to LOOP2 and then LOOP3, whose replacement is LOOP1 again, so LOOP3 is the last
    // new item. LATE stays without a pop-up, while the held, obsolete and absent replacements each
    // stay with one.
    const struct {
        const char *why;
        const char *product;
        const char *ends_on;
        const char *popup;
    } cases[] = {
        {"not superseded: nothing changes", "PLAIN", "PLAIN", nullptr},
        {"A to B to C accepted", "A", "C", nullptr},
        {"a chain that comes round stops on the last new item", "LOOP1", "LOOP3", "POPUP super_cycle"},
        {"a replacement that starts later", "LATE", "LATE", nullptr},
        {"a held replacement under FORBID", "TOHELD", "TOHELD", "POPUP super_held_forbid"},
        {"an obsolete replacement without free stock", "TOOBS", "TOOBS", "POPUP super_obs_forbid"},
        {"a replacement not on file", "TOGONE", "TOGONE", "POPUP missing_super"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Without this a pop-up from an earlier case would satisfy or spoil the search for this
        // one.
        scr_log_clear();
        OpSupersedeCall args = call(c.product, "", 1);
        EXPECT_EQ(OpResolveSupersession(&args), -1);
        EXPECT_EQ(line_product(), c.ends_on);
        // The stock record has to move along with the line, or the caller would go on with the old
        // item's data.
        EXPECT_EQ(stock_product(), c.ends_on);
        if (c.popup) EXPECT_GE(scr_log_find(c.popup, 0), 0);
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    }
}

// Without checks and without a terminal every step is accepted by itself:
// only the guard ends a circular chain.
TEST_P(Supersession, CircularChainEndsUnattended)
{
    // From LOOP2 the chain runs to LOOP3 and LOOP1; the next step would be LOOP2 again.
    OpSupersedeCall args = call("LOOP2", "", 0);
    EXPECT_EQ(OpResolveSupersession(&args), -1);
    EXPECT_EQ(line_product(), "LOOP1");
    EXPECT_STREQ(key_out_, "01LOOP1               ");
}

// The operator is asked when automatic acceptance is off: F1 keeps the item,
// F9 takes the obsolete one with free stock.
TEST_P(Supersession, OperatorDecides)
{
    switches_.install({"DA0650"});
    set_key("OPSUPERMAN", "");
    // The key press is queued before the call because the prompt reads it while resolving.
    scr_script_push("F1");
    OpSupersedeCall args = call("A", "", 1);
    EXPECT_EQ(OpResolveSupersession(&args), -1);
    EXPECT_EQ(line_product(), "A");
    scr_log_clear();
    scr_script_push("F9");
    args = call("TOOBSFREE", "", 1);
    EXPECT_EQ(OpResolveSupersession(&args), -1);
    // STREPOBS is still FORBID here; the 7 in free stock is what lets F9 accept the item.
    EXPECT_EQ(line_product(), "OBSFREE");
    EXPECT_GE(scr_log_find("obsolete, 7.00 free", 0), 0);
}

TEST_P(Supersession, CollectingCallerStopsAtTheLimit)
{
    OpSupersedeCall args = call("LONG0", "EI", 0);
    // Ten steps lead from LONG0 to LONG10 and the eleventh is refused, which gives 0 instead of
    // -1. The ten messages fill slots 0 to 9, so slot 10 must still be empty.
    EXPECT_EQ(OpResolveSupersession(&args), 0);
    EXPECT_EQ(line_product(), "LONG10");
    EXPECT_EQ(limited_, 1);
    EXPECT_NE(std::string(limit_message_).find("Too many"), std::string::npos);
    EXPECT_EQ(counted_, 10);
    EXPECT_NE(std::string(messages_[0]).find("01LONG0"), std::string::npos) << messages_[0];
    EXPECT_EQ(messages_[10][0], 0);
    set_key("EISUPERMAX", "20");
    args = call("LONG0", "EI", 0);
    EXPECT_EQ(OpResolveSupersession(&args), -1);
    EXPECT_EQ(line_product(), "LONG13");
}

TEST_P(Supersession, BundleComponentKeepsItsItem)
{
    OpSupersedeCall args = call("A", "", 1);
    // Set after call(), which always writes kind P; the block points at line_, so the change takes
    // effect.
    line_.line_kind[0] = 'b';
    scr_log_clear();
    EXPECT_EQ(OpResolveSupersession(&args), -1);
    EXPECT_EQ(line_product(), "A");
    EXPECT_GE(scr_log_find("POPUP warn_super", 0), 0);
}

// With OPSUPERDAT "REQUIRED" the order's required date decides.
TEST_P(Supersession, RequiredDateDecides)
{
    switches_.install({"DA0650"});
    set_key("OPSUPERDAT", "REQUIRED");
    // The required date falls five days after LATE's replacement starts, so the step to C is open
    // although today is too early.
    fieldtext::copy(header_.required_date, day_text(10).c_str());
    OpSupersedeCall args = call("LATE", "", 1);
    EXPECT_EQ(OpResolveSupersession(&args), -1);
    EXPECT_EQ(line_product(), "C");
}

ORDFEED_ON_BOTH_BACKENDS(Supersession);

}  // namespace
