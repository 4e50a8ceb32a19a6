#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace testsupport {

// A second connection to a store file, as another program (a backup, a
// database browser) would open it: it reads back what the program really
// stored, and holds locks on the file while the program works.
class OtherConnection {
public:
    explicit OtherConnection(const QString& path);
    ~OtherConnection();
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    bool isOpen() const { return db != nullptr; }

    // Every row of a query, each column as text; empty on an error.
    QList<QStringList> rows(const QString& sql);
    // The first column of the first row, or a null text.
    QString value(const QString& sql);

    enum class Lock { Read, Write, Exclusive };
    // Begins a transaction that holds `lock` until release(): a read keeps
    // other connections from committing, a write from changing, an exclusive
    // one from reading.
    bool hold(Lock lock);
    void release();

    // Whether this connection can take the whole file for itself right now:
    // no other connection has a transaction or a statement open on it.
    bool canWrite();

private:
    bool exec(const char* sql);
    sqlite3* db = nullptr;
};

}  // namespace testsupport
