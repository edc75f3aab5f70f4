/* Files the program makes: their modes come from the company directory, not
 * the umask, and a run without a company keeps its own in a directory of the
 * user's own. C-style calls of rt_core. */
#ifndef RTFILES_H
#define RTFILES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The mode of a new file in dir: owner read-write, and group read or write
 * as far as dir grants them; never others, whatever the umask. */
int   rt_new_file_mode(const char *dir);
/* open(2) of path that creates a missing file with rt_new_file_mode of its
 * directory (an existing one keeps its mode; with O_EXCL it fails instead);
 * -1 with errno on failure. */
int   rt_open_file(const char *path, int flags);
/* A directory made if missing, owner only plus the group rights of its
 * parent; 0 when it is there, else -1 with errno. */
int   rt_make_dir(const char *path);
/* $TMPDIR/ordfeed-<uid> (TMPDIR else /tmp): where a run without a company
 * keeps its files, made owner-only; NULL (and nothing kept) when it is not a
 * directory of this user that only the user can reach (errno EACCES), or
 * cannot be made (errno of mkdir). Static buffer. */
const char *rt_private_dir(void);

#ifdef __cplusplus
}
#endif

#endif
