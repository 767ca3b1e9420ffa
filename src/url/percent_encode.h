// The percent-encode sets of the URL Standard and the helpers over them.
#pragma once

#include <string>
#include <string_view>

namespace tsl {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, FormUrlencoded };

// The value of one hexadecimal digit, or -1.
int hex_digit(char c);

bool in_encode_set(unsigned char byte, EncodeSet set);
// Encodes every byte of `text` (UTF-8) that is in the set as %XX.
std::string percent_encode(std::string_view text, EncodeSet set);
std::string percent_decode(std::string_view text);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace tsl
