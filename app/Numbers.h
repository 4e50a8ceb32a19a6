#pragma once

#include <QString>
#include <cmath>

// The one rule for turning a real number into a whole one: toward zero.
inline int WholeNumber(double value)
{
    return static_cast<int>(std::trunc(value));
}

// The number a text holds: its leading decimal integer ("12px" is 12,
// "-3" is -3); 0 when it holds none.
int NumberHeldBy(const QString& text);
