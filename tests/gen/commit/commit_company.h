// A fresh company per case on each backend, with the real system keys and
// the switches of the case; rows seeded and read back through the table layer.
#ifndef TESTS_GEN_COMMIT_COMMIT_COMPANY_H
#define TESTS_GEN_COMMIT_COMMIT_COMPANY_H

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "porecs.h"
#include "predicates.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

class CommitCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetSysKeyReader(nullptr);
        scr_script_push(nullptr);   // headless: pop-ups are recorded, not waited for
        install({});
    }
    void TearDown() override
    {
        projects.install({});
        forget_extension_layouts();
        BackendCompany::TearDown();
    }
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        forget_extension_layouts();
    }
    static void forget_extension_layouts()
    {
        ResetRunState();
        FileCloseAllSlots();
        for (int file : {TABLE_POHEAD, TABLE_POREQ, TABLE_NLCOHIS, TABLE_NLCOHISG, TABLE_PRCO, TABLE_PRCOG,
                         TABLE_PRSJ, TABLE_PRSG, TABLE_PRST, TABLE_PRSE}) {
            FXForgetTable(file);
        }
    }
    // A requisition header committed in the period given, through the table
    // layer with its commitment extension.
    static void put_requisition(const char *number, const char *year, const char *period)
    {
        std::vector<char> header(POREQ_M_RECLEN);
        std::memcpy(header.data(), number, std::strlen(number));
        PoreqX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.act_comm_year, sizeof x.act_comm_year, "%s", year);
        std::snprintf(x.act_comm_period, sizeof x.act_comm_period, "%s", period);
        SelectExtensions(TABLE_POREQ, TABLE_POREQC);
        ASSERT_TRUE(FileWriteX(TABLE_POREQ, 2, -1, header.data(), &x, 0, 0, 0)) << ErrcodeName(*Geterrcode());
    }
    // How many rows the table has, read on from where FileFindKey's mode
    // puts the first key.
    template <typename Row>
    static int count_rows(int table, char first_mode)
    {
        char key[FILE_KEY_LEN + 1] = "";
        FileFindKey(table, 1, first_mode, 1, key);
        Row r;
        int n = 0;
        while (FileRead(table, 1, 'N', 1, key, 0, &r, 0)) ++n;
        return n;
    }
    // The row of the key, read through the table layer (false when missing).
    template <typename Row>
    static bool row(int table, const std::string &key, Row &out, int index = 1)
    {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        std::memset(&out, 0, sizeof out);
        const bool found = FileRead(table, 1, 'D', index, k, 0, &out, 0) != 0;
        FileUnlock(table, 1);
        return found;
    }
};

#endif
