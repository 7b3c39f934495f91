// Reading and writing the texts of custom toolpath records: drawing data
// ("$DRAW" followed by Base64) and value elements ("<key>value</key>").
// Event tags are compared as whole texts and need no help here.
#pragma once

#include <string>
#include <vector>

namespace exchange {

// Texts of custom records that carry drawing data start with this.
extern const std::string drawRecordPrefix;

bool isDrawRecord(std::string const& text);

// The bytes after the prefix (a binary archive of 2-D curves). Throws
// std::invalid_argument when the text is not drawing data or not Base64.
std::vector<unsigned char> drawRecordBytes(std::string const& text);
std::string makeDrawRecordText(std::vector<unsigned char> const& bytes);

// Value element of a custom record: the first bracketed name must equal key
// exactly and the text up to the next '<' must be a whole decimal number.
// False, and value untouched, otherwise.
bool customRecordValue(std::string const& text, std::string const& key, double& value);
bool customRecordValue(std::string const& text, std::string const& key, int& value);

// "<key>value</key>", the form the readers above accept.
std::string makeCustomRecordValue(std::string const& key, double value);
std::string makeCustomRecordValue(std::string const& key, int value);

}  // namespace exchange
