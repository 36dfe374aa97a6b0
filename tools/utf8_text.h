// Text from a file is bytes; what the tool prints must be valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zel::tool {

// bytes with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD. Overlong forms, surrogates (U+D800 to U+DFFF) and code
// points above U+10FFFF are not well-formed.
std::string toValidUtf8(std::string_view bytes);

// bytes as text output shows them: valid UTF-8 as toValidUtf8 gives it,
// with no control character left to act on the terminal (a title that
// would retitle or recolour it) and each value on one line: a line break
// is "\n", a carriage return "\r", a tab "\t", any other C0 control or
// DEL "\xHH", and a C1 control (U+0080 to U+009F) "\u00HH".
std::string toShownText(std::string_view bytes);

// bytes read as Latin-1, the way item codes are shown: "\xA9nam" is "©nam".
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace zel::tool
