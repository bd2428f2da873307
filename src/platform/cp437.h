// Code page 437, the character set of every text the engine holds.
//
// Owns the table between CP437 bytes and Unicode code points. The terminal
// and the screen dump write UTF-8 through it; key scripts and the terminal's
// input come back through it. Byte 0 shows as a blank; 1..31 and 127 are
// the PC's graphic symbols (smileys, arrows), as the text screen shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

char32_t cp437ToUnicode(uint8_t byte);
// The CP437 byte for a code point; `fallback` when the page has none.
uint8_t unicodeToCp437(char32_t codePoint, uint8_t fallback = '?');

// Appends the UTF-8 form of one CP437 byte / of a CP437 text.
void appendUtf8(std::string& out, uint8_t byte);
std::string cp437ToUtf8(std::string_view text);
// Reads UTF-8 into CP437; bytes that are not valid UTF-8 are taken as
// CP437 bytes themselves, so no input is lost.
std::string utf8ToCp437(std::string_view text);
// Decodes one UTF-8 character at `pos` (advanced past it); gives the code
// point, or the byte itself when the sequence is malformed.
char32_t decodeUtf8(std::string_view text, size_t& pos);
