// Running as a named user in the working company, as a company whose users
// share one login does: the company lets ORDFEED_USER name the user.
#ifndef TESTS_SUPPORT_ACTING_USER_H
#define TESTS_SUPPORT_ACTING_USER_H

#include <cstdlib>

#include "company_rows.h"

namespace testco {

inline void act_as(const char *user)
{
    if (key_value("ENVUSER") != "YES") set_key("ENVUSER", "YES");
    setenv("ORDFEED_USER", user, 1);
}

}  // namespace testco

#endif
