#pragma once

#include <QString>

class QWidget;

namespace SupMisc {

// Centres `moved` over `reference`, off screen if it must be.
void CenterWindow(QWidget* reference, QWidget* moved);

// The text between double quotes, for showing a path in a message.
QString QStr(const QString& text);

// The text with every single quote doubled, for a value between single quotes
// in SQL.
QString EscapeSQLData(const QString& text);

}  // namespace SupMisc
