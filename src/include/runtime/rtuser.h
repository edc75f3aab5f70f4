/* Who the run's user is. C-style calls of rt_core. */
#ifndef RTUSER_H
#define RTUSER_H

#ifdef __cplusplus
extern "C" {
#endif

/* ch_getuser() (korel.h) is the login name below; $ORDFEED_USER instead
 * only where the rule registered here allows it (the dictionary layer
 * registers the company's system key ENVUSER being "YES"), the run log
 * naming the login beside it. */
const char *rt_login_name(void);              /* from the system, never the environment */
typedef int (*RtUserRule)(void);              /* nonzero: ORDFEED_USER is taken */
RtUserRule rt_set_user_override_rule(RtUserRule allowed);   /* answers the rule it replaces */

#ifdef __cplusplus
}
#endif

#endif
