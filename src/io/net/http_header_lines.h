// The header lines of an HTTP response cut into names and values.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The header lines of a raw response header text, in order. Every CR and LF ends a line, and a run of
// them counts as one break. A line is stored only when it holds ": " (a colon and one blank): the name
// is everything before the first such pair (empty when the line starts with it), the value everything
// after it; nothing is trimmed and case is kept. The status line and "Name:value" lines are skipped. A
// zero byte ends the text.
std::vector<std::pair<std::string, std::string>> HttpHeaders_Split(std::string_view raw);
