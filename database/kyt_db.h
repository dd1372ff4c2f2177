// The library's SQLite 3 connection, its exception, and the text by which
// every library value enters and leaves SQL. UI thread only: one connection
// belongs to the thread that owns the library.
#pragma once
#include <cstdint>
#include <ctime>
#include <exception>
#include <ostream>
#include <string>

struct sqlite3;

// Every failure of the library database. Holds SQLite's result code and a
// text allocated with sqlite3_malloc; copies duplicate the text, so no text is
// ever freed twice.
class KytDbException : public std::exception {
public:
    // Takes ownership of text (allocated by SQLite; may be null).
    KytDbException(int code, char* text) noexcept : code(code), message(text) {}
    // A text of our own, composed from a constant format.
    static KytDbException Format(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
    KytDbException(const KytDbException& other) noexcept;
    KytDbException& operator=(const KytDbException& other) noexcept;
    ~KytDbException() override;

    const char* what() const noexcept override;
    int Code() const noexcept { return code; }
    // SQLite's primary result code (the low byte), e.g. SQLITE_CONSTRAINT.
    int PrimaryCode() const noexcept { return code & 0xff; }

private:
    int code;
    char* message;
};

// Receives the result rows of KytDb::Query. values[i] is null for SQL NULL;
// values and names are valid only during the call.
class KytDbCallback {
public:
    virtual ~KytDbCallback() = default;
    // True to go on with the next row. An exception aborts the query and
    // reaches the caller of Query as a KytDbException.
    virtual bool OnRow(int32_t count, char** values, char** names) = 0;
};

// One open library file. The file is opened read-write (created when
// missing) with a rollback journal and synchronous FULL, never WAL, so the
// file is always one self-contained file that can be copied or renamed when
// no transaction is open. No busy handler: a file locked by another process
// fails the statement at once ("database is locked").
class KytDb {
public:
    // Opens and reads the schema at once, so a file that is no SQLite 3
    // database (an old SQLite 2 library included) throws here, with the file
    // left byte for byte as it was.
    explicit KytDb(const char* path);
    virtual ~KytDb();
    KytDb(const KytDb&) = delete;
    KytDb& operator=(const KytDb&) = delete;

    // Runs a script of one or more statements, atomically: a script that
    // fails undoes all it did, including a transaction it opened itself.
    // Inside a caller's transaction the script's own work is undone and the
    // caller's transaction stays open.
    void Execute(const char* sql);
    // Formats one statement with sqlite3_vmprintf and runs it. The format is
    // a constant of ours; values enter it as text made by the writers below.
    void ExecuteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Formats one SELECT and hands every result row to sink, in SQLite's order.
    void Query(KytDbCallback* sink, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void BeginTransaction();
    void CommitTransaction();
    // Undoes the open transaction; nothing when none is open.
    void RollbackTransaction();
    bool InTransaction() const;

    // True when the table can be read (reads at most one row); never throws.
    bool TableExists(const char* name);
    int32_t GetLastInsertId() const;

    // The connection, for tests that trace statements.
    sqlite3* Handle() const { return db; }

private:
    void RunOne(const char* sql, KytDbCallback* sink);
    [[noreturn]] void ThrowLastError(int rc);

    sqlite3* db = nullptr;
};

// Brackets a series of changes in one transaction: Commit makes them
// permanent; leaving the scope without Commit (an exception) rolls them back.
class KytDbTransaction {
public:
    explicit KytDbTransaction(KytDb& db) : db(db) { db.BeginTransaction(); }
    ~KytDbTransaction();
    KytDbTransaction(const KytDbTransaction&) = delete;
    KytDbTransaction& operator=(const KytDbTransaction&) = delete;
    void Commit();

private:
    KytDb& db;
    bool done = false;
};

// A group of statements that lands whole or not at all, inside or outside a
// transaction (a savepoint): Commit releases it, leaving the scope without
// Commit rolls the group back. One file sync for the group outside a
// transaction, instead of one per statement.
class KytDbSavepoint {
public:
    explicit KytDbSavepoint(KytDb& db);
    ~KytDbSavepoint();
    KytDbSavepoint(const KytDbSavepoint&) = delete;
    KytDbSavepoint& operator=(const KytDbSavepoint&) = delete;
    void Commit();

private:
    KytDb& db;
    bool done = false;
};

// Value writers: append one SQL literal to out.
// A text between single quotes, each ' doubled. A text holding a NUL byte
// cannot be one literal: it throws KytDbException before any SQL runs.
void KytDbStringToSql(const std::string& value, std::ostream& out);
void KytDbIntToSql(int32_t value, std::ostream& out);
// true as 'T', false as NULL.
void KytDbBoolToSql(bool value, std::ostream& out);
// NULL when tm_year is 0, else the quoted 20-character UTC text.
void KytDbDateToSql(const struct tm& local, std::ostream& out);

// Value readers: text is SQLite's result text, null for SQL NULL.
void KytDbStringFromSql(const char* text, std::string& value);
// The leading decimal integer as atoi reads it; 0 for NULL, for no digits and
// for a number outside the 32-bit range.
void KytDbIntFromSql(const char* text, int32_t& value);
// True when the first character is one of "TtYy1".
void KytDbBoolFromSql(const char* text, bool& value);
// KytDbParseDate; NULL or a refused text gives the all-zero (unset) date.
void KytDbDateFromSql(const char* text, struct tm& local);

// The 20-character UTC text "YYYY-MM-DDTHH:MM:SSZ" of a local time, with its
// terminating zero; buffer holds at least 21 bytes.
void KytDbFormatDate(const struct tm& local, char* buffer);
// Reads a text of exactly 20 characters (the separators are not checked)
// into a local time with only year, month, day, hour, minute and second set.
// False, target untouched, for any other length.
bool KytDbParseDate(const char* text, struct tm& local);
