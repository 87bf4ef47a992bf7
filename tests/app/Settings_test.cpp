/*
 * Checks how readSettings and writeSettings map the Settings fields onto a QSettings store. The
 * cases cover the defaults on first start, the groups and key names written, round trips, and how
 * odd stored text is parsed for each value. The SettingsStore fixture uses the same native store
 * as the program and empties it before each test, so no test depends on another. The two
 * SettingsWrite tests pass their own INI-format stores to the overloads that take a store.
 */
#include <stdexcept>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Settings.h"

namespace quill {
namespace {

using enum FontStyle;

// Each test starts from an empty store in the test program's own config folder.
class SettingsStore : public ::testing::Test {
  protected:
    void SetUp() override
    {
        store.clear();
        store.sync();
    }

    // Writes the value as text and syncs, so a following readSettings call sees it on disk.
    void storeText(const char* key, const QString& text)
    {
        store.setValue(QLatin1String(key), text);
        store.sync();
    }

    QSettings store{QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor")};
};

// With the store emptied by SetUp, every field takes its default.
TEST_F(SettingsStore, FirstStartGivesTheDefaults)
{
    const Settings settings = readSettings();
    EXPECT_TRUE(settings.showSuggestions);
    EXPECT_EQ(settings.textColor, 0u);
    EXPECT_EQ(settings.textFontName, QStringLiteral("Arial"));
    EXPECT_EQ(settings.textFontSize, 8);
    EXPECT_TRUE(settings.textFontStyle.empty());
}

// The file is checked as raw text: key names with spaces appear escaped as %20, and the empty
// style is written as four zeros.
TEST_F(SettingsStore, WritingStoresAllFiveValuesInTheirGroups)
{
    writeSettings(Settings{});

    QFile file(store.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << store.fileName().toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* line : {"[Options]", "ShowSuggestions=1", "[Text]", "Color=0", "Font%20name=Arial",
                             "Font%20size=8", "Font%20style=0000"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << " missing in\n" << text.toStdString();
}

TEST_F(SettingsStore, WrittenValuesReadBack)
{
    Settings written;
    written.showSuggestions = false;
    written.textColor = makeColor(0x12, 0x34, 0x56);
    // A font name containing a comma must survive the round trip unchanged.
    written.textFontName = QStringLiteral("Liberation Serif, Bold");
    written.textFontSize = 24;
    written.textFontStyle = {Bold, StrikeOut};
    writeSettings(written);

    const Settings read = readSettings();
    EXPECT_FALSE(read.showSuggestions);
    EXPECT_EQ(read.textColor, written.textColor);
    EXPECT_EQ(read.textFontName, written.textFontName);
    EXPECT_EQ(read.textFontSize, 24);
    EXPECT_EQ(read.textFontStyle, written.textFontStyle);
    // The style is four characters in the order Bold, Italic, Underline, StrikeOut, so {Bold,
    // StrikeOut} is written as "1001".
    EXPECT_EQ(store.value(QStringLiteral("Text/Font style")).toString(), QStringLiteral("1001"));
}

TEST_F(SettingsStore, ShowSuggestionsIsTextOneOrZeroAndAnyNonZeroIntegerIsTrue)
{
    Settings settings;
    settings.showSuggestions = false;
    writeSettings(settings);
    EXPECT_EQ(store.value(QStringLiteral("Options/ShowSuggestions")), QVariant(QStringLiteral("0")));

    // Of these cases only "0" reads as false; the empty string and "yes" both read as true.
    const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true},   {"2", true},
                                                  {"-1", true}, {"yes", true}, {"", true}};
    for (const auto& [text, expected] : cases) {
        storeText("Options/ShowSuggestions", QString::fromLatin1(text));
        EXPECT_EQ(readSettings().showSuggestions, expected) << '"' << text << '"';
    }
}

TEST_F(SettingsStore, FontSizeMustBeADecimalIntegerFromOneToAThousand)
{
    // Anything that is not a decimal integer from 1 to 1000 falls back to the default 8. "0x10" is
    // rejected, so hexadecimal is not accepted, and "99999999999" is rejected because it overflows
    // 32 bits.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"12", 12}, {"1", 1},  {"1000", 1000}, {"big", 8},  {"12pt", 8},
        {"0", 8},   {"-5", 8}, {"5000", 8},    {"0x10", 8}, {"99999999999", 8},
    };
    for (const auto& [text, expected] : cases) {
        storeText("Text/Font size", QString::fromLatin1(text));
        EXPECT_EQ(readSettings().textFontSize, expected) << '"' << text << '"';
    }
}

TEST_F(SettingsStore, FontStyleIsReadByItsCharacters)
{
    // Characters are read by position, so "1" sets only Bold and the missing positions count as
    // off. "abcd" sets nothing.
    const std::pair<const char*, FontStyles> cases[] = {
        {"0101", {Italic, StrikeOut}}, {"1", {Bold}}, {"abcd", {}}, {"1010", {Bold, Underline}}};
    for (const auto& [text, expected] : cases) {
        storeText("Text/Font style", QString::fromLatin1(text));
        EXPECT_EQ(readSettings().textFontStyle, expected) << '"' << text << '"';
    }
}

TEST_F(SettingsStore, ColorNumberReadsUnchangedAndBadTextReadsBlack)
{
    // A colour stored as an int is returned bit for bit, while text that is not a number reads as
    // 0.
    store.setValue(QStringLiteral("Text/Color"), int(0x00C08040));
    EXPECT_EQ(readSettings(store).textColor, 0x00C08040u);
    storeText("Text/Color", QStringLiteral("red"));
    EXPECT_EQ(readSettings().textColor, 0u);
}

// Where a store keeps kinds (the Windows registry), an integer that was saved as text stays text.
TEST_F(SettingsStore, IntegerStoredAsTextIsRewrittenAsText)
{
    store.setValue(QStringLiteral("Text/Font size"), QStringLiteral("10"));
    Settings settings;
    settings.textFontSize = 14;
    // The existing text kind of the font size is kept when it is rewritten, while a colour that
    // was not in the store is written as an Int.
    writeSettings(store, settings);
    EXPECT_EQ(store.value(QStringLiteral("Text/Font size")), QVariant(QStringLiteral("14")));
    EXPECT_EQ(store.value(QStringLiteral("Text/Color")).typeId(), QMetaType::Int);
}

TEST(SettingsWrite, FailureToSaveIsReported)
{
    // A folder under /proc cannot be created, so saving fails and writeSettings throws.
    QSettings unwritable(QStringLiteral("/proc/quillmoor-no-such-folder/settings.conf"),
                         QSettings::IniFormat);
    EXPECT_THROW(writeSettings(unwritable, Settings{}), std::runtime_error);
}

// A store whose file cannot be parsed reads as far as it can, says so, and is rewritten whole
// without the read's error being taken for a failure to save.
TEST(SettingsWrite, DamagedStoreIsNotedAndRewritten)
{
    // The missing ']' makes the file unparsable. The read flags the store as damaged, writing it
    // back must not throw, and the rewritten file then reads cleanly with the default font size
    // "8".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Options\nShowSuggestions=0\n");
    }
    QSettings damaged(path, QSettings::IniFormat);
    const Settings settings = readSettings(damaged);
    EXPECT_TRUE(settings.storeWasDamaged);
    EXPECT_NO_THROW(writeSettings(damaged, settings));
    QSettings rewritten(path, QSettings::IniFormat);
    EXPECT_FALSE(readSettings(rewritten).storeWasDamaged);
    EXPECT_EQ(rewritten.value(QStringLiteral("Text/Font size")), QVariant(QStringLiteral("8")));
}

} // namespace
} // namespace quill
