/*
 * Checks the text form of a set of font styles. Reading turns style i on only when character i is
 * "1". Writing gives one "0" or "1" per style, so each of the 16 sets comes back unchanged from
 * its text.
 */
#include <gtest/gtest.h>

#include "app/FontStyle.h"

namespace quill {
namespace {

using enum FontStyle;

struct StyleText {
    const char* text;
    FontStyles styles;
};

TEST(FontStyleText, ReadsOnlyTheCharactersThatAreOne)
{
    const StyleText cases[] = {
        {"0000", {}},
        {"0101", {Italic, StrikeOut}},
        {"1010", {Bold, Underline}},
        {"1", {Bold}}, // shorter text: the missing styles are off
        {"", {}},
        {"abcd", {}}, // any character other than "1" is off
        {"1x1y", {Bold, Underline}},
        {"11111", {Bold, Italic, Underline, StrikeOut}}, // characters past the fourth are ignored
        {"2111", {Italic, Underline, StrikeOut}},
    };
    // Sets are compared by their bits, and a failure prints the input text that caused it.
    for (const auto& c : cases)
        EXPECT_EQ(fontStyleFromText(QString::fromLatin1(c.text)).bits(), c.styles.bits()) << c.text;
}

TEST(FontStyleText, EverySetRoundTripsThroughItsFourCharacterText)
{
    for (unsigned bits = 0; bits < 16; ++bits) {
        FontStyles styles;
        QString expected;
        for (int i = 0; i < fontStyleCount; ++i) {
            // Bit i of the counter picks style i, so 5 turns on Bold and Underline and expects
            // "1010".
            const bool on = (bits >> i) & 1u;
            if (on)
                styles.insert(FontStyle(i));
            expected += on ? QLatin1Char('1') : QLatin1Char('0');
        }
        const QString text = fontStyleToText(styles);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(fontStyleFromText(text), styles) << text.toStdString();
    }
}

} // namespace
} // namespace quill
