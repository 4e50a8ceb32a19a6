#pragma once

#include <QByteArray>
#include <functional>

namespace platform {
class TextInputStream;
}

// The first-run data file "Default": one tagged line per field, each record
// ended by its notes line.
//
//   >Description   :Shortcut   [Category   ^MenuBar   %Favourite   ?Notes
//
// A field keeps its value until a line replaces it, so a record inherits what
// it does not repeat. "^" and "%" are set only by "True". The notes' tabs are
// line breaks. Any other line is ignored; lines after the last "?" add nothing.
namespace DefaultFile {

// One record, as UTF-8 text from the file; the views are valid during the
// call that receives the record.
struct Record {
    QByteArrayView Description;
    QByteArrayView Shortcut;
    QByteArrayView Category;
    bool MenuBar = false;
    bool Favourite = false;
    QByteArrayView Notes;
};

// The notes of a "?" value: tab-separated parts joined by line ends, leading
// empty parts dropped.
QByteArray NotesFrom(QByteArrayView value);

// Reads every line, calling `insert` at each "?" line. False when a read failed.
bool Read(platform::TextInputStream& in, const std::function<void(const Record&)>& insert);

}  // namespace DefaultFile
