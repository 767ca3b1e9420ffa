// Content types of served files: by their bytes first, by their name second.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tsl {

// Recognises a file by its leading bytes (images, fonts, HTML and a few other
// common formats); none when nothing matches.
std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> bytes);

// By the text after the path's last "."; unknown names are "text/html".
std::string content_type_by_name(std::string_view path);

// The type a response carries. `requested_path` is the path as asked for,
// which may differ from the file finally served (the page shell fallback).
std::string asset_content_type(std::span<const std::uint8_t> bytes,
                               std::string_view requested_path);

}  // namespace tsl
