// Where hit events go besides the hit log: a broker, a pipe, a file. Every
// call returns at once; the output does its work on a thread of its own.
#pragma once

#include <optional>
#include <string>

namespace platform {

class EventOutput {
public:
    virtual ~EventOutput() = default;
    // One event: a JSON object without a line end.
    virtual void Publish(std::string payload) = 0;
    // The panel's state, as a JSON object: outputs that keep a state keep the latest.
    virtual void SetState(std::string payload) = 0;
    // A line for the operator's message line, each kind once a run.
    virtual std::optional<std::string> TakeMessage() = 0;
    // Finishes what is queued (for at most a moment) and stops.
    virtual void Finish() = 0;
    // A line for the end of the run (what could not be delivered), or nothing.
    virtual std::optional<std::string> Summary() const = 0;
};

}  // namespace platform
