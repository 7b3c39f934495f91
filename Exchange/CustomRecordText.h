// Reading and writing the texts of custom toolpath records: drawing data
// ("$DRAW" followed by Base64) and value elements ("<key>value</key>").
// Event tags are compared as whole texts and need no help here.
#pragma once

#include "GeomImpl/Curve.h"

#include <boost/shared_ptr.hpp>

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

// The curves of drawing data: a binary archive of one vector of 2-D curve
// pointers. Decoding throws std::invalid_argument for text that is not
// drawing data or not Base64, and the archive's exception for a broken archive.
typedef std::vector<boost::shared_ptr<geom::ParametricCurve<2>>> DrawCurves;
DrawCurves drawRecordCurves(std::string const& text);
std::string makeDrawRecordText(DrawCurves const& curves);

// A text that begins with a tag in angle brackets and a value: the tag is
// what stands between the first '<' and the next '>', the value what follows
// up to the next '<'. False, outs untouched, when there is no '<', no '>'
// after it, or no '<' after the value.
bool splitTagAndValue(std::string const& text, std::string* tag, std::string* value);

// Value element of a custom record: the first bracketed name must equal key
// exactly and the text up to the next '<' must be a whole decimal number.
// False, and value untouched, otherwise.
bool customRecordValue(std::string const& text, std::string const& key, double& value);
bool customRecordValue(std::string const& text, std::string const& key, int& value);

// "<key>value</key>", the form the readers above accept.
std::string makeCustomRecordValue(std::string const& key, double value);
std::string makeCustomRecordValue(std::string const& key, int value);

}  // namespace exchange
