#include "app/Entry.h"
#include "app/MainWindowLink.h"
#include "windows/MainWindow.h"

int main(int argc, char** argv)
{
    // The one place that knows both the application and its main window.
    MainWindowLink::SetMaker([] { return static_cast<MainWindowLink*>(MainWindow::instance()); });
    return Entry::Main(argc, argv);
}
