#include "app/Settings.h"

#include <stdexcept>

#include <QSettings>

namespace quill {

namespace {

const QString showSuggestionsKey = QStringLiteral("Options/ShowSuggestions");
const QString colorKey = QStringLiteral("Text/Color");
const QString fontNameKey = QStringLiteral("Text/Font name");
const QString fontSizeKey = QStringLiteral("Text/Font size");
const QString fontStyleKey = QStringLiteral("Text/Font style");
const QString transparentBackgroundKey = QStringLiteral("Text/Transparent background");

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A number is taken as it is (truncated to 32 bits, as a registry DWORD holds it); a text must be a
// decimal integer, anything else gives the fallback.
std::int32_t readInteger(const QSettings& store, const QString& key, std::int32_t fallback)
{
    const QVariant value = store.value(key);
    if (isNumber(value))
        return std::int32_t(value.toLongLong());
    if (value.typeId() != QMetaType::QString)
        return fallback;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? std::int32_t(number) : fallback;
}

QString readText(const QSettings& store, const QString& key, const QString& fallback)
{
    const QVariant value = store.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// An integer goes in as a number, unless the store already holds the value as text: then it is
// rewritten as decimal text, so the value keeps its kind.
void writeInteger(QSettings& store, const QString& key, std::int32_t number)
{
    if (store.value(key).typeId() == QMetaType::QString)
        store.setValue(key, QString::number(number));
    else
        store.setValue(key, int(number));
}

} // namespace

Settings readSettings(QSettings& store)
{
    const Settings defaults;
    Settings settings;
    settings.showSuggestions = readInteger(store, showSuggestionsKey, defaults.showSuggestions ? 1 : 0) != 0;
    settings.textColor = Color(readInteger(store, colorKey, std::int32_t(defaults.textColor)));
    settings.textFontName = readText(store, fontNameKey, defaults.textFontName);
    settings.textFontSize = readInteger(store, fontSizeKey, defaults.textFontSize);
    if (settings.textFontSize < minFontSize || settings.textFontSize > maxFontSize)
        settings.textFontSize = defaults.textFontSize;
    settings.textFontStyle =
        fontStyleFromText(readText(store, fontStyleKey, fontStyleToText(defaults.textFontStyle)));
    settings.textTransparentBackground =
        readInteger(store, transparentBackgroundKey, defaults.textTransparentBackground ? 1 : 0) != 0;
    settings.storeWasDamaged = store.status() == QSettings::FormatError;
    return settings;
}

QSettings programStore()
{
    return QSettings(QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor"));
}

Settings readSettings()
{
    QSettings store = programStore();
    return readSettings(store);
}

void writeSettings(QSettings& store, const Settings& settings)
{
    // The status keeps a format error found when the store was read; only a new one counts.
    const bool damagedWhenRead = store.status() == QSettings::FormatError;
    store.setValue(showSuggestionsKey, settings.showSuggestions ? QStringLiteral("1") : QStringLiteral("0"));
    writeInteger(store, colorKey, std::int32_t(settings.textColor));
    store.setValue(fontNameKey, settings.textFontName);
    writeInteger(store, fontSizeKey, settings.textFontSize);
    store.setValue(fontStyleKey, fontStyleToText(settings.textFontStyle));
    store.setValue(transparentBackgroundKey,
                   settings.textTransparentBackground ? QStringLiteral("1") : QStringLiteral("0"));
    store.sync();
    if (store.status() == QSettings::AccessError || (store.status() == QSettings::FormatError && !damagedWhenRead)) {
        throw std::runtime_error("The settings could not be saved to " + store.fileName().toStdString() +
                                 ". Check that the folder exists and can be written.");
    }
}

void writeSettings(const Settings& settings)
{
    QSettings store = programStore();
    writeSettings(store, settings);
}

} // namespace quill
