#include "app/App.h"

#include "app/Globals.h"
#include "app/SupPrefs.h"

#include <QString>
#include <utility>

App* App::instance()
{
    return static_cast<App*>(platform::Application::instance());
}

void App::Event_Open()
{
    // 1. The first start leaves a complete preferences file behind. An existing
    // file is left alone even when keys are missing: each reader has its own
    // fallback.
    if (SupPrefs::PrefFileName().isEmpty()) {
        static const std::pair<const char*, const char*> defaults[] = {
            {"X", "-1"},          {"Y", "-1"},         {"W", "680"},
            {"H", "450"},         {"ShowOnStart", "True"}, {"AutoStart", "True"},
            {"ColourIcon", "True"}, {"Filter", "0"},   {"Idx", "-1"},
            {"Print", "0"},
        };
        for (const auto& [key, value] : defaults)
            SupPrefs::PutPref(QLatin1String(key), QLatin1String(value));
    }

    // 2. The shortcut store.
    OpenDatabase();
}

void App::Event_Close()
{
    if (Globals::DB)
        Globals::DB->Close();
}
