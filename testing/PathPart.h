#pragma once
// Names from outside (order name, station id, BD address, start time) that
// become one level of a result path.
#include <string>
#include <string_view>

// The text as one harmless path level: "/", "\" and control characters
// become "_", and a name made only of dots (".", "..") becomes underscores,
// so the result never leaves or names another folder. An empty text stays
// empty.
std::string CleanPathPart(std::string_view text);
