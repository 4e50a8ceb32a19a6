/*
 * Wraps one SQLite connection: Database opens or creates the file named by DatabaseFile, runs
 * statements with positional parameters bound from QVariants, and keeps the last result code and
 * message in errorCode and errorMessage. Each change first opens a transaction through beginChange
 * when none is open, and that transaction stays open until Commit or Rollback. SQLSelect hands
 * back a RecordSet that owns its prepared statement and steps it row by row; Edit, setValue on its
 * fields and Update write changed columns back by the table's primary key. PreparedStatement keeps
 * one compiled statement for repeated Execute or Run calls.
 */
#include "platform/storage/Database.h"

#include <QFile>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace platform {

// ---- DatabaseField ------------------------------------------------------

QString DatabaseField::StringValue() const
{
    // Booleans read as "True" and "False", not QVariant's "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool DatabaseField::BooleanValue() const
{
    return FlagValue(value);
}

qint64 DatabaseField::IntegerValue() const
{
    return value.toLongLong();
}

void DatabaseField::setValue(const QVariant& v)
{
    // The change is recorded only while the owning record set is in Edit and the field names a
    // real column; a field for an unknown column (-1) just keeps the value itself.
    value = v;
    if (owner && owner->editing && column >= 0)
        owner->changes.append({column, v});
}

// ---- RecordSet ----------------------------------------------------------

namespace {

// Maps SQLite's storage class to a QVariant: integers as qint64, reals as double, NULL as an
// invalid QVariant, blobs as bytes, and text, the default, decoded as UTF-8 by its byte length, so
// embedded NUL characters survive.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }
}

}  // namespace

// Steps once at once, so the first row, or atEnd for an empty result, is ready when SQLSelect
// returns; a failing first step leaves the database error that SQLSelect checks.
RecordSet::RecordSet(Database* db, sqlite3_stmt* statement) : db(db), statement(statement)
{
    const int n = sqlite3_column_count(statement);
    for (int i = 0; i < n; ++i)
        columns << QString::fromUtf8(sqlite3_column_name(statement, i));
    atEnd = false;
    step();
}

RecordSet::~RecordSet()
{
    Close();
}

// Only SQLITE_ROW means a row; SQLITE_DONE ends the set quietly, and any other code ends it and
// records the error on the database.
void RecordSet::step()
{
    if (!statement) {
        atEnd = true;
        return;
    }
    const int rc = sqlite3_step(statement);
    atEnd = rc != SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        db->check(rc);
}

void RecordSet::MoveNext()
{
    // Unsaved edits are dropped on moving on; Update has to come first.
    editing = false;
    changes.clear();
    if (!atEnd)
        step();
}

int RecordSet::RecordCount()
{
    if (!statement)
        return 0;
    // Count on a fresh pass; reading starts again at the first row.
    sqlite3_reset(statement);
    int count = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++count;
    // Afterwards the set stands again on the first row whatever row it stood on: on the third of
    // five rows it returns 5 and row one is current.
    sqlite3_reset(statement);
    atEnd = false;
    step();
    return count;
}

// Case-insensitive and first match wins, so with two columns both named id the first is used; -1
// when absent.
int RecordSet::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

DatabaseField RecordSet::Field(const QString& name)
{
    return FieldAt(ColumnIndex(name));
}

DatabaseField RecordSet::FieldAt(int column)
{
    // Out of range, past the end or closed gives an empty field with column -1; a value set during
    // Edit shadows the stored one.
    if (column < 0 || column >= columns.size() || atEnd || !statement)
        return DatabaseField(this, -1, {});
    for (const auto& [changed, value] : changes) {
        if (changed == column)
            return DatabaseField(this, column, value);
    }
    return DatabaseField(this, column, columnValue(statement, column));
}

// These accessors read the current row straight from the statement with no check of column, row or
// open statement, so callers pass a valid column while a row is current.
QString RecordSet::ColumnText(int column) const
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

qint64 RecordSet::ColumnInteger(int column) const
{
    return sqlite3_column_int64(statement, column);
}

// Integer columns are true when not zero; any other storage class goes through FlagValue on the
// converted value.
bool RecordSet::ColumnBoolean(int column) const
{
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(statement, column) != 0;
    return FlagValue(columnValue(statement, column));
}

// Compares raw UTF-8 bytes with no decoding.
bool RecordSet::ColumnTextEquals(int column, QByteArrayView utf8) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(statement, column)) == utf8;
}

// Starts a fresh edit of the current row, dropping earlier unsaved changes; past the end or after
// Close it fails with SQLITE_MISUSE.
bool RecordSet::Edit()
{
    db->clearError();
    if (atEnd || !statement) {
        db->errorCode = SQLITE_MISUSE;
        db->errorMessage = QStringLiteral("no current row to edit");
        return false;
    }
    editing = true;
    changes.clear();
    return true;
}

bool RecordSet::Update()
{
    db->clearError();
    if (!editing) {
        db->errorCode = SQLITE_MISUSE;
        db->errorMessage = QStringLiteral("the row is not being edited");
        return false;
    }
    // Edit mode ends even when the update fails; with nothing changed it returns true without
    // touching the file.
    editing = false;
    if (changes.isEmpty())
        return true;

    // The row is found again by its table's primary key, which must be among
    // the selected columns.
    const char* table = sqlite3_column_table_name(statement, 0);
    int keyColumn = -1;
    // The table is taken from the first result column, and the first selected column that maps to
    // a primary-key column of it becomes the key; expressions have no origin name and are skipped.
    for (int i = 0; table && i < columns.size() && keyColumn < 0; ++i) {
        const char* origin = sqlite3_column_origin_name(statement, i);
        int primaryKey = 0;
        if (origin
            && sqlite3_table_column_metadata(db->handle, sqlite3_column_database_name(statement, i), table,
                                             origin, nullptr, nullptr, nullptr, &primaryKey, nullptr)
                == SQLITE_OK
            && primaryKey)
            keyColumn = i;
    }
    if (keyColumn < 0) {
        db->errorCode = SQLITE_MISUSE;
        db->errorMessage = QStringLiteral("the record set has no primary key to update by");
        changes.clear();
        return false;
    }

    // Names go in double quotes with inner quotes doubled: changes to name and age on table people
    // keyed by id give UPDATE "people" SET "name" = ?, "age" = ? WHERE "id" = ?, bound to the two
    // new values and the row's id.
    QString sql = QStringLiteral("UPDATE \"%1\" SET ").arg(QString::fromUtf8(table).replace(QLatin1Char('"'), QLatin1String("\"\"")));
    QVariantList params;
    for (int i = 0; i < changes.size(); ++i) {
        const char* origin = sqlite3_column_origin_name(statement, changes[i].first);
        QString column = QString::fromUtf8(origin ? origin : "").replace(QLatin1Char('"'), QLatin1String("\"\""));
        sql += (i ? QStringLiteral(", \"") : QStringLiteral("\"")) + column + QStringLiteral("\" = ?");
        params << changes[i].second;
    }
    const char* keyName = sqlite3_column_origin_name(statement, keyColumn);
    sql += QStringLiteral(" WHERE \"%1\" = ?").arg(QString::fromUtf8(keyName).replace(QLatin1Char('"'), QLatin1String("\"\"")));
    // The key value comes from the row as read, so an edit of the key column itself still finds
    // the old row.
    params << columnValue(statement, keyColumn);
    changes.clear();
    // SQLExecute opens a transaction if none is open; the record set keeps showing the old values
    // until they are read again.
    return db->SQLExecute(sql, params);
}

void RecordSet::Close()
{
    if (statement)
        sqlite3_finalize(statement);
    // Calling Close again only resets the flags.
    statement = nullptr;
    atEnd = true;
    editing = false;
}

// ---- PreparedStatement --------------------------------------------------

PreparedStatement::~PreparedStatement()
{
    sqlite3_finalize(statement);
}

bool PreparedStatement::Execute(const QVariantList& values)
{
    // Opens a transaction first if needed, then reruns from the start with fresh bindings; a wrong
    // number of values fails with SQLITE_RANGE before any step, and a statement that yields rows
    // counts as done after its first row.
    db->clearError();
    if (!db->beginChange())
        return false;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (!db->bind(statement, values))
        return false;
    const int rc = sqlite3_step(statement);
    return db->check(rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc);
}

void PreparedStatement::BindText(int index, QByteArrayView utf8)
{
    // SQLITE_TRANSIENT makes SQLite keep its own copy, so the bytes may go away at once; index
    // counts from 1, and Run uses these bindings as they stand.
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void PreparedStatement::BindInteger(int index, qint64 value)
{
    sqlite3_bind_int64(statement, index, value);
}

// Steps once with whatever is bound, then resets so the statement can run again; the bindings stay
// for the next Run.
bool PreparedStatement::Run()
{
    db->clearError();
    if (!db->beginChange())
        return false;
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return db->check(rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc);
}

// ---- Database -----------------------------------------------------------

Database::~Database()
{
    Close();
}

// Every outcome lands in errorCode and errorMessage, and OK clears them; the connection's own
// message is preferred as it names the last failure, with the generic text for the code used when
// there is no handle or that message is empty.
bool Database::check(int rc)
{
    if (rc == SQLITE_OK) {
        clearError();
        return true;
    }
    errorCode = rc;
    errorMessage = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (errorMessage.isEmpty())
        errorMessage = QString::fromUtf8(sqlite3_errstr(rc));
    return false;
}

// Closes any earlier connection first, so only one is ever held; on any failure the handle is
// closed and nulled, since sqlite3_open_v2 hands back a handle even when opening fails.
bool Database::open(int flags, bool checkPages)
{
    Close();
    clearError();
    const QByteArray path = QFile::encodeName(DatabaseFile.AbsolutePath());
    int rc = sqlite3_open_v2(path.constData(), &handle, flags, nullptr);
    if (rc == SQLITE_OK) {
        // Plain result codes, so checks compare against base codes such as SQLITE_BUSY.
        sqlite3_extended_result_codes(handle, 0);
        // Another program reading the file (a backup, a browser) holds its
        // lock briefly: wait for it rather than fail the change.
        sqlite3_busy_timeout(handle, BusyTimeoutMilliseconds);
        rc = AddSqlFunctions(handle);
        // A file that is not a database, or a damaged one, fails here: reading
        // the schema and a quick page check touch nothing on disk.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && checkPages) {
            sqlite3_stmt* statement = nullptr;
            rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check(1)", -1, &statement, nullptr);
            // When prepare fails, step is set to SQLITE_ROW so neither check below acts and rc
            // keeps the prepare error.
            const int step = rc == SQLITE_OK ? sqlite3_step(statement) : SQLITE_ROW;
            // A lock still held after the wait, or damage the check trips
            // over, is a store that cannot be used.
            if (rc == SQLITE_OK && step != SQLITE_ROW && step != SQLITE_DONE)
                rc = step;
            // quick_check(1) stops at the first problem and returns one row, "ok" or that problem;
            // any other text, or NULL, closes the connection as SQLITE_CORRUPT.
            if (rc == SQLITE_OK && step == SQLITE_ROW) {
                const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (!verdict || qstrcmp(verdict, "ok") != 0) {
                    sqlite3_finalize(statement);
                    errorCode = SQLITE_CORRUPT;
                    errorMessage = QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT));
                    sqlite3_close(handle);
                    handle = nullptr;
                    return false;
                }
            }
            sqlite3_finalize(statement);
        }
    }
    if (rc != SQLITE_OK) {
        check(rc);
        sqlite3_close(handle);
        handle = nullptr;
        return false;
    }
    return true;
}

bool Database::Connect(bool checkPages)
{
    // A missing file fails before SQLite runs and is never created here; the message is SQLite's
    // generic text for SQLITE_CANTOPEN.
    if (!DatabaseFile.Exists()) {
        Close();
        errorCode = SQLITE_CANTOPEN;
        errorMessage = QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN));
        return false;
    }
    return open(SQLITE_OPEN_READWRITE, checkPages);
}

bool Database::CreateDatabaseFile()
{
    // SQLite would make the file rw-r--r--; made first, it is the user's
    // alone, and its journals follow its mode.
    const int fd = ::open(QFile::encodeName(DatabaseFile.AbsolutePath()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PrivateFileMode);
    if (fd >= 0)
        ::close(fd);
    // No page check: a newly made file has no pages to check yet.
    return open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false);
}

void Database::Close()
{
    // sqlite3_close_v2 defers the real close until statements still held by RecordSet or
    // PreparedStatement objects are finalized.
    if (handle)
        sqlite3_close_v2(handle);
    handle = nullptr;
}

// Opens a transaction only in autocommit mode, that is when none is open; inside one it returns
// true and leaves the error as it is. Without a connection it fails with SQLITE_MISUSE.
bool Database::beginChange()
{
    if (!handle)
        return check(SQLITE_MISUSE);
    if (!sqlite3_get_autocommit(handle))
        return true;
    return check(sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr));
}

bool Database::bind(sqlite3_stmt* statement, const QVariantList& params)
{
    // Parameters are positional and the count must match exactly, so a statement with ?1 and ?2
    // needs a two-item list.
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != params.size())
        return check(SQLITE_RANGE);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        // Invalid QVariants bind as NULL, booleans as 0 or 1 among the integers, doubles as reals
        // and byte arrays as blobs; every other type binds as its UTF-8 string form.
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            rc = sqlite3_bind_int64(statement, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob(statement, i + 1, bytes.constData(), static_cast<int>(bytes.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, text.constData(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            return check(rc);
    }
    return true;
}

// Compiles only the first statement in sql; any text after it is not run, and rows the statement
// yields are stepped through and dropped.
bool Database::SQLExecute(const QString& sql, const QVariantList& params)
{
    clearError();
    if (!handle)
        return check(SQLITE_MISUSE);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (!check(sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &statement, nullptr)))
        return false;
    if (!statement)
        return true;  // only white space or a comment
    // Statements that change the file join the open transaction; the
    // transaction statements themselves are left as they are.
    if (!sqlite3_stmt_readonly(statement) && !sqlite3_stmt_isexplain(statement)) {
        // The first eight upper-cased characters pick out transaction statements, which is why
        // SAVEPOINT is matched as SAVEPOIN.
        const QByteArray head = text.trimmed().left(8).toUpper();
        const bool control = head.startsWith("BEGIN") || head.startsWith("COMMIT") || head.startsWith("END")
            || head.startsWith("ROLLBACK") || head.startsWith("SAVEPOIN") || head.startsWith("RELEASE");
        if (!control && !beginChange()) {
            sqlite3_finalize(statement);
            return false;
        }
    }
    if (!bind(statement, params)) {
        sqlite3_finalize(statement);
        return false;
    }
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return check(rc == SQLITE_DONE ? SQLITE_OK : rc);
}

// Shared by SQLSelect and Prepare, whose callers own the returned statement; text with no
// statement in it gives null with no error set.
sqlite3_stmt* Database::prepare(const QString& sql)
{
    clearError();
    if (!handle) {
        check(SQLITE_MISUSE);
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (!check(sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &statement, nullptr)))
        return nullptr;
    return statement;
}

std::unique_ptr<RecordSet> Database::SQLSelect(const QString& sql, const QVariantList& params)
{
    // The RecordSet constructor steps to the first row; when that sets an error the set is
    // dropped, and its destructor finalizes the statement.
    sqlite3_stmt* statement = prepare(sql);
    if (!statement)
        return nullptr;
    if (!bind(statement, params)) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    std::unique_ptr<RecordSet> rs(new RecordSet(this, statement));
    if (Error())
        return nullptr;
    return rs;
}

// Builds INSERT INTO "t" ("a", "b") VALUES (?, ?) from the record's name and value pairs in their
// order, quoting names; values are bound, never put in the text.
bool Database::InsertRecord(const QString& table, const DatabaseRecord& record)
{
    auto quoted = [](QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (const auto& [name, value] : record.Values()) {
        names << quoted(name);
        marks << QStringLiteral("?");
        values << value;
    }
    return SQLExecute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoted(table), names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                      values);
}

std::unique_ptr<PreparedStatement> Database::Prepare(const QString& sql)
{
    // Null when compiling fails, with the error set; otherwise the PreparedStatement owns the
    // statement.
    sqlite3_stmt* statement = prepare(sql);
    if (!statement)
        return nullptr;
    return std::unique_ptr<PreparedStatement>(new PreparedStatement(this, statement));
}

bool Database::Commit()
{
    clearError();
    if (!handle)
        return check(SQLITE_MISUSE);
    // With no transaction open there is nothing to end; otherwise this ends the one beginChange
    // started.
    if (sqlite3_get_autocommit(handle))
        return true;
    return check(sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr));
}

bool Database::Rollback()
{
    clearError();
    if (!handle)
        return check(SQLITE_MISUSE);
    if (sqlite3_get_autocommit(handle))
        return true;
    return check(sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr));
}

qint64 Database::LastRowID() const
{
    // Zero without a connection, as SQLite also gives for a connection that has inserted nothing.
    return handle ? sqlite3_last_insert_rowid(handle) : 0;
}

qint64 Database::RowsChanged() const
{
    // Rows changed by the most recent INSERT, UPDATE or DELETE on this connection; zero without
    // one.
    return handle ? sqlite3_changes64(handle) : 0;
}

}  // namespace platform
