#pragma once
// The page's script engine holds a text at one byte a character only while
// every character of it fits in one byte. A single "—" in a megabyte's piece
// makes the whole piece two bytes a character, and with it every line the
// page cuts from the piece and every value parsed from those lines, and such
// a piece crosses the bridge and is parsed slower. Inside a JSON string any
// character may be written as \uXXXX: a piece whose few characters beyond
// ASCII are written so stays one byte a character all the way, and only the
// strings that hold such characters are parsed into two-byte values.
#include <string>

namespace ormex::platform {

class JsonAsciiEscaper {
 public:
  // Takes the next piece of a JSON text (valid UTF-8) and writes each of its
  // characters beyond ASCII as \uXXXX (as a pair of surrogates beyond
  // U+FFFF), when the piece then takes no more bytes than it would at two
  // bytes a character: a text mostly in another script is left as it is.
  // A character right after an odd run of backslashes is left as it is too,
  // since escaping it would make a valid escape of an invalid one; JSON says
  // such characters only inside strings, so nothing else changes meaning.
  void feed(std::string& piece);

 private:
  bool odd_backslashes_ = false;  // the text so far ends in an odd run of backslashes
};

}  // namespace ormex::platform
