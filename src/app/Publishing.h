// The run's event outputs (an MQTT broker, JSON lines) chosen from the
// options, and `mok collect`, which gathers what stations publish.
#pragma once

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/Options.h"
#include "log/EventOutputs.h"
#include "log/HitRecorder.h"
#include "platform/EventOutput.h"

namespace app {

// A password in mok.conf's publish= is a secret kept in a file: refused
// when others than its owner may read the file.
std::optional<std::string> CheckPublishSecret(const Options& o, const std::string& confFile);

// This host's name as a topic level.
std::string DefaultStation();

class Publishing {
public:
    // An error line when an output cannot be made.
    std::optional<std::string> Start(const Options& o);
    bool Active() const { return outputs_ && !outputs_->Empty(); }
    void Listen(hitlog::Recorder& recorder);
    // The end of the run: what is queued goes out; what could not is named on `err`.
    void Finish(std::ostream& err);

private:
    std::unique_ptr<platform::EventOutput> broker_, lines_;
    std::optional<hitlog::EventOutputs> outputs_;
    bool finished_ = false;
};

// argv[0] is "collect". 0 when stopped by a signal, 2 when refused.
int RunCollect(int argc, char** argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace app
