/* The screen runtime: forms and fields, keys, pop-ups and browse windows.
 * One behaviour on two front ends: an ncurses terminal, or a headless session
 * whose keys and field values come from a script and whose screens are
 * recorded to a session log.
 *
 * Keys are numbers: 1..14 are F1..F14, 15 page up, 16 page down, 31 Return,
 * 32 select (space in a browse), 33 left, 34 right, 35 up, 36 down,
 * 37 Escape.
 * Every call that ends on a key leaves it in *Getgotkey() and *Getfnkey().
 * Calls taking a list of texts or keys end it themselves: a caller names the
 * texts only, and a trailing null pointer or 0 of older calls is harmless. */
#ifndef CWIN_H
#define CWIN_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SK_PAGEUP = 15, SK_PAGEDOWN = 16, SK_RETURN = 31, SK_SELECT = 32,
    SK_LEFT = 33, SK_RIGHT = 34, SK_UP = 35, SK_DOWN = 36, SK_ESCAPE = 37
};

/* Field attributes (chattr, PutArrayWithAttribute, AccessScreen). */
enum { SA_NORMAL = 0, SA_HIGHLIGHT = 1, SA_BOLD = 2, SA_UNDERLINE = 4,
       SA_CAPTION = 6 /* AccessScreen: shown, never entered */ };

/* ---- forms ----
 * Forms are read from <home>/forms/<module>/<application>/<form>.frm, the
 * module and application being the current context (setapp). Several forms
 * may be open; the last opened or used is the current one. A null or empty
 * form name means the current form. */
int  openform(const char *form);   /* status (NOERROR, MISSING, ERROR), also in the status word */
int  closform(const char *form);
int  useform(const char *form);
void header(const char *program, const char *company, const char *text3, const char *text4);
void blkscn(void);                 /* clears the screen: header, legends, forms out of view */
/* putfield / putarray (below): the texts joined; putarray's row from 1, 0 = single. */
int  putarray_texts(const char *form, const char *field, int row, const char *const *texts);
int  PutArrayWithAttribute(const char *form, const char *field, int row, int attribute, const char *text);
int  chattr(const char *form, const char *field, int row, int attribute);
int  clearsub(const char *form, const char *field); /* blanks every row of an array (all fields when field is null) */
int  fieldenq(const char *form, const char *field); /* 1 when the form has the field */
int  FieldExistence(const char *form, const char *field); /* same answer as fieldenq */
int  fieldwidth(const char *form, const char *field); /* width in characters, 0 when the form lacks it */
int  arraylim(const char *form, const char *field, int *lower, int *upper); /* 0, or MISSING */
int  getinitval(const char *form, const char *name, char *buffer, int size); /* 1 found, 0 not */
int  getfieldno(const char *field, int row); /* input item number of a declared field, 0 when none */
int  scrflush(int flag); /* shows the screen; a terminal resized meanwhile is redrawn */
void bell(void);

/* Field input. Pictures: S<n> text, U<n> upper case, N<n>[.<d>] number,
 * D date dd/mm/yy, Y<n> Y or N; a leading '-' shows the field without input. */
typedef int (*ScrValidateFn)(int item, char *buffer); /* non-zero accepts */
int  AccessScreen(int item, const char *field, int attribute, char *buffer, const char *picture);
/* Items over a number (picture N<n>[.<d>]) or a day number (picture D): shown
 * from the value, typed input stored back into it (blank: 0). */
int  AccessScreenNumber(int item, const char *field, int attribute, double *value, const char *picture);
int  AccessScreenDate(int item, const char *field, int attribute, int *day, const char *picture);
void AccessValidator(int item, ScrValidateFn validate);
void AccessClear(void);             /* forgets the declared items of the current form */
int  newput(void);                  /* shows every declared item's buffer */
int  newget(void);                  /* input from item *Getfieldnum(); returns the exit key */
int  enewget(void);                 /* newget with validators checked on leaving a field and on F9 */
int  get(int first);                /* newget starting at item first (0: current) */
int  getfield(const char *field, const char *picture, char *buffer); /* one field of the current form */

/* ---- keys ---- */
int  getkey(int flag);              /* one key; headless with no key left answers F1 */
/* allowkey (below): only the listed keys end the next input call; allowkey(0) clears. */
void allowkey_list(const int *keys);         /* keys end at 0 */
void usekey(int key, const char *label); /* declares a key of the current form; label = message id or null */
/* setkeys (below): allowkey of these keys, legend from messages "f<n>". */
void setkeys_list(const int *keys);          /* keys end at 0 */
void clearkeys(void);               /* forgets the current form's declared keys */
void fkeys(const char *legend1, const char *legend2);
const char *getlabel(int key);      /* "F1".."F14", "Return", ... */

/* ---- pop-ups ----
 * Modal pop-ups record what they show, then wait. With no scripted key left
 * a headless session answers with the default: F1 when allowed (else the first
 * allowed key, else Return); pcselbrw abandons; confdel answers no. */
/* fpopmsg: message id + text arguments; any key dismisses.
 * popup: modeless; message id + arguments, or plain text.
 * poplist / epoplist: lines; key pressed returned and in *Getgotkey().
 * pcselbrw: 2 for the first option, 3..; 1 abandoned.
 * Their C++ forms below take the texts and end the list themselves; the
 * _texts calls take a list ended by a null pointer. */
int  fpopmsg_texts(const char *id, const char *const *args);
void popup_texts(const char *text, const char *const *args);
void popdown(void);
int  epoplist_texts(const char *title, const char *const *lines);
void pop_a(const char *format, ...);            /* printf-style diagnostic pop-up */
int  menu(int count, int start, int flags);     /* items 1..count of the current form; chosen item or 0 */
int  choose(const char *field, const char **entries, int first, int last, int start); /* chosen entry or -1 */
int  pcselbrw_texts(const char *const *options);
int  entpass(const char *prompt, char *buffer, int size); /* masked; exit key */
int  confdel(int handle, int flags, int option); /* 1 yes, 0 no */

/* Source position of the next wait, kept in the session log. */
void WRecordSourceLocation(const char *kind, const char *source, int line);

/* ---- session (headless runs and tests) ---- */
void scr_script_push(const char *tokens); /* "F9,=text,UP" ...; makes the session headless */
/* Keys and keys file of the command line: 1 when every key is known and the
 * file readable, else 0 with the reason (size bytes) in why. */
/* 1 when the screen form of the current context can be read; else 0 with
 * the reason, naming the file, in why (size bytes). */
int  scr_form_check(const char *form, char *why, int size);
int  scr_check_script(const char *keys, const char *keys_file, char *why, int size);
int  scr_script_left(void);
int  scr_headless(void);
int  scr_log_count(void);
const char *scr_log_line(int index);
int  scr_log_find(const char *text, int from); /* first line at or after from containing text, -1 */
void scr_log_clear(void);
const char *scr_screen_row(int row);  /* composed screen text (headless too) */
void scr_reset(void);                 /* closes every form and pop-up, forgets keys and browse set-up */
void scr_end(void);                   /* restores the terminal and closes the session log; a later
                                       * screen call starts again from the run options */

#ifdef __cplusplus
}

#include "textlist.h"

template <class... T>
inline int fpopmsg(const char *id, T... args)
{
    static_assert(textlist::texts<T...>, "fpopmsg takes texts");
    const char *const list[] = {args..., nullptr};
    return fpopmsg_texts(id, list);
}
template <class... T>
inline void popup(const char *text, T... args)
{
    static_assert(textlist::texts<T...>, "popup takes texts");
    const char *const list[] = {args..., nullptr};
    popup_texts(text, list);
}
template <class... T>
inline int epoplist(const char *title, T... lines)
{
    static_assert(textlist::texts<T...>, "epoplist takes texts");
    const char *const list[] = {lines..., nullptr};
    return epoplist_texts(title, list);
}
template <class... T>
inline int poplist(T... lines)
{
    return epoplist("", lines...);
}
template <class... T>
inline int pcselbrw(T... options)
{
    static_assert(textlist::texts<T...>, "pcselbrw takes texts");
    const char *const list[] = {options..., nullptr};
    return pcselbrw_texts(list);
}
template <class... T>
inline int putarray(const char *form, const char *field, int row, T... texts)
{
    static_assert(textlist::texts<T...>, "putarray takes texts");
    const char *const list[] = {texts..., nullptr};
    return putarray_texts(form, field, row, list);
}
template <class... T>
inline int putfield(const char *form, const char *field, T... texts)
{
    return putarray(form, field, 0, texts...);
}
template <class... K>
inline void allowkey(K... keys)
{
    static_assert(textlist::keys<K...>, "allowkey takes key numbers");
    const int list[] = {int(keys)..., 0};
    allowkey_list(list);
}
template <class... K>
inline void setkeys(K... keys)
{
    static_assert(textlist::keys<K...>, "setkeys takes key numbers");
    const int list[] = {int(keys)..., 0};
    setkeys_list(list);
}
#endif
#include "cbbrowse.h"
#endif
