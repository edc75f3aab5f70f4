// A company with the financial calendar MAIN: 2019 with 12 monthly periods,
// 2020 with 13 (the last starts 31/12/20).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "temp_company.h"

namespace testco {

// The calendar table's section of a seed.
inline std::string main_calendar_rows()
{
    std::string s = "\n[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n";
    char row[96];
    for (int year = 2019; year <= 2020; ++year)
        for (int month = 1; month <= 12; ++month) {
            std::snprintf(row, sizeof row, "MAIN,%d,%02d,MAIN,%d%02d01\n", year, month, year, month);
            s += row;
        }
    return s + "MAIN,2020,13,MAIN,20201231\n";
}

// A fresh company of the seed, with no project configuration.
inline void create_calendar_company(TempCompany &co, const char *prefix, const std::string &seed)
{
    ASSERT_NO_FATAL_FAILURE(co.create(prefix));
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 0);
    setenv("ORDFEED_PROJECTS", co.write("projects-none.conf", "# none\n").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(co.seed(seed, "calendar.seed"));
}

} // namespace testco
