#include "platform/SqlFunctions.h"

#include <QList>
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
        const QList<uint> text = searchForm(QString::fromUtf8(utf8, size)).toUcs4();
        return likeMatch(form.constData(), form.size(), text.constData(), text.size(), [](uint c) { return c; });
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
    return QStringLiteral("skeldrake_flag(%1)").arg(column);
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
