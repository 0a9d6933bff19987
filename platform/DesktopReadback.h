#pragma once

#include "platform/CommandRunner.h"

#include <optional>
#include <string>
#include <vector>

// How the desktop setters read back what a desktop stored, and how they hand a path to tools that parse
// it again.
namespace platform::readback {

// The value of a string as gsettings prints it (GVariant text: '...' or "..." with backslash escapes,
// \uXXXX included); nothing when the text is not one string.
std::optional<std::string> parseGVariantString(const std::string& printed);

// The local path of a file:// URI, percent-decoded; any other text is returned unchanged.
std::string pathOfUri(const std::string& uriOrPath);

// The value of key in [group] of a GLib key file (pcmanfm's desktop settings), with its escapes
// (\s \n \t \r \\) undone; nothing when the file, the group or the key is missing.
std::optional<std::string> keyFileValue(const std::string& file, const std::string& group, const std::string& key);

// The value of group/key in a Qt INI settings file (pcmanfm-qt's); nothing when missing.
std::optional<std::string> qtIniValue(const std::string& file, const std::string& group, const std::string& key);

// The argument vectors of the processes of this user that are running now (from /proc).
std::vector<std::vector<std::string>> userProcesses();

// The value of an option in an argument vector: "--name=value", "--name value" or "-n value"; nothing when
// absent.
std::optional<std::string> optionValue(const std::vector<std::string>& argv, const std::string& longName,
                                       const std::string& shortName);

// A path as one word for sway, which splits its command at blanks, ";" and "," and then expands the path
// as a shell word would (variables, quotes, "~"): every byte other than letters, digits, "/", ".", "_", "-"
// and non-ASCII bytes gets a backslash.
std::string swayWord(const std::string& path);

// The tool's own words about what it did: the "error" texts of a JSON reply (swaymsg), else its standard
// output and standard error, each trimmed, joined by " / ". Empty when it said nothing.
std::string toolWords(const CommandResult& result);

} // namespace platform::readback
