#include "app/MainWindowLink.h"

#include <utility>

namespace {
MainWindowLink* current = nullptr;
std::function<MainWindowLink*()>& maker()
{
    static std::function<MainWindowLink*()> make;
    return make;
}
}  // namespace

MainWindowLink::MainWindowLink(const platform::WindowSettings& settings) : platform::Window(settings)
{
    current = this;
}

MainWindowLink::~MainWindowLink()
{
    if (current == this)
        current = nullptr;
}

MainWindowLink* MainWindowLink::instance()
{
    if (!current && maker())
        return maker()();
    return current;
}

void MainWindowLink::release()
{
    delete current;
}

void MainWindowLink::SetMaker(std::function<MainWindowLink*()> make)
{
    maker() = std::move(make);
}
