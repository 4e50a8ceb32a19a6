#include "tests/support/OtherConnection.h"

#include <QFile>
#include <sqlite3.h>

namespace testsupport {

OtherConnection::OtherConnection(const QString& path)
{
    // No busy timeout: a lock the program left behind shows at once.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
    }
}

OtherConnection::~OtherConnection()
{
    release();
    sqlite3_close(db);
}

bool OtherConnection::exec(const char* sql)
{
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QList<QStringList> OtherConnection::rows(const QString& sql)
{
    QList<QStringList> result;
    sqlite3_stmt* statement = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return result;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            row << (text ? QString::fromUtf8(text) : QString());
        }
        result << row;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        result.clear();
    return result;
}

QString OtherConnection::value(const QString& sql)
{
    const QList<QStringList> all = rows(sql);
    return all.isEmpty() || all[0].isEmpty() ? QString() : all[0][0];
}

bool OtherConnection::hold(Lock lock)
{
    switch (lock) {
    case Lock::Read:
        // A deferred transaction keeps the shared lock of its first read.
        return exec("BEGIN") && exec("SELECT count(*) FROM sqlite_master");
    case Lock::Write:
        return exec("BEGIN IMMEDIATE");
    case Lock::Exclusive:
        return exec("BEGIN EXCLUSIVE");
    }
    return false;
}

void OtherConnection::release()
{
    if (db && !sqlite3_get_autocommit(db))
        exec("ROLLBACK");
}

bool OtherConnection::canWrite()
{
    if (!exec("BEGIN EXCLUSIVE"))
        return false;
    exec("ROLLBACK");
    return true;
}

}  // namespace testsupport
