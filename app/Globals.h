#pragma once

// The program's module variables and shared routines.
namespace Globals {

// Colour (true) or black-and-white status icon; read from "ColourIcon" at start.
inline bool ColouriseIcon = false;

}  // namespace Globals
