#pragma once

#include "app/App.h"
#include "tests/support/TempHome.h"

class MainWindow;

namespace testsupport {

// A store behind a main window, in a temporary home, for what is printed
// from the list: two shortcuts, or `count` of them named "Entry 000",
// "Entry 001" and so on. The list is left for the test to fill.
struct MainList {
    TempHome home;
    AppFolder folder;
    App app;
    MainWindow* window = nullptr;

    explicit MainList(int count = 0);
    ~MainList();
    MainList(const MainList&) = delete;
    MainList& operator=(const MainList&) = delete;
};

}  // namespace testsupport
