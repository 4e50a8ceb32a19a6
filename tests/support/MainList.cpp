#include "tests/support/MainList.h"

#include "app/Globals.h"
#include "platform/storage/Database.h"
#include "windows/MainWindow.h"

namespace testsupport {

MainList::MainList(int count)
{
    QByteArray content = "[Dock\n>A\n:B\n?\n>C\n:D\n?\n";
    if (count > 0) {
        content = "[Dock\n";
        for (int i = 0; i < count; ++i)
            content += QStringLiteral(">Entry %1\n:^%2\n?\n").arg(i, 3, 10, QLatin1Char('0')).arg(i).toUtf8();
    }
    writeFile(folder.resources() + QStringLiteral("/Default"), content);
    app.OpenDatabase();
    window = MainWindow::instance();
}

MainList::~MainList()
{
    MainWindow::release();
    Globals::DB.reset();
}

}  // namespace testsupport
