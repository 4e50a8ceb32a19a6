#pragma once

// Hands the search field the bundle's pictures and the menu bar's Edit items.
// Runs before the first field is made; running it again changes nothing.
void InstallSearchFieldHooks();
