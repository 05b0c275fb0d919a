/* list_accounts: opens a Keyhaven password file through the KBE3235 engine
 * and lists its accounts, one line each: group, description, login ID and
 * web address, separated by tabs, in the order of group and description.
 *
 *   cc list_accounts.c $(pkg-config --cflags --libs kbe3235) -o list_accounts
 *   printf '%s\n' "$MASTER_PASSWORD" | ./list_accounts vault.pdb
 *
 * The master password is read from the first line of standard input, so it
 * never shows in the process list; a file without a master password takes an
 * empty line. Exit status: 0 listed, 1 the engine refused (its message is
 * printed), 2 usage.
 *
 * The engine is used as any Dbi* client uses it: initialise, name the file
 * by an alias for this session, open the alias, run a query, read its
 * records field by field, close everything again. */
#include <kbe/kbe.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Prints the engine's text for a failed call and answers 1. */
static int failed(const char* what, DBIResult result) {
  char message[256] = "";
  DbiGetErrorString(result, message);
  fprintf(stderr, "list_accounts: %s: %s (0x%04X)\n", what, message, (unsigned)result);
  return 1;
}

/* Overwrites memory that held the password, in a way the compiler keeps. */
static void wipe(char* text, size_t size) {
  volatile char* p = text;
  while (size--) *p++ = 0;
}

static const char kQuery[] =
    "SELECT Groups.Name, Passwords.Description, Passwords.ID, Passwords.URL "
    "FROM Groups INNER JOIN Passwords ON Groups.GroupID = Passwords.GroupID "
    "ORDER BY Groups.Name, Passwords.Description";

/* Prints every record of the cursor as one line of tab-separated fields. */
static int printRecords(hDBICur cursor) {
  CURProps props;
  DBIResult result = DbiGetCursorProps(cursor, &props);
  if (result) return failed("reading the result's properties", result);
  FLDDesc* fields = calloc(props.iFields, sizeof *fields);
  uint8_t* record = calloc(props.iRecBufSize, 1);
  char* value = NULL;
  int status = 0;
  if (!fields || !record) {
    fputs("list_accounts: out of memory\n", stderr);
    status = 1;
  } else if ((result = DbiGetFieldDescs(cursor, fields)) != 0) {
    status = failed("reading the result's fields", result);
  } else {
    /* One buffer holds the longest field of the query (all of them text). */
    size_t longest = 0;
    for (uint16_t i = 0; i < props.iFields; ++i)
      if (fields[i].iLen > longest) longest = fields[i].iLen;
    value = calloc(longest + 1, 1);
    if (!value) {
      free(record);
      free(fields);
      fputs("list_accounts: out of memory\n", stderr);
      return 1;
    }
    while ((result = DbiGetNextRecord(cursor, 0, record, NULL)) == 0) {
      for (uint16_t i = 0; i < props.iFields; ++i) {
        int32_t blank = 0;
        DBIResult got = DbiGetField(cursor, fields[i].iFldNum, record, value, &blank);
        if (got) {
          status = failed("reading a field", got);
          break;
        }
        printf("%s%s", i ? "\t" : "", blank ? "" : value);
      }
      putchar('\n');
      if (status) break;
    }
    if (!status && result != KBE_RC_EOF_) status = failed("reading the accounts", result);
  }
  free(value);
  free(record);
  free(fields);
  return status;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: list_accounts FILE.pdb  (the master password on standard input)\n", stderr);
    return 2;
  }
  char password[256] = "";
  if (!fgets(password, sizeof password, stdin)) password[0] = '\0';
  password[strcspn(password, "\r\n")] = '\0';

  /* The alias's settings as one string of NAME:"value" pairs. A value cannot
   * hold a double quote. */
  char params[1024];
  const int length = snprintf(params, sizeof params, "PATH:\"%s\";CONNECT:\";PWD=%s\"", argv[1], password);
  wipe(password, sizeof password);
  if (length < 0 || (size_t)length >= sizeof params || strchr(argv[1], '"')) {
    wipe(params, sizeof params);
    fputs("list_accounts: the file name is too long or holds a double quote\n", stderr);
    return 2;
  }

  DBIResult result = DbiInitFn(400, NULL);
  if (result) {
    wipe(params, sizeof params);
    return failed("starting the engine", result);
  }
  int status = 0;
  hDBIDb db = NULL;
  hDBICur cursor = NULL;
  /* Known to this session only (not stored in the engine's configuration). */
  result = DbiAddAlias(NULL, "list_accounts", NULL, params, 0);
  wipe(params, sizeof params);
  if (result)
    status = failed("naming the file", result);
  else if ((result = DbiOpenDatabase("list_accounts", NULL, 1, 0, NULL, 0, NULL, NULL, &db)) != 0)
    status = failed("opening the file", result);
  else if ((result = DbiQExecDirect(db, 0, kQuery, &cursor)) != 0)
    status = failed("reading the accounts", result);
  else
    status = printRecords(cursor);

  if (cursor) DbiCloseCursor(&cursor);
  if (db) DbiCloseDatabase(&db);
  DbiDeleteAlias(NULL, "list_accounts");
  DbiExit();
  return status;
}
