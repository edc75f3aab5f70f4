/* Every opcode of the report compiler, once. The enum, the names the tree
 * dump prints, the words of type messages, the evaluator's dispatch, the
 * built-in table and the side-effect check are all expanded from this one
 * list, so a new operator or built-in is one row here and its handler.
 *
 * Columns:
 *   opcode   the enum name; number  its fixed value (compiled trees keep it)
 *   dumped   1 when the dump prints the opcode's name, 0 for "?"
 *   word     how a type message names the operation (nullptr: "unknown")
 *   binary   evaluator of an operator with two operands (op, left, right)
 *   unary    evaluator of an operator with one operand
 *   call     a built-in's name in report source (nullptr: not a built-in)
 *   least, most   the built-in's argument counts
 *   kind     0 a function, 1 a procedure (called by "call")
 *   handler  the built-in's evaluator over its argument list, when it is not
 *            worked out as an operator (nullptr otherwise)
 *   effect   how a message names it when evaluating it changes something
 *            outside its value (nullptr: it does not), so a parameter's
 *            default, worked out at compile time, may not use it
 *
 * Built-ins are searched by name; names are unique, so the order of the rows
 * decides nothing. */
#ifndef RSLOPCODES_H
#define RSLOPCODES_H

// clang-format off
#define RSL_OPCODES(X) \
/*  opcode        number dumped word             binary        unary       call          least most kind handler          effect */ \
  X(O_VARDEC,     0,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_CONDEC,     1,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_IF,         2,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_THENELSE,   3,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_WHILE,      4,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_EXIT,       5,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_CONTINUE,   6,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_PRINT,      7,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_HEADER,     8,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_TRAILER,    9,     1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_RETAIN,     10,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NEED,       11,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NEWPAGE,    12,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_ASSIGN,     13,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         ":=") \
  X(O_ADD,        14,    1,     "+",             ev_addsub,    nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_SUB,        15,    1,     "-",             ev_addsub,    nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_MUL,        16,    1,     "*",             ev_muldiv,    nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_DIV,        17,    1,     "/",             ev_muldiv,    nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_MDIV,       18,    1,     "div",           nullptr,      nullptr,    "div",        2,    2,   0,   nullptr,         nullptr) \
  X(O_REM,        19,    1,     "%",             remainder_of, nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_MOD,        20,    1,     "mod",           nullptr,      nullptr,    "mod",        2,    2,   0,   nullptr,         nullptr) \
  X(O_NEG,        21,    1,     "unary -",       nullptr,      ev_neg,     nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_CAT,        22,    1,     "concatenation", nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_SLICE,      23,    1,     "slicing",       nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_LT,         24,    1,     "<",             ev_cmp,       nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_LE,         25,    1,     "<=",            ev_cmp,       nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_EQ,         26,    1,     "=",             ev_cmp,       nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NE,         27,    1,     "!=",            ev_cmp,       nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_GE,         28,    1,     ">=",            ev_cmp,       nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_GT,         29,    1,     ">",             ev_cmp,       nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_AND,        30,    1,     nullptr,         ev_andor,     nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_OR,         31,    1,     nullptr,         ev_andor,     nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NOT,        32,    1,     "not",           nullptr,      ev_not,     nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_READ,       33,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         "read") \
  X(O_WRITE,      34,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_ISNULL,     35,    1,     "is null",       nullptr,      ev_isnull,  nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_DOT,        36,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_CLIP,       37,    1,     "clipped",       nullptr,      ev_clip,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_SPACE,      38,    1,     "spaces",        nullptr,      ev_space,   nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_USING,      39,    1,     "using",         using_of,     nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_OLD,        40,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_TRUNC,      41,    1,     "trunc",         nullptr,      ev_trunc,   "trunc",      1,    1,   0,   nullptr,         nullptr) \
  X(O_ROUND,      42,    1,     "round",         nullptr,      nullptr,    "round",      1,    3,   0,   nullptr,         nullptr) \
  X(O_PROMPT,     43,    1,     nullptr,         nullptr,      nullptr,    "prompt",     2,    2,   0,   nullptr,         "prompt") \
  X(O_TOLOWER,    44,    0,     "tolower",       nullptr,      ev_tolower, "tolower",    1,    1,   0,   nullptr,         nullptr) \
  X(O_BACKGROUND, 45,    0,     nullptr,         nullptr,      nullptr,    "background", 0,    0,   1,   call_background, "background") \
  X(O_UNITNAME,   46,    0,     nullptr,         nullptr,      nullptr,    "unitname",   1,    2,   0,   call_unitname,   nullptr) \
  X(O_UNITVALUE,  47,    0,     nullptr,         nullptr,      nullptr,    "unitvalue",  2,    3,   0,   call_unitvalue,  nullptr) \
  X(O_NAMEOF,     48,    1,     nullptr,         nullptr,      nullptr,    "nameof",     1,    1,   0,   call_nameof,     nullptr) \
  X(O_STRLEN,     49,    1,     nullptr,         nullptr,      nullptr,    "strlen",     1,    1,   0,   call_strlen,     nullptr) \
  X(O_STRPOS,     50,    1,     nullptr,         nullptr,      nullptr,    "strpos",     2,    2,   0,   call_strpos,     nullptr) \
  X(O_GETENV,     51,    1,     nullptr,         nullptr,      nullptr,    "getenv",     1,    1,   0,   call_getenv,     nullptr) \
  X(O_PUTENV,     52,    1,     nullptr,         nullptr,      nullptr,    "putenv",     2,    2,   1,   call_putenv,     "putenv") \
  X(O_GETSYSKEY,  53,    1,     nullptr,         nullptr,      nullptr,    "getsyskey",  1,    1,   0,   call_getsyskey,  nullptr) \
  X(O_GETMSG,     54,    1,     nullptr,         nullptr,      nullptr,    "getmsg",     1,    1,   0,   call_getmsg,     nullptr) \
  X(O_USERNAME,   55,    1,     nullptr,         nullptr,      nullptr,    "username",   0,    0,   0,   call_username,   nullptr) \
  X(O_COMPANY,    56,    1,     nullptr,         nullptr,      nullptr,    "company",    0,    0,   0,   call_company,    nullptr) \
  X(O_WRITELOG,   57,    1,     nullptr,         nullptr,      nullptr,    "writelog",   1,    1,   1,   call_writelog,   "writelog") \
  X(O_PROGRESS,   58,    1,     nullptr,         nullptr,      nullptr,    "progress",   1,    1,   1,   call_progress,   "progress") \
  X(O_SYSTEM,     59,    1,     nullptr,         nullptr,      nullptr,    "system",     1,    1,   0,   call_system,     "system") \
  X(O_MONEYNAME,  61,    0,     nullptr,         nullptr,      nullptr,    "moneyname",  1,    2,   0,   call_moneyname,  nullptr) \
  X(O_MONEYBASE,  62,    0,     nullptr,         nullptr,      nullptr,    "moneybase",  0,    1,   0,   call_moneybase,  nullptr) \
  X(O_MONEYTYPE,  63,    0,     nullptr,         nullptr,      nullptr,    "moneytype",  1,    2,   0,   call_moneytype,  nullptr) \
  X(O_MONEYUNIT,  64,    0,     nullptr,         nullptr,      nullptr,    "moneyunit",  0,    1,   0,   call_moneyunit,  nullptr) \
  X(O_MONEYVALUE, 65,    0,     nullptr,         nullptr,      nullptr,    "moneyvalue", 2,    3,   0,   call_moneyvalue, nullptr) \
  X(O_HIGHCHAR,   66,    1,     nullptr,         nullptr,      nullptr,    "highchar",   1,    1,   0,   call_highchar,   nullptr) \
  X(O_LIST,       67,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_ORDERUP,    68,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_ORDERDOWN,  69,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_PASTE,      70,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NEWVAR,     71,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_ROWCOL,     72,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_FIELD,      73,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_FORMAT,     74,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_PAPER,      75,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_PLASTIC,    76,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_LEAFSTART,  77,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_TYPE,       78,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_ID,         79,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_VAR,        80,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_INT,        81,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_FLOAT,      82,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_STR,        83,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_UNITVAL,    84,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_MONEYVAL,   85,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_TODAY,      86,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NOW,        87,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr) \
  X(O_NULL,       88,    1,     nullptr,         nullptr,      nullptr,    nullptr,      0,    0,   0,   nullptr,         nullptr)
// clang-format on

#endif
