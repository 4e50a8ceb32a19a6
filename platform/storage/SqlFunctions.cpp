#include "platform/storage/SqlFunctions.h"

#include <QList>
#include <QVarLengthArray>
#include <array>
#include <memory>
#include <sqlite3.h>

namespace platform {

namespace {

// The form both sides of a search are compared in: decomposed so that a
// composed letter folds like its base letter, case-folded, then composed
// again so that "_" stands for one character as the user reads it.
QString searchForm(const QString& text)
{
    return text.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool isAscii(const char* text, qsizetype size)
{
    unsigned char any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return any < 0x80;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// The search form of each character below U+0300 (Latin letters with their
// accents), taken alone. No character there combines with its neighbours,
// so the search form of a text made of them is theirs strung together.
class LatinForms {
public:
    static constexpr uint Limit = 0x300;

    LatinForms()
    {
        for (char32_t c = 0; c < Limit; ++c) {
            start[c] = quint16(units.size());
            units += searchForm(QString::fromUcs4(&c, 1)).toUcs4();
        }
        start[Limit] = quint16(units.size());
    }

    // Appends the search form of `utf8` and says true, or says false when
    // the text holds a character at or above the limit.
    template <typename Out>
    bool append(const char* utf8, qsizetype size, Out& out) const
    {
        for (qsizetype i = 0; i < size; ++i) {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            if (lead < 0x80) {
                out.append(uint(asciiLower(char(lead))));
                continue;
            }
            // Two bytes from C2 to CB, then a continuation: U+0080 to U+02FF.
            if (lead < 0xC2 || lead > 0xCB || i + 1 >= size || (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
                return false;
            const uint c = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            for (quint16 u = start[c]; u < start[c + 1]; ++u)
                out.append(units[u]);
        }
        return true;
    }

private:
    QList<uint> units;
    std::array<quint16, Limit + 1> start;
};

const LatinForms& latinForms()
{
    static const LatinForms forms;
    return forms;
}

// "%" takes any run, "_" one unit, anything else must equal the text's unit
// after `fold`. Going back only to the last "%" is enough for these two
// wildcards, so the work stays within pattern length times text length.
template <typename P, typename T, typename Fold>
bool likeMatch(const P* pattern, qsizetype patternSize, const T* text, qsizetype textSize, Fold fold)
{
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype afterStar = -1;
    qsizetype starAt = 0;
    while (t < textSize) {
        if (p < patternSize && pattern[p] == P('%')) {
            afterStar = ++p;
            starAt = t;
        } else if (p < patternSize && (pattern[p] == P('_') || pattern[p] == fold(text[t]))) {
            ++p;
            ++t;
        } else if (afterStar >= 0) {
            p = afterStar;
            t = ++starAt;
            // Straight on to where the character after the "%" is.
            if (p < patternSize && pattern[p] != P('%') && pattern[p] != P('_')) {
                while (t < textSize && pattern[p] != fold(text[t]))
                    ++t;
                starAt = t;
            }
        } else {
            return false;
        }
    }
    while (p < patternSize && pattern[p] == P('%'))
        ++p;
    return p == patternSize;
}

// A pattern prepared once for a whole query.
struct Pattern {
    explicit Pattern(const QString& pattern) : form(searchForm(pattern).toUcs4())
    {
        ascii = true;
        for (uint c : form)
            ascii = ascii && c < 0x80;
        if (ascii) {
            asciiForm.reserve(form.size());
            for (uint c : form)
                asciiForm += char(c);
        }
    }

    bool matches(const char* utf8, qsizetype size) const
    {
        // Most descriptions are plain ASCII: their search form is their
        // lower case, and a pattern with any other letter cannot match them.
        if (isAscii(utf8, size)) {
            return ascii
                && likeMatch(asciiForm.constData(), asciiForm.size(), utf8, size, asciiLower);
        }
        const auto same = [](uint c) { return c; };
        QVarLengthArray<uint, 256> latin;
        if (latinForms().append(utf8, size, latin))
            return likeMatch(form.constData(), form.size(), latin.constData(), latin.size(), same);
        const QList<uint> text = searchForm(QString::fromUtf8(utf8, size)).toUcs4();
        return likeMatch(form.constData(), form.size(), text.constData(), text.size(), same);
    }

    QList<uint> form;
    bool ascii;
    QByteArray asciiForm;
};

void likeFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The pattern is the same for every row of a query: prepared once, kept
    // by SQLite while the argument stays the same.
    auto* pattern = static_cast<const Pattern*>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<Pattern> prepared;
    if (!pattern) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
        if (!bytes) {
            sqlite3_result_error_nomem(context);
            return;
        }
        prepared = std::make_unique<Pattern>(QString::fromUtf8(bytes, sqlite3_value_bytes(args[0])));
        pattern = prepared.get();
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[1]));
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_int(context, pattern->matches(text, sqlite3_value_bytes(args[1])) ? 1 : 0);
    // Last: SQLite may free the pattern at once.
    if (prepared)
        sqlite3_set_auxdata(context, 0, prepared.release(), [](void* p) { delete static_cast<Pattern*>(p); });
}

QVariant valueOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return QString::fromUtf8(text, sqlite3_value_bytes(value));
    }
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return {};
    }
}

void flagFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    sqlite3_result_int(context, FlagValue(valueOf(args[0])) ? 1 : 0);
}

}  // namespace

bool FlagValue(const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return stored.toLongLong() != 0;
    case QMetaType::Double:
        return stored.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = stored.toString().trimmed();
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return isNumber ? number != 0.0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}

QString FlagIsSet(const QString& column)
{
    // The stored 0 and 1 decide without calling the function, which on a
    // long table would cost more than the rest of the query.
    return QStringLiteral("(%1 <> 0 AND (%1 = 1 OR skeldrake_flag(%1)))").arg(column);
}

QString MatchesPattern(const QString& column)
{
    return QStringLiteral("skeldrake_like(?, %1)").arg(column);
}

bool CaselessLike(const QString& pattern, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Pattern(pattern).matches(utf8.constData(), utf8.size());
}

int AddSqlFunctions(sqlite3* handle)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(handle, "skeldrake_like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "skeldrake_flag", 1, flags, nullptr, flagFunction, nullptr, nullptr,
                                        nullptr);
    return rc;
}

}  // namespace platform
