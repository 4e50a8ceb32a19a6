#include "app/DefaultFile.h"

#include "platform/storage/TextFile.h"

namespace DefaultFile {

QByteArray NotesFrom(QByteArrayView value)
{
    QByteArray notes;
    qsizetype start = 0;
    while (true) {
        const qsizetype tab = value.indexOf('\t', start);
        const QByteArrayView part = value.sliced(start, (tab < 0 ? value.size() : tab) - start);
        if (!notes.isEmpty())
            notes += '\n';
        notes += part;
        if (tab < 0)
            return notes;
        start = tab + 1;
    }
}

bool Read(platform::TextInputStream& in, const std::function<void(const Record&)>& insert)
{
    Record current;
    QByteArray builtNotes;
    while (!in.AtEnd()) {
        const QByteArrayView line = in.ReadLineView();
        if (line.isEmpty())
            continue;
        const QByteArrayView value = line.sliced(1);
        switch (line.at(0)) {
        case '>': current.Description = value; break;
        case ':': current.Shortcut = value; break;
        case '[': current.Category = value; break;
        case '^': current.MenuBar = value == "True"; break;
        case '%': current.Favourite = value == "True"; break;
        case '?':
            // Most notes have no tab: they are the value as it stands.
            if (value.contains('\t')) {
                builtNotes = NotesFrom(value);
                current.Notes = builtNotes;
            } else {
                current.Notes = value;
            }
            insert(current);
            break;
        default: break;
        }
    }
    return !in.ReadError();
}

}  // namespace DefaultFile
