// The reservation quantity form and its take from other projects, headless
// with scripted keys: what it asks for when its caller left it blank, the
// refusals that leave the user on the field, the split of an increase
// between free stock and other projects, and the takes kept together with
// the project's new reservation or not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filelock.h"
#include "korel.h"
#include "row_holder.h"
#include "stkresrv.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "strsform.h"
#include "strsitem.h"
#include "stsettings.h"
#include "tables.h"

namespace {

using stockrows::layer_key;
using stockrows::reservation;

class ReservationForm : public BackendCompany {
protected:
    std::string item_ = stockrows::stock_key("01", "WIDGET");
    char project_[21] = "";
    char stock_[23] = "";
    char sequence_[7] = "";
    char batch_[11] = "";

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSTCOSTTYPE,STANDARD\nSTWTAVCOST,NO\nSTBATINFO,YES\n"
                          "BMREJCOST,NO\nSTLIFOFIFO,FIFO\nSTINSPECT,NONE\nSTEXPIRY,NO\n");
        testco::seed_rows("[stock.m]\nwarehouse,product,batch_control,qty_in_stock,description\n"
                          "01,WIDGET,Y,13,Blue widget\n"
                          "[prpj.m]\nprpjkey_string,description\nPROJ1,First project\nPROJ2,Second project\n"
                          "PROJ3,Third project\n"
                          // one layer of 13: PROJ2 holds 10 of it, 3 free
                          "[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free,"
                          "passed_inspection\n01,WIDGET,000001,B1,13,3,Y\n"
                          "[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                          "01,WIDGET,000001,PROJ2,10\n"
                          "[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,10,N,N,N\n");
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    double enter(const char *form, const char *keys)
    {
        scr_script_push(keys);
        const double change = StrsEnterQuantity(form, project_, stock_, sequence_, batch_, "%-10.2f");
        EXPECT_EQ(stockrows::invariant_fault(item_), "");
        return change;
    }
    double on(const char *project) const { return reservation(layer_key("01", "WIDGET", "000001"), project); }
    bool said(const char *what) const { return scr_log_find(what, 0) >= 0; }
};

// Everything blank in layer mode: the item, the project and the batch are
// asked for in turn, each refusal leaving the user on its field.
TEST_P(ReservationForm, AsksForWhatIsBlank)
{
    // item: blank, unknown, known; project: unknown, known; batch: unknown,
    // known; then 2 of the 3 free
    EXPECT_EQ(enter("res_btch_qty", "F9,RETURN,=NOSUCH,F9,RETURN,=01WIDGET,F9,=PROJX,F9,RETURN,=PROJ1,F9,"
                                    "=B9,F9,RETURN,=B1,F9,=2,F9,F9,RETURN"),
              2);
    EXPECT_TRUE(said("POPUP no_stockcode"));
    EXPECT_TRUE(said("POPUP bad_stockcode"));
    EXPECT_TRUE(said("POPUP bad_projcode"));
    EXPECT_TRUE(said("POPUP bad_batch"));
    EXPECT_STREQ(project_, "PROJ1");
    EXPECT_STREQ(sequence_, "000001");
    EXPECT_STREQ(batch_, "B1");
    EXPECT_EQ(on("PROJ1"), 2);
    EXPECT_GE(scr_log_find("FIELD res_btch_qty.res_units=10.00", 0), 0);
}

// The same total as now, or an increase above the free stock when no
// other project holds any: said, nothing written, the user types again.
TEST_P(ReservationForm, UnchangedOrAboveTheFreeStock)
{
    fieldtext::copy(project_, "PROJ1");
    fieldtext::copy(stock_, item_.c_str());
    testco::clear_table(stockrows::path(TABLE_STRESRV));
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "01,WIDGET,000001,PROJ1,0.5\n[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,"
                      "wo_review\n01WIDGET,0.5,N,N,N\n[stque.m]\nwarehouse,product,sequence_number,batch,"
                      "total_quantity,quantity_free\n01,WIDGET,000001,B1,3,2.5\n");
    EXPECT_EQ(enter("res_quantity", "=0.5,F9,RETURN,F1"), 0);
    EXPECT_TRUE(said("POPUP res_unchanged"));
    EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD), 0);
    // No other project: 3.5 more is above the 2.5 free; 0.5 more is taken.
    fieldtext::copy(sequence_, "000001");
    fieldtext::copy(batch_, "B1");
    EXPECT_EQ(enter("res_btch_qty", "=4,F9,RETURN,=1,F9"), 0.5);
    EXPECT_TRUE(said("POPUP strs_insuff_free"));
    EXPECT_EQ(on("PROJ1"), 1);
}

class TakeDialogue : public ReservationForm {
protected:
    void SetUp() override
    {
        ReservationForm::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fieldtext::copy(project_, "PROJ1");
        fieldtext::copy(stock_, item_.c_str());
        fieldtext::copy(sequence_, "000001");
        fieldtext::copy(batch_, "B1");
    }
};

// Free 3, PROJ2 holding 10, an increase of 8: 3 from free stock (preset),
// 5 taken from PROJ2.
TEST_P(TakeDialogue, FreeStockAndAnotherProject)
{
    EXPECT_EQ(enter("res_btch_qty", "=8,F9,RETURN,=5,F9,RETURN"), 8);
    EXPECT_GE(scr_log_find("FIELD res_btch_qty.res_from_free=3.00", 0), 0);
    EXPECT_EQ(on("PROJ2"), 5);
    EXPECT_EQ(on("PROJ1"), 8);
    EXPECT_EQ(stockrows::layer_free(layer_key("01", "WIDGET", "000001")), 0);
}

// Taking more than a project holds, or parts that do not add up to the
// increase, is refused; fractions that add up are taken.
TEST_P(TakeDialogue, RefusalsAndFractions)
{
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free\n"
                      "01,WIDGET,000001,B1,16,3\n[stresrv.m]\nwarehouse,product,sequence_number,project_code,"
                      "reserved_qty\n01,WIDGET,000001,PROJ3,3\n[stockrv.m]\nkey_text,proj_res_qty,po_review,"
                      "so_review,wo_review\n01WIDGET,13,N,N,N\n");
    // increase 4: free 3 preset; PROJ2 0, PROJ3 4 (holds 3): refused; then
    // PROJ3 2 with 3 from free: refused (5); then 0.5 and 0.5 with 3 free
    EXPECT_EQ(enter("res_btch_qty", "=4,F9,RETURN,RETURN,=4,F9,RETURN,UP,=2,F9,RETURN,UP,UP,=0.5,=0.5,F9,RETURN"), 4);
    EXPECT_TRUE(said("POPUP qty_exceeds_proj: More is taken from project PROJ3"));
    EXPECT_TRUE(said("POPUP bad_total: The quantities taken add up to 2.00, and 4.00 is needed"));
    EXPECT_EQ(on("PROJ2"), 9.5);
    EXPECT_EQ(on("PROJ3"), 2.5);
    EXPECT_EQ(on("PROJ1"), 4);
}

// Eleven other projects hold 1 each and nothing is free: the first page
// shows ten of them, F6 the eleventh; what was typed on the first page is
// kept when paging, and all eleven are taken.
TEST_P(TakeDialogue, ElevenProjectsOverTwoPages)
{
    std::string rows = "[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n";
    for (int n = 1; n <= 11; ++n) rows += fieldtext::printed("01,WIDGET,000001,P%02d,1\n", n);
    testco::clear_table(stockrows::path(TABLE_STRESRV));
    testco::seed_rows(rows + "[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,wo_review\n01WIDGET,11,N,N,N\n"
                             "[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free\n"
                             "01,WIDGET,000001,B1,11,0\n");
    std::string keys = "=11,F9";
    for (int n = 0; n < 10; ++n) keys += ",=1";
    keys += ",F6,=1,F9,RETURN";
    EXPECT_EQ(enter("res_btch_qty", keys.c_str()), 11);
    EXPECT_GE(scr_log_find("FIELD res_btch_qty.project_code[1]=P11", 0), 0) << "the second page";
    for (int n = 1; n <= 11; ++n) EXPECT_LE(on(fieldtext::printed("P%02d", n).c_str()), 0) << "none left: " << n;
    EXPECT_EQ(on("PROJ1"), 11);
}

// The project's own reservation cannot be made (its row is held by another
// process): the take from PROJ2 is not kept either.
TEST_P(TakeDialogue, ATakeIsNotKeptWhenTheReservationFails)
{
    char key[STRESRV_M_KEY1_LEN + 1];
    StresrvRecKey1(key, "01", "WIDGET", "000001", "PROJ1");
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "01,WIDGET,000001,PROJ1,0.5\n[stockrv.m]\nkey_text,proj_res_qty,po_review,so_review,"
                      "wo_review\n01WIDGET,10.5,N,N,N\n[stque.m]\nwarehouse,product,sequence_number,batch,"
                      "total_quantity,quantity_free\n01,WIDGET,000001,B1,13,2.5\n");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STRESRV), key, sizeof(StresrvRec)));
    const int limit = FileLockSetWaitLimit(1);
    EXPECT_EQ(enter("res_btch_qty", "=8.5,F9,RETURN,=5.5,F9,RETURN,F1,F1"), 0);
    FileLockSetWaitLimit(limit);
    holder.release();
    EXPECT_EQ(on("PROJ2"), 10);
    EXPECT_EQ(on("PROJ1"), 0.5);
    EXPECT_EQ(stockrows::reserved_total(item_), 10.5);
}

// Item mode with inspection WARNING: PROJ2 holds 5 on an inspected layer
// and 5 on an uninspected one, and nothing is free. Taking 2 from PROJ2
// re-reserves its 8 automatically, which needs the uninspected layer, and
// so does PROJ1's 2: the operator is asked once, with no transaction open,
// and both are made with the answer.
class UninspectedTake : public TakeDialogue {
protected:
    void SetUp() override
    {
        TakeDialogue::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fieldtext::copy(sequence_, "");
        fieldtext::copy(batch_, "");
        testco::set_key("STINSPECT", "WARNING");
        testco::clear_table(stockrows::path(TABLE_STRESRV));
        testco::seed_rows("[stock.m]\nwarehouse,product,batch_control,qty_in_stock,description\n"
                          "01,WIDGET,Y,10,Blue widget\n"
                          "[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free,"
                          "passed_inspection\n01,WIDGET,000001,B1,5,0,Y\n01,WIDGET,000002,B2,5,0,N\n"
                          "[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                          "01,WIDGET,000001,PROJ2,5\n01,WIDGET,000002,PROJ2,5\n");
    }
    double at(const char *sequence, const char *project) const
    {
        return reservation(layer_key("01", "WIDGET", sequence), project);
    }
};

TEST_P(UninspectedTake, AskedOnceOutsideTheTransaction)
{
    EXPECT_EQ(enter("res_quantity", "=2,F9,=2,F9,F9,RETURN"), 2);
    const char *question = "POPLIST Not enough inspected stock";
    const int asked = scr_log_find(question, 0);
    EXPECT_GE(asked, 0);
    EXPECT_EQ(scr_log_find(question, asked + 1), -1) << "one answer serves the whole take";
    EXPECT_EQ(at("000001", "PROJ2"), 5);
    EXPECT_EQ(at("000002", "PROJ2"), 3);
    EXPECT_EQ(at("000002", "PROJ1"), 2);
    EXPECT_EQ(stockrows::layer_free(layer_key("01", "WIDGET", "000002")), 0);
}

// Declined: nothing is taken from PROJ2 and PROJ1 gets nothing.
TEST_P(UninspectedTake, DeclinedTakesNothing)
{
    EXPECT_EQ(enter("res_quantity", "=2,F9,=2,F9,F1,RETURN,F1,F1"), 0);
    EXPECT_EQ(at("000001", "PROJ2"), 5);
    EXPECT_EQ(at("000002", "PROJ2"), 5);
    EXPECT_EQ(at("000002", "PROJ1"), -1) << "no reservation row";
}

// Inside a caller's transaction the automatic reservation never asks: it
// ends short and says the answer is wanted.
TEST_P(UninspectedTake, NeverAskedInsideATransaction)
{
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,batch,total_quantity,quantity_free,"
                      "passed_inspection\n01,WIDGET,000003,B3,4,4,N\n");
    scr_log_clear();
    StLoadStockSettings(0, nullptr);
    StrsUninspectedAnswer(0);
    ASSERT_GE(dbi_beginx(), 0);
    double reserved = 0;
    EXPECT_EQ(StrsAutoReserve("PROJ1", item_.c_str(), 2, &reserved), STRS_NOT_ENOUGH_GOOD);
    EXPECT_EQ(StrsUninspectedNeeded(), 1);
    dbi_abortx();
    EXPECT_EQ(scr_log_find("Not enough inspected stock", 0), -1);
    StrsUninspectedAnswer(1);
    EXPECT_EQ(StrsAutoReserve("PROJ1", item_.c_str(), 2, &reserved), STRS_OK);
    StrsUninspectedAnswer(0);
    EXPECT_EQ(at("000003", "PROJ1"), 2);
    EXPECT_EQ(stockrows::invariant_fault(item_), "");
}

ORDFEED_ON_BOTH_BACKENDS(ReservationForm);
ORDFEED_ON_BOTH_BACKENDS(TakeDialogue);
ORDFEED_ON_BOTH_BACKENDS(UninspectedTake);

}  // namespace
