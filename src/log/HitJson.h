// Hit events and the panel's state as JSON objects, for the broker and for
// JSON lines: the hit log's fields under its column names, plus the station
// and the event. The form is documented in docs/mok-hit.schema.json.
#pragma once

#include <string>
#include <string_view>

#include "log/HitEvents.h"

namespace hitlog {

// One object, no line end: {"event":"open","station":...,"start":...,...}.
std::string EventJson(const HitEvent& event, std::string_view station);

std::string StateJson(const PanelState& state, std::string_view station, std::string_view receiver);
// The state a station leaves behind: the last will, and a clean end.
std::string OfflineJson(std::string_view station);

// A JSON string (quotes included) of UTF-8 text; control bytes escaped.
std::string JsonString(std::string_view text);

}  // namespace hitlog
