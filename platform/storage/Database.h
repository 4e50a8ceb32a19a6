#pragma once

#include "platform/storage/FolderItem.h"
#include "platform/storage/SqlFunctions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class Database;

// One column of a record set's current row.
class DatabaseField {
public:
    QString StringValue() const;
    // Read as every flag is read (FlagValue).
    bool BooleanValue() const;
    qint64 IntegerValue() const;
    QVariant Value() const { return value; }
    // Changes the value while the row is being edited (RecordSet::Edit).
    void setValue(const QVariant& v);
    void setStringValue(const QString& v) { setValue(v); }
    void setBooleanValue(bool v) { setValue(v ? 1 : 0); }

private:
    friend class RecordSet;
    DatabaseField(class RecordSet* owner, int column, QVariant value)
        : owner(owner), column(column), value(std::move(value)) {}
    class RecordSet* owner;
    int column;
    QVariant value;
};

// The rows a SELECT yields, read one at a time.
class RecordSet {
public:
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    bool AtEnd() const { return atEnd; }
    void MoveNext();
    // Counts the rows with a second pass; reading then starts again at the
    // first row.
    int RecordCount();
    // The current row's column of that name (case-insensitive); a null field
    // value when there is none.
    DatabaseField Field(const QString& name);
    // The same by position, for callers that walk many rows.
    DatabaseField FieldAt(int column);
    // The current row's column by position: text and integer readers for
    // callers that walk many rows.
    QString ColumnText(int column) const;
    qint64 ColumnInteger(int column) const;
    bool ColumnBoolean(int column) const;
    // Whether the column's text is these UTF-8 bytes, without converting it.
    bool ColumnTextEquals(int column, QByteArrayView utf8) const;
    int ColumnIndex(const QString& name) const;

    // Edit mode for the current row: field changes are written by Update.
    bool Edit();
    bool Update();
    void Close();

private:
    friend class Database;
    friend class DatabaseField;
    RecordSet(Database* db, sqlite3_stmt* statement);
    void step();

    Database* db;
    sqlite3_stmt* statement;
    QStringList columns;
    bool atEnd = true;
    bool editing = false;
    QList<std::pair<int, QVariant>> changes;
};

// A record to insert: named columns and their values.
class DatabaseRecord {
public:
    void Column(const QString& name, const QString& value) { values.append({name, value}); }
    void BooleanColumn(const QString& name, bool value) { values.append({name, value ? 1 : 0}); }
    const QList<std::pair<QString, QVariant>>& Values() const { return values; }

private:
    QList<std::pair<QString, QVariant>> values;
};

// A prepared statement run many times with different values (bulk inserts).
class PreparedStatement {
public:
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    // Binds `values` in order and runs the statement once.
    bool Execute(const QVariantList& values);

    // The same in steps, for bulk work without conversions: bind each value
    // (1-based), then Run.
    void BindText(int index, QByteArrayView utf8);
    void BindInteger(int index, qint64 value);
    bool Run();

private:
    friend class Database;
    PreparedStatement(Database* db, sqlite3_stmt* statement) : db(db), statement(statement) {}
    Database* db;
    sqlite3_stmt* statement;
};

// A connection to one SQLite file. Changes run in a transaction that begins
// with the first change and ends with Commit or Rollback. Every value reaches
// SQLite as a bound parameter. After each operation Error(), ErrorCode() and
// ErrorMessage() describe its outcome. Statements may use the functions of
// SqlFunctions.h.
class Database {
public:
    // How long a statement waits for another connection's lock.
    static constexpr int BusyTimeoutMilliseconds = 2000;

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    FolderItem DatabaseFile;

    // Opens DatabaseFile, which must exist and be an SQLite database; the file
    // is not changed by a failed connect. A file this program has just built
    // may skip the check of its pages.
    bool Connect(bool checkPages = true);
    // Creates DatabaseFile, open to the user alone, and connects to it; an
    // existing file is connected to as it is.
    bool CreateDatabaseFile();
    void Close();
    bool IsConnected() const { return handle != nullptr; }

    // Runs one statement with `params` bound to its "?" placeholders.
    bool SQLExecute(const QString& sql, const QVariantList& params = {});
    // Null when the statement cannot be prepared.
    std::unique_ptr<RecordSet> SQLSelect(const QString& sql, const QVariantList& params = {});
    bool InsertRecord(const QString& table, const DatabaseRecord& record);
    std::unique_ptr<PreparedStatement> Prepare(const QString& sql);
    bool Commit();
    bool Rollback();
    qint64 LastRowID() const;
    // How many rows the last change statement inserted, changed or deleted.
    qint64 RowsChanged() const;

    bool Error() const { return errorCode != 0; }
    int ErrorCode() const { return errorCode; }
    QString ErrorMessage() const { return errorMessage; }

private:
    friend class RecordSet;
    friend class PreparedStatement;
    bool open(int flags, bool checkPages);
    // Null on an error (set) or for a statement of white space alone.
    sqlite3_stmt* prepare(const QString& sql);
    bool beginChange();
    bool check(int rc);
    void clearError() { errorCode = 0; errorMessage.clear(); }
    bool bind(sqlite3_stmt* statement, const QVariantList& params);

    sqlite3* handle = nullptr;
    int errorCode = 0;
    QString errorMessage;
};

}  // namespace platform
