#pragma once

#include <QString>
#include <QStringList>

// The program's one declared file type. Nothing opens or saves files by type;
// it exists so the application declares what it handles: anything.
namespace FileTypes1 {

struct FileType {
    QString Name;
    QString MacType;
    QString MacCreator;
    QStringList Extensions;
};

inline FileType pAny;

}  // namespace FileTypes1
