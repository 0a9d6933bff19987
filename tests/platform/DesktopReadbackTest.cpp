/*
 * Tests the parsers used to read a desktop's wallpaper setting back after it is changed:
 * gsettings' GVariant printing of a string, file URIs turned into paths, values from GLib key
 * files, an option's value in a process's argument list, and the message a tool gives when it
 * refuses. Each parser takes text or a file and gives a value, or std::nullopt where the input
 * cannot be read.
 */
#include "platform/DesktopReadback.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform::readback;

// gsettings prints a string as GVariant text: single quotes unless the value holds one and no double quote,
// escapes for quotes, backslashes, controls and unprintable characters.
TEST(DesktopReadback, GVariantStringsAsGsettingsPrintsThem) {
    struct Case {
        const char* printed;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"'file:///a%20b.bmp'\n", "file:///a%20b.bmp"},
        {"\"/it's here\"", "/it's here"},
        {"'/both \\' and \"'", "/both ' and \""},
        {"'back\\\\slash\\ttab\\nline'", "back\\slash\ttab\nline"},
        {"'j\xC3\xBCrgen \\u00fc \\U0001F600'", "j\xC3\xBCrgen \xC3\xBC \xF0\x9F\x98\x80"},
        {"''", ""},
        {"@ms nothing", std::nullopt},
        {"'unterminated", std::nullopt},
        {"'a' 'b'", std::nullopt},
        {"'ends escaped\\'", std::nullopt},
        {"'\\u12'", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(parseGVariantString(c.printed), c.value);
    }
}

TEST(DesktopReadback, FileUrisAreDecoded) {
    // Percent escapes are decoded byte by byte. A "%" with no two hex digits after it is kept as
    // it is, and a string that is not a file URI comes back unchanged, escapes and all.
    EXPECT_EQ(pathOfUri("file:///a%20b/j%C3%BCrgen/it%27s"), "/a b/j\xC3\xBCrgen/it's");
    EXPECT_EQ(pathOfUri("file:///100%"), "/100%");
    EXPECT_EQ(pathOfUri("/plain/path%20"), "/plain/path%20");
}

// pcmanfm's desktop settings are a GLib key file.
TEST(DesktopReadback, KeyFileValuesWithTheirEscapes) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("desktop-items-0.conf"), "[other]\nwallpaper=/wrong\n"
                                                             "[*]\r\nwallpaper_mode=crop\r\n"
                                                             "wallpaper = \\s/lead\\\\x\\ty\r\n");
    EXPECT_EQ(keyFileValue(dir.file("desktop-items-0.conf"), "*", "wallpaper"), " /lead\\x\ty");
    EXPECT_EQ(keyFileValue(dir.file("desktop-items-0.conf"), "*", "missing"), std::nullopt);
    EXPECT_EQ(keyFileValue(dir.file("none.conf"), "*", "wallpaper"), std::nullopt);
}

TEST(DesktopReadback, OptionValuesInEachSpelling) {
    using Argv = std::vector<std::string>;
    // An option is found as "--profile=value", as "--profile" followed by its value, or by its
    // short form; a short form with nothing after it gives std::nullopt, and argv[0] is never
    // searched since it is the program.
    EXPECT_EQ(optionValue(Argv{"pcmanfm-qt", "--desktop", "--profile=lxqt"}, "--profile", "-p"), "lxqt");
    EXPECT_EQ(optionValue(Argv{"pcmanfm", "--profile", "LXDE", "--desktop"}, "--profile", "-p"), "LXDE");
    EXPECT_EQ(optionValue(Argv{"pcmanfm", "-p", "x"}, "--profile", "-p"), "x");
    EXPECT_EQ(optionValue(Argv{"pcmanfm", "--desktop", "-p"}, "--profile", "-p"), std::nullopt);
    EXPECT_EQ(optionValue(Argv{"--profile=first-word-is-the-program"}, "--profile", "-p"), std::nullopt);
}

// A tool's own words: swaymsg's JSON "error"s, else its output, and its error output.
TEST(DesktopReadback, ToolWordsComeFromEitherOutput) {
    struct Case {
        const char* out;
        const char* err;
        const char* words;
    };
    // From a JSON reply the "error" text is taken with "\/" unescaped; plain output is trimmed of
    // blanks and newline; when both outputs hold words they are joined with " / "; no output gives
    // an empty string.
    const Case cases[] = {
        {"[ { \"success\": false, \"error\": \"Invalid syntax (\\/a b)\" } ]\n", "", "Invalid syntax (/a b)"},
        {"  Wallpaper not found\n", "", "Wallpaper not found"},
        {"told you\n", "  and here\n", "told you / and here"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        platform::CommandResult r;
        r.out = c.out;
        r.err = c.err;
        EXPECT_EQ(toolWords(r), c.words);
    }
}
