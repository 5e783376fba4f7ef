// What `mok collect` makes of a message from a station: a closing becomes
// one row of the collected hit log (the hit log's columns and the station
// last); anything else is refused with a reason. Messages come from the
// network: every field is checked before it reaches the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hitlog {

// The hit log's columns and the station the hit came from.
std::string CollectedHeader();

struct Collected {
    bool isClose = false;  // an opening makes no row
    std::string row;       // for a closing: the line, with its line end
    std::string key;       // what tells a second delivery of the same hit
};

// `station`: the topic level the message came under; a payload that names
// another station is refused. An error text (without the payload) on refusal.
std::optional<Collected> CollectHit(std::string_view payload, std::string_view station, std::string& error);

}  // namespace hitlog
